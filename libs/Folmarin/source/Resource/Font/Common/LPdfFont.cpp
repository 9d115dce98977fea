// LPdfFont and LPdfEncodedFont: the factories, the common members and the
// checks of the embedded font program.
#include "Resource/Font/Common/LPdfFont.h"

#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Font/Simple/LPdfType1Font.h"
#include "Resource/Font/Simple/LPdfType3Font.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "Support/Error/LPdfException.h"
#include "Support/Error/UPdfDebugging.h"
#include "Support/UFreeTypeUtils/UFreeTypeUtils.h"

#include <cmath>

LPdfFont::LPdfFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
    : mFontDict(inFontDict), mType(inType) {}

LPdfFont::~LPdfFont() {
    StPdfThrowRefused refuse;
    mFontDict.Reset();
}

LPdfEncodedFont::~LPdfEncodedFont() {
    StPdfThrowRefused refuse;
    mEncoding.Reset();
    mToUnicode.Reset();
}

LPdfEncodedFont* LPdfFont::GetEncodedFont() {
    UPdfDebugging::ThrowFmtMsg(ustring("Not an encoded font"));
    return nullptr;
}

void LPdfFont::InitFont() {
    PDF_ASSERT(mFontDict->FetchNameWithKey("Subtype", mSubtype),
               "!( mFontDict->FetchNameWithKey( \"Subtype\", theSubtype ) )");
    if (!mFontDict->FetchNameWithKey("BaseFont", mBaseFont))
        PDF_ASSERT(GetFontType() == eFont_Type3, "GetFontType() != eFont_Type3");
}

void LPdfEncodedFont::InitEncodedFont() {
    InitFont();
    mFontDict->FetchElementWithKey("Encoding", mEncoding, true);
    mFontDict->FetchStreamWithKey("ToUnicode", mToUnicode);
}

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
    // CID fonts are reached through their Type 0 font, which reads its
    // descendant itself.
    return LPdfEncodedFont::NewEncodedFont(resolved);
}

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
        const double unitsPerEm = face.Get()->units_per_EM;
        // Advances are compared per 1000 units of the em, as Widths are; a
        // width rounded or cut to a whole number still agrees.
        const double scale = unitsPerEm > 0 ? 1000.0 / unitsPerEm : 1.0;
        FT_UInt glyph = 0;
        FT_ULong code = FT_Get_First_Char(face.Get(), &glyph);
        while (glyph != 0 && !mismatch) {
            if (int64_t(code) >= inFirstChar && int64_t(code) <= inLastChar) {
                double width = 0.0;
                if (inWidths.IsEmpty() ||
                    !inWidths->FetchNumberAt(int64_t(code) - inFirstChar, width)) {
                    mismatch = true;
                } else if (width != 0.0 &&
                           FT_Load_Glyph(face.Get(), glyph, FT_LOAD_NO_SCALE) == 0) {
                    const double advance = double(face.Get()->glyph->metrics.horiAdvance) * scale;
                    if (std::fabs(advance - width) >= 1.0)
                        mismatch = true;
                }
            }
            code = FT_Get_Next_Char(face.Get(), code, &glyph);
        }
    } catch (const std::exception&) {
    }
    return !mismatch;
}
