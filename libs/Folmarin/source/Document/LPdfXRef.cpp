/*
 * Loads, keeps, writes and frees the element behind one object number. Load has the table read
 * into a local handle and stores the raw pointer only after a usable read, while a fetch on an
 * empty slot goes to the table by number and generation. Both commit methods share one template,
 * which takes the output position before the header and records it as the new offset once the
 * object is complete. The slot deletes its current element and those set aside by freeing, so
 * outside users must pin what they keep.
 */
#include "Document/LPdfXRef.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfXRefTable.h"
#include "Element/LPdfElement.h"
#include "Element/StPdfKeepLoaded.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"
#include "utils/log/Logger.h"

namespace {

// Output-position access of the two writers.
int64_t OutputPosition(LPdfOLexer& inWriter) {
    return inWriter.GetPosition();
}
int64_t OutputPosition(LPdfLexer& inWriter) {
    return inWriter.GetOutputPosition();
}
void MoveOutputBack(LPdfOLexer& ioWriter, int64_t inPos) {
    ioWriter.SetPosition(inPos);
}
void MoveOutputBack(LPdfLexer& ioWriter, int64_t inPos) {
    ioWriter.RollBackOutput(inPos);
}

// Clears the loading mark when a load ends, also by an exception.
struct StLoadingMark {
    bool& mMark;
    explicit StLoadingMark(bool& ioMark) : mMark(ioMark) { mMark = true; }
    ~StLoadingMark() { mMark = false; }
};

} // namespace

LPdfXRef::LPdfXRef(LPdfDocServices* inDoc, LPdfXRefTable* inTable, int32_t inNumber,
                   int64_t inOffset, int32_t inGeneration, bool inInUse, LPdfElement* inElement)
    : LPdfObject(inDoc, nullptr, kPdfTypeXRef), mTable(inTable), mElement(inElement),
      mOffset(inOffset), mNumber(inNumber), mGeneration(inGeneration), mInUse(inInUse) {
    if (inDoc == nullptr)
        UPdfDebugging::ThrowFmtMsg("Document is NULL");
}

LPdfXRef::LPdfXRef(LPdfDocServices* inDoc, LPdfXRefTable* inTable, int32_t inNumber,
                   int32_t inStreamNumber, int32_t inStreamIndex)
    : LPdfObject(inDoc, nullptr, kPdfTypeXRef), mTable(inTable), mOffset(-1), mNumber(inNumber),
      mGeneration(0), mInUse(true), mStreamNumber(inStreamNumber), mStreamIndex(inStreamIndex) {
    if (inDoc == nullptr)
        UPdfDebugging::ThrowFmtMsg("Document is NULL");
}

LPdfXRef::~LPdfXRef() {
    if (mUseCount > 0)
        TS_LOG_ERROR("LPdfXRef::~LPdfXRef") << "LPdfXRef [" << mNumber << "," << mGeneration << "]("
                                            << mOffset << ") ref: " << mUseCount;
    StPdfThrowRefused refuse;
    delete mElement;
    mElement = nullptr;
    for (LPdfElement* element : mDetached)
        delete element;
    mDetached.clear();
}

// Afterwards mOffset is a free-list link, not a file position: MakeFree(7) on a slot at offset
// 1200 leaves 7 there, and only mInUse tells the two meanings apart.
void LPdfXRef::MakeFree(int64_t inNextFree) {
    if (mElement != nullptr)
        mDetached.push_back(mElement);
    mElement = nullptr;
    mInUse = false;
    mOffset = inNextFree;
    mStreamNumber = -1;
    mStreamIndex = -1;
    mFailedLoad.reset();
    SetModified(false);
}

// An object read from stream 12 at index 3 and written at 5000 ends with offset 5000 and both
// stream fields -1, so a later Load reads it by offset.
void LPdfXRef::SetWrittenAt(int64_t inOffset) {
    mOffset = inOffset;
    mStreamNumber = -1;
    mStreamIndex = -1;
    mFailedLoad.reset();
}

void LPdfXRef::SetElement(LPdfObject* inObject) {
    if (inObject == mElement)
        return;
    // The cast gives null for a null argument or an object that is no element, which leaves the
    // slot empty.
    mElement = dynamic_cast<LPdfElement*>(inObject);
}

bool LPdfXRef::Holds(const LPdfObject* inObject) const {
    // Without the null test an empty slot would claim to hold a null object.
    return inObject != nullptr && inObject == mElement;
}

