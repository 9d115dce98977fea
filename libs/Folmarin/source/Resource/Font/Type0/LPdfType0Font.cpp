// Type 0 fonts: reading the dictionary, string widths and boxes.
#include "Resource/Font/Type0/LPdfType0Font.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Resource/Font/CMap/LPdfCMap.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"

#include <algorithm>
#include <cmath>

// Measures strings of a composite font in two steps: the CMap cuts the bytes into codes and turns
// each into a CID, then the descendant CID font supplies that CID's metrics. New builds the object
// and runs InitType0Font, which fills both parts and has to come before any measuring. ReadCode is
// the shared step of the width loop and the vertical box loop, and its length drives their
// progress. If either part is absent the methods still answer: one-byte codes with CID 0 without a
// CMap, zero widths without a descendant.
LPdfType0Font::LPdfType0Font(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
    : LPdfEncodedFont(inFontDict, inType) {}

LPdfType0Font::~LPdfType0Font() {
    // Descendant and CMap are let go while the guard stands; the member destructors would run too
    // late for it.
    StPdfThrowRefused refuse;
    mDescendantFont.reset();
    mCMap.reset();
}

std::shared_ptr<LPdfFont> LPdfType0Font::New(const TPdfElement<LPdfDict>& inFontDict) {
    auto font = std::make_shared<LPdfType0Font>(inFontDict, eFont_Type0);
    PdfReadGuarded("Invalid Type0 Font Dictionary (error: %1)", [&] { font->InitType0Font(); });
    return font;
}

void LPdfType0Font::InitType0Font() {
    InitEncodedFont();
    auto* doc = dynamic_cast<LPdfPDFDoc*>(mFontDict->GetDocServices());
    LPdfCMapManager* manager = doc ? doc->GetCMapManager() : nullptr;
    // The CMap comes first and a failure that does not throw is not fatal, so the descendant is
    // still read.
    PDF_ASSERT(manager != nullptr && manager->CreateCMap(mEncoding, mCMap),
               "!( GetDoc()->GetCMapManager()->CreateCMap( mEncoding, mCMap ) )");
    TPdfElement<LPdfArray> descendants;
    if (!PDF_ASSERT(mFontDict->FetchArrayWithKey("DescendantFonts", descendants),
                    "!( mFontDict->FetchArrayWithKey( \"DescendantFonts\", theDescendants ) )"))
        return;
    // Exactly one descendant is accepted. When this check fails without throwing, mDescendantFont
    // stays empty and the width and flag queries answer 0 or false.
    if (!PDF_ASSERT(descendants->GetCount() == 1, "!( theDescendants->GetCount() == 1 )"))
        return;
    TPdfElement<LPdfDict> cidFont;
    if (!PDF_ASSERT(descendants->FetchDictAt(0, cidFont),
                    "!( theDescendants->FetchDictAt( 0, theCIDFontDict ) )"))
        return;
    mDescendantFont = LPdfCIDFont::NewCIDFont(cidFont);
}

bool LPdfType0Font::CanOpenFontProgram() {
    return mDescendantFont && mDescendantFont->CanOpenFontProgram();
}

bool LPdfType0Font::HasWidths() const {
    return mDescendantFont && mDescendantFont->HasWidths();
}

bool LPdfType0Font::GlyphsUseImages() {
    return mDescendantFont && mDescendantFont->GlyphsUseImages();
}

bool LPdfType0Font::GlyphsUseColor() {
    return mDescendantFont && mDescendantFont->GlyphsUseColor();
}

// Takes a CID, not a character code; string bytes have to go through ReadCode first.
double LPdfType0Font::GetGlyphWidth(uint32_t inCID) const {
    return mDescendantFont ? mDescendantFont->GetGlyphWidth(inCID) : 0.0;
}

std::string LPdfType0Font::GetDescendantSubtype() const {
    return mDescendantFont ? mDescendantFont->GetSubtype() : std::string();
}

bool LPdfType0Font::IsVertical() const {
    return mCMap && mCMap->GetWMode() != 0;
}

void LPdfType0Font::ReadCode(const std::string& inBytes, size_t inPos, size_t& outLength,
                             int64_t& outCID) const {
    // Set before any exit, so outLength is at least 1 on every path. The loops below advance by it
    // and would never end on 0.
    outLength = 1;
    outCID = 0;
    if (!mCMap || inPos >= inBytes.size())
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(inBytes.data()) + inPos;
    size_t size = 0;
    const uint64_t code = mCMap->ReadNextCode(bytes, inBytes.size() - inPos, size);
    if (size == 0)
        return; // no code length at all (only while throwing is refused): one byte
    // With Identity-H the bytes 00 41 give length 2 and CID 65.
    outLength = size;
    outCID = mCMap->CodeToCID(code, size);
}

namespace {

// CIDs outside 0..65535 and beyond are asked as their own values where they
// fit 32 bits; others are no glyph's.
uint32_t AsCID(int64_t inCID) {
    // So -1 and 4294967296 are both asked as CID 0 instead of wrapping round to some other glyph's
    // number.
    return inCID < 0 || inCID > int64_t(UINT32_MAX) ? 0u : uint32_t(inCID);
}

} // namespace

double LPdfType0Font::GetStringWidth(const std::string& inBytes, int64_t& outChars,
                                     int64_t& outSpaces) const {
    outChars = outSpaces = 0;
    double width = 0.0;
    for (size_t i = 0; i < inBytes.size();) {
        size_t length = 1;
        int64_t cid = 0;
        ReadCode(inBytes, i, length, cid);
        width += GetGlyphWidth(AsCID(cid));
        // Only the one-byte code 32 is a space, as for PDF word spacing; the two-byte code 00 20
        // goes to outChars. The two counts are disjoint, and their sum is the number of codes.
        if (length == 1 && uint8_t(inBytes[i]) == 32)
            ++outSpaces;
        else
            ++outChars;
        i += length;
    }
    // Widths are summed in glyph space and converted once at the end.
    return GlyphSpaceToTextSpace(width);
}

void LPdfType0Font::GetStringBounds(const std::string& inBytes, Rect2D& ioBox, int64_t& outChars,
                                    int64_t& outSpaces, bool& outVertical) const {
    outChars = outSpaces = 0;
    outVertical = IsVertical();
    if (!outVertical) {
        // The width is already in text space, while the font box is still in thousandths and is
        // divided below: y -200 and height 1100 give bottom -0.2, top 0.9 and a height of 1.1.
        const double width = GetStringWidth(inBytes, outChars, outSpaces);
        const Rect2D bbox = mDescendantFont ? mDescendantFont->GetFontBBox() : Rect2D(0, 0, 0, 0);
        const double bottom = bbox.y / 1000.0;
        const double top = (bbox.y + bbox.height) / 1000.0;
        ioBox = Rect2D(0, bottom, width, top - bottom);
        return;
    }
    // Vertical: each glyph is placed by its position vector (vx) and moves
    // the pen down by its vertical advance (w1y of the metrics).
    double left = 0.0, right = 0.0, depth = 0.0;
    for (size_t i = 0; i < inBytes.size();) {
        size_t length = 1;
        int64_t cid = 0;
        ReadCode(inBytes, i, length, cid);
        // Stands in for the metrics when there is no descendant: the pen still moves down 1000 per
        // code, with zero width.
        PdfVerticalMetrics metrics = {-1000, 0, 880};
        double w0 = 0.0;
        if (mDescendantFont)
            w0 = mDescendantFont->GetVerticalMetrics(cid, metrics);
        const double vx = double(metrics[1]);
        depth += double(metrics[0]);
        // Both edges start at 0, so the box always includes the writing line, and they grow to the
        // widest glyph rather than add up. Each glyph spans from -vx to its whole-number width
        // minus vx.
        left = std::min(left, -vx);
        right = std::max(right, std::trunc(w0) - vx);
        if (length == 1 && uint8_t(inBytes[i]) == 32)
            ++outSpaces;
        else
            ++outChars;
        i += length;
    }
    // Two glyphs of width 1000 with vx 500 and advance -1000 leave left -500, right 500 and depth
    // -2000, so the box is x -0.5, y -2, width 1, height 2. Its top is the pen's start; vy does
    // not enter.
    ioBox = Rect2D(left / 1000.0, depth / 1000.0, (right - left) / 1000.0, -depth / 1000.0);
}
