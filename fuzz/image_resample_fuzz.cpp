// Fuzzes the image resampler on hostile images: the first byte picks the
// target size (bits 0 to 2 the width, bits 3 to 5 the height, from 1, 2, 3,
// 7, 16, 33, 64 and 200 pixels) and bit 6 the JPEG switch; the rest holds up
// to three objects separated by "\n%%\n" (objects 2 to 4: the image's
// stream dictionary entries, a NUL byte, the stream data; then the colour
// spaces Cs0 and Cs1 of the resources), as the image conversion fuzzer
// reads them. A resized image must have the target size at 8 bits with
// exactly its samples; an image that was not resized, or whose resize
// raised, must keep its samples and dictionary.
#include "Element/PdfElements.h"
#include "Fixing/ImageResampler.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfImage.h"
#include "colour_fuzz_doc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Snapshot {
    std::string samples;
    int32_t width = -1, height = -1, bits = -1;
};

Snapshot Take(const TPdfElement<LPdfDict>& inDict, LPdfPDFStream& ioStream) {
    Snapshot s;
    s.samples = ioStream.GetDecodedBytes();
    inDict->FetchIntWithKey("Width", s.width);
    inDict->FetchIntWithKey("Height", s.height);
    inDict->FetchIntWithKey("BitsPerComponent", s.bits);
    return s;
}

bool Same(const Snapshot& inA, const Snapshot& inB) {
    return inA.samples == inB.samples && inA.width == inB.width && inA.height == inB.height &&
           inA.bits == inB.bits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool once = [] {
        colourfuzz::SilenceLog();
        UPdfJPXFilterHelpers::SetMaxImageBytes(int64_t(16) << 20);
        return true;
    }();
    (void)once;
    if (inSize < 1 || inSize > 65536)
        return 0;
    static const int kSides[8] = {1, 2, 3, 7, 16, 33, 64, 200};
    const int width = kSides[inData[0] & 7];
    const int height = kSides[(inData[0] >> 3) & 7];
    const bool jpeg = (inData[0] & 0x40) != 0;
    std::vector<std::string> objects = colourfuzz::SplitObjects(inData + 1, inSize - 1, 3);
    objects.resize(3);
    objects.push_back("<< /ColorSpace << /Cs0 3 0 R /Cs1 4 0 R >> >>");
    std::shared_ptr<LPdfPDFDoc> doc = colourfuzz::OpenObjects(objects);
    if (!doc)
        return 0;
    std::shared_ptr<LPdfImage> image;
    std::shared_ptr<LPdfPDFStream> stream;
    Snapshot before;
    try {
        StPdfElement resourcesElem, imageElem;
        doc->FetchElement(SPdfObjRef(5, 0), resourcesElem);
        doc->FetchElement(SPdfObjRef(2, 0), imageElem);
        if (!resourcesElem.isDict() || !imageElem.isStream())
            return 0;
        auto resources = LPdfResources::NewResources(doc.get(), resourcesElem.getDict(),
                                                     TPdfElement<LPdfDict>());
        image = std::dynamic_pointer_cast<LPdfImage>(
            LPdfXObject::NewXObject(imageElem.getStream(), {resources}));
        stream = std::dynamic_pointer_cast<LPdfPDFStream>(imageElem.getStream()->GetStreamData());
        if (!image || !stream)
            return 0;
        before = Take(image->GetElement(), *stream);
    } catch (const std::exception&) {
        return 0; // the image cannot be read: nothing to resize
    }
    bool resized = false;
    try {
        resized = ResizeImage(*image, width, height, jpeg);
    } catch (const std::exception&) {
        if (!Same(before, Take(image->GetElement(), *stream)))
            __builtin_trap(); // a raising resize left the image changed
        return 0;
    }
    const Snapshot after = Take(image->GetElement(), *stream);
    if (!resized) {
        if (!Same(before, after))
            __builtin_trap(); // a refusal changed the image
        return 0;
    }
    const int64_t channels =
        image->GetColorSpace() ? image->GetColorSpace()->GetCSComponentCount() : 0;
    if (after.width != width || after.height != height || after.bits != 8 ||
        image->GetWidth() != width || image->GetHeight() != height || channels < 1 ||
        after.samples.size() != size_t(width * height * channels))
        __builtin_trap(); // the image does not match its dictionary
    return 0;
}
