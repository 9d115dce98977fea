// LPdfArray: the PDF array. Items are owned; each item's parent is the array
// and its holder the array's holder (or the array when it has none).
#pragma once

#include "Element/LPdfContainer.h"

#include <cstdint>
#include <string>
#include <vector>

class LPdfArray : public LPdfContainer {
  public:
    LPdfArray(LPdfDocServices* inDoc, LPdfObject* inHolder = nullptr,
              LPdfContainer* inParent = nullptr);
    ~LPdfArray() override;

    // A new array holding clones of the source's items (CloneItems).
    static LPdfArray* NewCopy(LPdfDocServices* inDoc, const LPdfArray& inSource,
                              LPdfObject* inHolder = nullptr, LPdfContainer* inParent = nullptr,
                              LPdfCloneMap* ioMap = nullptr);
    // CloneItems from another array without clone map; nothing for itself.
    void CopyFrom(const LPdfArray& inOther);

    // "[", the items separated by one space, "]".
    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    LPdfElement* NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                          LPdfCloneMap* ioMap) const override;
    TPdfElement<LPdfArray> getArray() override;
    void Print(FILE* outFile) const override;

    int64_t GetCount() const override { return int64_t(mItems.size()); }
    bool FetchElementAt(int64_t inIndex, StPdfElement& outElement, bool inResolve) const override;
    bool RemoveAt(int64_t inIndex, int64_t inCount) override;
    LPdfElement*& GetItemSlot(int64_t inIndex) override { return mItems[size_t(inIndex)]; }
    LPdfElement* const& GetItemSlot(int64_t inIndex) const override {
        return mItems[size_t(inIndex)];
    }

    // Replaces the items by clones of the source's items. Referenced objects
    // are copied into new indirect objects of this array's document, once per
    // source reference and clone map.
    virtual void CloneItems(const LPdfArray& inSource, LPdfCloneMap* ioMap);
    // Adds at the end; the quiet flag leaves the modified flag alone.
    virtual void Append(LPdfElement* inElement, bool inQuiet = false);
    // Appends a new 'null' element and gives it.
    virtual void AppendNull(StPdfElement& outElement);
    // Inserts before inIndex (the count appends).
    virtual bool InsertAt(int64_t inIndex, LPdfElement* inElement);
    // Replaces item inIndex (releasing the old one) or, at the count, appends.
    // An index beyond the count fails and the element is deleted unless pinned.
    virtual bool SetAt(int64_t inIndex, LPdfElement* inElement);

    // Typed setters: an existing item takes the kind in place (a reference is
    // replaced by a direct value); a missing one at the count is appended.
    void SetIntAt(int64_t inIndex, int32_t inValue);
    void SetRealAt(int64_t inIndex, double inValue);
    void SetBoolAt(int64_t inIndex, bool inValue);
    void SetNameAt(int64_t inIndex, const std::string& inName);
    void SetRefAt(int64_t inIndex, const SPdfObjRef& inRef);
    void SetStringAt(int64_t inIndex, const std::string& inBytes, bool inHex);
    // Replace every item by one 'inte' (or 'doub') item per value.
    void SetIntArray(const std::vector<int32_t>& inValues);
    void SetIntsFromRange(const int32_t* inBegin, const int32_t* inEnd);
    void SetRealArray(const std::vector<double>& inValues);

  protected:
    // Cache record: the array tag, then the items' records.
    uint8_t CacheTag() const override;
    void WriteBodyToCache(LPdfCacheSink& outCache, PdfCacheHeader& ioHeader) const override;

  private:
    template <class W> bool WriteSelf(W& outWriter);
    // The item at inIndex (not resolved) turned into a simple element of
    // inKind, or a new one stored there; null on failure.
    LPdfSimpleElement* PrepareSimpleAt(int64_t inIndex, int32_t inKind);

    std::vector<LPdfElement*> mItems;
};
