// The converter base: construction, policy, conversion-data cache.
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfDict.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Resource/Color/Color_Converter/LPdfColorFunctionConverter.h"
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"
#include "Resource/Color/Color_Converter/LPdfSpecialColorManager.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cmath>

namespace {

// Keys for SpecialColorManager: each mode gets a manager of its own, so assignment, conversion and
// output do not share one.
constexpr uint32_t kModeAssign = uint32_t(PdfFourCC("asgn"));
constexpr uint32_t kModeConvert = uint32_t(PdfFourCC("conv"));
constexpr uint32_t kModeOutput = uint32_t(PdfFourCC("outp"));
// Content contexts of images.
constexpr uint32_t kContextImage = uint32_t(PdfFourCC("imag"));

// Families whose samples get their colour through another space, the base or alternate.
// FetchColorSpaceForInput steps through them and FetchColorSpaceForAssignment leaves them to the
// special-colour manager.
bool IsSpecial(PdfColorFamily inFamily) {
    return inFamily == kColorSpace_Separation || inFamily == kColorSpace_DeviceN ||
           inFamily == kColorSpace_Indexed || inFamily == kColorSpace_Pattern;
}

// A Separation whose colorant is All paints every plate: it is never
// converted, assigned or turned into process colours.
bool IsAllSeparation(const std::shared_ptr<LPdfColorSpace>& inSpace) {
    // inSpace is dereferenced untested, so callers must rule out null first.
    auto separation = inSpace->FetchSeparationColorSpace();
    return separation && separation->IsAllSeparation();
}

// Bounds the recursion along bases and alternates, whatever the spaces: a
// space object never nests deeper than this.
struct DepthGuard {
    // One count per thread, shared by all the methods here that declare a guard, so that methods
    // calling each other add up. It is raised before TooDeep is asked, so a call counts itself.
    static thread_local int sDepth;
    DepthGuard() { ++sDepth; }
    ~DepthGuard() { --sDepth; }
    bool TooDeep() const { return sDepth > 4 * LPdfColorSpace::kMaxNesting; }
};
thread_local int DepthGuard::sDepth = 0;

} // namespace

// Tells whether an image or graphics state dictionary carries a mask that has an effect: a missing
// or null SMask counts as none.
bool HasSoftMask(const TPdfElement<LPdfDict>& inDict) {
    StPdfElement mask;
    if (inDict.IsEmpty() || !inDict->FetchElementWithKey("SMask", mask) || mask.isNull())
        return false;
    // The name None switches the mask off explicitly; any other value counts as a mask, whatever
    // its type.
    return !(mask.isName() && mask.getName() == "None");
}

// Lossy compression shifts sample values slightly. That is tolerable for colours, but an index
// that is off by one picks an unrelated palette entry, so Indexed is excluded. The component count
// has no lower bound here.
bool IsJPEGEligible(PdfColorFamily inFamily, int64_t inComponents, int32_t inBitsPerComponent) {
    return inFamily != kColorSpace_Indexed && inBitsPerComponent == 8 && inComponents <= 4;
}

// The function manager receives this while the converter is still being built, so its constructor
// must not rely on a finished converter.
LPdfColorConverter::LPdfColorConverter(LPdfPDFDoc* inDoc)
    : _doc(inDoc), mFunctionManager(std::make_shared<LPdfDocColorFunctionManager>(inDoc, this)) {}

// The cached records and the special and function managers were given a plain pointer to this
// converter, so they are let go here while it still exists, the records before the managers.
LPdfColorConverter::~LPdfColorConverter() {
    mConvData.clear();
    mSpecialManagers.clear();
    mFunctionManager.reset();
    mOutputManager.reset();
}

// A null manager is refused and the one already set stays. Until one is set, the
// FetchOutputColorSpaceFor... methods below fail.
bool LPdfColorConverter::SetColorOutputManager(std::shared_ptr<LPdfColorOutputManager> inManager) {
    if (!PDF_ASSERT_NOT_NULL(inManager.get(), "( inColorOutputManager ) == NULL"))
        return false;
    mOutputManager = std::move(inManager);
    return true;
}

