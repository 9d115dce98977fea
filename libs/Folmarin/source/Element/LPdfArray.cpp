/*
 * Keeps a PDF array as a vector of owned element pointers, in which a slot may be null. RemoveAt,
 * Append, InsertAt and SetAt change the list and keep parent, index hint and modified flag up to
 * date; the typed setters build on FetchElementAt and SetAt. Items leave through ReleaseItem,
 * which deletes them unless something pins them. Copying runs through CloneItems, with a clone map
 * passed down the tree so that an object referenced twice is copied once. Writing and caching walk
 * the slots in order.
 */
#include "Element/LPdfArray.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/LPdfString.h"
#include "Element/PdfElementDeletion.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"

LPdfArray::LPdfArray(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent)
    : LPdfContainer(inDoc, inHolder, inParent, kPdfTypeArray) {}

LPdfArray::~LPdfArray() {
    StPdfThrowRefused refuse;
    // ReleaseItem takes the slot by reference and nulls it before deleting, so code that runs
    // during a deletion finds null here and not a dangling pointer.
    for (LPdfElement*& item : mItems)
        ReleaseItem(item);
}

// The caller owns the result until it is stored. Document, holder and parent are set before any
// item is cloned, because the clones take their own holder from them.
LPdfArray* LPdfArray::NewCopy(LPdfDocServices* inDoc, const LPdfArray& inSource,
                              LPdfObject* inHolder, LPdfContainer* inParent, LPdfCloneMap* ioMap) {
    auto* copy = new LPdfArray(inDoc, inHolder, inParent);
    try {
        copy->CloneItems(inSource, ioMap);
    } catch (...) {
        // Not stored anywhere yet: a failure deep inside must not leak it.
        PdfDeleteElement(copy);
        throw;
    }
    return copy;
}

void LPdfArray::CopyFrom(const LPdfArray& inOther) {
    // The null map makes CloneItemsFrom use one of its own for this call, so repeated references
    // in inOther still share one copy.
    if (&inOther != this)
        CloneItems(inOther, nullptr);
}

LPdfElement* LPdfArray::NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                 LPdfContainer* inParent, LPdfCloneMap* ioMap) const {
    return NewCopy(inDoc, *this, inHolder, inParent, ioMap);
}

TPdfElement<LPdfArray> LPdfArray::getArray() {
    return TPdfElement<LPdfArray>(this);
}

bool LPdfArray::FetchElementAt(int64_t inIndex, StPdfElement& outElement, bool inResolve) const {
    // On an empty array this gives -1, which the range check below turns into a plain failure.
    if (inIndex == kLastIndex)
        inIndex = GetCount() - 1;
    if (inIndex < 0 || inIndex >= GetCount() || mItems[size_t(inIndex)] == nullptr) {
        outElement.Reset();
        return false;
    }
    LPdfElement* item = mItems[size_t(inIndex)];
    if (inResolve)
        return item->ResolveReference(outElement);
    // The handle gets the stored item itself, even if that is a reference. Clearing the handle's
    // reference drops one it may still carry from earlier use.
    outElement.SetElementPtr(item);
    outElement.SetReference(nullptr);
    return true;
}

bool LPdfArray::RemoveAt(int64_t inIndex, int64_t inCount) {
    const int64_t count = GetCount();
    if (inIndex < 0 || inIndex >= count)
        return false;
    if (inCount < 0)
        inCount = 0;
    // Limiting the count to what is left also keeps inIndex + inCount from overflowing. With 5
    // items, index 3 and count 10 this gives 2, so items 3 and 4 go.
    inCount = std::min(inCount, count - inIndex);
    // Take the items out first so that releasing one cannot see a half-moved
    // list.
    std::vector<LPdfElement*> removed(mItems.begin() + inIndex, mItems.begin() + inIndex + inCount);
    mItems.erase(mItems.begin() + inIndex, mItems.begin() + inIndex + inCount);
    for (LPdfElement*& item : removed)
        ReleaseItem(item);
    // A count of zero still gets here and marks the array, while a call on an empty array has
    // already answered false and marks nothing.
    SetModified(true);
    OnItemsRemoved(inIndex, inCount);
    return true;
}

