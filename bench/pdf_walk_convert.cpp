// WalkConvertLayer: see the header.
#include "pdf_walk_convert.h"

#include "Document/LPdfPDFDoc.h"
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

namespace pdfwalk {

namespace {

// Both profiles are read from these fixed paths; if either fails to load, WalkConvertLayer records
// a failure and converts nothing.
const char* const kRGBProfile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
const char* const kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// A null space is not DeviceN, so WantColorConversion answers true for it.
bool IsDeviceN(const std::shared_ptr<LPdfColorSpace>& inSpace) {
    return inSpace && inSpace->GetCSType() == kColorSpace_DeviceN;
}

// Every colour is converted but those of DeviceN spaces, which keep their
// colorants and get a converted alternate space (their tint transforms are
// resampled); Separation colours, images included, are taken to process
// colours through their tint transforms. No object is listed.
class WalkConverter : public LPdfICCColorConverter {
  public:
    using LPdfICCColorConverter::LPdfICCColorConverter;
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>& inSpace, SPdfContext*,
                             int32_t) override {
        return !IsDeviceN(inSpace);
    }
    // A DeviceN space is accepted here although WantColorConversion refuses its colours: the space
    // is rewritten while the colorant values stay. One without an alternate space falls through to
    // the base class, like every other family.
    bool WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                  SPdfContext* inContext, int32_t inObjectNumber) override {
        if (IsDeviceN(inSpace) && inSpace->GetBaseAltColorSpace())
            return true;
        return LPdfICCColorConverter::WantColorSpaceConversion(inSpace, inContext, inObjectNumber);
    }
    bool IsListedImage(int32_t) override { return false; }
    bool IsListedObject(int32_t) override { return false; }
    bool HasListedObjects() override { return false; }
};

} // namespace

void WalkConvertLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    ioTally.Guarded("convert", [&] {
        const UICCUtils::ProfilePtr cmyk = UICCUtils::CreateProfileFromFile(kCMYKProfile);
        const UICCUtils::ProfilePtr rgb = UICCUtils::CreateProfileFromFile(kRGBProfile);
        // Tested before the converter is built, so a missing profile leaves the document as it
        // was.
        if (!cmyk || !rgb) {
            ioTally.Fail("convert: no Ghostscript profiles");
            return;
        }
        WalkConverter converter(&ioDoc);
        // The CMYK profile serves twice, as the output profile here and as the source profile for
        // CMYK input below.
        converter.SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
            &ioDoc, LPdfColorSpace::NewDeviceCMYK(&ioDoc), cmyk));
        converter.SetRGBSourceProfile(rgb);
        converter.SetCMYKSourceProfile(cmyk);
        converter.SetGlobalConversionRenderingIntent(
            UICCUtils::kRenderingIntent_RelativeColorimetric);
        converter.SetSpotToProcess(true);
        // All settings above must be in place by now, since this call does the whole conversion.
        // If it throws, the count on the next line is not reached.
        converter.ConvertDocument();
        ioTally.Count("converted documents");
    });
}

} // namespace pdfwalk