LPdfColorFunctionManager* LPdfColorConverter::GetColorFunctionManager() {
    return mFunctionManager.get();
}

LPdfSpecialColorManager* LPdfColorConverter::SpecialColorManager(uint32_t inMode) {
    // The lookup inserts an empty entry for a new mode, and the reference lets the next lines fill
    // it in place. The map keeps ownership; callers get a plain pointer.
    auto& manager = mSpecialManagers[inMode];
    if (!manager)
        manager = std::make_shared<LPdfSpecialColorManager>(GetDoc(), this, inMode);
    return manager.get();
}

// ---- policy ------------------------------------------------------------

bool LPdfColorConverter::SubstituteDefault(std::shared_ptr<LPdfColorSpace>& ioColorSpace,
                                           SPdfContext* inContext) const {
    // A null context means that no substitution is wanted. Callers use this as a marker: after a
    // successful substitution they set their context to null, so that the spaces below the Default
    // space are not substituted again.
    if (!ioColorSpace || inContext == nullptr)
        return false;
    const PdfColorFamily family = ioColorSpace->GetCSType();
    // Only the device families can be redirected by the DefaultGray, DefaultRGB and DefaultCMYK
    // entries of the resources.
    if (family != kColorSpace_DeviceGray && family != kColorSpace_DeviceRGB &&
        family != kColorSpace_DeviceCMYK)
        return false;
    std::shared_ptr<LPdfResources> resources = inContext->GetResources();
    if (!resources || !ioColorSpace->HasDefaultColorSpaceIn(resources.get()))
        return false;
    std::shared_ptr<LPdfColorSpace> found;
    resources->FetchDefaultColorSpace(family, found);
    if (!PDF_ASSERT(found != nullptr, "!( theContext->GetResources()->FetchDefaultColorSpace( "
                                      "theColorSpace->GetCSType(), theColorSpace ) )"))
        return false;
    // Replaced only once a Default space has been found, so each return of false leaves the
    // caller's space as it was.
    ioColorSpace = std::move(found);
    return true;
}

bool LPdfColorConverter::WantColorConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                                             int32_t) {
    // With this answer WantProcessConversionOnly sees every base as one that needs no colour
    // management of its own, and the tint transform alone is enough.
    return false;
}

bool LPdfColorConverter::WantColorConversionSelf(const std::shared_ptr<LPdfColorSpace>&,
                                                 SPdfContext*) {
    return true;
}

bool LPdfColorConverter::WantColorSpaceConversionSelf(const std::shared_ptr<LPdfColorSpace>&,
                                                      SPdfContext*) {
    // The default case of WantColorSpaceConversion ends here, so a chain of Indexed, Separation or
    // DeviceN spaces takes this answer from the space at its bottom.
    return false;
}

bool LPdfColorConverter::WantColorSpaceAssignmentSelf(const std::shared_ptr<LPdfColorSpace>&,
                                                      SPdfContext*) {
    // Reached from WantColorSpaceAssignment when neither the implicit check nor the rules for grey
    // and the special families have decided.
    return false;
}

bool LPdfColorConverter::CheckImplicitConversionSelf(const std::shared_ptr<LPdfColorSpace>&,
                                                     SPdfContext*) {
    return false;
}

bool LPdfColorConverter::CheckImplicitConversion(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                 SPdfContext* inContext) {
    return CheckImplicitConversionSelf(inSpace, inContext);
}

// This and the next two answers belong together: nothing is listed, so there are no listed objects
// either.
bool LPdfColorConverter::IsListedImage(int32_t) {
    return false;
}
bool LPdfColorConverter::IsListedObject(int32_t) {
    return false;
}
bool LPdfColorConverter::HasListedObjects() {
    return false;
}

