/*
 * Provides what PDF containers such as LPdfArray share: moving a tree to a new holder, finding and
 * releasing items, deep copying, cache records and typed reading by index. It reaches the items
 * through GetCount, GetItemSlot, FetchElementAt and RemoveAt, which the concrete container
 * supplies. ReleaseItem decides an item's fate by its use count, deleting it or turning it into a
 * root. The typed Fetch methods answer false with a cleared output when an item is missing or of
 * another kind, while their Get counterparts assert on it.
 */
#include "Element/LPdfContainer.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfCacheSink.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/LPdfString.h"
#include "Element/PdfCacheHeader.h"
#include "Element/PdfElementDeletion.h"
#include "Element/StPdfKeepLoaded.h"

#include <vector>

void LPdfContainer::SetHolder(LPdfObject* inHolder) {
    LPdfObject::SetHolder(inHolder);
    // Every element below a container has the tree's holder: the new holder,
    // or this container when it becomes a root. The walk keeps its own stack
    // so that deep trees cannot exhaust the call stack.
    LPdfObject* itemHolder = inHolder != nullptr ? inHolder : this;
    std::vector<LPdfContainer*> pending{this};
    while (!pending.empty()) {
        LPdfContainer* container = pending.back();
        pending.pop_back();
        for (int64_t i = 0; i < container->GetCount(); ++i) {
            LPdfElement* item = container->GetItemSlot(i);
            if (item == nullptr)
                continue;
            // The qualified call sets this one item and does not start another walk; nested
            // containers are queued below instead. With a null holder on array R, which holds
            // array A, which holds 5, both A and 5 get R as holder.
            item->LPdfObject::SetHolder(itemHolder);
            if (auto* nested = dynamic_cast<LPdfContainer*>(item))
                pending.push_back(nested);
        }
    }
}

void LPdfContainer::DeleteReferencedObjects() {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return;
    // A reference to the indirect object this container belongs to is left
    // alone: deleting that object would delete this container under our feet.
    const SPdfObjRef ownRef = mHolder != nullptr ? mHolder->GetRef() : SPdfObjRef();
    for (int64_t i = 0; i < GetCount(); ++i) {
        StPdfElement item;
        if (!FetchElementAt(i, item, false) || item.IsEmpty())
            continue;
        if (item.isRef()) {
            const SPdfObjRef ref = item->GetRef();
            // The number was copied out first, so the handle can let go of the reference item
            // before the document starts deleting.
            item.Reset();
            // A container in object 12 0 skips a reference to 12 0 but deletes 13 0. The IsValid
            // test keeps the default ownRef of a container without a holder from taking part in
            // the comparison.
            if (mDoc != nullptr && !(ownRef.IsValid() && ref == ownRef))
                mDoc->DeleteElement(ref);
        } else {
            // Direct items belong to this tree and are not deleted; the call goes down into them
            // to find the references they hold.
            item->DeleteReferencedObjects();
        }
    }
}

void LPdfContainer::SetParent(LPdfContainer* inParent) {
    LPdfElement::SetParent(inParent);
}

namespace {

// Each thread has its own counter, so counting needs no lock and a total covers just the calling
// thread's searches.
int64_t& SearchedItems() {
    thread_local int64_t sCount = 0;
    return sCount;
}

} // namespace

int64_t LPdfContainer::GetSearchedItemTotal() {
    return SearchedItems();
}

bool LPdfContainer::FetchIndexOf(const LPdfElement* inElement, int64_t& outIndex) const {
    outIndex = -1;
    const int64_t count = GetCount();
    if (count == 0)
        return false;
    if (inElement != nullptr) {
        // The hint is only a guess, since inserting or removing items does not renumber those
        // behind. It counts when the slot really holds the element; otherwise the scan below
        // decides.
        const int64_t hint = inElement->GetIndexHint();
        if (hint >= 0 && hint < count && GetItemSlot(hint) == inElement) {
            outIndex = hint;
            return true;
        }
    }
    for (int64_t i = 0; i < count; ++i) {
        // Counts the slots looked at: an item found at index 4 adds 5, while a hit through the
        // hint adds nothing.
        ++SearchedItems();
        if (GetItemSlot(i) == inElement) {
            outIndex = i;
            // The corrected hint lets the next lookup skip the scan. A null inElement finds the
            // first empty slot and has no hint to store.
            if (inElement != nullptr)
                inElement->SetIndexHint(i);
            return true;
        }
    }
    return false;
}

