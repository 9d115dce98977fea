// Type 0 fonts: CID widths and string boxes.
#include "Resource/Font/Type0/LPdfType0Font.h"

#include "Element/PdfElements.h"

#include <cmath>

namespace {

// Entries of a W array read at most (a damaged array cannot make the font
// hold more).
constexpr int64_t kMaxWidthItems = 1 << 20;

double Finite(double inValue) {
    return std::isfinite(inValue) ? inValue : 0.0;
}

} // namespace

std::shared_ptr<LPdfFont> LPdfType0Font::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfType0Font>(inFontDict, eFont_Type0);
    font->InitType0Font();
    return font;
}

void LPdfType0Font::InitType0Font() {
    InitEncodedFont();
    if (mEncoding.isName()) {
        const std::string& name = mEncoding.getName();
        mVertical = name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0;
    } else if (mEncoding.isStream()) {
        int32_t mode = 0;
        mVertical = mEncoding.getStream()->FetchIntWithKey("WMode", mode) && mode == 1;
    }
    TPdfElement<LPdfArray> descendants;
    TPdfElement<LPdfDict> cidFont;
    if (!mFontDict->FetchArrayWithKey("DescendantFonts", descendants) ||
        !descendants->FetchDictAt(0, cidFont))
        return;
    double dw = 0.0;
    if (cidFont->FetchNumberWithKey("DW", dw))
        mDefaultWidth = Finite(dw);
    TPdfElement<LPdfArray> dw2;
    double v = 0.0, w1 = 0.0;
    if (cidFont->FetchArrayWithKey("DW2", dw2) && dw2->FetchNumberAt(0, v) &&
        dw2->FetchNumberAt(1, w1)) {
        mDefaultVerticalY = Finite(v);
        mDefaultVerticalAdvance = Finite(w1);
    }
    TPdfElement<LPdfArray> w;
    if (!cidFont->FetchArrayWithKey("W", w))
        return;
    const int64_t count = std::min<int64_t>(w->GetCount(), kMaxWidthItems);
    for (int64_t i = 0; i < count;) {
        int32_t first = 0;
        if (!w->FetchIntAt(i, first) || first < 0)
            break;
        TPdfElement<LPdfArray> list;
        if (w->FetchArrayAt(i + 1, list)) {
            const int64_t n = std::min<int64_t>(list->GetCount(), kMaxWidthItems);
            for (int64_t k = 0; k < n; ++k) {
                double width = 0.0;
                if (list->FetchNumberAt(k, width))
                    mWidths[uint32_t(first) + uint32_t(k)] = Finite(width);
            }
            i += 2;
            continue;
        }
        int32_t last = 0;
        double width = 0.0;
        if (!w->FetchIntAt(i + 1, last) || !w->FetchNumberAt(i + 2, width))
            break;
        if (last >= first)
            mRanges.push_back({uint32_t(first), uint32_t(last), Finite(width)});
        i += 3;
    }
}

double LPdfType0Font::GetGlyphWidth(uint32_t inCode) const {
    // Identity: the code is the CID.
    if (auto it = mWidths.find(inCode); it != mWidths.end())
        return it->second;
    for (const WidthRange& range : mRanges) {
        if (inCode >= range.first && inCode <= range.last)
            return range.width;
    }
    return mDefaultWidth;
}

double LPdfType0Font::GetStringWidth(const std::string& inBytes, int64_t& outChars,
                                     int64_t& outSpaces) const {
    outChars = outSpaces = 0;
    double width = 0.0;
    for (size_t i = 0; i < inBytes.size(); i += 2) {
        uint32_t code = uint8_t(inBytes[i]);
        if (i + 1 < inBytes.size())
            code = (code << 8) | uint8_t(inBytes[i + 1]);
        ++outChars;
        width += GetGlyphWidth(code);
    }
    return GlyphSpaceToTextSpace(width);
}

void LPdfType0Font::GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                                    int64_t& outSpaces, bool& outVertical) const {
    outVertical = mVertical;
    if (!mVertical) {
        ioBox.x = 0.0;
        ioBox.width = GetStringWidth(inBytes, outChars, outSpaces);
        ioBox.y = GlyphSpaceToTextSpace(-200.0);
        ioBox.height = GlyphSpaceToTextSpace(1000.0);
        return;
    }
    // Vertical: glyphs centred on the origin line, advancing downwards.
    GetStringWidth(inBytes, outChars, outSpaces);
    const double advance = GlyphSpaceToTextSpace(mDefaultVerticalAdvance) * double(outChars);
    ioBox.x = GlyphSpaceToTextSpace(-mDefaultWidth / 2.0);
    ioBox.width = GlyphSpaceToTextSpace(mDefaultWidth);
    ioBox.y = advance;
    ioBox.height = -advance;
}