// Finds the space whose colours are really read, by going down bases and alternates to the first
// space that is not special: an Indexed over a Separation over DeviceCMYK gives DeviceCMYK, or its
// Default space. It returns true on every path; an empty outSpace is the sign that nothing was
// found.
bool LPdfColorConverter::FetchColorSpaceForInput(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                 SPdfContext* inContext,
                                                 std::shared_ptr<LPdfColorSpace>& outSpace) {
    DepthGuard guard;
    std::shared_ptr<LPdfColorSpace> space = inSpace;
    if (!space || guard.TooDeep()) {
        outSpace.reset();
        return true;
    }
    // A Default space may itself be a DeviceN whose alternate is the very device space it
    // replaces. With the context kept, that alternate would be substituted again, and the
    // recursion would circle until the depth limit stopped it.
    if (SubstituteDefault(space, inContext))
        inContext = nullptr;
    if (IsSpecial(space->GetCSType()))
        return FetchColorSpaceForInput(space->GetBaseAltColorSpace(), inContext, outSpace);
    outSpace = space;
    return true;
}

bool LPdfColorConverter::FetchColorSpaceForAssignment(
    const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outInput, std::shared_ptr<LPdfColorSpace>& outOutput,
    std::shared_ptr<LPdfColorSpace>& outDesired, void* outExtra) {
    // outExtra is cast without a check, so a caller that passes it must pass the address of a
    // UICCUtils::ProfilePtr.
    if (inSource && IsSpecial(inSource->GetCSType()))
        return SpecialColorManager(kModeAssign)
            ->FetchCreateSpecialColorSpace(inSource, inContext, outInput, outOutput, outDesired,
                                           static_cast<UICCUtils::ProfilePtr*>(outExtra));
    std::shared_ptr<LPdfColorSpace> output;
    if (!FetchOutputColorSpaceForAssignment(inSource, inContext, output, outExtra))
        return false;
    // For an ordinary space nothing lies between source and input, and what the conversion yields
    // is also what is written, so output and desired are the same. All three are set only after
    // success.
    outInput = inSource;
    outOutput = output;
    outDesired = output;
    return true;
}

bool LPdfColorConverter::FetchColorSpaceForConversion(
    const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outInput, std::shared_ptr<LPdfColorSpace>& outOutput,
    std::shared_ptr<LPdfColorSpace>& outDesired, void* outExtra) {
    DepthGuard guard;
    if (guard.TooDeep())
        return false;
    // A null source is allowed and counts as Unknown; it then goes on to the output manager like
    // an ordinary space.
    const PdfColorFamily family = inSource ? inSource->GetCSType() : kColorSpace_Unknown;
    // These spaces are converted through their base, so outInput becomes the base and not the
    // space passed in: an Indexed over DeviceRGB gives DeviceRGB as input. A Separation goes this
    // way whatever mSpotToProcess says, while a DeviceN does so only with mDeviceNToProcess.
    if (family == kColorSpace_Separation || family == kColorSpace_Indexed ||
        (family == kColorSpace_DeviceN && mDeviceNToProcess))
        return FetchColorSpaceForConversion(inSource->GetBaseAltColorSpace(), inContext, outInput,
                                            outOutput, outDesired, outExtra);
    // A DeviceN that keeps its colorants, or a Pattern, needs a new space built around the
    // converted one, so here the desired space may differ from the output.
    if (family == kColorSpace_DeviceN || family == kColorSpace_Pattern)
        return SpecialColorManager(kModeConvert)
            ->FetchCreateSpecialColorSpace(inSource, inContext, outInput, outOutput, outDesired,
                                           static_cast<UICCUtils::ProfilePtr*>(outExtra));
    std::shared_ptr<LPdfColorSpace> output;
    if (!FetchOutputColorSpaceForConversion(inSource, inContext, output, outExtra))
        return false;
    outInput = inSource;
    outOutput = output;
    outDesired = output;
    return true;
}

