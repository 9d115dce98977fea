// CPdfColorFixer: the answers to the converter's policy questions, from the
// fixer's switches and the converter's settings.
//
// Every answer that takes a context first notes whether the colour belongs
// to an image, then judges a device space that the context's resources
// replace by a Default space as that space, without the context. ICCBased
// spaces are judged by their component count (1 grey, 3 RGB, 4 CMYK).
// Bases and alternates are asked about recursively; colour spaces are built
// without cycles and no deeper than LPdfColorSpace::kMaxNesting, which
// bounds every recursion here.
#include "Fixing/CPdfColorFixer.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Gfx/Gfx_Core/SPdfImageContext.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Resources/LPdfResources.h"

namespace {

// A null context counts as no image. Callers ask this with the context they were given, before
// ResolveDefaultColorSpace, since that call may set their local copy to null and an image would
// then be judged as vector content.
bool InImageContext(SPdfContext* inContext) {
    return inContext != nullptr && inContext->IsContextType(SPdfImageContext::kContextImage);
}

enum class IccKind { kGray, kRGB, kCMYK, kOther };

// Only meaningful for an ICCBased space, so callers test the family first. A count such as 2 gives
// kOther: WantColorConversion then answers no, while FetchColorSpaceForOutput leaves the choice to
// the base class.
IccKind IccKindOf(const LPdfColorSpace& inSpace) {
    switch (inSpace.GetCSComponentCount()) {
    case 1:
        return IccKind::kGray;
    case 3:
        return IccKind::kRGB;
    case 4:
        return IccKind::kCMYK;
    default:
        return IccKind::kOther;
    }
}

// A null space yields kColorSpace_Unknown, so a switch on the result takes its default branch and
// the ICCBased branches can dereference the pointer without a test of their own.
PdfColorFamily FamilyOf(const std::shared_ptr<LPdfColorSpace>& inSpace) {
    return inSpace ? inSpace->GetCSType() : kColorSpace_Unknown;
}

// The model of an output space, ICCBased spaces by their alternate.
PdfColorFamily OutputModel(const std::shared_ptr<LPdfColorSpace>& inSpace) {
    return inSpace ? PdfColorModel(inSpace->GetBaseCSType()) : kColorSpace_Unknown;
}

} // namespace

// Both arguments are changed in place, so callers pass local copies and keep the originals for
// whatever must see the colour as the content named it. Callers here ignore the result and rely on
// the changed copies.
bool CPdfColorFixer::ResolveDefaultColorSpace(std::shared_ptr<LPdfColorSpace>& ioColorSpace,
                                              SPdfContext*& ioContext) {
    if (!SubstituteDefault(ioColorSpace, ioContext))
        return false;
    // With no context there are no resources to look in, so later questions about this space or
    // its base do not apply a Default space a second time.
    ioContext = nullptr;
    return true;
}

// Made on first use and then shared by every request to this fixer. If creation yields null, the
// member stays empty and the next call tries again.
std::shared_ptr<LPdfColorSpace> CPdfColorFixer::DeviceGray() {
    if (!mDeviceGray)
        mDeviceGray = LPdfColorSpace::NewDeviceGray(GetDoc());
    return mDeviceGray;
}

std::shared_ptr<LPdfColorSpace> CPdfColorFixer::DeviceCMYK() {
    if (!mDeviceCMYK)
        mDeviceCMYK = LPdfColorSpace::NewDeviceCMYK(GetDoc());
    return mDeviceCMYK;
}