// The two hooks do nothing here. LPdfArray calls them after its list has changed, so an override
// sees the new positions.
void LPdfContainer::OnItemsRemoved(int64_t /*inIndex*/, int64_t /*inCount*/) {}

void LPdfContainer::OnItemsInserted(int64_t /*inIndex*/, int64_t /*inCount*/) {}

void LPdfContainer::ReplaceChild(LPdfElement* inItem, LPdfElement* inReplacement) {
    int64_t index = -1;
    if (!FetchIndexOf(inItem, index))
        return;
    // Only the slot and the hint change. The old item is not released, and the replacement's
    // parent, its holder and the modified flag are left to the caller. If inItem is not found,
    // nothing happens at all.
    GetItemSlot(index) = inReplacement;
    if (inReplacement != nullptr)
        inReplacement->SetIndexHint(index);
}

void LPdfContainer::ReleaseItem(LPdfElement*& ioSlot) {
    LPdfElement* item = ioSlot;
    // Emptied before the item is deleted, so that code running during the deletion cannot reach
    // the item through this slot.
    ioSlot = nullptr;
    if (item == nullptr)
        return;
    if (item->GetUseCount() < 1) {
        PdfDeleteElement(item);
        return;
    }
    // Something pins it: it lives on as a free root. Its users leave the
    // tree's holder, which must not go away while this container works.
    StPdfThrowRefused refuse;
    StPdfKeepLoaded keep(item->GetHolder(), true);
    item->SetHolder(nullptr);
    item->SetParent(nullptr);
}

// ---- copies and cache records ---------------------------------------------

void LPdfContainer::CloneItemsFrom(const LPdfContainer& inSource, LPdfCloneMap* ioMap,
                                   const std::function<void(int64_t, LPdfCloneMap&)>& inCopyItem) {
    // Without this test RemoveAt below would empty the source before anything was copied.
    if (&inSource == this)
        return;
    StPdfNestingGuard nesting;
    // This return comes before RemoveAt, so a target refused for its depth keeps the items it had.
    if (nesting.IsTooDeep())
        return;
    LPdfCloneMap localMap;
    // A caller's map carries over what was copied before; the local one ends with this call, so a
    // later call copies the same objects again.
    LPdfCloneMap& map = ioMap != nullptr ? *ioMap : localMap;

    RemoveAt(0, GetCount());
    for (int64_t i = 0; i < inSource.GetCount(); ++i)
        inCopyItem(i, map);
    SetModified(true);
}

bool LPdfContainer::CopyReferencedObject(const LPdfContainer& inSource, const SPdfObjRef& inRef,
                                         LPdfCloneMap& ioMap, const char* inFunction,
                                         const char* inFetchFailure, SPdfObjRef& outRef) {
    // A source object copied earlier is answered from the map: if 8 0 became 21 0, the next
    // reference to 8 0 gives 21 0 too, and the copies still share one object.
    if (const auto found = ioMap.find(inRef); found != ioMap.end()) {
        outRef = found->second;
        return true;
    }
    LPdfDocServices* sourceDoc = inSource.GetDocServices();
    if (!PDF_ASSERT_IN(inFunction, sourceDoc != nullptr, kPdfErrAssert, inFetchFailure))
        return false;
    // A reference to an object the source does not have (not in its
    // cross-reference data, a free entry, an entry whose offset holds no
    // such object) reads as null: the caller leaves null or nothing in its
    // place. An object that is there but damaged raises in the fetch.
    StPdfElement theRefElem;
    if (!sourceDoc->FetchElement(inRef, theRefElem) || theRefElem.IsEmpty())
        return false;
    StPdfElement theNewElem;
    // mDoc must not be null here; LPdfArray::CloneItems tests it before calling. The map goes
    // along so that references inside the fetched object are looked up in the same place.
    mDoc->CreateNewClone(theRefElem, theNewElem, 0, &ioMap);
    outRef = theNewElem.IsEmpty() ? SPdfObjRef() : theNewElem->GetObjectRef();
    PDF_ASSERT_IN(inFunction, outRef.IsValid(), kPdfErrAssert, "!( theNewRef.IsValid() )");
    if (!theNewElem.IsEmpty())
        theNewElem->SetModified(true);
    // True means that the source object was found, not that outRef is valid, so the caller has to
    // test IsValid as well.
    return true;
}

