// LPdfFont and LPdfEncodedFont: the factories, the common members and the
// checks of the embedded font program.
#include "Resource/Font/Common/LPdfFont.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Font/Common/UFreeTypeUtils.h"
#include "Resource/Font/Encoding/LPdfEncoding.h"
#include "Resource/Font/Simple/LPdfType1Font.h"
#include "Resource/Font/Simple/LPdfType3Font.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"

#include <algorithm>
#include <cmath>

// Stores only the dictionary and the kind. The Subtype and BaseFont strings stay empty until
// InitFont has run.
LPdfFont::LPdfFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
    : mFontDict(inFontDict), mType(inType) {}

// The handle is released in the body, while the guard is in place. Left to the member's own
// destructor, it would be released after the guard had gone, and an exception that leaves a
// destructor ends the program.
LPdfFont::~LPdfFont() {
    StPdfThrowRefused refuse;
    mFontDict.Reset();
}

// Runs before the base destructor, so the two handles added by this class go first and the font
// dictionary last, each under a guard.
LPdfEncodedFont::~LPdfEncodedFont() {
    StPdfThrowRefused refuse;
    mEncoding.Reset();
    mToUnicode.Reset();
}

LPdfEncodedFont* LPdfFont::GetEncodedFont() {
    UPdfDebugging::ThrowFmtMsg(ustring("Not an encoded font"));
    // Reached only when the failure above is not raised, so a caller in that state must expect
    // null.
    return nullptr;
}

void LPdfFont::InitFont() {
    PDF_ASSERT(mFontDict->FetchNameWithKey("Subtype", mSubtype),
               "!( mFontDict->FetchNameWithKey( \"Subtype\", theSubtype ) )");
    // The kind is checked only when the key is missing. A Type 3 font then passes without a base
    // font name, and a font of another kind fails.
    if (!mFontDict->FetchNameWithKey("BaseFont", mBaseFont))
        PDF_ASSERT(GetFontType() == eFont_Type3, "GetFontType() != eFont_Type3");
}

void LPdfEncodedFont::InitEncodedFont() {
    InitFont();
    // Neither result is checked, because both entries are optional; the getters then hand out an
    // empty element.
    mFontDict->FetchElementWithKey("Encoding", mEncoding, true);
    mFontDict->FetchStreamWithKey("ToUnicode", mToUnicode);
}

// Resolves a reference first, then splits the work by Subtype: descendant fonts go to LPdfCIDFont,
// and everything else goes to NewEncodedFont, which also reports the unknown kinds.
std::shared_ptr<LPdfFont> LPdfFont::NewFont(const StPdfElement& inFontDict) {
    StPdfElement resolved;
    inFontDict.Resolve(resolved);
    if (!PDF_ASSERT(
            !resolved.IsEmpty() && (resolved.isDict() || resolved.isStream()),
            "!( ( inFontDict != nullptr ) && ( inFontDict->IsDict() || inFontDict->IsStream() ) )"))
        return {};
    std::string subtype;
    if (!PDF_ASSERT(resolved.getDict()->FetchNameWithKey("Subtype", subtype),
                    "!( inFontDict->FetchNameWithKey( \"Subtype\", typeFont ) )"))
        return {};
    // A prefix test, so CIDFontType0 and CIDFontType2 both match. A name shorter than three
    // characters just compares unequal.
    if (subtype.compare(0, 3, "CID") == 0)
        return LPdfCIDFont::NewCIDFont(resolved);
    return LPdfEncodedFont::NewEncodedFont(resolved);
}

// Repeats the checks of NewFont because it can also be called directly. A CID font given here
// matches none of the names below and ends as an unknown type.
std::shared_ptr<LPdfFont> LPdfEncodedFont::NewEncodedFont(const StPdfElement& inFontDict) {
    StPdfElement resolved;
    inFontDict.Resolve(resolved);
    if (!PDF_ASSERT(
            !resolved.IsEmpty() && (resolved.isDict() || resolved.isStream()),
            "!( ( inFontDict != 0 ) && ( inFontDict->IsDict() || inFontDict->IsStream() ) )"))
        return {};
    TPdfElement<LPdfDict> dict = resolved.StaticCast<LPdfDict>();
    std::string subtype;
    if (!PDF_ASSERT(dict->FetchNameWithKey("Subtype", subtype),
                    "!( inFontDict->FetchNameWithKey( \"Subtype\", typeFont ) )"))
        return {};
    if (subtype == "Type0")
        return LPdfType0Font::New(dict);
    if (subtype == "Type1")
        return LPdfType1Font::New(dict);
    if (subtype == "TrueType")
        return LPdfTrueTypeFont::New(dict);
    if (subtype == "MMType1")
        return LPdfMMType1Font::New(dict);
    if (subtype == "Type3")
        return LPdfType3Font::New(dict);
    UPdfDebugging::ThrowFmtMsg(ustring("Unknown font type"));
    return {};
}

// ---- the embedded program --------------------------------------------------------

TPdfElement<LPdfDict> LPdfFont::GetFontProgramStream() const {
    TPdfElement<LPdfDict> font = mFontDict;
    // A Type 0 font keeps its descriptor in its descendant, so the search moves to the first item
    // of DescendantFonts. The result is empty when that item is missing or is no dictionary.
    if (mType == eFont_Type0) {
        TPdfElement<LPdfArray> descendants;
        TPdfElement<LPdfDict> descendant;
        if (!mFontDict->FetchArrayWithKey("DescendantFonts", descendants) ||
            !descendants->FetchDictAt(0, descendant))
            return {};
        font = descendant;
    }
    TPdfElement<LPdfDict> descriptor;
    if (font.IsEmpty() || !font->FetchDictWithKey("FontDescriptor", descriptor))
        return {};
    TPdfElement<LPdfDict> program;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
        if (descriptor->FetchStreamWithKey(key, program))
            return program;
    return {};
}

