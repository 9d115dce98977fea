// LPdfFunctionCache: the per-document cache that gives each indirect function
// object one shared LPdfFunction. A function named many times (a stitching or
// component function naming one sub-function again and again, one tint
// transform shared by many colour spaces) is then read and built once, and a
// file of k references costs k lookups, not one build per path through them.
//
// Entries are keyed by object number and generation and remember the element
// they were made from: when the document's slot holds another element since
// (the object was replaced), the function is made anew. A cached function
// pins its element. The document empties the cache when it saves (objects
// are renumbered) and when it closes. Used by the thread of its document.
#pragma once

#include "Element/PdfElementTypes.h"

#include <cstdint>
#include <map>
#include <memory>

class LPdfElement;
class LPdfFunction;

class LPdfFunctionCache {
  public:
    LPdfFunctionCache();
    ~LPdfFunctionCache();
    LPdfFunctionCache(const LPdfFunctionCache&) = delete;
    LPdfFunctionCache& operator=(const LPdfFunctionCache&) = delete;

    // The function made from object inRef when it was made from inElement;
    // empty otherwise.
    std::shared_ptr<LPdfFunction> Find(const SPdfObjRef& inRef, const LPdfElement* inElement) const;
    void Store(const SPdfObjRef& inRef, const LPdfElement* inElement,
               std::shared_ptr<LPdfFunction> inFunction);

    void Clear();
    size_t GetCachedCount() const { return mEntries.size(); }
    // Functions stored since the cache was made: how many were built.
    int64_t GetStoredTotal() const { return mStoredTotal; }

  private:
    struct Entry {
        const LPdfElement* element = nullptr;
        std::shared_ptr<LPdfFunction> function;
    };
    std::map<SPdfObjRef, Entry> mEntries;
    int64_t mStoredTotal = 0;
};
