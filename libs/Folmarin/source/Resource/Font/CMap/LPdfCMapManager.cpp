// LPdfCMapManager: the per-document CMap cache.
#include "Resource/Font/CMap/LPdfCMapManager.h"

LPdfCMapManager::LPdfCMapManager(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

LPdfCMapManager::~LPdfCMapManager() = default;

void LPdfCMapManager::Clear() {
    mCMaps.clear();
}

namespace {

UFileSpecCore& CMapFolder() {
    static UFileSpecCore folder;
    return folder;
}

} // namespace

void SetCMapFolder(const UFileSpecCore& inFolder) {
    CMapFolder() = inFolder;
}

const UFileSpecCore& GetCMapFolder() {
    return CMapFolder();
}
