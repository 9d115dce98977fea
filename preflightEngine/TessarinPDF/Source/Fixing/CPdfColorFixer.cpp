// CPdfColorFixer: construction, the configuration from the plan, the
// reseparation list and the conversion data. The policy answers are in
// CPdfColorFixerPolicy.cpp.
#include "Fixing/CPdfColorFixer.h"

#include "Analyse/SeparationChecker.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Fixing/CPdfReseparationConvData.h"
#include "Fixing/FixPlan.h"
#include "Fixing/PdfObjectPath.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Gfx/Gfx_Core/SPdfImageContext.h"
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Utility/UPdfICCColorWorld.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileStreams.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

namespace {

// A null context counts as not being in an image, so callers can pass theirs on untested.
bool InImage(SPdfContext* inContext) {
    return inContext != nullptr && inContext->IsContextType(SPdfImageContext::kContextImage);
}

// The output space of a profile: the device space of its family, else a
// space made from the profile (Lab for a Lab profile, ICCBased otherwise).
StPdfElement ConversionSpaceElement(LPdfPDFDoc* inDoc, const UICCUtils::ProfilePtr& inProfile) {
    // DeviceCMYK is the starting value, so a null profile and a CMYK profile both end with it; the
    // CMYK case below therefore has nothing to set.
    const char* name = "DeviceCMYK";
    if (inProfile) {
        switch (UICCUtils::GetICCColorSpaceType(inProfile)) {
        case kColorSpace_DeviceGray:
            name = "DeviceGray";
            break;
        case kColorSpace_DeviceRGB:
            name = "DeviceRGB";
            break;
        case kColorSpace_DeviceCMYK:
            break;
        // Any other family leaves the switch with an element of its own and skips the NewName at
        // the end, which can express just the three device spaces.
        default: {
            StPdfElement element;
            UICCUtils::CreateColorSpaceFromProfile(inDoc, inProfile, element);
            return element;
        }
        }
    }
    return StPdfElement(LPdfSimpleElement::NewName(inDoc, name));
}

} // namespace

CPdfColorFixer::CPdfColorFixer(LPdfPDFDoc& ioDocument, FixPlan& ioPlan)
    : LPdfICCColorConverter(&ioDocument), mPlan(ioPlan) {}

CPdfColorFixer::~CPdfColorFixer() {
    // Conversion data refers to this fixer: it goes before the rest.
    ClearColorConvData();
    // The plain pointer is cleared before its owner lets go, so it does not point at a destroyed
    // checker in between.
    mSeparationChecker = nullptr;
    mSeparationCheckerOwner.reset();
    mReseparationObjects.clear();
}

void CPdfColorFixer::PerformColorFixes() {
    // Without an output space the configuration fails and no page is touched: ConvertDocument
    // needs the switches, profiles and output manager set here first.
    if (ConfigureFromPlan())
        ConvertDocument();
}

