// LPdfCMapManager: the per-document cache of predefined CMaps by name. The
// document makes a new, empty one each time it opens or reopens its file.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <map>
#include <memory>

class LPdfCMap;
class LPdfPDFDoc;

// The folder of the predefined CMap files, set once at library start
// (InitFontFolders).
void SetCMapFolder(const UFileSpecCore& inFolder);
const UFileSpecCore& GetCMapFolder();

class LPdfCMapManager {
  public:
    explicit LPdfCMapManager(LPdfPDFDoc* inDoc);
    ~LPdfCMapManager();
    LPdfCMapManager(const LPdfCMapManager&) = delete;
    LPdfCMapManager& operator=(const LPdfCMapManager&) = delete;

    // Removes every cached CMap.
    void Clear();

    LPdfPDFDoc* GetDoc() const { return mDoc; }

  private:
    LPdfPDFDoc* mDoc;
    std::map<ustring, std::shared_ptr<LPdfCMap>> mCMaps;
};
