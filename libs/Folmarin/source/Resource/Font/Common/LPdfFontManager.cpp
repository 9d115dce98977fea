// LPdfFontManager: the per-document font cache.
#include "Resource/Font/Common/LPdfFontManager.h"

LPdfFontManager::LPdfFontManager(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

LPdfFontManager::~LPdfFontManager() = default;

void LPdfFontManager::Clear() {
    mFonts.clear();
}