// The output space is settled first, because its absence is the one reason to return false, and at
// that point no switch has been set and no output intent saved. The source profiles and device
// switches follow, then the reseparation and ink settings that depend on them, and last the
// rendering options and the switches copied straight from the plan.
bool CPdfColorFixer::ConfigureFromPlan() {
    LPdfPDFDoc* doc = GetDoc();
    const UICCUtils::ProfilePtr profile = mPlan.processProfile();
    PDF_ASSERT_NOT_NULL(profile.get(), "( theConversionProfile ) == NULL");

    // Stays null when the document has no colour space manager or the fetch yields nothing; both
    // cases end in the false return below.
    std::shared_ptr<LPdfColorSpace> conversionSpace;
    if (LPdfColorSpaceManager* manager = doc->GetColorSpaceManager())
        conversionSpace = manager->FetchColorSpace(ConversionSpaceElement(doc, profile));
    if (!PDF_ASSERT_NOT_NULL(conversionSpace.get(), "( theConversionColorSpace.get() ) == NULL"))
        return false;

    // The RGB working space becomes the source profile even when fixDeviceRGB is off: the flag
    // decides about DeviceRGB conversion, not about the profile. With no such profile DeviceRGB is
    // left unconverted whatever the flag says.
    if (const UICCUtils::ProfilePtr& rgb = mPlan.rgbWorkingSpaceProfile()) {
        if (mPlan.fixDeviceRGB)
            mSwitches.convertDeviceRGB = true;
        SetRGBSourceProfile(rgb);
    }
    // Two independent grounds for converting DeviceGray: the document has no output intents, or
    // the job is not mono. For example, a document with an intent in a CMYK job still converts if
    // fixDeviceGrayInCMYKJob is set. Either way a grey working space profile is required as well.
    if ((mPlan.fixDeviceGrayNoOutputIntent && !mPlan.hasOutputIntents) ||
        (mPlan.fixDeviceGrayInCMYKJob && !mPlan.styleIsMono)) {
        if (const UICCUtils::ProfilePtr& gray = mPlan.grayWorkingSpaceProfile()) {
            mSwitches.convertDeviceGray = true;
            SetGraySourceProfile(gray);
        }
    }
    // These two record that a CMYK fix has dealt with the images or vectors, not that values get
    // converted. If the working space and process profile have the same ID, SetConvertCMYKImages
    // receives false, yet cmykImagesConverted becomes true and reseparation is ruled out below.
    bool cmykImagesConverted = false;
    bool cmykVectorsConverted = false;
    if (const UICCUtils::ProfilePtr& cmyk = mPlan.cmykWorkingSpaceProfile()) {
        SetCMYKSourceProfile(cmyk);
        // A mono job with this fix converts both images and vectors, and it does so without
        // comparing profile IDs, since the first term of convertCMYK is already true.
        const bool cmykInGray = mPlan.fixDeviceCMYKInGrayJob && mPlan.styleIsMono;
        // DeviceCMYK meant in the process profile itself only needs the
        // output intent: a round trip through the colour engine would
        // merely shift its inks.
        const bool convertCMYK = cmykInGray || !profile ||
                                 UICCUtils::GetProfileID(cmyk) != UICCUtils::GetProfileID(profile);
        if (mPlan.fixCMYKImageNoOutputIntent || cmykInGray) {
            SetConvertCMYKImages(convertCMYK);
            cmykImagesConverted = true;
        }
        if (mPlan.fixCMYKVectorNoOutputIntent || cmykInGray) {
            SetConvertCMYKVectors(convertCMYK);
            cmykVectorsConverted = true;
        }
        // Set inside this block, so the black-only CMYK switches keep their false default when the
        // plan has no CMYK working space profile.
        mSwitches.convertCMYKBlackImages = mPlan.fixCMYKBlackInGrayJob;
        mSwitches.convertCMYKBlackVectors = mPlan.fixCMYKBlackInGrayJob;
    }
    // Reseparation, ink measuring and the ink limit are set up for jobs that are not mono; in a
    // mono job the object list stays empty and the checker null.
    if (!mPlan.styleIsMono) {
        if (!cmykImagesConverted && mPlan.fixSeparationImages) {
            mSwitches.reseparateImages = true;
            CollectReseparationObjects();
        }
        // One kind left over is enough to need the checker. Say the images were dealt with but the
        // vectors were not: it is still made. Where it is not made, ImageInkAboveLimit answers
        // false.
        if (!cmykImagesConverted || !cmykVectorsConverted)
            CreateSeparationChecker(profile);
        // A limit of 0 or less means none, and the converter's own setting is left as it is.
        if (mPlan.inkLimit > 0)
            SetInkWeightLimit(true, true, mPlan.inkLimit);
    }
    SetImageJPEGMode(mPlan.jpegMode);
    SetConvertJPXToJPEG(mPlan.fixJPEG2000);
    // Saved after the output space is known to exist, so a configuration that returned false above
    // leaves the document's output intent alone.
    if (profile)
        UICCUtils::SaveOutputIntent(doc, profile);
    SetColorOutputManager(
        std::make_shared<LPdfICCGrayColorOutputManager>(doc, conversionSpace, profile));
    // Without an intent in the settings the conversion is relative
    // colorimetric, the intent of the reseparation and of the output
    // intent's own use: the colour engine needs one.
    const bool knownIntent =
        mPlan.conversionIntent >= UICCUtils::kRenderingIntent_Perceptual &&
        mPlan.conversionIntent <= UICCUtils::kRenderingIntent_AbsoluteColorimetric;
    SetGlobalConversionRenderingIntent(
        knownIntent ? mPlan.conversionIntent : UICCUtils::kRenderingIntent_RelativeColorimetric);
    // The option of the intent setting: black-point compensation in every
    // conversion, so that the source's black maps onto the output's.
    SetBlackPointCompensation(mPlan.conversionIntentWarnFlag ? 1 : 0);
    // Pure process colours of vector objects stay as they are unless they
    // are to be converted: the option admits the secondaries, the value is
    // the tolerance (percent) below which an ink counts as absent.
    SetKeepPureCMYColors(!mPlan.convertPureVectorColours);
    SetPureVectorColorsOption(mPlan.pureVectorWarnFlag);
    SetPureVectorColorsValue(double(mPlan.pureVectorFaultValue));

    // Unlike the device switches above, these are copied without asking for a working space
    // profile. A convert switch and its assign partner are separate flags, and an assignment
    // replaces the space while the colour values stay.
    mSwitches.convertCalRGB = mPlan.fixCalRGB;
    mSwitches.convertICCBasedRGB = mPlan.fixICCBasedRGB;
    mSwitches.convertLab = mPlan.fixLab;
    mSwitches.convertCalGray = mPlan.fixCalGrayOther;
    mSwitches.assignCalGray = mPlan.fixCalGrayMode1;
    mSwitches.convertICCBasedGray = mPlan.fixICCBasedGrayOther;
    mSwitches.assignICCBasedGray = mPlan.fixICCBasedGrayMode1;
    mSwitches.assignICCBasedCMYKImages = mPlan.fixICCBasedCMYKImageMode1;
    mSwitches.convertICCBasedCMYKImages = mPlan.fixICCBasedCMYKImageOther;
    mSwitches.assignICCBasedCMYKVectors = mPlan.fixICCBasedCMYKVectorMode1;
    mSwitches.convertICCBasedCMYKVectors = mPlan.fixICCBasedCMYKVectorOther;
    mSwitches.convertSpotAlternates = mPlan.fixSpotAlternates;

    SetSpotToProcess(mPlan.fixMaxSpots);
    // Black in a grey job is a second reason for DeviceN: with fixMaxSpots off and
    // fixCMYKBlackInGrayJob on, spots stay while DeviceN goes to process.
    SetDeviceNToProcess(mPlan.fixMaxSpots || mPlan.fixCMYKBlackInGrayJob);
    return true;
}