void LPdfArray::CloneItems(const LPdfArray& inSource, LPdfCloneMap* ioMap) {
    CloneItemsFrom(inSource, ioMap, [&](int64_t inIndex, LPdfCloneMap& ioItemMap) {
        // Every item keeps its index in the copy, since an array's meaning
        // is positional (widths, kids, colour-space parameters): an item
        // that cannot be copied (an empty slot, a reference the source
        // cannot fetch, a clone that failed) becomes null in its place, as
        // a missing object reads anyway.
        const int64_t index = GetCount();
        // For a source of 7, an empty slot and a reference to a missing object, the copy gets 7,
        // null and null, so a fourth item still lands at index 3.
        const LPdfElement* item = inSource.mItems[size_t(inIndex)];
        if (item != nullptr && item->GetKind() == kPdfTypeRef && mDoc != nullptr) {
            SPdfObjRef newRef;
            // Both tests are needed: CopyReferencedObject can answer true and still leave newRef
            // invalid.
            if (CopyReferencedObject(
                    inSource, item->GetRef(), ioItemMap, "LPdfArray::CloneItems",
                    "!( inContainer.GetDoc()->FetchElement( theCurRef, theRefElem ) )", newRef) &&
                newRef.IsValid())
                SetRefAt(index, newRef);
        } else if (item != nullptr) {
            // Without a target document a reference is copied as it is.
            SetAt(index, item->NewClone(mDoc, ItemHolder(), this, &ioItemMap));
        }
        // Not through a handle: pinning the null would pin this array's
        // holder, and letting it go again would delete a copy that nothing
        // holds yet (an array nested in the one being copied).
        if (GetCount() == index)
            Append(LPdfSimpleElement::NewDefault(mDoc, kPdfTypeNull, ItemHolder(), this));
    });
}

// Ownership passes to the array. Just the hint and the parent are set here, so callers in this
// class create the element with ItemHolder() beforehand.
void LPdfArray::Append(LPdfElement* inElement, bool inQuiet) {
    if (inElement == nullptr)
        return;
    mItems.push_back(inElement);
    inElement->SetIndexHint(int64_t(mItems.size()) - 1);
    inElement->SetParent(this);
    if (!inQuiet)
        SetModified(true);
}

void LPdfArray::AppendNull(StPdfElement& outElement) {
    LPdfElement* element = LPdfSimpleElement::NewDefault(mDoc, kPdfTypeNull, ItemHolder(), this);
    outElement.SetElementPtr(element);
    outElement.SetReference(nullptr);
    Append(element);
}

bool LPdfArray::InsertAt(int64_t inIndex, LPdfElement* inElement) {
    if (inElement == nullptr)
        return false;
    if (!PDF_ASSERT(inIndex >= 0 && inIndex <= GetCount(),
                    "( inIndex < 0 ) or ( inIndex > GetCount() )")) {
        // A refused element is deleted only when nothing pins it; a handle that still uses it
        // keeps it alive.
        if (inElement->GetUseCount() < 1)
            PdfDeleteElement(inElement);
        return false;
    }
    // Items behind inIndex keep their old hints: inserting X before A leaves A with hint 0
    // although it now sits at 1. FetchIndexOf therefore compares a hint with the slot before using
    // it.
    mItems.insert(mItems.begin() + inIndex, inElement);
    inElement->SetIndexHint(inIndex);
    inElement->SetParent(this);
    OnItemsInserted(inIndex, 1);
    SetModified(true);
    return true;
}

bool LPdfArray::SetAt(int64_t inIndex, LPdfElement* inElement) {
    if (inElement == nullptr)
        return false;
    const int64_t count = GetCount();
    // The count itself is a legal index. With 3 items, 0 to 2 replace, 3 appends and 4 is refused.
    if (inIndex < 0 || inIndex > count) {
        // The element was made for this array and cannot be stored: do not
        // leak it.
        if (inElement->GetUseCount() < 1)
            PdfDeleteElement(inElement);
        PDF_ASSERT(false, "( inIndex < 0 ) or ( inIndex > GetCount() )");
        return false;
    }
    if (inIndex < count) {
        LPdfElement*& slot = mItems[size_t(inIndex)];
        // Storing an item over itself must not release it, or the slot would be left with a
        // deleted element.
        if (slot != inElement) {
            ReleaseItem(slot);
            slot = inElement;
        }
    } else {
        mItems.push_back(inElement);
    }
    inElement->SetIndexHint(inIndex);
    inElement->SetParent(this);
    SetModified(true);
    return true;
}

LPdfSimpleElement* LPdfArray::PrepareSimpleAt(int64_t inIndex, int32_t inKind) {
    StPdfElement item;
    // The fetch does not resolve, so a reference item is changed itself and the object it points
    // to stays as it is.
    if (FetchElementAt(inIndex, item, false)) {
        item.ChangeType(mDoc, inKind);
        // A change of type that did not take gives null. This guards the cast below and makes the
        // calling setter do nothing.
        if (item.GetType() != inKind)
            return nullptr;
        return static_cast<LPdfSimpleElement*>(item.GetElementPtr());
    }
    // Reached at the count and also for an empty slot inside the list; SetAt appends in the first
    // case and fills the slot in the second. The element holds a default value until the calling
    // setter stores its own.
    LPdfSimpleElement* element = LPdfSimpleElement::NewDefault(mDoc, inKind, ItemHolder(), this);
    return SetAt(inIndex, element) ? element : nullptr;
}

