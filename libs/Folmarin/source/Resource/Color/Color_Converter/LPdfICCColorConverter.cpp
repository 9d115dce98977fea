/*
 * Builds the conversion data for a source colour space. A source profile is found first, along
 * with the input space it describes; it is joined with the destination profile from
 * FetchColorSpaceForConversion into a colour world, and the world goes into a plain or an
 * ink-limiting record. A failure at one of these steps travels up as a null pointer or false. The
 * rendering intent has to be set before the first world is made, and so do the source profiles
 * that device spaces rely on. The key and the record consult the same helpers for ink limit and
 * JPEG margin, so the two have to be changed together.
 */
#include "Resource/Color/Color_Converter/LPdfICCColorConverter.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Gfx/Gfx_Core/SPdfContext.h"
#include "Gfx/Gfx_Core/SPdfImageContext.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfICCBasedColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileStreams.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/string/ustring.h"

LPdfICCColorConverter::LPdfICCColorConverter(LPdfPDFDoc* inDoc) : LPdfColorConverter(inDoc) {}

LPdfICCColorConverter::~LPdfICCColorConverter() {
    // The cached conversion data holds colour worlds made from the profiles
    // below; it goes first.
    ClearColorConvData();
    mRGBSourceProfile.reset();
    mCMYKSourceProfile.reset();
    mGraySourceProfile.reset();
    mLabSourceProfile.reset();
}

// CalGray and CalRGB share the slot of the device family with the same number of components.
// SpaceProfile asks here only for DeviceRGB and DeviceCMYK and settles the other families itself.
UICCUtils::ProfilePtr LPdfICCColorConverter::FetchSourceProfileForFamily(PdfColorFamily inFamily) {
    UICCUtils::ProfilePtr profile;
    switch (inFamily) {
    case kColorSpace_DeviceGray:
    case kColorSpace_CalGray:
        profile = mGraySourceProfile;
        break;
    case kColorSpace_DeviceRGB:
    case kColorSpace_CalRGB:
        profile = mRGBSourceProfile;
        break;
    case kColorSpace_DeviceCMYK:
        profile = mCMYKSourceProfile;
        break;
    case kColorSpace_Lab:
        profile = mLabSourceProfile;
        break;
    default:
        break;
    }
    // A family without a case and a slot that was never set both end here, and the returned
    // pointer is null if the report comes back.
    if (!profile) {
        const char* name = inFamily == kColorSpace_DeviceGray   ? "Grayscale"
                           : inFamily == kColorSpace_DeviceRGB  ? "RGB"
                           : inFamily == kColorSpace_DeviceCMYK ? "CMYK"
                                                                : "unknown";
        UPdfDebugging::ThrowFmtMsg(ustring(
            std::string("An unexpected color space was encountered (ColorSpace: ") + name + ")"));
    }
    return profile;
}

UICCUtils::ProfilePtr
LPdfICCColorConverter::CreateColorSpaceProfile(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                               SPdfContext* inContext,
                                               std::shared_ptr<LPdfColorSpace>& outInput) {
    // The recursion through bases stays in the private method, so an override of this one is
    // called for the outermost space only, and the depth count starts at 0.
    return SpaceProfile(inColorSpace, inContext, outInput, 0);
}

std::shared_ptr<LPdfColorSpace> LPdfICCColorConverter::DeviceSpaceOf(SPdfContext* inContext,
                                                                     const char* inName) const {
    // The context's resources give the document's own object for the space.
    std::shared_ptr<LPdfColorSpace> space;
    std::shared_ptr<LPdfResources> resources =
        inContext != nullptr ? inContext->GetResources() : nullptr;
    if (resources && resources->FetchColorSpace(inName, space) && space)
        return space;
    // Without a match in the resources, a name other than "DeviceRGB" yields DeviceCMYK, so
    // callers should pass just these two names.
    return std::string_view(inName) == "DeviceRGB" ? LPdfColorSpace::NewDeviceRGB(GetDoc())
                                                   : LPdfColorSpace::NewDeviceCMYK(GetDoc());
}