bool LPdfColorConverter::FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                                  SPdfContext* inContext,
                                                  std::shared_ptr<LPdfColorSpace>& outInput,
                                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                                  std::shared_ptr<LPdfColorSpace>& outDesired,
                                                  void* outExtra, bool /*inFromBase*/) {
    DepthGuard guard;
    if (guard.TooDeep())
        return false;
    // Takes the same route as FetchColorSpaceForConversion, but with the output mode's special
    // manager and the output manager's rule for output. A change to how families are unwrapped
    // there usually has to be made here too.
    const PdfColorFamily family = inSource ? inSource->GetCSType() : kColorSpace_Unknown;
    if (family == kColorSpace_Separation || family == kColorSpace_Indexed)
        return FetchColorSpaceForOutput(inSource->GetBaseAltColorSpace(), inContext, outInput,
                                        outOutput, outDesired, outExtra, true);
    if (family == kColorSpace_DeviceN && mDeviceNToProcess)
        return FetchColorSpaceForOutput(inSource->GetBaseAltColorSpace(), inContext, outInput,
                                        outOutput, outDesired, outExtra, false);
    if (family == kColorSpace_DeviceN || family == kColorSpace_Pattern)
        return SpecialColorManager(kModeOutput)
            ->FetchCreateSpecialColorSpace(inSource, inContext, outInput, outOutput, outDesired,
                                           static_cast<UICCUtils::ProfilePtr*>(outExtra));
    std::shared_ptr<LPdfColorSpace> output;
    if (!FetchOutputColorSpaceForOutput(inSource, inContext, output, outExtra, false))
        return false;
    outInput = inSource;
    outOutput = output;
    outDesired = output;
    return true;
}

bool LPdfColorConverter::FetchOutputColorSpaceForAssignment(
    const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outOutput, void* outExtra) {
    // Without an output manager there is no target space. The false passes up through
    // FetchColorSpaceForAssignment; the two methods below do the same for conversion and output.
    return mOutputManager &&
           mOutputManager->FetchColorSpaceForAssignment(
               inSource, inContext, outOutput, static_cast<UICCUtils::ProfilePtr*>(outExtra));
}

bool LPdfColorConverter::FetchOutputColorSpaceForConversion(
    const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outOutput, void* outExtra) {
    return mOutputManager &&
           mOutputManager->FetchColorSpaceForConversion(
               inSource, inContext, outOutput, static_cast<UICCUtils::ProfilePtr*>(outExtra));
}

bool LPdfColorConverter::FetchOutputColorSpaceForOutput(
    const std::shared_ptr<LPdfColorSpace>& inSource, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outOutput, void* outExtra, bool /*inFlag*/) {
    return mOutputManager &&
           mOutputManager->FetchColorSpaceForOutput(inSource, inContext, outOutput,
                                                    static_cast<UICCUtils::ProfilePtr*>(outExtra));
}

// Decides whether a space should be given another space while its colour values stay as they are.
// Grey spaces have rules of their own, special families ask their base, and the rest is left to
// WantColorSpaceAssignmentSelf.
bool LPdfColorConverter::WantColorSpaceAssignment(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                  SPdfContext* inContext) {
    DepthGuard guard;
    std::shared_ptr<LPdfColorSpace> space = inSpace;
    if (!space || guard.TooDeep())
        return false;
    SPdfContext* context = inContext;
    if (SubstituteDefault(space, context))
        context = nullptr;
    // Asked before the families are told apart, so a yes here settles the matter for any of them.
    if (CheckImplicitConversion(space, context))
        return true;
    // Asks which space an assignment would yield and accepts only a grey one. It is a lambda so
    // that this lookup runs only after the cheaper tests have passed.
    auto assignsToGray = [&]() {
        std::shared_ptr<LPdfColorSpace> input, output, desired;
        if (!FetchColorSpaceForAssignment(space, context, input, output, desired) || !output)
            return false;
        return output->GetCSType() == kColorSpace_DeviceGray ||
               output->GetCSType() == kColorSpace_CalGray;
    };
    switch (space->GetCSType()) {
    case kColorSpace_CalGray:
        // Calibrated grey that is not to be converted is assigned instead, provided the target is
        // grey too. Otherwise the general answer at the end decides.
        if (!mConvertCalibratedGray && assignsToGray())
            return true;
        break;
    case kColorSpace_ICCBased: {
        // An ICCBased space is judged by its alternate. When it came in as the Default space of a
        // device space, the family of that original space counts instead: a DeviceGray replaced by
        // an ICC-based DefaultGray is still treated as grey.
        const PdfColorFamily alternate =
            inSpace->GetCSType() == kColorSpace_ICCBased
                ? (space->GetBaseAltColorSpace() ? space->GetBaseAltColorSpace()->GetCSType()
                                                 : kColorSpace_Unknown)
                : inSpace->GetCSType();
        if ((alternate == kColorSpace_DeviceGray || alternate == kColorSpace_CalGray) &&
            !mConvertCalibratedGray && assignsToGray())
            return true;
        break;
    }
    case kColorSpace_Separation:
        // A spot colour about to become process colour loses its Separation space, so there is
        // nothing left to assign.
        if (mSpotToProcess || IsAllSeparation(space))
            return false;
        return WantColorSpaceAssignment(space->GetBaseAltColorSpace(), context);
    case kColorSpace_DeviceN:
        if (mDeviceNToProcess)
            return false;
        return WantColorSpaceAssignment(space->GetBaseAltColorSpace(), context);
    case kColorSpace_Indexed:
    case kColorSpace_Pattern:
        // A Pattern need not have an underlying space; without one there is nothing to assign.
        return space->GetBaseAltColorSpace() &&
               WantColorSpaceAssignment(space->GetBaseAltColorSpace(), context);
    default:
        break;
    }
    return WantColorSpaceAssignmentSelf(inSpace, context);
}

