// LPdfContainer: common base of arrays and dictionaries: counted items reached
// by index (dictionaries index their entries in insertion order), identity
// search, ownership of the items, and typed access by index.
//
// Fetch forms answer whether the item exists and has the wanted kind (they
// resolve references, except FetchRefAt) and give a neutral value otherwise;
// Get forms fail an assertion ('pAsr') instead.
//
// The base also holds what arrays and dictionaries do alike when they are
// cloned (the walk over the source's items, references copied into the
// target document) and cached (the counted record around their items).
#pragma once

#include "Element/LPdfElement.h"

#include <cstdint>
#include <functional>
#include <string>

class PdfCacheHeader;

class LPdfContainer : public LPdfElement {
  public:
    // Array index that stands for the last item.
    static constexpr int64_t kLastIndex = INT64_MAX;

    void SetHolder(LPdfObject* inHolder) override;
    void DeleteReferencedObjects() override;
    void SetParent(LPdfContainer* inParent) override;
    // The container's record: CacheTag(), the counted header, the body
    // (WriteBodyToCache) and, in the header, the item count and body size.
    // Nothing when the nesting is too deep.
    void WriteToCache(LPdfCacheSink& outCache) const override;

    virtual int64_t GetCount() const = 0;
    virtual bool FetchElementAt(int64_t inIndex, StPdfElement& outElement,
                                bool inResolve) const = 0;
    virtual bool RemoveAt(int64_t inIndex, int64_t inCount) = 0;
    // Index of the very element (identity, not equality); -1 and false when
    // it is not an item. The element's index hint is tried first; a search
    // that finds the element stores its index as the new hint.
    virtual bool FetchIndexOf(const LPdfElement* inElement, int64_t& outIndex) const;
    // Items compared by those searches on this thread (a work counter).
    static int64_t GetSearchedItemTotal();
    // Storage place of item i; the index is not checked.
    virtual LPdfElement*& GetItemSlot(int64_t inIndex) = 0;
    virtual LPdfElement* const& GetItemSlot(int64_t inIndex) const = 0;
    virtual void OnItemsRemoved(int64_t inIndex, int64_t inCount);
    virtual void OnItemsInserted(int64_t inIndex, int64_t inCount);
    // Stores inReplacement in inItem's slot; use counts are left alone.
    virtual void ReplaceChild(LPdfElement* inItem, LPdfElement* inReplacement);

    // Deletes the item when nothing pins it, else detaches it (no holder, no
    // parent) so it lives on while handles pin it; empties the slot.
    void ReleaseItem(LPdfElement*& ioSlot);

    bool FetchArrayAt(int64_t inIndex, TPdfElement<LPdfArray>& outArray) const;
    bool FetchBoolAt(int64_t inIndex, bool& outValue) const;
    bool FetchDictAt(int64_t inIndex, TPdfElement<LPdfDict>& outDict) const;
    bool FetchIntAt(int64_t inIndex, int32_t& outValue) const;
    bool FetchRealAt(int64_t inIndex, double& outValue) const;
    bool FetchNumberAt(int64_t inIndex, double& outValue) const;
    bool FetchNameAt(int64_t inIndex, std::string& outName) const;
    bool FetchRefAt(int64_t inIndex, SPdfObjRef& outRef) const;
    bool FetchStreamAt(int64_t inIndex, TPdfElement<LPdfDict>& outStream) const;
    bool FetchStringAt(int64_t inIndex, TPdfElement<LPdfString>& outString) const;
    bool FetchStringBytesAt(int64_t inIndex, std::string& outBytes) const;

    StPdfElement GetElementAt(int64_t inIndex, bool inResolve) const;
    TPdfElement<LPdfDict> GetDictAt(int64_t inIndex) const;
    TPdfElement<LPdfDict> GetDictOrStreamAt(int64_t inIndex) const;
    int32_t GetIntAt(int64_t inIndex) const;
    std::string GetNameStringAt(int64_t inIndex) const;
    double GetNumberAt(int64_t inIndex) const;

  protected:
    using LPdfElement::LPdfElement;

    // The holder new items get: this container's holder, or the container.
    LPdfObject* ItemHolder() { return mHolder ? mHolder : this; }

    // The tag of the container's cache record and the record's body.
    virtual uint8_t CacheTag() const = 0;
    virtual void WriteBodyToCache(LPdfCacheSink& outCache, PdfCacheHeader& ioHeader) const = 0;
    // The record of one item, a null record for an empty slot.
    static void WriteItemToCache(LPdfCacheSink& outCache, const LPdfElement* inItem);

    // Replaces the items by copies of inSource's items, in its order:
    // inCopyItem(i, map) adds the copy of item i at the end. The clone map
    // is ioMap, else one for this call. Nothing when inSource is this
    // container or the nesting is too deep; else the container ends
    // modified.
    void CloneItemsFrom(const LPdfContainer& inSource, LPdfCloneMap* ioMap,
                        const std::function<void(int64_t, LPdfCloneMap&)>& inCopyItem);
    // The reference, in this container's document, of the copy of the object
    // inRef names in inSource's document: the one ioMap records when that
    // object was copied before, else a new indirect object cloned from it
    // now (and marked modified); invalid when ioMap records the object as
    // left out of the copy. False when inSource's document has no such
    // object (a missing object reads as null), and when inSource has no
    // document: then the assertion inFetchFailure fails in the name of
    // inFunction, the caller. A damaged object raises as its fetch does.
    // This container must have a document.
    bool CopyReferencedObject(const LPdfContainer& inSource, const SPdfObjRef& inRef,
                              LPdfCloneMap& ioMap, const char* inFunction,
                              const char* inFetchFailure, SPdfObjRef& outRef);
};