// Answers whether colours in this space must be converted. inObjectNumber matters only where the
// list of objects is consulted; nested questions pass -1 because a base or alternate has no object
// number of its own. The switches are read first, and the converter's hook is asked with the
// original space and context only when they say yes.
bool CPdfColorFixer::WantColorConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                         SPdfContext* inContext, int32_t inObjectNumber) {
    if (!inColorSpace)
        return false;
    const bool image = InImageContext(inContext);
    std::shared_ptr<LPdfColorSpace> space = inColorSpace;
    SPdfContext* context = inContext;
    ResolveDefaultColorSpace(space, context);
    const Switches& s = mSwitches;
    bool answer = false;
    switch (space->GetCSType()) {
    case kColorSpace_DeviceGray:
        answer = s.convertDeviceGray;
        break;
    case kColorSpace_CalGray:
        answer = s.convertCalGray;
        break;
    case kColorSpace_DeviceRGB:
        answer = s.convertDeviceRGB;
        break;
    case kColorSpace_CalRGB:
        answer = s.convertCalRGB;
        break;
    case kColorSpace_Lab:
        answer = s.convertLab;
        break;
    case kColorSpace_DeviceCMYK:
        // The order of the tests matters for images. A convert switch wins at once; with
        // reseparateImages on, the answer is whether the list has any entry, and the ink limit is
        // not looked at even if the list is empty. The ink of the image is measured only when
        // those switches are off and a limit is set.
        if (image) {
            if (GetConvertCMYKImages() || s.convertCMYKBlackImages)
                answer = true;
            else if (s.reseparateImages)
                answer = HasListedObjects();
            else if (InkLimitFor(true))
                answer = ImageInkAboveLimit(inContext);
        } else {
            // Vector colours are not measured here: a limit being set is enough to send them all
            // through conversion.
            answer = mConvertCMYKVectors || s.convertCMYKBlackVectors || InkLimitFor(false);
        }
        break;
    case kColorSpace_ICCBased:
        switch (IccKindOf(*space)) {
        case IccKind::kCMYK:
            // Where CheckImplicitConversion holds, only a listed object goes on to the switches.
            // Being listed is not a yes in itself: object 12 with 12 in the list still needs a
            // convert switch, or an assign switch together with its reseparation or ink-limit
            // condition.
            if (CheckImplicitConversion(space, context) && !IsListedObject(inObjectNumber))
                answer = false;
            else if (image)
                answer = s.convertICCBasedCMYKImages ||
                         (s.assignICCBasedCMYKImages &&
                          (s.reseparateImages ? HasListedObjects() : InkLimitFor(true)));
            else
                answer = s.convertICCBasedCMYKVectors ||
                         (s.assignICCBasedCMYKVectors && InkLimitFor(false));
            break;
        case IccKind::kGray:
            // Unlike the CMYK case, a listed object number makes no exception for grey.
            answer = !CheckImplicitConversion(space, context) && s.convertICCBasedGray;
            break;
        case IccKind::kRGB:
            answer = s.convertICCBasedRGB;
            break;
        case IccKind::kOther:
            break;
        }
        break;
    case kColorSpace_Separation:
        // With mSpotToProcess off, a spot is still converted when it is the black one and the
        // output is grey.
        answer = mSpotToProcess ? WantSpotConversion(space, context)
                                : WantBlackSpotConversion(space, context);
        break;
    case kColorSpace_DeviceN:
        // The alternate is asked about here because WantColorSpaceConversion answers no for
        // DeviceN. For Separation that question is left to WantColorSpaceConversion.
        answer = mDeviceNToProcess ? WantSpotConversion(space, context)
                                   : WantBlackSpotConversion(space, context) ||
                                         WantSpotAlternateConversion(space, context);
        break;
    case kColorSpace_Indexed:
        // Only a grey output converts the Indexed space as a whole; otherwise its palette is
        // handled through the base, in WantColorSpaceConversion.
        answer = WantOutputAsGrayscale(space, context);
        break;
    case kColorSpace_Pattern:
        // A pattern space without an underlying space has no colour values to convert, so it
        // answers no.
        answer = space->GetBaseAltColorSpace() &&
                 WantColorConversion(space->GetBaseAltColorSpace(), context, -1);
        break;
    default:
        break;
    }
    // A positive answer is confirmed through the converter's hook.
    return answer && WantColorConversionSelf(inColorSpace, inContext);
}