// Decides whether the space itself has to be rewritten. A space built on another one must be when
// its base changes, so the special families pass the question down and the others end at
// WantColorSpaceConversionSelf.
bool LPdfColorConverter::WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                  SPdfContext* inContext, int32_t inObjectNumber) {
    DepthGuard guard;
    std::shared_ptr<LPdfColorSpace> space = inSpace;
    if (!space || guard.TooDeep())
        return false;
    SPdfContext* context = inContext;
    if (SubstituteDefault(space, context))
        context = nullptr;
    const std::shared_ptr<LPdfColorSpace> base = space->GetBaseAltColorSpace();
    switch (space->GetCSType()) {
    case kColorSpace_Separation:
        if (mSpotToProcess || IsAllSeparation(space) || !base)
            return false;
        // Either reason is enough: the colours of the base are converted, or the base is itself a
        // space that must be rewritten.
        return WantColorConversion(base, context, inObjectNumber) ||
               WantColorSpaceConversion(base, context, inObjectNumber);
    case kColorSpace_DeviceN:
        if (mDeviceNToProcess || !base)
            return false;
        // Unlike Separation and Indexed, a DeviceN asks only whether its alternate must be
        // rewritten, not whether the alternate's colours are converted.
        return WantColorSpaceConversion(base, context, inObjectNumber);
    case kColorSpace_Indexed:
        if (!base)
            return false;
        return WantColorConversion(base, context, inObjectNumber) ||
               WantColorSpaceConversion(base, context, inObjectNumber);
    case kColorSpace_Pattern:
        return base && WantColorSpaceConversion(base, context, inObjectNumber);
    default:
        return WantColorSpaceConversionSelf(space, inContext);
    }
}

// True when turning a spot colour into its alternate is the whole job, because the alternate needs
// no conversion afterwards. An Indexed space gives false even over a Separation, since this method
// does not look through it.
bool LPdfColorConverter::WantProcessConversionOnly(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                   SPdfContext* inContext) {
    DepthGuard guard;
    std::shared_ptr<LPdfColorSpace> space = inSpace;
    if (!space || guard.TooDeep())
        return false;
    SPdfContext* context = inContext;
    if (context != nullptr && SubstituteDefault(space, context))
        context = nullptr;
    const std::shared_ptr<LPdfColorSpace> base = space->GetBaseAltColorSpace();
    switch (space->GetCSType()) {
    case kColorSpace_Separation:
        // The object number is given as -1 because this method has none to pass on.
        return mSpotToProcess && !IsAllSeparation(space) && base &&
               !WantColorConversion(base, context, -1);
    case kColorSpace_DeviceN:
        return mDeviceNToProcess && base && !WantColorConversion(base, context, -1);
    case kColorSpace_Pattern:
        return base && WantProcessConversionOnly(base, context);
    default:
        return false;
    }
}

