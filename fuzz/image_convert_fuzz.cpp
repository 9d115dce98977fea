// Fuzzes the colour conversion of hostile images: the first byte picks the
// converter's switches (bit 0 JPEG for every eligible image, bit 1 JPEG 2000
// to JPEG, bit 2 an ink limit of 240 %, bit 3 pure process colours kept,
// bit 4 black kept for small text only); the rest holds up to three objects
// separated by "\n%%\n" (objects 2 to 4: the image's stream dictionary
// entries, a NUL byte, the stream data; then the colour spaces Cs0 and Cs1
// of the resources). The image is converted to CMYK through the ICC
// converter with Ghostscript's profiles, then its ink-weight table and
// single colorant are asked.
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfImage.h"
#include "colour_fuzz_doc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class Converter : public LPdfICCColorConverter {
  public:
    using LPdfICCColorConverter::LPdfICCColorConverter;
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                             int32_t) override {
        return true;
    }
    bool IsListedImage(int32_t) override { return false; }
    bool IsListedObject(int32_t) override { return false; }
    bool HasListedObjects() override { return false; }
};

UICCUtils::ProfilePtr Profile(const char* inPath) {
    return UICCUtils::CreateProfileFromFile(inPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool once = [] {
        colourfuzz::SilenceLog();
        UPdfJPXFilterHelpers::SetMaxImageBytes(int64_t(16) << 20);
        return true;
    }();
    (void)once;
    static const UICCUtils::ProfilePtr rgb =
        Profile("/usr/share/color/icc/ghostscript/default_rgb.icc");
    static const UICCUtils::ProfilePtr cmyk =
        Profile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    if (inSize < 1 || inSize > 65536 || !rgb || !cmyk)
        return 0;
    const uint8_t switches = inData[0];
    std::vector<std::string> objects = colourfuzz::SplitObjects(inData + 1, inSize - 1, 3);
    objects.resize(3);
    objects.push_back("<< /ColorSpace << /Cs0 3 0 R /Cs1 4 0 R >> >>");
    std::shared_ptr<LPdfPDFDoc> doc = colourfuzz::OpenObjects(objects);
    if (!doc)
        return 0;
    try {
        StPdfElement resourcesElem, imageElem;
        doc->FetchElement(SPdfObjRef(5, 0), resourcesElem);
        doc->FetchElement(SPdfObjRef(2, 0), imageElem);
        if (!resourcesElem.isDict() || !imageElem.isStream())
            return 0;
        auto resources = LPdfResources::NewResources(doc.get(), resourcesElem.getDict(),
                                                     TPdfElement<LPdfDict>());
        auto image = LPdfImage::NewImage(imageElem.getStream(), {resources});
        if (!image)
            return 0;
        // Images beyond a few megapixels only cost the fuzzer time.
        if (image->GetImageBytes() < 0 || image->GetImageBytes() > (int64_t(4) << 20))
            return 0;
        Converter converter(doc.get());
        converter.SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
            doc.get(), LPdfColorSpace::NewDeviceCMYK(doc.get()), cmyk));
        converter.SetRGBSourceProfile(rgb);
        converter.SetCMYKSourceProfile(cmyk);
        converter.SetImageJPEGMode((switches & 1) != 0 ? 1 : 0);
        converter.SetConvertJPXToJPEG((switches & 2) != 0);
        if ((switches & 4) != 0)
            converter.SetInkWeightLimit(true, true, 240);
        converter.SetKeepPureCMYColors((switches & 8) != 0);
        converter.SetLimitBlackToSmallText((switches & 16) != 0);
        SPdfResourceContext context(resources, nullptr);
        std::vector<double> table;
        image->GenerateInkWeightTable(&context, -1, -1, table);
        converter.ColorConvertImage(*image, &context, 2);
        // What the conversion wrote must read again.
        auto again = LPdfImage::NewImage(imageElem.getStream(), {resources});
        if (again) {
            std::string name;
            again->FetchSingleColorantName(&context, name);
            again->ReadSampleRows(true, [](uint8_t*, int64_t) { return true; });
        }
    } catch (const LPdfException&) {
    } catch (const std::exception&) {
    }
    return 0;
}