// Asks about the space inside the space: the alternate of a spot, the base of a palette or the
// space under a pattern. A plain device or ICCBased space therefore answers no here even when
// WantColorConversion answers yes for it.
bool CPdfColorFixer::WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                              SPdfContext* inContext, int32_t inObjectNumber) {
    if (!inColorSpace)
        return false;
    std::shared_ptr<LPdfColorSpace> space = inColorSpace;
    SPdfContext* context = inContext;
    ResolveDefaultColorSpace(space, context);
    const std::shared_ptr<LPdfColorSpace> base = space->GetBaseAltColorSpace();
    switch (space->GetCSType()) {
    case kColorSpace_Separation:
        return WantSpotAlternateConversion(space, context) ||
               (base && WantColorSpaceConversion(base, context, -1));
    case kColorSpace_Indexed:
        // The object number goes on to the base so that a listed object with a palette over
        // ICCBased CMYK still gets the exception made for listed objects. The deeper question
        // passes -1.
        return base && (WantColorConversion(base, context, inObjectNumber) ||
                        WantColorSpaceConversion(base, context, -1));
    case kColorSpace_Pattern:
        return base && WantColorSpaceConversion(base, context, -1);
    default: // DeviceN keeps its alternate; the other spaces have none
        return false;
    }
}

// Asks whether a space is to be replaced by a device space. FetchColorSpaceForConversion makes the
// matching replacement for CalGray, ICCBased grey and ICCBased CMYK, so the switches read in both
// places must be kept in step.
bool CPdfColorFixer::WantColorSpaceAssignment(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                              SPdfContext* inContext) {
    if (!inColorSpace)
        return false;
    const bool image = InImageContext(inContext);
    std::shared_ptr<LPdfColorSpace> space = inColorSpace;
    SPdfContext* context = inContext;
    ResolveDefaultColorSpace(space, context);
    const Switches& s = mSwitches;
    const std::shared_ptr<LPdfColorSpace> base = space->GetBaseAltColorSpace();
    switch (space->GetCSType()) {
    case kColorSpace_Separation:
    case kColorSpace_DeviceN:
        // Alternates are left alone unless convertSpotAlternates is on, whatever the assign
        // switches say.
        return s.convertSpotAlternates && base && WantColorSpaceAssignment(base, context);
    case kColorSpace_CalGray:
        return s.assignCalGray;
    case kColorSpace_ICCBased:
        // Tested before the component count. WantColorConversion turns down an unlisted CMYK space
        // in this state, so here a convert switch leads to assignment just as an assign switch
        // does.
        if (CheckImplicitConversion(space, context))
            return image ? s.convertICCBasedCMYKImages || s.reseparateImages ||
                               s.assignICCBasedCMYKImages
                         : s.convertICCBasedCMYKVectors || s.assignICCBasedCMYKVectors;
        switch (IccKindOf(*space)) {
        case IccKind::kCMYK:
            return image ? s.assignICCBasedCMYKImages : s.assignICCBasedCMYKVectors;
        case IccKind::kGray:
            // Either switch is enough: with convertICCBasedGray on and assignICCBasedGray off the
            // answer is still yes.
            return s.assignICCBasedGray || s.convertICCBasedGray;
        default:
            return false;
        }
    case kColorSpace_Indexed:
    case kColorSpace_Pattern:
        return base && WantColorSpaceAssignment(base, context);
    default:
        return false;
    }
}