// The interruption point comes before the page's work, so a cancelled job throws
// boost::thread_interrupted between pages; pages already converted keep their changes.
void CPdfColorFixer::ConvertPage(LPdfPage& ioPage) {
    boost::this_thread::interruption_point();
    LPdfICCColorConverter::ConvertPage(ioPage);
}

// A second interruption point, for each image, lets a page with many images stop without finishing
// them all.
void CPdfColorFixer::ColorConvertImage(LPdfImage& ioImage, SPdfContext* inContext,
                                       int32_t inObjectNumber) {
    boost::this_thread::interruption_point();
    LPdfICCColorConverter::ColorConvertImage(ioImage, inContext, inObjectNumber);
}

bool CPdfColorFixer::FetchColorSpaceForAssignment(const std::shared_ptr<LPdfColorSpace>& inSource,
                                                  SPdfContext* inContext,
                                                  std::shared_ptr<LPdfColorSpace>& outInput,
                                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                                  std::shared_ptr<LPdfColorSpace>& outDesired,
                                                  void* outExtra) {
    const bool found = LPdfICCColorConverter::FetchColorSpaceForAssignment(
        inSource, inContext, outInput, outOutput, outDesired, outExtra);
    // Counted when the base both agrees and names a space to put in place; a true answer with a
    // null outDesired adds nothing.
    if (found && outDesired)
        ++mAssignments;
    return found;
}

