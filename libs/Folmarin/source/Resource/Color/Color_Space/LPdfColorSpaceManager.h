// LPdfColorSpaceManager: the per-document cache that gives each indirect
// colour-space object one shared colour space, keyed by "<number>
// <generation>".
//
// Every manager is registered for the process while it lives, so that a
// closing document can make all managers forget what they hold for it
// (ReleaseDocument) before its objects go. Documents may live on different
// threads; the registry alone is locked, a manager is used by the thread of
// its document.
#pragma once

#include <map>
#include <memory>
#include <string>

class LPdfColorSpace;
class LPdfPDFDoc;

class LPdfColorSpaceManager {
  public:
    explicit LPdfColorSpaceManager(LPdfPDFDoc* inDoc);
    ~LPdfColorSpaceManager();
    LPdfColorSpaceManager(const LPdfColorSpaceManager&) = delete;
    LPdfColorSpaceManager& operator=(const LPdfColorSpaceManager&) = delete;

    // Empties the cache.
    void Clear();

    // Every registered manager of inDoc empties its cache.
    static void ReleaseDocument(LPdfPDFDoc* inDoc);

    LPdfPDFDoc* GetDoc() const { return _doc; }

  private:
    LPdfPDFDoc* _doc;
    std::map<std::string, std::shared_ptr<LPdfColorSpace>> mCache;
};