// True when a colour starts and ends in DeviceCMYK, so that at most its amount of ink has to
// change. Without a context there is no telling images from other content, and the answer is no.
bool LPdfColorConverter::WantInkLimitOnly(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                          SPdfContext* inContext) {
    if (inContext == nullptr)
        return false;
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inSpace, inContext, input, output, desired),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "theConversionInputColorSpace, theConversionOutputColorSpace, "
                    "theConversionDesiredColorSpace ) )"))
        return false;
    // The input is the one found after unwrapping, so an Indexed over DeviceCMYK qualifies as
    // well.
    if (!input || !output || input->GetCSType() != kColorSpace_DeviceCMYK ||
        output->GetCSType() != kColorSpace_DeviceCMYK)
        return false;
    return inContext->IsContextType(kContextImage) ? mInkLimitImages : mInkLimitOther;
}

void LPdfColorConverter::SetInkWeightLimit(bool inImages, bool inOther, int32_t inPercentage) {
    // The percentage is the sum over the four inks, so 400 means all of them at full strength.
    PDF_ASSERT(1 <= inPercentage && inPercentage <= 400,
               "!( 1 <= inInkLimitPercentage && inInkLimitPercentage <= 400 )");
    mInkLimitImages = inImages;
    mInkLimitOther = inOther;
    mInkLimitPercentage = inPercentage;
}

void LPdfColorConverter::GetInkWeightLimit(bool& outImages, bool& outOther,
                                           int32_t& outPercentage) const {
    outImages = mInkLimitImages;
    outOther = mInkLimitOther;
    outPercentage = mInkLimitPercentage;
}

// Kept in percent and divided by 100 where it is used: 5 makes an ink of up to 0.05 count as
// absent. At 100 no ink between 0 and 1 counts as present, so no such colour is pure.
void LPdfColorConverter::SetPureVectorColorsValue(double inPercent) {
    // NaN and negative values mean no tolerance.
    mPureTolerance = inPercent > 0 ? std::min(inPercent, 100.0) : 0.0;
}

// Tells whether a CMYK colour is made of one ink, or of two when mPureSecondaries is set, and has
// no black. With a tolerance of 5, (1, 0.03, 0, 0) is pure because only cyan counts; (1, 1, 0, 0)
// needs mPureSecondaries; (0, 0, 0, 0) is not pure, having no ink at all.
bool LPdfColorConverter::IsPureVectorColor(const PdfDoubles& inColor) const {
    if (inColor.size() != 4)
        return false;
    const double tolerance = mPureTolerance / 100.0;
    // Written as a negated comparison so that a NaN counts as present; a plain greater-than would
    // treat it as no ink.
    const auto present = [&](double inInk) { return !(std::fabs(inInk) <= tolerance); };
    if (present(inColor[3]))
        return false;
    const int inks = int(present(inColor[0])) + int(present(inColor[1])) + int(present(inColor[2]));
    return inks == 1 || (inks == 2 && mPureSecondaries);
}

// ---- conversion-data cache ---------------------------------------------

bool LPdfColorConverter::FetchColorConvData(const std::string& inKey,
                                            std::shared_ptr<LPdfColorConvData>& outData) {
    // Uses find, because operator[] would leave an empty record in the cache for each key missed.
    // On a miss outData is not touched.
    auto found = mConvData.find(inKey);
    if (found == mConvData.end())
        return false;
    outData = found->second;
    return true;
}

void LPdfColorConverter::FetchColorConvDataParamsName(
    const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext* inContext, std::string& outKey) {
    // The resources take part in the key, so ReleaseColorConvData must be called with a context
    // that has the same resources to reach the same record.
    std::shared_ptr<LPdfResources> resources = inContext ? inContext->GetResources() : nullptr;
    outKey = inSpace ? inSpace->GetCSKey(resources.get()) : std::string();
}

// True means that a new record was made, not that one is available: a cache hit returns false with
// outData set, and a failure returns false and leaves outData alone. Callers should pass an empty
// pointer and test it afterwards.
bool LPdfColorConverter::FetchCreateColorConvData(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                  SPdfContext* inContext,
                                                  std::shared_ptr<LPdfColorConvData>& outData) {
    std::string key;
    FetchColorConvDataParamsName(inSpace, inContext, key);
    if (FetchColorConvData(key, outData))
        return false;
    return CreateColorConvData(key, inSpace, inContext, outData);
}