namespace {

// Whether the advance of the glyph, per 1000 units of the em, agrees with
// the width; a width rounded or cut to a whole number still agrees. Glyphs
// that do not load are not compared.
bool AdvanceAgrees(FT_Face inFace, FT_UInt inGlyph, double inWidth) {
    // Unscaled loading gives the metrics in font units, so no size has to be set on the face
    // first.
    if (FT_Load_Glyph(inFace, inGlyph, FT_LOAD_NO_SCALE) != 0)
        return true;
    const double unitsPerEm = inFace->units_per_EM;
    // With 2048 units per em an advance of 1024 becomes 500, which agrees with widths from 499 to
    // 501. A face that states no em size is compared unscaled.
    const double scale = unitsPerEm > 0 ? 1000.0 / unitsPerEm : 1.0;
    return std::fabs(double(inFace->glyph->metrics.horiAdvance) * scale - inWidth) <= 1.0;
}

// Selects the charmap of the program's own encoding (Type 1 and CFF
// programs), whose codes are the font's codes when the font dictionary
// names no encoding; other programs keep FreeType's choice.
void SelectBuiltInCharmap(FT_Face ioFace) {
    // The encodings form the outer loop, so their order decides and not that of the charmaps: a
    // custom charmap in the last place wins over a standard one in the first.
    for (FT_Encoding wanted :
         {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT})
        for (int i = 0; i < ioFace->num_charmaps; ++i)
            if (ioFace->charmaps[i]->encoding == wanted) {
                FT_Set_Charmap(ioFace, ioFace->charmaps[i]);
                return;
            }
}

} // namespace

bool LPdfFont::CheckFontProgram(int32_t inFirstChar, int32_t inLastChar,
                                const TPdfElement<LPdfArray>& inWidths) const {
    bool mismatch = false;
    try {
        TPdfElement<LPdfDict> program = GetFontProgramStream();
        if (program.IsEmpty())
            return true;
        std::shared_ptr<LPdfPDFStream> stream;
        if (!program->GetStreamPtr(stream) || !stream)
            return true;
        UFreeTypeUtils::StreamFace face(stream);
        if (!face.IsOpen())
            return false; // a program no renderer can use does not pass
        // Item i of Widths is the width of code inFirstChar + i; a missing
        // item is a mismatch, a width of 0 is not compared.
        auto widthOf = [&](int64_t inCode, double& outWidth) {
            // With inFirstChar 32 the code 65 reads item 33. False means "do not compare" in both
            // cases; the caller tells a missing item from a zero width by the mismatch flag, which
            // also stops its loop.
            if (inWidths.IsEmpty() || !inWidths->FetchNumberAt(inCode - inFirstChar, outWidth)) {
                mismatch = true;
                return false;
            }
            return outWidth != 0.0;
        };

        // A font with its own encoding and a program with glyph names: each
        // code is looked up by the glyph name the encoding gives it.
        const auto* encoded = dynamic_cast<const LPdfEncodedFont*>(this);
        std::shared_ptr<LPdfEncoding> encoding;
        // Type 0 fonts are kept out because their Encoding is a CMap and names no glyphs. When no
        // encoding results from this block, the check goes by the program's charmap below.
        if (mType != eFont_Type0 && encoded && !encoded->GetEncodingElement().IsEmpty() &&
            FT_HAS_GLYPH_NAMES(face.Get())) {
            StPdfThrowRefused refuse;
            encoding = LPdfEncoding::NewEncoding(encoded->GetEncodingElement(), eEncoding_Standard);
        }
        if (encoding) {
            // Codes here are single bytes, so a range of -1 to 300 is walked as 0 to 255.
            const int64_t first = std::max<int64_t>(inFirstChar, 0);
            const int64_t last = std::min<int64_t>(inLastChar, 255);
            for (int64_t code = first; code <= last && !mismatch; ++code) {
                double width = 0.0;
                if (!widthOf(code, width))
                    continue;
                const std::string name = encoding->GetGlyphName(uint16_t(code));
                // Both .notdef and a name the program lacks end as glyph 0 and are not compared.
                // The width was fetched before this, so a missing Widths item still counts for
                // such a code.
                const FT_UInt glyph =
                    name == ".notdef" ? 0 : FT_Get_Name_Index(face.Get(), name.c_str());
                if (glyph != 0 && !AdvanceAgrees(face.Get(), glyph, width))
                    mismatch = true;
            }
            return !mismatch;
        }

        SelectBuiltInCharmap(face.Get());
        FT_UInt glyph = 0;
        FT_ULong code = FT_Get_First_Char(face.Get(), &glyph);
        while (glyph != 0 && !mismatch) {
            double width = 0.0;
            // The order of the tests matters: widthOf flags a missing item, so it must not be
            // asked about codes outside the range, for which Widths has no item.
            if (int64_t(code) >= inFirstChar && int64_t(code) <= inLastChar &&
                widthOf(int64_t(code), width) && !AdvanceAgrees(face.Get(), glyph, width))
                mismatch = true;
            code = FT_Get_Next_Char(face.Get(), code, &glyph);
        }
    } catch (const std::exception&) {
    }
    // An exception on the way lands here with the verdict reached so far, so a program that fails
    // part way passes unless a mismatch was already found.
    return !mismatch;
}