// True when a spot has to become process colours but its alternate needs no conversion afterwards.
// For example, a Separation over DeviceCMYK qualifies when mSpotToProcess is on and neither the
// CMYK vector switches nor a vector ink limit ask for conversion.
bool CPdfColorFixer::WantProcessConversionOnly(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                               SPdfContext* inContext) {
    if (!inColorSpace)
        return false;
    std::shared_ptr<LPdfColorSpace> space = inColorSpace;
    SPdfContext* context = inContext;
    ResolveDefaultColorSpace(space, context);
    const std::shared_ptr<LPdfColorSpace> base = space->GetBaseAltColorSpace();
    switch (space->GetCSType()) {
    case kColorSpace_Separation: {
        // A spot of colorant All paints every plate: never turned into
        // process colours.
        const auto separation = space->FetchSeparationColorSpace();
        // If no separation object can be fetched, the spot is treated as an ordinary colorant and
        // the remaining conditions decide.
        return mSpotToProcess && base && !(separation && separation->IsAllSeparation()) &&
               !WantColorConversion(base, context, -1);
    }
    case kColorSpace_DeviceN:
        return mDeviceNToProcess && base && !WantColorConversion(base, context, -1);
    case kColorSpace_Pattern:
        return base && WantProcessConversionOnly(base, context);
    default:
        return false;
    }
}