bool LPdfColorConverter::CreateColorConvData(const std::string& inKey,
                                             const std::shared_ptr<LPdfColorSpace>& inSpace,
                                             SPdfContext* inContext,
                                             std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorConvData> data;
    bool made = false;
    // The order matters. A Separation over DeviceCMYK that becomes process colour could also pass
    // WantInkLimitOnly, which looks through to the alternate; asking for process first gives it
    // the tint transform record.
    if (WantProcessConversionOnly(inSpace, inContext))
        made = CreateProcessConvDataSelf(inKey, inSpace, inContext, data);
    else if (WantInkLimitOnly(inSpace, inContext))
        made = CreateInkLimitOnlyColorConvDataSelf(inKey, inSpace, inContext, data);
    else
        made = CreateColorConvDataSelf(inKey, inSpace, inContext, data);
    // A creator that reports success without a record counts as failed, so no empty pointer gets
    // into the cache.
    if (!made || !data)
        return false;
    // Stored before the move; the other way round the cache would keep an empty pointer.
    mConvData[inKey] = data;
    outData = std::move(data);
    return true;
}

// Gets the record that takes black-only colours straight to grey. It returns true only for a newly
// made record, as FetchCreateColorConvData does, so outData is what tells the caller.
bool LPdfColorConverter::FetchCreateBlackOnlyConvData(
    const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext* inContext,
    std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inSpace, inContext, input, output, desired),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "theConversionInputColorSpace, theConversionOutputColorSpace, "
                    "theConversionDesiredColorSpace ) )"))
        return false;
    // The shortcut holds only when the conversion is aimed at DeviceGray; for other targets
    // outData stays as it was.
    if (!output || output->GetCSType() != kColorSpace_DeviceGray)
        return false;
    std::string key;
    FetchColorConvDataParamsName(inSpace, inContext, key);
    // Both kinds of record share one map. The suffix keeps this one from being returned as the
    // ordinary conversion of the same space.
    key += "KO";
    if (FetchColorConvData(key, outData))
        return false;
    return CreateBlackToGrayConvData(key, inSpace, inContext, outData);
}

bool LPdfColorConverter::CreateBlackToGrayConvData(const std::string& inKey,
                                                   const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                   SPdfContext* inContext,
                                                   std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorConvData> data;
    if (!CreateBlackToGrayConvDataSelf(inKey, inSpace, inContext, data) || !data)
        return false;
    mConvData[inKey] = data;
    outData = std::move(data);
    return true;
}

void LPdfColorConverter::ReleaseColorConvData(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                              SPdfContext* inContext) {
    if (!inSpace)
        return;
    std::shared_ptr<LPdfResources> resources = inContext ? inContext->GetResources() : nullptr;
    RemoveColorConvData(inSpace->GetCSKey(resources.get()));
}

void LPdfColorConverter::RemoveColorConvData(const std::string& inKey) {
    // Only the cache's share is dropped; a caller still holding the record can go on using it.
    mConvData.erase(inKey);
}

void LPdfColorConverter::ClearColorConvData() {
    mConvData.clear();
}

// Adds or replaces a record, first making room when the cache is over its limit. At most one
// record goes per call, so the cache can grow past the limit while its records are in use.
void LPdfColorConverter::StoreColorConvData(const std::string& inKey,
                                            const std::shared_ptr<LPdfColorConvData>& inData) {
    if (mConvData.size() > kCacheKeepEntries) {
        for (auto it = mConvData.begin(); it != mConvData.end(); ++it) {
            // A count of 1 means that only the cache holds the record. The first such entry in map
            // order is taken, which says nothing about its age.
            if (it->second.use_count() == 1) {
                mConvData.erase(it);
                // Leaving the loop at once is required, since erasing has made the iterator
                // invalid.
                break;
            }
        }
    }
    mConvData[inKey] = inData;
}

