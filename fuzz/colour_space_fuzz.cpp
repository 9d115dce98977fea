// Fuzzes colour-space construction from object syntax: the input holds up
// to six objects separated by "\n%%\n" (objects 2 to 7 of a document; text
// after a NUL byte is stream data). The colour space of object 2 is built
// through the document's manager and asked everything a caller asks: names,
// descriptions, the value tests, base colours, 16-bit values, and pixel and
// bitmap conversion at every depth into buffers sized as callers size them.
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "colour_fuzz_doc.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

void Exercise(LPdfColorSpace& ioSpace) {
    ioSpace.GetDescription(true);
    ioSpace.GetCSName();
    ioSpace.GetFamilyName();
    ioSpace.GetBaseCSType();
    ioSpace.GetNumComponents();
    const int64_t n = ioSpace.GetCSComponentCount();
    const int64_t m = ioSpace.GetMaxComponentCount(true);
    if (n < 0 || n > 64 || m > 64)
        return;
    for (const double v : {0.0, 0.5, 1.0, std::nan("")}) {
        PdfDoubles color(size_t(n), v), out;
        ioSpace.IsWhite(color);
        ioSpace.IsBlack(color);
        ioSpace.IsBlackOnly(color);
        ioSpace.IsProcessInkOnly(color);
        ioSpace.IsNearWhite(color, 0.9);
        ioSpace.GetGrayValue(color);
        ioSpace.ConvertToBaseColor(color, out);
        PdfColor16 values;
        ioSpace.ConvertTo16Bit(color, true, values);
        ioSpace.ConvertTo16Bit(color, false, values);
    }
    PdfDoubles color;
    ioSpace.GetBlackColor(color);
    ioSpace.GetWhiteColor(color);
    ioSpace.GetDefaultDecode(color);
    const int64_t width = 3, rows = 2;
    for (const int32_t bits : {1, 2, 4, 8, 16}) {
        std::vector<uint8_t> source(size_t(UPdfColorSpaceUtils::RowBytes(bits, n, width) * rows),
                                    0xA5);
        for (const bool alternate : {false, true}) {
            const int64_t count = std::max(n, ioSpace.GetMaxComponentCount(alternate));
            std::vector<uint8_t> dest(
                size_t(UPdfColorSpaceUtils::RowBytes(16, count, width) * rows));
            ioSpace.ConvertBitmap(source.data(), alternate, bits, width, rows, 8, dest.data());
            ioSpace.ConvertBitmap(source.data(), alternate, bits, width, rows, bits, dest.data());
            PdfColor16 values;
            ioSpace.UnpackSamples(source.data(), alternate, width - 1, bits, values);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    colourfuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    auto doc = colourfuzz::OpenObjects(colourfuzz::SplitObjects(inData, inSize, 6));
    if (!doc)
        return 0;
    for (int object = 2; object <= 3; ++object) {
        try {
            auto space = doc->GetColorSpaceManager()->FetchCreateColorSpace(SPdfObjRef(object, 0));
            if (!space)
                continue;
            Exercise(*space);
            if (auto separation = space->FetchSeparationColorSpace()) {
                std::string name;
                std::shared_ptr<LPdfColorSpace> alt;
                PdfDoubles altColor;
                for (int64_t i = 0; i < std::min<int64_t>(separation->GetColorantCount(), 8); ++i)
                    separation->FetchNthColorant(i, name, alt, altColor);
            }
        } catch (const LPdfException&) {
        }
    }
    return 0;
}