void LPdfContainer::WriteToCache(LPdfCacheSink& outCache) const {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return;
    const uint8_t tag = CacheTag();
    outCache.WriteBlock(&tag, 1);
    PdfCacheHeader header(outCache, 2);
    WriteBodyToCache(outCache, header);
    // The header object is created ahead of the body but gets the item count only now, once the
    // body is written.
    header.Finish(uint64_t(GetCount()));
}

void LPdfContainer::WriteItemToCache(LPdfCacheSink& outCache, const LPdfElement* inItem) {
    if (inItem != nullptr) {
        inItem->WriteToCache(outCache);
    } else {
        // The tag alone stands for an empty slot, so the following items keep their positions in
        // the record.
        const uint8_t nullTag = kPdfData_Null;
        outCache.WriteBlock(&nullTag, 1);
    }
}

// ---- typed access by index -------------------------------------------------

bool LPdfContainer::FetchArrayAt(int64_t inIndex, TPdfElement<LPdfArray>& outArray) const {
    StPdfElement item;
    // The fetch resolves, so a reference that leads to an array counts as an array. The type test
    // is what makes the static cast below valid.
    if (!FetchElementAt(inIndex, item, true) || !item.isArray()) {
        outArray.Reset();
        return false;
    }
    outArray = item.StaticCast<LPdfArray>();
    return true;
}

bool LPdfContainer::FetchBoolAt(int64_t inIndex, bool& outValue) const {
    StPdfElement item;
    // Set before the fetch so that the output is defined on failure. A stored false and a missing
    // item give the same value and differ only in the answer.
    outValue = false;
    if (!FetchElementAt(inIndex, item, true) || !item.isBool())
        return false;
    outValue = item->getBool();
    return true;
}

bool LPdfContainer::FetchDictAt(int64_t inIndex, TPdfElement<LPdfDict>& outDict) const {
    StPdfElement item;
    if (!FetchElementAt(inIndex, item, true) || !item.isDict()) {
        outDict.Reset();
        return false;
    }
    outDict = item.StaticCast<LPdfDict>();
    return true;
}

bool LPdfContainer::FetchIntAt(int64_t inIndex, int32_t& outValue) const {
    StPdfElement item;
    outValue = 0;
    if (!FetchElementAt(inIndex, item, true) || !item.isInt())
        return false;
    outValue = item->getInt();
    return true;
}

bool LPdfContainer::FetchRealAt(int64_t inIndex, double& outValue) const {
    StPdfElement item;
    outValue = 0.0;
    if (!FetchElementAt(inIndex, item, true) || !item.isReal())
        return false;
    outValue = item->getReal();
    return true;
}

bool LPdfContainer::FetchNumberAt(int64_t inIndex, double& outValue) const {
    StPdfElement item;
    outValue = 0.0;
    if (!FetchElementAt(inIndex, item, true) || !item.isNumber())
        return false;
    outValue = item->getNumber();
    return true;
}

bool LPdfContainer::FetchNameAt(int64_t inIndex, std::string& outName) const {
    StPdfElement item;
    outName.clear();
    if (!FetchElementAt(inIndex, item, true) || !item.isName())
        return false;
    outName = item->getName();
    return true;
}

bool LPdfContainer::FetchRefAt(int64_t inIndex, SPdfObjRef& outRef) const {
    StPdfElement item;
    outRef = SPdfObjRef(-1, 0);
    // The one typed Fetch method that does not resolve: following the reference would lose the
    // number it is asked for.
    if (!FetchElementAt(inIndex, item, false) || !item.isRef())
        return false;
    outRef = item->GetRef();
    return true;
}

bool LPdfContainer::FetchStreamAt(int64_t inIndex, TPdfElement<LPdfDict>& outStream) const {
    StPdfElement item;
    if (!FetchElementAt(inIndex, item, true) || !item.isStream()) {
        outStream.Reset();
        return false;
    }
    // A stream is handed out as LPdfDict, so the handle's type does not tell it from a plain
    // dictionary; only the isStream test does.
    outStream = item.StaticCast<LPdfDict>();
    return true;
}