bool LPdfColorConverter::CreateColorConvDataSelf(const std::string&,
                                                 const std::shared_ptr<LPdfColorSpace>&,
                                                 SPdfContext*,
                                                 std::shared_ptr<LPdfColorConvData>&) {
    // Makes no record, so CreateColorConvData fails and caches nothing unless a derived converter
    // supplies one.
    return false;
}

bool LPdfColorConverter::CreateInkLimitOnlyColorConvDataSelf(const std::string&,
                                                             const std::shared_ptr<LPdfColorSpace>&,
                                                             SPdfContext*,
                                                             std::shared_ptr<LPdfColorConvData>&) {
    return false;
}

bool LPdfColorConverter::CreateProcessConvDataSelf(const std::string& inKey,
                                                   const std::shared_ptr<LPdfColorSpace>& inSpace,
                                                   SPdfContext* inContext,
                                                   std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    // The assignment rules are asked about the alternate, not the conversion rules about the spot
    // space: after the tint transform the values are to stay as they are. The record still names
    // the spot space as its source.
    if (!PDF_ASSERT(inSpace && FetchColorSpaceForAssignment(inSpace->GetBaseAltColorSpace(),
                                                            inContext, input, output, desired),
                    "!( FetchColorSpaceForAssignment( inColorSpace->GetBaseAltColorSpace(), "
                    "inContext, theInputColorSpace, theOutputColorSpace, theDesiredColorSpace ) )"))
        return false;
    outData = std::make_shared<LPdfProcessConvData>(GetDoc(), inKey, this, inSpace, input, output,
                                                    desired);
    return true;
}

bool LPdfColorConverter::CreateBlackToGrayConvDataSelf(
    const std::string& inKey, const std::shared_ptr<LPdfColorSpace>& inSpace,
    SPdfContext* inContext, std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inSpace, inContext, input, output, desired),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "theInputColorSpace, theOutputColorSpace, theDesiredColorSpace ) )"))
        return false;
    // The input found by the fetch is passed over on purpose. For a Separation it would be the
    // alternate, while the black component is to be looked for in the space's own colorant. Only
    // an Indexed space is replaced by its base, as an index is not a colour value.
    std::shared_ptr<LPdfColorSpace> blackInput = inSpace;
    if (inSpace->GetCSType() == kColorSpace_Indexed)
        blackInput = inSpace->GetBaseAltColorSpace();
    if (!blackInput || !output || !desired)
        return false;
    outData = std::make_shared<LPdfBlackToGrayConvData>(GetDoc(), inKey, this, inSpace, blackInput,
                                                        output, desired);
    return true;
}

// Gives a shade of black in the space to be written. If grey content is converted to DeviceGray,
// the shade goes through the cached black-to-grey record; otherwise it is made directly in the
// desired space of the output.
void LPdfColorConverter::CalculateBlackShadeForOutput(SPdfContext* inContext, double inTint,
                                                      std::shared_ptr<LPdfColorSpace>& outDesired,
                                                      PdfDoubles& outColor) {
    std::shared_ptr<LPdfColorSpace> gray = LPdfColorSpace::NewDeviceGray(GetDoc());
    std::shared_ptr<LPdfColorConvData> data;
    // The result is ignored because it is false for a cached record too; the pointer tells whether
    // there is one.
    FetchCreateBlackOnlyConvData(gray, inContext, data);
    if (data) {
        PdfDoubles black;
        gray->MakeBlackColor(inTint, black);
        ConvertColor(data, black, outColor);
        outDesired = data->GetDesiredColorSpace();
        return;
    }
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (!PDF_ASSERT(FetchColorSpaceForOutput(gray, inContext, input, output, desired),
                    "!( FetchColorSpaceForOutput( theSourceColorSpace, inContext, "
                    "theInputColorSpace, theOutputColorSpace, theOutputDesiredColorSpace ) )"))
        return;
    // The shade is built in the target space itself instead of being converted from grey. Without
    // a desired space outColor is left unchanged.
    outDesired = desired;
    if (desired)
        desired->MakeBlackColor(inTint, outColor);
}