void LPdfXRef::SetModified(bool inModified) {
    if (inModified != IsModified())
        LPdfObject::SetModified(inModified);
}

bool LPdfXRef::Compact(bool inFlag) {
    if (mElement != nullptr && mInUse && !mElement->Compact(inFlag))
        return false;
    return true;
}

bool LPdfXRef::Load(std::istream& ioInput) {
    // A free slot's offset can be zero or more, so the offset test alone would not keep it out.
    if (!mInUse || (mOffset < 0 && mStreamNumber < 0))
        return false;
    // A reference cycle (a stream whose Length refers to itself, an object
    // stream held in itself) comes back here while this load runs.
    if (mLoading || mTable == nullptr)
        return false;
    StLoadingMark loading(mLoading);
    StPdfKeepLoaded keep(this);
    if (mElement != nullptr) {
        LPdfElement* old = mElement;
        // Cleared before the delete, so that nothing run by the element's destructor can reach it
        // through this slot.
        mElement = nullptr;
        StPdfThrowRefused refuse;
        delete old;
    }
    // Runs on each exit from here on, failed reads and exceptions included, after the local handle
    // is gone and before the loading mark is cleared.
    struct ClearModified {
        LPdfXRef& mSlot;
        ~ClearModified() { mSlot.SetModified(false); }
    } clearModified{*this};
    StPdfElement element;
    bool read = false;
    try {
        // The offset decides: at zero or above the object is read from ioInput, and only a
        // negative one leads to the object stream.
        read = mOffset < 0 ? mTable->ReadXRefCompressedElement(this, element)
                           : mTable->ReadXRefElement(ioInput, this, element);
    } catch (...) {
        DiscardUnheld(element);
        throw;
    }
    if (!read || element.IsEmpty()) {
        DiscardUnheld(element);
        return false;
    }
    mElement = element.get();
    mFailedLoad.reset();
    return true;
}

void LPdfXRef::DiscardUnheld(StPdfElement& ioElement) {
    // An element read for this slot but not stored in it has the slot as
    // holder, so releasing its last handle would not delete it.
    LPdfElement* element = ioElement.get();
    // The handle lets go first, so that the use count tested below tells of other users only.
    ioElement.Reset();
    if (element == nullptr || element == mElement || element->GetUseCount() > 0)
        return;
    StPdfThrowRefused refuse;
    delete element;
}

bool LPdfXRef::FetchElement(std::istream& ioInput, StPdfElement& outElement) {
    outElement.Reset();
    if (mElement == nullptr) {
        if (mTable == nullptr)
            return false;
        // The table's own result is not used; success is judged by whether the handle was filled.
        mTable->FetchElement(ioInput, mNumber, mGeneration, outElement);
        return !outElement.IsEmpty();
    }
    outElement.SetElementPtr(mElement);
    return true;
}

// Pinning and unpinning act on the element held at the moment of the call, so the two calls of a
// pair must see the same one.
void LPdfXRef::PinElement() {
    if (mElement != nullptr)
        mElement->AddUser();
}

void LPdfXRef::UnpinElement() {
    if (mElement != nullptr)
        mElement->RemoveUser();
}

// The element must be loaded beforehand, as nothing is fetched here. A free slot writes nothing
// and still succeeds. Object 12 of generation 0 gives "12 0 obj", the element and "endobj", each
// on a new line.
template <class W> bool LPdfXRef::WriteSelf(W& outWriter, int64_t inStart) {
    if (!mInUse) {
        SetModified(false);
        return true;
    }
    if (mElement == nullptr)
        return false;
    outWriter.PutInt(mNumber);
    outWriter.PutChar(' ');
    outWriter.PutInt(mGeneration);
    outWriter.PutChar(' ');
    outWriter.PutString("obj");
    outWriter.PutChar('\n');
    if (!mElement->Commit(outWriter, false)) {
        // Takes back the header already put out, so a failed element leaves no partial object; the
        // offset and the modified mark stay as they were.
        MoveOutputBack(outWriter, inStart);
        return false;
    }
    outWriter.PutChar('\n');
    outWriter.PutString("endobj");
    outWriter.PutChar('\n');
    mOffset = inStart;
    SetModified(false);
    return true;
}

bool LPdfXRef::CommitSelf(LPdfOLexer& outLexer, bool /*inInline*/, int64_t /*inStartPos*/) {
    return WriteSelf(outLexer, OutputPosition(outLexer));
}

bool LPdfXRef::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    return WriteSelf(outLexer, OutputPosition(outLexer));
}