// A returned profile goes with outInput, the space whose components the profile describes. That
// may be the given space, one of its bases or, for grey, a space of another family, so callers
// must feed the world values of outInput and not of inColorSpace.
UICCUtils::ProfilePtr
LPdfICCColorConverter::SpaceProfile(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                    SPdfContext* inContext,
                                    std::shared_ptr<LPdfColorSpace>& outInput, int inDepth) {
    if (!PDF_ASSERT_NOT_NULL(inColorSpace.get(), "ColorSpace is NULL"))
        return nullptr;
    // Bases and alternates nest no deeper than a colour space may.
    if (!PDF_ASSERT(inDepth <= LPdfColorSpace::kMaxNesting, "theDepth > kMaxNesting"))
        return nullptr;
    const PdfColorFamily family = inColorSpace->GetCSType();
    switch (family) {
    case kColorSpace_DeviceGray:
        // DeviceGray takes the first profile that is set, in the order grey, RGB, CMYK, Lab. Each
        // fallback also replaces outInput, because the profile then expects three or four
        // components where the grey space has one.
        if (mGraySourceProfile) {
            outInput = inColorSpace;
            return mGraySourceProfile;
        }
        if (mRGBSourceProfile) {
            outInput = DeviceSpaceOf(inContext, "DeviceRGB");
            return mRGBSourceProfile;
        }
        if (mCMYKSourceProfile) {
            outInput = DeviceSpaceOf(inContext, "DeviceCMYK");
            return mCMYKSourceProfile;
        }
        if (mLabSourceProfile) {
            // The Lab input space is built from the profile itself. When that fails null is
            // returned, so that no profile goes out without an input space to match.
            StPdfElement element;
            UICCUtils::CreateLabColorSpace(GetDoc(), mLabSourceProfile, element);
            outInput = element.IsEmpty() ? nullptr : LPdfColorSpace::NewColorSpace(element);
            return outInput ? mLabSourceProfile : nullptr;
        }
        UPdfDebugging::ThrowFmtMsg("Could not create grayscale source profile");
        return nullptr;
    case kColorSpace_CalGray:
    case kColorSpace_CalRGB:
    case kColorSpace_Lab: {
        UICCUtils::ProfilePtr profile =
            UICCUtils::CreateDeviceIndependentProfile(inColorSpace->GetCSElem());
        // Here the profile is made from the space's own element. The source profiles set for grey,
        // RGB and Lab are no fallback, so a failure gives null.
        if (profile)
            outInput = inColorSpace;
        return profile;
    }
    case kColorSpace_DeviceRGB:
    case kColorSpace_DeviceCMYK: {
        // Unlike DeviceGray, these two families do not borrow another family's profile: a missing
        // one is reported by the call and null comes back.
        UICCUtils::ProfilePtr profile = FetchSourceProfileForFamily(family);
        if (profile)
            outInput = inColorSpace;
        return profile;
    }
    case kColorSpace_ICCBased: {
        TPdfElement<LPdfDict> stream;
        StPdfElement element = inColorSpace->GetCSElem();
        // An ICCBased space is an array of the name and the profile stream, hence index 1. If no
        // profile can be made from the stream, the search goes on in the alternate space, and
        // outInput then becomes that alternate.
        if (element.isArray() && element.getArray()->FetchStreamAt(1, stream)) {
            if (UICCUtils::ProfilePtr profile = UICCUtils::CreateProfileFromStream(stream)) {
                outInput = inColorSpace;
                return profile;
            }
        }
        if (!inColorSpace->GetBaseAltColorSpace())
            break;
        return SpaceProfile(inColorSpace->GetBaseAltColorSpace(), inContext, outInput, inDepth + 1);
    }
    case kColorSpace_Separation:
    case kColorSpace_DeviceN:
    case kColorSpace_Indexed:
    case kColorSpace_Pattern:
        if (!inColorSpace->GetBaseAltColorSpace())
            break;
        // The profile and outInput are those of the base. An Indexed space over DeviceRGB gives
        // the RGB source profile with DeviceRGB as input, so the world reads three components and
        // not an index.
        return SpaceProfile(inColorSpace->GetBaseAltColorSpace(), inContext, outInput, inDepth + 1);
    default:
        break;
    }
    // Families not listed above arrive here, and so do ICCBased and special spaces that have no
    // base or alternate to go on with.
    UPdfDebugging::ThrowFmtMsg(
        ustring("Can't create Color Space Profile. Unknown Color Space Type (" +
                std::to_string(family) + ")."));
    return nullptr;
}