// Fills the set that later decides which images are reseparated, turning each path of the plan
// into an object number.
void CPdfColorFixer::CollectReseparationObjects() {
    for (const ustring& path : mPlan.imagesToReseparate) {
        const int32_t number = ResolveObjectPathNumber(*GetDoc(), path.view());
        // A path that names no indirect object lists nothing: a placeholder
        // number would make the list look non-empty and would match every
        // image that has no number of its own (inline images).
        if (number < 0) {
            TS_LOG_WARN("CPdfColorFixer::PerformColorFixes")
                << "image to reseparate not found in the document: " << path.str();
            continue;
        }
        // Being a set, it keeps one entry when two paths lead to the same image object.
        mReseparationObjects.insert(number);
    }
}

// The owner keeps the checker alive while the plain pointer is what the measuring code and
// GetSeparationChecker read, so both must be set together.
void CPdfColorFixer::CreateSeparationChecker(const UICCUtils::ProfilePtr& inProfile) {
    mSeparationCheckerOwner = std::make_shared<SeparationChecker>(inProfile);
    mSeparationChecker = mSeparationCheckerOwner.get();
}

bool CPdfColorFixer::InkLimitFor(bool inImages) const {
    bool images = false, vectors = false;
    // Starting from false flags and -1 makes the answer no unless the converter reports a limit.
    // With both flags set and 300 percent, images and vectors both get true; with 0 percent
    // neither does.
    int32_t percentage = -1;
    GetInkWeightLimit(images, vectors, percentage);
    return (inImages ? images : vectors) && percentage > 0;
}

bool CPdfColorFixer::ImageInkAboveLimit(SPdfContext* inContext) {
    bool images = false, vectors = false;
    int32_t percentage = -1;
    GetInkWeightLimit(images, vectors, percentage);
    LPdfImage* image = inContext != nullptr ? inContext->GetImage() : nullptr;
    // An image mask is a stencil painted in the current colour and has no inks of its own to
    // measure.
    if (mSeparationChecker == nullptr || image == nullptr || image->IsImageMask())
        return false;
    const ImageInks inks = mSeparationChecker->AnalyseImageInks(*image);
    // The comparison is strict: at a limit of 300 an image peaking at exactly 300 passes and one
    // at 300.5 is above. An image that could not be analysed counts as not above.
    return inks.Analysed() && inks.maxInk > double(percentage);
}

// Probes a profile at its first request and answers later ones from the map. The key is the
// profile's address, so the entry also holds the ProfilePtr, which keeps that address from being
// reused by another profile.
bool CPdfColorFixer::BlackPointChoice(const UICCUtils::ProfilePtr& inProfile) {
    auto found = mBlackPointChoices.find(inProfile.get());
    if (found != mBlackPointChoices.end())
        return found->second.second;
    // False is the answer, and is remembered as such, when the probe leaves the choice unset.
    bool choice = false;
    ++mBlackProbes;
    UICCUtils::CalculateProfileMaxCMYKForBlack(inProfile, nullptr, &choice);
    mBlackPointChoices.emplace(inProfile.get(), std::make_pair(inProfile, choice));
    return choice;
}

// The key must tell apart conversion data that behave differently, or one image would get data
// made for another. A base key K stays K for ordinary conversion, becomes KReSep for reseparation
// and KReSepJPEG when the image is also to be written as JPEG.
void CPdfColorFixer::FetchColorConvDataParamsName(
    const std::shared_ptr<LPdfColorSpace>& inColorSpace, SPdfContext* inContext,
    std::string& outKey) {
    LPdfICCColorConverter::FetchColorConvDataParamsName(inColorSpace, inContext, outKey);
    if (!WantReseparationOnly(inColorSpace, inContext))
        return;
    outKey += "ReSep";
    if (!InImage(inContext))
        return;
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inColorSpace, inContext, input, output, desired),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "theConversionInputColorSpace, theConversionOutputColorSpace, "
                    "theConversionDesiredColorSpace ) )"))
        return;
    // This has to be the same question, with the same arguments, that
    // CreateReseparationConvDataSelf asks for its jpeg flag; if the two differed, data with one
    // flag would be found under the other's key.
    LPdfImage* image = inContext->GetImage();
    if (image != nullptr && desired && WantImageConvertToJPEG(*image, desired, 8))
        outKey += "JPEG";
}