void LPdfArray::SetIntAt(int64_t inIndex, int32_t inValue) {
    if (LPdfSimpleElement* item = PrepareSimpleAt(inIndex, kPdfTypeInt))
        item->SetInt(inValue);
}

void LPdfArray::SetRealAt(int64_t inIndex, double inValue) {
    if (LPdfSimpleElement* item = PrepareSimpleAt(inIndex, kPdfTypeReal))
        item->SetReal(inValue);
}

void LPdfArray::SetBoolAt(int64_t inIndex, bool inValue) {
    if (LPdfSimpleElement* item = PrepareSimpleAt(inIndex, kPdfTypeBool))
        item->SetBool(inValue);
}

void LPdfArray::SetNameAt(int64_t inIndex, const std::string& inName) {
    if (LPdfSimpleElement* item = PrepareSimpleAt(inIndex, kPdfTypeName))
        item->SetName(inName);
}

void LPdfArray::SetRefAt(int64_t inIndex, const SPdfObjRef& inRef) {
    if (LPdfSimpleElement* item = PrepareSimpleAt(inIndex, kPdfTypeRef))
        item->SetRef(inRef);
}

void LPdfArray::SetStringAt(int64_t inIndex, const std::string& inBytes, bool inHex) {
    const int32_t kind = inHex ? kPdfTypeHexString : kPdfTypeString;
    StPdfElement item;
    // Strings are LPdfString and not simple elements, so the two paths of PrepareSimpleAt are
    // repeated here: convert an existing item, or store a new one.
    if (FetchElementAt(inIndex, item, false)) {
        item.ChangeType(mDoc, kind);
        if (item.isString())
            static_cast<LPdfString*>(item.GetElementPtr())->SetBytes(inBytes);
        return;
    }
    SetAt(inIndex, LPdfString::NewFromBytes(mDoc, inBytes, inHex, ItemHolder(), this));
}

void LPdfArray::SetIntArray(const std::vector<int32_t>& inValues) {
    // For an empty vector both pointers are equal, even if data() is null, so the array simply
    // ends up empty.
    SetIntsFromRange(inValues.data(), inValues.data() + inValues.size());
}

void LPdfArray::SetIntsFromRange(const int32_t* inBegin, const int32_t* inEnd) {
    // The old items go first, so values 3 and 7 over an old [1 2 4] give [3 7]. The loop stops
    // only on equality, so inEnd must be reachable from inBegin.
    RemoveAt(0, GetCount());
    for (const int32_t* value = inBegin; value != inEnd; ++value)
        Append(LPdfSimpleElement::NewInt(mDoc, *value, ItemHolder(), this));
}

void LPdfArray::SetRealArray(const std::vector<double>& inValues) {
    RemoveAt(0, GetCount());
    for (const double value : inValues)
        Append(LPdfSimpleElement::NewReal(mDoc, value, ItemHolder(), this));
}

// One body serves both lexers. Nesting that is too deep answers false before anything is written.
template <class W> bool LPdfArray::WriteSelf(W& outWriter) {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return false;
    outWriter.PutChar('[');
    for (size_t i = 0; i < mItems.size(); ++i) {
        if (i > 0)
            outWriter.PutChar(' ');
        LPdfElement* item = mItems[i];
        // An empty slot must be written out, or the items after it would move down one position
        // when the array is read again.
        if (item == nullptr) {
            outWriter.PutString("null");
            continue;
        }
        PDF_ASSERT_IN("LPdfArray::CommitSelf", item->Commit(outWriter, true), kPdfErrAssert,
                      "An error occured while commiting an array element");
    }
    outWriter.PutChar(']');
    // Cleared only after the closing bracket, so a write that throws midway leaves the array
    // marked as modified.
    SetModified(false);
    return true;
}

bool LPdfArray::CommitSelf(LPdfOLexer& outLexer, bool /*inInline*/, int64_t /*inStartPos*/) {
    return WriteSelf(outLexer);
}

bool LPdfArray::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    return WriteSelf(outLexer);
}

void LPdfArray::Print(FILE* outFile) const {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep() || outFile == nullptr)
        return;
    std::fputc('[', outFile);
    for (size_t i = 0; i < mItems.size(); ++i) {
        if (i > 0)
            std::fputc(' ', outFile);
        if (mItems[i] != nullptr)
            mItems[i]->Print(outFile);
    }
    std::fputc(']', outFile);
}

uint8_t LPdfArray::CacheTag() const {
    return kPdfData_Array;
}

void LPdfArray::WriteBodyToCache(LPdfCacheSink& outCache, PdfCacheHeader& /*ioHeader*/) const {
    // Empty slots get a record too, so the number of records matches the count that WriteToCache
    // passes to the header.
    for (const LPdfElement* item : mItems)
        WriteItemToCache(outCache, item);
}
