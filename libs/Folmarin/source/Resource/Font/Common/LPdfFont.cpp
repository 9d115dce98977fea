// LPdfFont and LPdfEncodedFont: the factories and the common members.
#include "Resource/Font/Common/LPdfFont.h"

#include "Element/PdfElements.h"
#include "Resource/Font/Simple/LPdfSimpleFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "Support/Error/LPdfException.h"
#include "Support/Error/UPdfDebugging.h"

LPdfFont::LPdfFont(const TPdfElement<LPdfDict>& inFontDict, int32_t inType)
    : mFontDict(inFontDict), mType(inType) {}

LPdfFont::~LPdfFont() {
    StPdfThrowRefused refuse;
    mFontDict.Reset();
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
    // CID fonts are reached through their Type 0 font only.
    return LPdfEncodedFont::NewEncodedFont(inFontDict);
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
        return LPdfSimpleFont::New(dict, eFont_Type1);
    if (subtype == "TrueType")
        return LPdfSimpleFont::New(dict, eFont_TrueType);
    if (subtype == "MMType1")
        return LPdfSimpleFont::New(dict, eFont_MMType1);
    if (subtype == "Type3")
        return LPdfType3Font::New(dict);
    UPdfDebugging::ThrowFmtMsg(ustring("Unknown font type"));
    return {};
}
