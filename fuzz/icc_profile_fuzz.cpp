// Fuzzes ICC profile parsing from a PDF stream through the profile
// utilities: the input is the stream's data. A profile that opens is asked
// everything the converter asks of one: family, header, identifier, name,
// colour worlds to and from the built-in Lab profile, a sample and a 16-bit
// colour through them, and for CMYK profiles the darkest black.
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Utility/UPdfICCColorWorld.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "colour_fuzz_doc.h"

#include <cstdint>
#include <string>

namespace {

int32_t Channels(PdfColorFamily inFamily) {
    switch (inFamily) {
    case kColorSpace_DeviceGray:
        return 1;
    case kColorSpace_DeviceCMYK:
        return 4;
    case kColorSpace_DeviceRGB:
    case kColorSpace_Lab:
        return 3;
    default:
        return 0;
    }
}

void Exercise(const UICCUtils::ProfilePtr& inProfile) {
    const PdfColorFamily family = UICCUtils::GetICCColorSpaceType(inProfile);
    SPdfICCHeader header;
    UICCUtils::GetProfileHeader(inProfile, header);
    UICCUtils::ComputeProfileID(UICCUtils::GetProfileData(inProfile));
    UICCUtils::GetProfileID(inProfile);
    UICCUtils::GetICCProfileName(inProfile);
    const int32_t channels = Channels(family);
    if (channels == 0)
        return;
    const UICCUtils::ProfilePtr lab = UICCUtils::CreateNewLabProfile();
    for (int direction = 0; direction < 2; ++direction) {
        UICCUtils::SPdfICCProfileSet set;
        UICCUtils::AddProfileSpec(set, 1, direction == 1, UICCUtils::kProfileRoleSource,
                                  direction == 0 ? inProfile : lab);
        UICCUtils::AddProfileSpec(set, 1, direction == 1, UICCUtils::kProfileRoleDestination,
                                  direction == 0 ? lab : inProfile);
        UICCUtils::ColorWorldPtr world = UICCUtils::NewConcatColorWorld(set);
        if (!world || world->mSteps.empty())
            continue;
        const int32_t in = direction == 0 ? channels : 3;
        const int32_t out = direction == 0 ? 3 : channels;
        const uint8_t samples[8] = {0, 64, 128, 255, 32, 200, 10, 90};
        uint8_t result[8] = {};
        UICCUtils::ConvertBitmap(*world, 2, 1, in, 8, samples, out, 8, result);
        PdfColor16 color(size_t(in), 40000), converted;
        UICCUtils::Match16BitColors(*world, color, converted);
    }
    if (family == kColorSpace_DeviceCMYK)
        UICCUtils::CalculateProfileMaxCMYKForBlack(inProfile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    colourfuzz::SilenceLog();
    const std::string data(reinterpret_cast<const char*>(inData), inSize);
    auto doc = colourfuzz::OpenObjects({"/N 3" + std::string(1, '\0') + data});
    if (!doc)
        return 0;
    try {
        StPdfElement element;
        if (!doc->FetchElement(SPdfObjRef(2, 0), element) || !element.isStream())
            return 0;
        const TPdfElement<LPdfDict> stream = element.getStream();
        UICCUtils::IsValidProfileStream(stream);
        if (UICCUtils::ProfilePtr profile = UICCUtils::CreateProfileFromStream(stream)) {
            UICCUtils::IsProfileEqualToStream(profile, stream);
            Exercise(profile);
        }
    } catch (const LPdfException&) {
        // Refused profiles fail with library exceptions; anything else is a
        // finding.
    }
    return 0;
}
