// LPdfXRef: the cross-reference slot of one object number of an open
// document. It records where the indirect object lives (a byte offset in the
// file, or an object stream), whether the number is in use or free, and owns
// the object's element once loaded. The element has the slot as holder, so a
// handle that pins the element also pins the slot.
//
// States: free (not in use; the offset holds the next free number), stored at
// an offset (offset >= 0), stored in an object stream (offset -1, stream
// number >= 0), new (offset -1, no stream; the element is set by its creator).
#pragma once

#include "Element/LPdfObject.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class LPdfElement;
class LPdfXRefTable;
class StPdfElement;

class LPdfXRef : public LPdfObject {
  public:
    // A slot read from a classic section, found by a scan, or allocated for a
    // new object. A null document fails with "Document is NULL".
    LPdfXRef(LPdfDocServices* inDoc, LPdfXRefTable* inTable, int32_t inNumber, int64_t inOffset,
             int32_t inGeneration, bool inInUse, LPdfElement* inElement);
    // A slot of an object stored in an object stream: offset -1, generation 0.
    LPdfXRef(LPdfDocServices* inDoc, LPdfXRefTable* inTable, int32_t inNumber,
             int32_t inStreamNumber, int32_t inStreamIndex);
    ~LPdfXRef() override;

    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    bool Compact(bool inFlag) override;
    SPdfObjRef GetRef() const override { return SPdfObjRef(mNumber, mGeneration); }
    void SetElement(LPdfObject* inObject) override;
    // Elements of indirect objects stay loaded while the slot lives.
    void Release() override {}
    bool Holds(const LPdfObject* inObject) const override;
    void SetModified(bool inModified) override;

    // Reads the element from the file (or its object stream), replacing the
    // one held. False for a free or new slot, when nothing usable was read,
    // and while this slot is already being loaded (a reference cycle).
    virtual bool Load(std::istream& ioInput);

    // The held element into outElement, loading it first when needed.
    bool FetchElement(std::istream& ioInput, StPdfElement& outElement);
    void PinElement();
    void UnpinElement();

    LPdfElement* GetElement() const { return mElement; }
    int64_t GetOffset() const { return mOffset; }
    void SetOffset(int64_t inOffset) {
        mOffset = inOffset;
        mFailedLoad.reset();
    }
    // A slot not loaded yet whose entry gave the wrong generation takes the
    // one found in the file.
    void SetGeneration(int32_t inGeneration) {
        mGeneration = inGeneration;
        mFailedLoad.reset();
    }

    // A load that failed for what the file holds (not for a reference
    // cycle, the nesting bound or a locked document), so that later fetches
    // answer at once instead of reading the object again: inRaised tells
    // whether the load raised a failure, with its code and text. Forgotten
    // when the slot's place in the file changes.
    struct FailedLoad {
        bool mRaised;
        int32_t mCode;
        ustring mText;
        bool mInternal = false; // LPdfException::IsInternal
    };
    void RememberFailedLoad(FailedLoad inFailure) {
        mFailedLoad = std::make_unique<FailedLoad>(std::move(inFailure));
    }
    const FailedLoad* GetFailedLoad() const { return mFailedLoad.get(); }
    int32_t GetNumber() const { return mNumber; }
    int32_t GetGeneration() const { return mGeneration; }
    bool IsInUse() const { return mInUse; }
    int32_t GetCompressedObjectStreamNumber() const { return mStreamNumber; }
    int32_t GetCompressedObjectStreamIndex() const { return mStreamIndex; }
    bool IsLoading() const { return mLoading; }

    // Frees the number: the slot is no longer in use and heads to inNext in
    // the free list. The element (when loaded) stays alive, owned by the
    // slot until it is deleted, since handles may still pin it.
    void MakeFree(int64_t inNextFree);
    // A slot written by a save now lives at an offset of the new file.
    void SetWrittenAt(int64_t inOffset);

  private:
    void DiscardUnheld(StPdfElement& ioElement);
    template <class W> bool WriteSelf(W& outWriter, int64_t inStart);

    LPdfXRefTable* mTable;
    LPdfElement* mElement = nullptr;
    int64_t mOffset;
    int32_t mNumber;
    int32_t mGeneration;
    bool mInUse;
    int32_t mStreamNumber = -1;
    int32_t mStreamIndex = -1;
    bool mLoading = false;
    // Elements of the object let go of by MakeFree.
    std::vector<LPdfElement*> mDetached;
    std::unique_ptr<FailedLoad> mFailedLoad;
};