// Chooses the space the base class starts from. Where an assign switch applies, the device space
// takes the place of the calibrated or profiled one before the base class works out input, output
// and desired space, so the source profile plays no part.
bool CPdfColorFixer::FetchColorSpaceForConversion(const std::shared_ptr<LPdfColorSpace>& inSource,
                                                  SPdfContext* inContext,
                                                  std::shared_ptr<LPdfColorSpace>& outInput,
                                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                                  std::shared_ptr<LPdfColorSpace>& outDesired,
                                                  void* outExtra) {
    const bool image = InImageContext(inContext);
    std::shared_ptr<LPdfColorSpace> space = inSource;
    SPdfContext* context = inContext;
    ResolveDefaultColorSpace(space, context);
    const Switches& s = mSwitches;
    switch (FamilyOf(space)) {
    case kColorSpace_CalGray:
        if (s.assignCalGray)
            space = DeviceGray();
        break;
    case kColorSpace_ICCBased:
        switch (IccKindOf(*space)) {
        case IccKind::kGray:
            // For grey the assign switch decides alone, even with convertICCBasedGray on. For CMYK
            // below, a convert switch takes precedence and keeps the profiled space as the source.
            if (s.assignICCBasedGray)
                space = DeviceGray();
            break;
        case IccKind::kCMYK:
            if (image ? !s.convertICCBasedCMYKImages && s.assignICCBasedCMYKImages
                      : !s.convertICCBasedCMYKVectors && s.assignICCBasedCMYKVectors)
                space = DeviceCMYK();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return LPdfICCColorConverter::FetchColorSpaceForConversion(space, context, outInput, outOutput,
                                                               outDesired, outExtra);
}

// Returns the pattern space rebuilt over the given alternate, or null if that fails. The key is
// the pattern's address alone, which is enough because the caller takes the alternate from the
// pattern itself; a caller free to choose another alternate would get the first one's result back.
std::shared_ptr<LPdfColorSpace>
CPdfColorFixer::PatternOverAlternate(const std::shared_ptr<LPdfColorSpace>& inPattern,
                                     const std::shared_ptr<LPdfColorSpace>& inAlternate) {
    auto found = mPatternsOverAlternate.find(inPattern.get());
    if (found != mPatternsOverAlternate.end())
        return found->second.second;
    StPdfElement element;
    std::shared_ptr<LPdfColorSpace> made;
    if (inPattern->CreateConvertedColorSpaceElement(inAlternate, element))
        made = LPdfColorSpace::NewColorSpace(element);
    // The pattern is stored beside the result so that its address cannot be reused by another
    // space while the entry exists. A null result is stored too, so a failed rebuild is not tried
    // again.
    mPatternsOverAlternate.emplace(inPattern.get(), std::make_pair(inPattern, made));
    return made;
}

// Chooses the space written to the output. An untouched or directly assigned colour reports the
// original inSource as input, while the base class is given the space after Default substitution.
bool CPdfColorFixer::FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                              SPdfContext* inContext,
                                              std::shared_ptr<LPdfColorSpace>& outInput,
                                              std::shared_ptr<LPdfColorSpace>& outOutput,
                                              std::shared_ptr<LPdfColorSpace>& outDesired,
                                              void* outExtra, bool inSpotAlternate) {
    const bool image = InImageContext(inContext);
    std::shared_ptr<LPdfColorSpace> space = inSource;
    SPdfContext* context = inContext;
    ResolveDefaultColorSpace(space, context);
    const Switches& s = mSwitches;
    // Needs both the caller's flag and the switch. In this mode an alternate goes to the base
    // class even where the switch for its own family is off.
    const bool spotMode = inSpotAlternate && s.convertSpotAlternates;
    auto base = [&] {
        return LPdfICCColorConverter::FetchColorSpaceForOutput(
            space, context, outInput, outOutput, outDesired, outExtra, inSpotAlternate);
    };
    // The source stays as it is.
    auto keep = [&] {
        outInput = inSource;
        outOutput = inSource;
        outDesired = inSource;
        return true;
    };
    // A null output makes the whole call fail, which is how a device space or pattern that could
    // not be made reaches the caller.
    auto to = [&](const std::shared_ptr<LPdfColorSpace>& inOutput) {
        outInput = inSource;
        outOutput = inOutput;
        outDesired = inOutput;
        return inOutput != nullptr;
    };
    // The base decides when the switch is on or in spot mode; else keep.
    auto baseWhen = [&](bool inSwitch) { return inSwitch || spotMode ? base() : keep(); };
    switch (FamilyOf(space)) {
    case kColorSpace_DeviceGray:
        return baseWhen(s.convertDeviceGray);
    case kColorSpace_CalGray:
        if (!s.convertCalGray && !spotMode)
            return keep();
        // assignCalGray has an effect here only once conversion or spot mode is on; by itself it
        // leaves the source as it is.
        return s.assignCalGray ? to(DeviceGray()) : base();
    case kColorSpace_DeviceRGB:
        return baseWhen(s.convertDeviceRGB);
    case kColorSpace_CalRGB:
        return baseWhen(s.convertCalRGB);
    case kColorSpace_Lab:
        return baseWhen(s.convertLab);
    case kColorSpace_ICCBased:
        switch (IccKindOf(*space)) {
        case IccKind::kGray:
            // With conversion off, spot mode goes to the base class and assignICCBasedGray is not
            // read, whereas CalGray above reads its assign switch in spot mode too.
            if (!s.convertICCBasedGray)
                return baseWhen(false);
            return s.assignICCBasedGray ? to(DeviceGray()) : base();
        case IccKind::kRGB:
            return baseWhen(s.convertICCBasedRGB);
        case IccKind::kCMYK:
            // For CMYK an assign switch alone is enough to involve the base class, unlike for the
            // two grey cases.
            return baseWhen(image ? s.convertICCBasedCMYKImages || s.assignICCBasedCMYKImages
                                  : s.convertICCBasedCMYKVectors || s.assignICCBasedCMYKVectors);
        default:
            return base();
        }
    case kColorSpace_Pattern: {
        if (spotMode)
            return base();
        const std::shared_ptr<LPdfColorSpace> spot = space->GetBaseAltColorSpace();
        // FamilyOf covers a pattern without an underlying space. Patterns over anything but a
        // Separation, or over one whose alternate itself needs conversion, go to the base class.
        if (FamilyOf(spot) == kColorSpace_Separation && mSpotToProcess &&
            spot->GetBaseAltColorSpace() &&
            !WantColorConversion(spot->GetBaseAltColorSpace(), context, -1)) {
            // The spot becomes its alternate's colours through its tint
            // transform; the pattern names the alternate.
            return to(PatternOverAlternate(space, spot->GetBaseAltColorSpace()));
        }
        return base();
    }
    // DeviceCMYK, Separation, DeviceN and Indexed arrive here, as does a null source, and none of
    // them can be kept by a switch in this method.
    default:
        return base();
    }
}

// Goes through this class's own FetchColorSpaceForConversion, so the assign switches affect the
// result. A failed fetch gives kColorSpace_Unknown, which makes both WantOutputAsCMYK and
// WantOutputAsGrayscale false.
PdfColorFamily CPdfColorFixer::OutputModelOf(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                             SPdfContext* inContext) {
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (!PDF_ASSERT(
            FetchColorSpaceForConversion(inColorSpace, inContext, input, output, desired, nullptr),
            "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
            "theInputColorSpace, theOutputColorSpace, theDesiredColorSpace, nullptr ) )"))
        return kColorSpace_Unknown;
    return OutputModel(output);
}

bool CPdfColorFixer::WantOutputAsCMYK(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                      SPdfContext* inContext) {
    return OutputModelOf(inColorSpace, inContext) == kColorModelCMYK;
}

bool CPdfColorFixer::WantOutputAsGrayscale(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                           SPdfContext* inContext) {
    return OutputModelOf(inColorSpace, inContext) == kColorModelGray;
}

// With convertSpotAlternates off the alternate is judged like any other colour. With it on,
// DeviceGray stays, DeviceCMYK stays if the spot's output is CMYK, and every other family is
// converted, including ICCBased CMYK.
bool CPdfColorFixer::WantSpotAlternateConversion(const std::shared_ptr<LPdfColorSpace>& inSpot,
                                                 SPdfContext* inContext) {
    const std::shared_ptr<LPdfColorSpace> alternate =
        inSpot ? inSpot->GetBaseAltColorSpace() : nullptr;
    if (!alternate)
        return false;
    if (!mSwitches.convertSpotAlternates)
        return WantColorConversion(alternate, inContext, -1);
    switch (alternate->GetCSType()) {
    case kColorSpace_DeviceGray:
        return false;
    case kColorSpace_DeviceCMYK:
        return !WantOutputAsCMYK(inSpot, inContext);
    default:
        return true;
    }
}

// Also used for DeviceN. When the output is not CMYK, every spot but All is converted; when it is,
// a space made only of process colorants can stay because its plates already exist there.
bool CPdfColorFixer::WantSpotConversion(const std::shared_ptr<LPdfColorSpace>& inSpot,
                                        SPdfContext* inContext) {
    const auto spot = inSpot ? inSpot->FetchSeparationColorSpace() : nullptr;
    if (!spot || spot->IsAllSeparation())
        return false;
    if (!WantOutputAsCMYK(inSpot, inContext))
        return true;
    return !spot->IsProcessOnly();
}

// Lets a black spot join a grey output even when spots are otherwise kept.
bool CPdfColorFixer::WantBlackSpotConversion(const std::shared_ptr<LPdfColorSpace>& inSpot,
                                             SPdfContext* inContext) {
    const auto spot = inSpot ? inSpot->FetchSeparationColorSpace() : nullptr;
    return spot && spot->IsBlackSeparation() && WantOutputAsGrayscale(inSpot, inContext);
}

// True for an image whose colours start and end as DeviceCMYK, so that only the separation
// changes. The family is compared, not the colour model, so an ICCBased CMYK input or output
// answers no.
bool CPdfColorFixer::WantReseparationOnly(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                          SPdfContext* inContext) {
    if (inContext == nullptr || !mSwitches.reseparateImages)
        return false;
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inColorSpace, inContext, input, output, desired),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "theConversionInputColorSpace, theConversionOutputColorSpace, "
                    "theConversionDesiredColorSpace ) )"))
        return false;
    return FamilyOf(input) == kColorSpace_DeviceCMYK &&
           FamilyOf(output) == kColorSpace_DeviceCMYK && InImageContext(inContext);
}

bool CPdfColorFixer::IsListedImage(int32_t) {
    return false;
}

// Nested questions arrive with -1, so that value must stay out of the set or every base and
// alternate would count as listed.
bool CPdfColorFixer::IsListedObject(int32_t inObjectNumber) {
    return mReseparationObjects.count(inObjectNumber) != 0;
}

// Looks at the list as a whole and not at the current image: one entry is enough for a yes on
// every image that reaches this test.
bool CPdfColorFixer::HasListedObjects() {
    return !mReseparationObjects.empty();
}
