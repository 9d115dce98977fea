// Simple and Type 3 fonts: widths and string boxes.
#include "Resource/Font/Simple/LPdfSimpleFont.h"

#include "Element/PdfElements.h"
#include "Support/Error/LPdfException.h"

#include <cmath>

namespace {

// A Widths array is read up to this many entries (a code is one byte).
constexpr int64_t kMaxWidths = 256;

double Finite(double inValue) {
    return std::isfinite(inValue) ? inValue : 0.0;
}

} // namespace

LPdfSimpleFont::LPdfSimpleFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
    : LPdfEncodedFont(inFontDict, inType) {}

std::shared_ptr<LPdfFont> LPdfSimpleFont::New(const TPdfElement<LPdfDict>& inFontDict,
                                              int32_t inType) {
    auto font = std::make_shared<LPdfSimpleFont>(inFontDict, inType);
    font->InitSimpleFont();
    return font;
}

void LPdfSimpleFont::InitSimpleFont() {
    InitEncodedFont();
    int32_t lastChar = 0;
    TPdfElement<LPdfArray> widths;
    if (mFontDict->FetchIntWithKey("FirstChar", mFirstChar) &&
        mFontDict->FetchIntWithKey("LastChar", lastChar) &&
        mFontDict->FetchArrayWithKey("Widths", widths)) {
        const int64_t count = std::min<int64_t>(widths->GetCount(), kMaxWidths);
        mWidths.resize(size_t(count), 0.0);
        for (int64_t i = 0; i < count; ++i) {
            double w = 0.0;
            if (widths->FetchNumberAt(i, w))
                mWidths[size_t(i)] = Finite(w);
        }
        mHasWidths = int64_t(lastChar) - mFirstChar + 1 == widths->GetCount();
    }
    TPdfElement<LPdfDict> descriptor;
    if (mFontDict->FetchDictWithKey("FontDescriptor", descriptor)) {
        double missing = 0.0;
        if (descriptor->FetchNumberWithKey("MissingWidth", missing))
            mMissingWidth = Finite(missing);
        TPdfElement<LPdfArray> box;
        double y1 = 0, y2 = 0;
        if (descriptor->FetchArrayWithKey("FontBBox", box) && box->FetchNumberAt(1, y1) &&
            box->FetchNumberAt(3, y2)) {
            mBoxBottom = Finite(std::min(y1, y2));
            mBoxHeight = Finite(std::fabs(y2 - y1));
        } else if (descriptor->FetchNumberWithKey("Descent", y1) &&
                   descriptor->FetchNumberWithKey("Ascent", y2)) {
            mBoxBottom = Finite(y1);
            mBoxHeight = Finite(y2 - y1);
        }
    }
}

double LPdfSimpleFont::GetGlyphWidth(uint32_t inCode) const {
    const int64_t index = int64_t(inCode) - mFirstChar;
    if (index >= 0 && index < int64_t(mWidths.size()))
        return mWidths[size_t(index)];
    return GetMissingWidth();
}

double LPdfSimpleFont::GetStringWidth(const std::string& inBytes, int64_t& outChars,
                                      int64_t& outSpaces) const {
    outChars = outSpaces = 0;
    double width = 0.0;
    for (const char c : inBytes) {
        const auto code = uint8_t(c);
        if (code == 32)
            ++outSpaces;
        else
            ++outChars;
        width += GetGlyphWidth(code);
    }
    return GlyphSpaceToTextSpace(width);
}

void LPdfSimpleFont::GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                                     int64_t& outSpaces, bool& outVertical) const {
    ioBox.x = 0.0;
    ioBox.width = GetStringWidth(inBytes, outChars, outSpaces);
    ioBox.y = GlyphSpaceToTextSpace(mBoxBottom);
    ioBox.height = GlyphSpaceToTextSpace(mBoxBottom + mBoxHeight) - ioBox.y;
    outVertical = false;
}

std::shared_ptr<LPdfFont> LPdfType3Font::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfType3Font>(inFontDict, eFont_Type3);
    TPdfElement<LPdfArray> matrix;
    double m[6] = {0.001, 0, 0, 0.001, 0, 0};
    if (inFontDict->FetchArrayWithKey("FontMatrix", matrix)) {
        for (int i = 0; i < 6; ++i) {
            double v = 0.0;
            if (matrix->FetchNumberAt(i, v))
                m[i] = Finite(v);
        }
    }
    font->mFontMatrix = tsu::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]);
    font->InitSimpleFont();
    // A Type 3 font has its own box in glyph space.
    TPdfElement<LPdfArray> box;
    double y1 = 0, y2 = 0;
    if (inFontDict->FetchArrayWithKey("FontBBox", box) && box->FetchNumberAt(1, y1) &&
        box->FetchNumberAt(3, y2)) {
        font->mBoxBottom = Finite(std::min(y1, y2));
        font->mBoxHeight = Finite(std::fabs(y2 - y1));
    }
    return font;
}

double LPdfType3Font::GlyphSpaceToTextSpace(double inValue) const {
    return inValue * mFontMatrix.a;
}

void LPdfType3Font::GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                                    int64_t& outSpaces, bool& outVertical) const {
    LPdfSimpleFont::GetStringBounds(inBytes, ioBox, outChars, outSpaces, outVertical);
    // Heights through the vertical scale of the font matrix.
    ioBox.y = mBoxBottom * mFontMatrix.d;
    ioBox.height = mBoxHeight * mFontMatrix.d;
}
