// Fuzzes image dictionaries with their stream data: the input holds up to
// six objects separated by "\n%%\n" (objects 2 to 7 of a document; the
// entries of a stream dictionary, a NUL byte, then the stream data). Object
// 2 is made as an XObject with a resource stack whose ColorSpace entries
// Cs0 and Cs1 are objects 3 and 4; an image is validated, its samples read
// with Decode applied, its zero-sample and ink answers asked. The same
// entries and data are then read as an inline image of page content.
#include "Element/LPdfDict.h"
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMGraphicState.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfImage.h"
#include "colour_fuzz_doc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void Exercise(LPdfImage& ioImage) {
    std::string problem;
    ioImage.ValidateImage(problem);
    ioImage.GetImageBytes();
    ioImage.IsJBIG2();
    ioImage.IsDCT();
    // Rows are bounded by the data present; stop after a few megabytes.
    int64_t bytes = 0;
    ioImage.ReadSampleRows(true, [&](uint8_t*, int64_t inRows) {
        bytes += inRows * ioImage.GetRowBytes();
        return bytes < (int64_t(4) << 20);
    });
    if (ioImage.GetImageBytes() >= 0 && ioImage.GetImageBytes() < (int64_t(4) << 20)) {
        ioImage.AreAllSamplesZero();
        ioImage.HasNoInk();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool once = [] {
        colourfuzz::SilenceLog();
        UPdfJPXFilterHelpers::SetMaxImageBytes(int64_t(16) << 20);
        return true;
    }();
    (void)once;
    if (inSize > 65536)
        return 0;
    std::vector<std::string> objects = colourfuzz::SplitObjects(inData, inSize, 6);
    const std::string first = objects.empty() ? std::string() : objects[0];
    objects.push_back("<< /ColorSpace << /Cs0 3 0 R /Cs1 4 0 R >> >>");
    const int resourcesNumber = int(objects.size()) + 1;
    std::shared_ptr<LPdfPDFDoc> doc = colourfuzz::OpenObjects(objects);
    if (!doc)
        return 0;
    try {
        StPdfElement resourcesElem, imageElem;
        doc->FetchElement(SPdfObjRef(resourcesNumber, 0), resourcesElem);
        doc->FetchElement(SPdfObjRef(2, 0), imageElem);
        if (!resourcesElem.isDict())
            return 0;
        auto resources = LPdfResources::NewResources(doc.get(), resourcesElem.getDict(),
                                                     TPdfElement<LPdfDict>());
        if (imageElem.isStream()) {
            auto xobject = LPdfXObject::NewXObject(imageElem.getStream(), {resources});
            if (auto image = std::dynamic_pointer_cast<LPdfImage>(xobject)) {
                Exercise(*image);
                image->ReInitImage();
                image->FixJPXColorSpace();
            }
        }
    } catch (const LPdfException&) {
    } catch (const std::exception&) {
    }
    // The same entries and data as an inline image.
    try {
        const size_t nul = first.find('\0');
        const std::string content =
            "BI " + first.substr(0, nul) + " ID " +
            (nul == std::string::npos ? std::string() : first.substr(nul + 1)) + " EI";
        FM::PDFCommandStream commands;
        FM::ContentStreamReader reader(std::vector<std::string_view>{content});
        StPdfElement resourcesElem;
        doc->FetchElement(SPdfObjRef(resourcesNumber, 0), resourcesElem);
        auto resources = LPdfResources::NewResources(
            doc.get(), resourcesElem.isDict() ? resourcesElem.getDict() : TPdfElement<LPdfDict>(),
            TPdfElement<LPdfDict>());
        FM::readCommandStream(reader, resources, commands);
        FM::GraphicState state;
        state.PushResources(resources);
        for (auto it = commands.begin(); it != commands.end(); ++it) {
            if (it.GetOperandCount() >= 1 && it.GetOperand(0) && it.GetOperand(0)->AsStream()) {
                if (auto image = state.CreateInlineImage(it.GetOperand(0)))
                    Exercise(*image);
            }
        }
    } catch (const LPdfException&) {
    } catch (const std::exception&) {
    }
    return 0;
}
