// Fuzzes shading and pattern dictionaries from object syntax: the input
// holds up to six objects separated by "\n%%\n" (objects 2 to 7 of a
// document; text after a NUL byte is stream data). Object 2 is read as a
// shading and object 3 as a pattern; each is asked for what callers ask
// (bounds, extend flags, the shading of a shading pattern, the content
// accessor of a tiling pattern's cell) and converted to CMYK, with object
// 4 as the converted function.
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Resource/Patterns/LPdfPattern.h"
#include "Resource/Shadings/LPdfShading.h"
#include "colour_fuzz_doc.h"
#include "shading_fuzz_converter.h"

namespace {

StPdfElement Object(LPdfPDFDoc& ioDoc, int inNumber) {
    StPdfElement element;
    ioDoc.FetchElement(SPdfObjRef(inNumber, 0), element);
    return element;
}

// Follows the cell's patterns as a content walk would.
class FollowingConverter : public shadingfuzz::Converter {
  public:
    using Converter::Converter;
    void ConvertGfxAccessor(LPdfGfxAccessor& ioAccessor) override {
        if (mPattern)
            mPattern->ColorConvert(this, ioAccessor.GetParentContext());
    }
    std::shared_ptr<LPdfPattern> mPattern;
};

void Answer(LPdfShading& ioShading) {
    Rect2D bounds(0, 0, 0, 0);
    tsu::Matrix2D matrix;
    ioShading.GetShadingBounds(bounds, matrix);
    bool flags[4];
    ioShading.GetExtendFlags(flags[0], flags[1], flags[2], flags[3]);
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
    std::shared_ptr<LPdfFunction> function;
    try {
        function = LPdfFunction::NewFunction(Object(*doc, 4));
    } catch (const LPdfException&) {
    }
    try {
        if (auto shading = LPdfShading::NewShading(Object(*doc, 2))) {
            Answer(*shading);
            shadingfuzz::Converter converter(doc.get(), function);
            shading->ColorConvert(&converter, nullptr);
            Answer(*shading);
        }
    } catch (const LPdfException&) {
    }
    try {
        if (auto pattern = LPdfPattern::NewPattern(Object(*doc, 3))) {
            if (auto shPattern = std::dynamic_pointer_cast<LPdfShPattern>(pattern))
                if (auto shading = shPattern->GetShading())
                    Answer(*shading);
            if (auto tiling = std::dynamic_pointer_cast<LPdfTilingPattern>(pattern))
                tiling->NewGfxAccessor(nullptr);
            FollowingConverter converter(doc.get(), function);
            converter.mPattern = LPdfPattern::NewPattern(Object(*doc, 3));
            pattern->ColorConvert(&converter, nullptr);
        }
    } catch (const LPdfException&) {
    }
    return 0;
}
