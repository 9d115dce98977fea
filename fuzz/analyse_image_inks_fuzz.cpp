// Fuzzes the separation checker's scan of image samples: the input holds up
// to six objects separated by "\n%%\n" (objects 2 to 7 of a document; the
// entries of a stream dictionary, a NUL byte, then the stream data). Object
// 2 is made as an image XObject with a resource stack whose ColorSpace
// entries Cs0 and Cs1 are objects 3 and 4, and its inks are measured by a
// checker made from the CMYK process profile. The figures must stay inside
// their ranges, and a scanned image must have had every pixel scanned.
#include "Analyse/SeparationChecker.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfImage.h"
#include "colour_fuzz_doc.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void CheckFigures(const LPdfImage& inImage, const ImageInks& inInks) {
    if (!inInks.Analysed()) {
        if (!inInks.plateMaxima.empty() || inInks.pixelsScanned != 0)
            __builtin_trap(); // a refusal reports nothing measured
        return;
    }
    const size_t plates = inInks.plateMaxima.size();
    if (plates == 0 || !(inInks.maxInk >= 0) || inInks.maxInk > 100.0 * double(plates))
        __builtin_trap();
    for (double m : inInks.plateMaxima)
        if (!(m >= 0 && m <= 1))
            __builtin_trap();
    if (!inInks.processHue.empty()) {
        if (inInks.processHue.size() != 3 ||
            *std::max_element(inInks.processHue.begin(), inInks.processHue.end()) != 1.0)
            __builtin_trap();
        for (double h : inInks.processHue)
            if (!(h >= 0 && h <= 1))
                __builtin_trap();
    }
    if (inInks.pixelsScanned != 0 &&
        inInks.pixelsScanned != uint64_t(inImage.GetWidth()) * uint64_t(inImage.GetHeight()))
        __builtin_trap(); // an image is scanned whole or not at all
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool once = [] {
        colourfuzz::SilenceLog();
        UPdfJPXFilterHelpers::SetMaxImageBytes(int64_t(16) << 20);
        return true;
    }();
    (void)once;
    static const SeparationChecker checker(
        std::string("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    if (inSize > 65536)
        return 0;
    std::vector<std::string> objects = colourfuzz::SplitObjects(inData, inSize, 6);
    objects.push_back("<< /ColorSpace << /Cs0 3 0 R /Cs1 4 0 R >> >>");
    const int resourcesNumber = int(objects.size()) + 1;
    std::shared_ptr<LPdfPDFDoc> doc = colourfuzz::OpenObjects(objects);
    if (!doc)
        return 0;
    try {
        StPdfElement resourcesElem, imageElem;
        doc->FetchElement(SPdfObjRef(resourcesNumber, 0), resourcesElem);
        doc->FetchElement(SPdfObjRef(2, 0), imageElem);
        if (!resourcesElem.isDict() || !imageElem.isStream())
            return 0;
        auto resources = LPdfResources::NewResources(doc.get(), resourcesElem.getDict(),
                                                     TPdfElement<LPdfDict>());
        auto image = std::dynamic_pointer_cast<LPdfImage>(
            LPdfXObject::NewXObject(imageElem.getStream(), {resources}));
        if (!image)
            return 0;
        // Decoded data is capped by the document; the scan reads it once.
        CheckFigures(*image, checker.AnalyseImageInks(*image));
    } catch (const std::exception&) {
        // Reading the image or its space failed: an error, not a crash.
    }
    return 0;
}