// Picks one maker by asking the policy questions in order; the first yes wins and the general
// conversion is what remains.
bool CPdfColorFixer::CreateColorConvData(const std::string& inKey,
                                         const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                         SPdfContext* inContext,
                                         std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorConvData> data;
    bool made = false;
    // Reseparation is asked before the ink limit alone: its data limits the
    // ink as well, so an image to reseparate under an ink limit gets both.
    if (WantProcessConversionOnly(inColorSpace, inContext))
        made = CreateProcessConvDataSelf(inKey, inColorSpace, inContext, data);
    else if (WantReseparationOnly(inColorSpace, inContext))
        made = CreateReseparationConvDataSelf(inKey, inColorSpace, inContext, data);
    else if (WantInkLimitOnly(inColorSpace, inContext))
        made = CreateInkLimitOnlyColorConvDataSelf(inKey, inColorSpace, inContext, data);
    else
        made = CreateColorConvDataSelf(inKey, inColorSpace, inContext, data);
    // Success without data is treated as a failure, so neither the count nor the store ever takes
    // in an empty result.
    if (!made || !data)
        return false;
    ++mConvDataMade;
    // Stored before the move below, which leaves data empty.
    StoreColorConvData(inKey, data);
    outData = std::move(data);
    return true;
}

// Builds the reseparation data from a colour world and the three spaces found with it. If any of
// the four is null it returns false, and CreateColorConvData then stores nothing under the key.
bool CPdfColorFixer::CreateReseparationConvDataSelf(
    const std::string& inKey, const std::shared_ptr<LPdfColorSpace>& inColorSpace,
    SPdfContext* inContext, std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    UICCUtils::ColorWorldPtr world =
        CreateReseparationColorWorld(inColorSpace, inContext, input, output, desired);
    if (!world || !input || !output || !desired)
        return false;
    LPdfImage* image = inContext != nullptr ? inContext->GetImage() : nullptr;
    const bool jpeg = image != nullptr && WantImageConvertToJPEG(*image, desired, 8);
    bool images = false, vectors = false;
    int32_t percentage = -1;
    // The ink percentage travels into the data, so one pass can rebuild the separations and limit
    // the ink.
    GetInkWeightLimit(images, vectors, percentage);
    outData = std::make_shared<CPdfReseparationConvData>(GetDoc(), inKey, this, inColorSpace, input,
                                                         output, desired, std::move(world),
                                                         double(percentage), jpeg);
    return true;
}

UICCUtils::ColorWorldPtr CPdfColorFixer::CreateReseparationColorWorld(
    const std::shared_ptr<LPdfColorSpace>& inColorSpace, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outInput, std::shared_ptr<LPdfColorSpace>& outOutput,
    std::shared_ptr<LPdfColorSpace>& outDesired) {
    // Filled through the untyped last argument of FetchColorSpaceForConversion, where the compiler
    // checks nothing: the variable has to remain a ProfilePtr for as long as that method writes
    // one.
    UICCUtils::ProfilePtr output;
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inColorSpace, inContext, outInput, outOutput,
                                                 outDesired, &output),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "outInputColorSpace, outOutputColorSpace, outDesiredColorSpace, "
                    "&theConversionExtraData ) )"))
        return nullptr;
    if (!PDF_ASSERT(output != nullptr, "theConversionExtraData.get() == nullptr"))
        return nullptr;
    // One profile is enough because the samples leave it for Lab and return to it; the black-point
    // choice comes from the cache after the first image using that profile.
    return UICCUtils::NewReseparationColorWorld(output, BlackPointChoice(output));
}
