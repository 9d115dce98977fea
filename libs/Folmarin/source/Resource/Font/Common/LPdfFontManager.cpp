// LPdfFontManager: the per-document font cache.
#include "Resource/Font/Common/LPdfFontManager.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Resource/Font/Common/LPdfFont.h"

#include <string>

LPdfFontManager::LPdfFontManager(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

LPdfFontManager::~LPdfFontManager() = default;

void LPdfFontManager::Clear() {
    mFonts.clear();
    mType3Flags.Clear();
}

std::shared_ptr<LPdfFont> LPdfFontManager::FetchCreateFont(const SPdfObjRef& inRef) {
    const std::string key = std::to_string(inRef.mObjNum) + " " + std::to_string(inRef.mGenNum);
    if (auto it = mFonts.find(key); it != mFonts.end())
        return it->second;
    StPdfElement element;
    if (!PDF_ASSERT(mDoc != nullptr, "!( _doc->FetchElement( inRef, theElem ) )"))
        return {};
    // An object the document does not have reads as null: no font, and the
    // caller fails as for a null one. A damaged object raises in the fetch.
    if (!mDoc->FetchElement(inRef, element))
        return {};
    std::shared_ptr<LPdfFont> font = LPdfFont::NewFont(element);
    if (font)
        mFonts[key] = font;
    return font;
}
