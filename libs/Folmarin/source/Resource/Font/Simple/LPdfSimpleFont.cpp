// Simple and descriptor fonts: widths, string widths and boxes.
#include "Resource/Font/Simple/LPdfSimpleFont.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"

#include <algorithm>

// Loads FirstChar, LastChar and Widths and answers width and box queries from them, taking each
// byte of a string as one code. Entry i of mWidths belongs to code mFirstChar + i, and a negative
// entry means that GetMissingWidth, a virtual supplied by LPdfDescFont, answers instead.
// InitDescFont runs InitSimpleFont before it reads the descriptor, and both must have run before
// the queries mean anything. Widths and the font box stay in glyph space; the string methods
// convert their results to text space.
LPdfSimpleFont::LPdfSimpleFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
    : LPdfEncodedFont(inFontDict, inType) {}

LPdfSimpleFont::~LPdfSimpleFont() = default;

void LPdfSimpleFont::InitSimpleFont() {
    InitEncodedFont();
    mFirstChar = mLastChar = -1;
    mWidths.clear();
    int32_t value = 0;
    // LastChar is read only when FirstChar is present; -1 marks a missing value.
    if (mFontDict->FetchIntWithKey("FirstChar", value)) {
        mFirstChar = value;
        if (mFontDict->FetchIntWithKey("LastChar", value))
            mLastChar = value;
    }

    TPdfElement<LPdfArray> widths;
    // Computed in 64 bits because LastChar can be the largest int32_t. Codes 32 to 126 give 95.
    // Two missing values give 1, so the count alone does not show that they are missing.
    const int64_t count = int64_t(mLastChar) - int64_t(mFirstChar) + 1;
    if (mFirstChar >= 0 && mLastChar >= 0 && count >= 0 &&
        mFontDict->FetchArrayWithKey("Widths", widths)) {
        const int64_t present = widths->GetCount();
        // Never more items than the array holds, whatever LastChar says.
        if (PDF_ASSERT(present == count, "size_t( widthsArray->GetCount() ) != mWidths.size()"))
            mWidths.resize(size_t(count), 0.0);
        else
            mWidths.resize(size_t(std::min(present, count)), 0.0);
        for (size_t i = 0; i < mWidths.size(); ++i)
            if (!PDF_ASSERT(widths->FetchNumberAt(int64_t(i), mWidths[i]),
                            "!( widthsArray->FetchNumberAt( i, mWidths[i] ) )"))
                mWidths[i] = -1; // only logged: the code takes the missing width
    }
    // A Widths array that is too short leaves this false, which makes LPdfStandardFont use its
    // fallback; one that is too long is cut to count and accepted.
    mHasWidths = mFirstChar >= 0 && mLastChar >= 0 && int64_t(mWidths.size()) == count;
    if (!mHasWidths)
        PDF_ASSERT(GetFontType() == eFont_Type1 || GetFontType() == eFont_TrueType,
                   "!( ( GetFontType() == eFont_Type1 ) || ( GetFontType() == eFont_TrueType ) )");
}

double LPdfSimpleFont::GetGlyphWidth(uint32_t inCode) const {
    if (mFirstChar >= 0 && int64_t(inCode) >= mFirstChar && int64_t(inCode) <= mLastChar) {
        // With FirstChar 32, code 65 reads entry 33. The size check is still needed, because a
        // short array ends before LastChar.
        const uint64_t index = uint64_t(int64_t(inCode) - mFirstChar);
        if (index < mWidths.size() && mWidths[index] >= 0)
            return mWidths[index];
    }
    return GetMissingWidth();
}

double LPdfSimpleFont::GetStringWidth(const std::string& inBytes, int64_t& outChars,
                                      int64_t& outSpaces) const {
    outChars = outSpaces = 0;
    double width = 0.0;
    for (const char c : inBytes) {
        // Without the cast, a byte above 127 could become a negative char and then a huge code.
        const auto code = uint8_t(c);
        // Spaces are counted apart but their width is included: "AB C" gives 3 characters and 1
        // space.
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
    // The vertical extent comes from the font box and not from the glyphs used, so it is the same
    // for every string, even an empty one. For y -218 and height 1116 the top edge is 898 before
    // conversion.
    ioBox.y = GlyphSpaceToTextSpace(mFontBBox.y);
    ioBox.height = GlyphSpaceToTextSpace(mFontBBox.y + mFontBBox.height) - ioBox.y;
    outVertical = false;
}

// ---- descriptor fonts -------------------------------------------------------------

LPdfDescFont::~LPdfDescFont() {
    StPdfThrowRefused refuse;
    // Released by hand while refuse is still in scope; left to the member's own destruction, it
    // would go only after refuse had ended.
    mFontDescriptor.reset();
}

double LPdfDescFont::GetMissingWidth() const {
    return mFontDescriptor ? mFontDescriptor->GetMissingWidth() : 0.0;
}

void LPdfDescFont::InitDescFont() {
    InitSimpleFont();
    TPdfElement<LPdfDict> descriptor;
    if (mFontDict->FetchDictWithKey("FontDescriptor", descriptor)) {
        mFontDescriptor = LPdfFontDescriptor::NewFontDescriptor(descriptor);
        // This box is provisional for standard fonts: InitStandardFont replaces it when it takes
        // its widths from AFM metrics.
        mFontBBox = mFontDescriptor->GetFontBBox();
    } else {
        PDF_ASSERT(GetFontType() == eFont_Type1 || GetFontType() == eFont_TrueType,
                   "!( ( GetFontType() == eFont_Type1 ) || ( GetFontType() == eFont_TrueType ) )");
    }
}
