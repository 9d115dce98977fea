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

#include "Element/TPdfElement.h"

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

    // The colour space of an indirect object, made on first use and then
    // cached under "<number> <generation>"; empty (and not cached) when it
    // cannot be made, also when the document has no such object.
    std::shared_ptr<LPdfColorSpace> FetchCreateColorSpace(const SPdfObjRef& inRef);
    // The colour space of an element: an indirect one through the cache, a
    // direct one made anew on every call.
    std::shared_ptr<LPdfColorSpace> FetchColorSpace(const StPdfElement& inElement);

    // Empties the cache.
    void Clear();
    size_t GetCachedCount() const { return mCache.size(); }

    // Every registered manager of inDoc empties its cache.
    static void ReleaseDocument(LPdfPDFDoc* inDoc);

    LPdfPDFDoc* GetDoc() const { return _doc; }

  private:
    LPdfPDFDoc* _doc;
    std::map<std::string, std::shared_ptr<LPdfColorSpace>> mCache;
};