UICCUtils::ColorWorldPtr LPdfICCColorConverter::CreateConversionColorWorld(
    const std::shared_ptr<LPdfColorSpace>& inColorSpace, SPdfContext* inContext,
    std::shared_ptr<LPdfColorSpace>& outInput, std::shared_ptr<LPdfColorSpace>& outOutput,
    std::shared_ptr<LPdfColorSpace>& outDesired) {
    UICCUtils::SPdfICCProfileSet set = UICCUtils::NewProfileSet();
    UICCUtils::ProfilePtr source = CreateColorSpaceProfile(inColorSpace, inContext, outInput);
    if (!source)
        return nullptr;
    // The intent starts out as none specified, so a converter whose intent was never set makes no
    // world at all.
    if (!PDF_ASSERT(mGlobalConversionRenderingIntent != UICCUtils::kRenderingIntent_NoneSpecified,
                    "mGlobalConversionRenderingIntent == kRenderingIntent_NoneSpecified"))
        return nullptr;
    const bool compensation = mBlackPointCompensation != 0;
    UICCUtils::AddProfileSpec(set, mGlobalConversionRenderingIntent, compensation,
                              UICCUtils::kProfileRoleSource, source);
    // The input space named by this call is dropped, because outInput must stay the one that fits
    // the source profile. For DeviceGray with only an RGB source profile that is DeviceRGB, and a
    // grey input would give the world one component instead of three.
    std::shared_ptr<LPdfColorSpace> ignoredInput;
    UICCUtils::ProfilePtr destination;
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inColorSpace, inContext, ignoredInput, outOutput,
                                                 outDesired, &destination),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "theTempInputColorSpace, outOutputColorSpace, outDesiredColorSpace, "
                    "&theConversionExtraData ) )"))
        return nullptr;
    // A successful call is not taken as proof of a profile; the world needs both ends.
    if (!PDF_ASSERT(destination != nullptr, "theConversionExtraData.get() == nullptr"))
        return nullptr;
    UICCUtils::AddProfileSpec(set, mGlobalConversionRenderingIntent, compensation,
                              UICCUtils::kProfileRoleDestination, destination);
    return UICCUtils::NewConcatColorWorld(set);
}

bool LPdfICCColorConverter::CreateColorConvDataSelf(
    const std::string& inKey, const std::shared_ptr<LPdfColorSpace>& inColorSpace,
    SPdfContext* inContext, std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorSpace> working = inColorSpace;
    // A default space may take the place of the given one from here on. The world, input, output
    // and desired spaces follow from the substitute, while the record still names inColorSpace as
    // its source.
    SubstituteDefault(working, inContext);
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    UICCUtils::ColorWorldPtr world =
        CreateConversionColorWorld(working, inContext, input, output, desired);
    if (!world || !input || !output || !desired)
        return false;
    // CMYK made from another family is held to the ink limit as well: every
    // CMYK colour the conversion writes stays within it.
    if (const int32_t limit = InkLimitFor(inContext, output); limit > 0) {
        // The limit depends on the output space and the context, not on the source family, so RGB
        // or grey converted to CMYK gets this record too. The world moves into the record, which
        // limits after converting.
        outData = std::make_shared<LPdfICCInkConvData>(
            GetDoc(), inKey, this, inColorSpace, input, output, desired, std::move(world),
            double(limit), WantsJPEGMargin(inContext, desired));
        return true;
    }
    outData = std::make_shared<LPdfICCColorConvData>(GetDoc(), inKey, this, inColorSpace, input,
                                                     output, desired, std::move(world));
    return true;
}

bool LPdfICCColorConverter::CreateInkLimitOnlyColorConvDataSelf(
    const std::string& inKey, const std::shared_ptr<LPdfColorSpace>& inColorSpace,
    SPdfContext* inContext, std::shared_ptr<LPdfColorConvData>& outData) {
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    // No destination profile is requested, since the colours are not converted.
    if (!PDF_ASSERT(FetchColorSpaceForConversion(inColorSpace, inContext, input, output, desired),
                    "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
                    "theInputColorSpace, theOutputColorSpace, theDesiredColorSpace ) )"))
        return false;
    if (!input || !output || !desired)
        return false;
    bool images = false, other = false;
    int32_t percentage = -1;
    // The two flags are not tested here. The percentage is used as it stands, and one that is not
    // above 0 gives a record that only copies.
    GetInkWeightLimit(images, other, percentage);
    // An image re-encoded as JPEG keeps headroom below the limit, as JPEG
    // noise raises the total of some pixels.
    const bool jpeg = WantsJPEGMargin(inContext, desired);
    // The null world makes the record copy its input before limiting, so the values keep their
    // number and meaning and only four-component colours can change.
    outData =
        std::make_shared<LPdfICCInkConvData>(GetDoc(), inKey, this, inColorSpace, input, output,
                                             desired, nullptr, double(percentage), jpeg);
    return true;
}