bool LPdfContainer::FetchStringAt(int64_t inIndex, TPdfElement<LPdfString>& outString) const {
    StPdfElement item;
    if (!FetchElementAt(inIndex, item, true) || !item.isString()) {
        outString.Reset();
        return false;
    }
    outString = item.StaticCast<LPdfString>();
    return true;
}

bool LPdfContainer::FetchStringBytesAt(int64_t inIndex, std::string& outBytes) const {
    TPdfElement<LPdfString> str;
    outBytes.clear();
    if (!FetchStringAt(inIndex, str))
        return false;
    // The bytes are copied into the caller's string, so they stay valid after the local handle is
    // gone.
    outBytes = str->GetBytes();
    return true;
}

StPdfElement LPdfContainer::GetElementAt(int64_t inIndex, bool inResolve) const {
    static const char* const kFailure = "!( FetchElementAt( i, outObj, inResolve ) )";
    StPdfElement outObj;
    // Fetched unresolved on purpose, which keeps two cases apart: a missing item trips this
    // assertion, while a reference to a missing object can be handled below.
    if (!PDF_ASSERT_IN("LPdfContainer::GetElementAt", FetchElementAt(inIndex, outObj, false),
                       kPdfErrAssert, kFailure) ||
        !inResolve || !outObj.isRef())
        return outObj;
    // A reference to an object its document does not have reads as null
    // (an empty handle); a damaged object raises in the fetch. A reference
    // of no document cannot be followed at all.
    const bool inDocument = outObj->GetDocServices() != nullptr;
    // Resolve writes its result into the handle it reads from, so inDocument has to be taken
    // before this call, while the handle still holds the reference.
    if (!outObj.Resolve(outObj)) {
        outObj.Reset();
        PDF_ASSERT_IN("LPdfContainer::GetElementAt", inDocument, kPdfErrAssert, kFailure);
    }
    return outObj;
}

TPdfElement<LPdfDict> LPdfContainer::GetDictAt(int64_t inIndex) const {
    TPdfElement<LPdfDict> outObj;
    // The fetch runs inside the macro's argument, so that argument must be evaluated in every
    // build, or outObj would stay empty. The same holds for the Get methods below that fetch this
    // way.
    PDF_ASSERT_IN("LPdfContainer::GetDictAt", FetchDictAt(inIndex, outObj), kPdfErrAssert,
                  "!( FetchDictAt( i, outObj ) )");
    return outObj;
}

TPdfElement<LPdfDict> LPdfContainer::GetDictOrStreamAt(int64_t inIndex) const {
    StPdfElement item;
    // Accepts both kinds because both are used through LPdfDict; GetDictAt takes only what isDict
    // accepts.
    const bool found = FetchElementAt(inIndex, item, true) && (item.isDict() || item.isStream());
    if (!PDF_ASSERT_IN("LPdfContainer::GetDictOrStreamAt", found, kPdfErrAssert,
                       "missing dictionary"))
        return {};
    return item.StaticCast<LPdfDict>();
}

int32_t LPdfContainer::GetIntAt(int64_t inIndex) const {
    int32_t outObj = 0;
    // If the assertion returns instead of throwing, the caller gets the 0 that FetchIntAt stored,
    // which looks like a real zero.
    PDF_ASSERT_IN("LPdfContainer::GetIntAt", FetchIntAt(inIndex, outObj), kPdfErrAssert,
                  "!( FetchIntAt( i, outObj ) )");
    return outObj;
}

std::string LPdfContainer::GetNameStringAt(int64_t inIndex) const {
    std::string outObj;
    PDF_ASSERT_IN("LPdfContainer::GetNameStringAt", FetchNameAt(inIndex, outObj), kPdfErrAssert,
                  "!( FetchNameAt( i, outObj ) )");
    return outObj;
}

double LPdfContainer::GetNumberAt(int64_t inIndex) const {
    double outObj = 0.0;
    PDF_ASSERT_IN("LPdfContainer::GetNumberAt", FetchNumberAt(inIndex, outObj), kPdfErrAssert,
                  "!( FetchNumberAt( i, outObj ) )");
    return outObj;
}
