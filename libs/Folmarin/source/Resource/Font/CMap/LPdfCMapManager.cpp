// LPdfCMapManager: the per-document CMap cache.
#include "Resource/Font/CMap/LPdfCMapManager.h"

LPdfCMapManager::LPdfCMapManager(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

LPdfCMapManager::~LPdfCMapManager() = default;

void LPdfCMapManager::Clear() {
    mCMaps.clear();
}