// Tells whether the colours already are what the conversion would produce: the embedded profile
// equals the destination profile and the desired space has the same colour model. Whatever cannot
// be established along the way gives false.
bool LPdfICCColorConverter::CheckImplicitConversionSelf(
    const std::shared_ptr<LPdfColorSpace>& inColorSpace, SPdfContext* inContext) {
    if (!inColorSpace || inColorSpace->GetCSType() != kColorSpace_ICCBased)
        return false;
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    UICCUtils::ProfilePtr destination;
    if (!FetchColorSpaceForConversion(inColorSpace, inContext, input, output, desired,
                                      &destination) ||
        !desired)
        return false;
    // Colour models are compared, not families, so two different families that share a model still
    // match.
    if (PdfColorModel(desired->GetBaseCSType()) != PdfColorModel(inColorSpace->GetBaseCSType()))
        return false;
    auto icc = inColorSpace->GetICCBasedColorSpace();
    if (!destination || !icc || !icc->HasValidProfile())
        return false;
    TPdfElement<LPdfDict> stream;
    StPdfElement element = inColorSpace->GetCSElem();
    if (!PDF_ASSERT(element.isArray() && element.getArray()->FetchStreamAt(1, stream),
                    "!( inColorSpace->GetCSElem().getArray()->FetchStreamAt( 1, "
                    "theICCStreamElem ) )"))
        return false;
    return UICCUtils::IsProfileEqualToStream(destination, stream);
}

void LPdfICCColorConverter::FetchColorConvDataParamsName(
    const std::shared_ptr<LPdfColorSpace>& inColorSpace, SPdfContext* inContext,
    std::string& outKey) {
    std::shared_ptr<LPdfColorSpace> input, output, desired;
    UICCUtils::ProfilePtr destination;
    // A failed fetch does not stop the key from being built. The spaces may then be null, which
    // InkLimitFor and WantsJPEGMargin both accept.
    PDF_ASSERT(
        FetchColorSpaceForConversion(inColorSpace, inContext, input, output, desired, &destination),
        "!( FetchColorSpaceForConversion( inColorSpace, inContext, "
        "theConversionInputColorSpace, theConversionOutputColorSpace, "
        "theConversionDesiredColorSpace, &theConversionExtraData ) )");
    LPdfColorConverter::FetchColorConvDataParamsName(inColorSpace, inContext, outKey);
    // Records for one source space can differ in their limit, so the key has to tell them apart.
    // With 300 percent for images and other content, RGB converted to CMYK is held to 765 in page
    // content but to 745 in an image bound for JPEG; under one key, whichever record came first
    // would serve both. The first test covers colours that are limited without conversion, the
    // second converted ones.
    if (WantInkLimitOnly(inColorSpace, inContext) || InkLimitFor(inContext, output) > 0) {
        outKey += "LimitInk";
        if (WantsJPEGMargin(inContext, desired))
            outKey += "JPEG";
    }
}

int32_t LPdfICCColorConverter::InkLimitFor(SPdfContext* inContext,
                                           const std::shared_ptr<LPdfColorSpace>& inOutput) const {
    bool images = false, other = false;
    int32_t percentage = -1;
    GetInkWeightLimit(images, other, percentage);
    const bool image =
        inContext != nullptr && inContext->IsContextType(SPdfImageContext::kContextImage);
    // Both the component count and the model have to fit, because the limiting code reads exactly
    // four values and takes them as C, M, Y and K. A null output space, as after a failed fetch,
    // means no limit.
    if (percentage <= 0 || !(image ? images : other) || !inOutput ||
        inOutput->GetCSComponentCount() != 4 ||
        PdfColorModel(inOutput->GetBaseCSType()) != kColorModelCMYK)
        return -1;
    return percentage;
}

bool LPdfICCColorConverter::WantsJPEGMargin(SPdfContext* inContext,
                                            const std::shared_ptr<LPdfColorSpace>& inDesired) {
    if (inContext == nullptr || !inDesired ||
        !inContext->IsContextType(SPdfImageContext::kContextImage))
        return false;
    // An image context may carry no image; there is then nothing to re-encode and the full limit
    // applies.
    LPdfImage* image = inContext->GetImage();
    return image != nullptr && WantImageConvertToJPEG(*image, inDesired, 8);
}
