/*
 * Keeps a dictionary's entries in insertion order and looks them up by scanning while they are few
 * and through a key index once there are more than kIndexedFrom. Between operations an entry's
 * mIndex equals its position in mOrder, and the key index, when present, holds the same entries,
 * so removals repair both before they release the values. Typed fetches run through FetchTyped and
 * FetchElementWithKey, while most typed setters run through SetEntryWithKey, which either stores a
 * new element or converts and updates the one in place. Attached stream data turns the dictionary
 * into a stream: it is copied along with the entries and written after them to a lexer or to the
 * cache.
 */
#include "Element/LPdfDict.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfCacheSink.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/LPdfStreamData.h"
#include "Element/LPdfString.h"
#include "Element/PdfCacheHeader.h"
#include "Element/PdfElementDeletion.h"
#include "Element/StPdfKeepLoaded.h"
#include "IO/LPdfOLexer.h"
#include "Parsing/LPdfLexer.h"
#include "utils/string/EncodedText.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <streambuf>
#include <type_traits>

namespace {

// Byte output through the content lexer's block write, so that stream data
// can be written to a lexer like to any output stream.
class LexerStreamBuf : public std::streambuf {
  public:
    // The buffer keeps a plain reference, so the lexer must outlive it. WriteStreamData meets this
    // by making the buffer on its own stack.
    explicit LexerStreamBuf(LPdfLexer& ioLexer) : mLexer(ioLexer) {}

  protected:
    // No put area is ever set up, so a single character written to the stream arrives here at once
    // and nothing waits for a flush. The end-of-file value carries no character and is answered as
    // success.
    int_type overflow(int_type inChar) override {
        if (traits_type::eq_int_type(inChar, traits_type::eof()))
            return traits_type::not_eof(inChar);
        const char c = traits_type::to_char_type(inChar);
        // WriteBlock answers 0 for success. Any other result becomes end-of-file, which the
        // ostream on top records as a failed write.
        return mLexer.WriteBlock(&c, 1) == 0 ? inChar : traits_type::eof();
    }
    std::streamsize xsputn(const char* inBytes, std::streamsize inCount) override {
        // All or nothing: a failed block counts as zero bytes written, and the ostream sees the
        // shortfall as an error.
        return mLexer.WriteBlock(inBytes, size_t(inCount)) == 0 ? inCount : 0;
    }

  private:
    LPdfLexer& mLexer;
};

// Byte output into the parsed-content cache, counting what it writes.
class CacheStreamBuf : public std::streambuf {
  public:
    explicit CacheStreamBuf(LPdfCacheSink& ioCache) : mCache(ioCache) {}
    uint64_t Count() const { return mCount; }

  protected:
    // Counts a character after the sink has taken it, so an exception from the sink leaves the
    // count as it was. The end-of-file value is not counted.
    int_type overflow(int_type inChar) override {
        if (traits_type::eq_int_type(inChar, traits_type::eof()))
            return traits_type::not_eof(inChar);
        const char c = traits_type::to_char_type(inChar);
        mCache.WriteBlock(&c, 1);
        ++mCount;
        return inChar;
    }
    // Reports the full count as written: a result of the sink's WriteBlock is not looked at here,
    // so only an exception would stop the output.
    std::streamsize xsputn(const char* inBytes, std::streamsize inCount) override {
        mCache.WriteBlock(inBytes, uint64_t(inCount));
        mCount += uint64_t(inCount);
        return inCount;
    }

  private:
    LPdfCacheSink& mCache;
    // Bytes handed to the sink so far. WriteBodyToCache needs the number after the data is out,
    // because the size is not known before.
    uint64_t mCount = 0;
};

// The two overloads let the writing templates call one name for both lexer kinds. This lexer has
// an output stream of its own, so the data goes straight into it.
int WriteStreamData(LPdfStreamData& ioData, LPdfOLexer& outLexer) {
    return ioData.WriteData(outLexer.GetStream());
}

// For the content lexer a stream is built around its block write. Buffer and stream live for this
// one call, which suffices because nothing stays buffered in them.
int WriteStreamData(LPdfStreamData& ioData, LPdfLexer& outLexer) {
    LexerStreamBuf buffer(outLexer);
    std::ostream out(&buffer);
    return ioData.WriteData(out);
}

// One entry as a dictionary or an inline image writes it: "/Key value", an
// empty value as null. A value that fails to write fails the assertion in
// the name of inFunction, the writer.
template <class W>
void WriteEntry(W& outWriter, std::string_view inKey, LPdfElement* inValue,
                const char* inFunction) {
    outWriter.PutName(inKey);
    outWriter.PutChar(' ');
    if (inValue == nullptr) {
        outWriter.PutString("null");
        return;
    }
    PDF_ASSERT_IN(inFunction, inValue->Commit(outWriter, true), kPdfErrAssert,
                  "!( ( *iter )->mElement->Commit( inLexer, true ) )");
}

// A typed fetch: the value of inKey (references resolved when inResolve is
// set), read by inRead when inIsKind accepts it; else inEmpty and false.
template <class Out, class IsKind, class Reader>
bool FetchTyped(const LPdfDict& inDict, std::string_view inKey, bool inResolve, IsKind inIsKind,
                Reader inRead, std::type_identity_t<Out> inEmpty, Out& outValue) {
    // Out is deduced from outValue alone, since type_identity_t takes inEmpty out of the
    // deduction; that is what lets callers pass {}. outValue is written on both paths, so a failed
    // fetch does not leave an old value behind.
    StPdfElement value;
    // The fetch comes first, so inIsKind sees only a value that was found. std::invoke accepts a
    // member function such as isArray as well as a free function such as IsDictOrStream.
    if (!inDict.FetchElementWithKey(inKey, value, inResolve) || !std::invoke(inIsKind, value)) {
        outValue = std::move(inEmpty);
        return false;
    }
    outValue = inRead(value);
    return true;
}

// Readers for FetchTyped: the value as a typed handle (keeping the reference
// it was reached through), or what an element getter answers.
template <class T> TPdfElement<T> AsHandle(const StPdfElement& inValue) {
    return inValue.StaticCast<T>();
}
template <auto Getter> auto Read(const StPdfElement& inValue) {
    return std::invoke(Getter, inValue.get());
}

// Both kinds are held in an LPdfDict, so FetchDictOrStreamWithKey can cast either one to the same
// handle type.
bool IsDictOrStream(const StPdfElement& inValue) {
    return inValue.isDict() || inValue.isStream();
}

} // namespace

// A new dictionary starts as the plain kind; SetStream later switches it to the stream kind.
LPdfDict::LPdfDict(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent)
    : LPdfContainer(inDoc, inHolder, inParent, kPdfTypeDict) {}

LPdfDict::~LPdfDict() {
    StPdfThrowRefused refuse;
    for (Entry* entry : mOrder) {
        // A value that a handle still pins is detached and outlives the dictionary. The entry
        // around it is deleted in either case.
        ReleaseItem(entry->mElement);
        delete entry;
    }
    mOrder.clear();
    mKeyIndex.reset();
    mStream.reset();
}

// ---- lookup ------------------------------------------------------------------

LPdfDict::Entry* LPdfDict::Find(std::string_view inKey) const {
    // When the index exists its answer is final and the list is not scanned. Entries are allocated
    // one by one, so a pointer returned here stays valid while mOrder grows, until that entry is
    // removed.
    if (mKeyIndex != nullptr) {
        const auto found = mKeyIndex->find(inKey);
        return found != mKeyIndex->end() ? found->second : nullptr;
    }
    for (Entry* entry : mOrder)
        if (entry->mKey.view() == inKey)
            return entry;
    return nullptr;
}

// The key must not be present yet; AssignElementWithKey makes sure with Find. The size before the
// push is the new position, so the third entry gets mIndex 2. The slot starts empty and the caller
// fills it.
LPdfDict::Entry* LPdfDict::AddEntry(std::string_view inKey) {
    auto* entry = new Entry{ustring(inKey), uint64_t(mOrder.size()), nullptr};
    mOrder.push_back(entry);
    // An existing index just gains the entry. Otherwise crossing kIndexedFrom builds it: Reindex
    // is given the full size as its start, so it renumbers nothing and goes straight to the index.
    if (mKeyIndex != nullptr)
        mKeyIndex->emplace(entry->mKey.view(), entry);
    else if (mOrder.size() > kIndexedFrom)
        Reindex(mOrder.size());
    return entry;
}

// Renumbers from inFirst to the end and then brings the index in line with the size. Entries
// before inFirst must already carry the right numbers.
void LPdfDict::Reindex(size_t inFirst) {
    for (size_t i = inFirst; i < mOrder.size(); ++i)
        mOrder[i]->mIndex = i;
    if (mOrder.size() <= kIndexedFrom) {
        mKeyIndex.reset();
        return;
    }
    // The index maps keys to entries, not to positions, so renumbering leaves it valid. Whoever
    // removes entries must have erased their keys from it before calling, or they would stay
    // findable here.
    if (mKeyIndex != nullptr)
        return;
    mKeyIndex = std::make_unique<KeyIndex>();
    for (Entry* entry : mOrder)
        mKeyIndex->emplace(entry->mKey.view(), entry);
}

// ---- copies --------------------------------------------------------------------

bool LPdfDict::CreateCloneElement(LPdfDict*& outDict, LPdfDocServices* inDoc,
                                  const LPdfDict& inSource, LPdfObject* inHolder,
                                  LPdfContainer* inParent, LPdfCloneMap* ioMap) {
    // The new dictionary belongs to this function until it is handed out. outDict is set after
    // everything succeeded, so after an exception the caller's pointer still has its old value.
    auto* dict = new LPdfDict(inDoc, inHolder, inParent);
    try {
        dict->CloneEntries(inSource, ioMap);
        // The stream data is copied for the new dictionary, and SetStream gives the clone the
        // stream kind. A source without stream data yields a plain dictionary.
        if (inSource.mStream != nullptr)
            dict->SetStream(inSource.mStream->NewCopyFor(inDoc, dict));
    } catch (...) {
        // Not stored anywhere yet: a failure deep inside must not leak it.
        PdfDeleteElement(dict);
        throw;
    }
    outDict = dict;
    return true;
}

LPdfDict* LPdfDict::NewClone(LPdfDocServices* inDoc, const LPdfDict& inSource, LPdfObject* inHolder,
                             LPdfContainer* inParent) {
    // The map lives for this call, so an object referenced twice inside inSource is copied once,
    // but a second call copies it again. To share copies between calls, pass a map to the other
    // NewClone or use SetCloneWithKey.
    LPdfCloneMap map;
    LPdfDict* elem = nullptr;
    PDF_ASSERT(CreateCloneElement(elem, inDoc, inSource, inHolder, inParent, &map),
               "!( CreateCloneElement( elem, inDocID, inObject, inController, inParent ) )");
    return elem;
}

LPdfElement* LPdfDict::NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder,
                                LPdfContainer* inParent, LPdfCloneMap* ioMap) const {
    // ioMap may be null; CloneItemsFrom then uses a map of its own. CreateCloneElement either sets
    // elem or throws, so the result is not null.
    LPdfDict* elem = nullptr;
    CreateCloneElement(elem, inDoc, *this, inHolder, inParent, ioMap);
    return elem;
}

void LPdfDict::Assign(const LPdfDict& inSource) {
    // Without this test a self-assignment would lose the stream: the data would be dropped below
    // and then be missing when it is to be copied.
    if (&inSource == this)
        return;
    LPdfCloneMap map;
    CloneEntries(inSource, &map);
    // Needed for a source without stream data. SetStream drops the old data too, but in that case
    // it is not called.
    DropStream();
    if (inSource.mStream != nullptr)
        SetStream(inSource.mStream->NewCopyFor(mDoc, this));
}

void LPdfDict::CloneEntries(const LPdfDict& inSource, LPdfCloneMap* ioMap) {
    // CloneItemsFrom empties this dictionary first and then calls the lambda once per source item.
    // Each call adds at most one entry, so source order is kept.
    CloneItemsFrom(inSource, ioMap, [&](int64_t inIndex, LPdfCloneMap& ioItemMap) {
        const Entry* entry = inSource.mOrder[size_t(inIndex)];
        const std::string_view key = entry->mKey.view();
        // Pin the source's value while copying: a clone of a referenced
        // object can reach back into the source.
        StPdfElement value(entry->mElement);
        // An empty slot is not copied, so later entries can move up: from a source holding A with
        // an empty slot and then B, the copy has B at index 0.
        if (value.IsEmpty())
            return;
        // With a target document the referenced object has to be copied there and the entry
        // pointed at the copy, because the old reference names an object of the source's document.
        if (value.isRef() && mDoc != nullptr) {
            // A reference to an object the source does not have leaves the
            // key out: an entry whose value is null is one that is absent,
            // and readers that test for the key then find none.
            SPdfObjRef newRef;
            // There are three outcomes: false leaves the key out, a valid newRef is stored as a
            // reference, and an invalid one, meaning the object was left out of the copy, is
            // stored as an explicit null.
            if (CopyReferencedObject(inSource, value->GetRef(), ioItemMap, "LPdfDict::CloneEntries",
                                     "!( inDict.GetDoc()->FetchElement( theCurRef, theRefElem ) )",
                                     newRef))
                AssignElementWithKey(
                    key,
                    newRef.IsValid()
                        ? LPdfSimpleElement::NewRef(mDoc, newRef, ItemHolder(), this)
                        : LPdfSimpleElement::NewDefault(mDoc, kPdfTypeNull, ItemHolder(), this),
                    false);
        } else {
            // Without a target document a reference is copied as it is.
            LPdfElement* clone = value->NewClone(mDoc, ItemHolder(), this, &ioItemMap);
            // No clone means no key. The store is quiet because CloneItemsFrom itself leaves the
            // container modified.
            if (clone != nullptr)
                AssignElementWithKey(key, clone, true);
        }
    });
}

// ---- stream data -----------------------------------------------------------------

bool LPdfDict::CheckHasStream() const {
    return PDF_ASSERT_CODE(mStream != nullptr, kPdfErrNull, "Dictionary is not a Stream");
}

void LPdfDict::SetStream(std::shared_ptr<LPdfStreamData> inStream) {
    // The old data goes first, while the dictionary is pinned inside DropStream; a plain
    // assignment to mStream would release it without that pin.
    DropStream();
    mStream = std::move(inStream);
    // Typed fetches and setters tell streams from plain dictionaries by kind, so the kind has to
    // change together with the data.
    mKind = kPdfTypeStreamDict;
    if (!IsModified())
        SetModified(true);
}

void LPdfDict::DropStream() {
    if (mStream == nullptr)
        return;
    // The stream data may hold the last pin on this dictionary; its holder's
    // flag is put back too, so that the tree is not kept for good.
    StPdfKeepLoaded keep(this, true);
    mStream.reset();
}

// ---- storing and removing ------------------------------------------------------

void LPdfDict::AssignElementWithKey(std::string_view inKey, LPdfElement* inElement, bool inQuiet) {
    // A null element is ignored and an existing value stays; use RemoveKey to take a key out.
    // Otherwise the dictionary takes over the element and releases it when it is replaced or
    // removed.
    if (inElement == nullptr)
        return;
    Entry* entry = Find(inKey);
    if (entry == nullptr) {
        entry = AddEntry(inKey);
    } else if (entry->mElement != inElement) {
        // Storing the element that is already there must not release it, which is why the branch
        // compares pointers first.
        ReleaseItem(entry->mElement);
    }
    // Looked up afresh, so that the store below uses the entry as it stands after the release
    // rather than a pointer found before it.
    entry = Find(inKey);
    if (!PDF_ASSERT(entry != nullptr, "iter == mEntries.end()"))
        return;
    entry->mElement = inElement;
    // The element remembers its key, and KeyOf and FetchIndexOf use it to get from an element back
    // to its entry without a search over the items.
    inElement->SetKey(entry->mKey);
    inElement->SetParent(this);
    if (!inQuiet && !IsModified())
        SetModified(true);
}

bool LPdfDict::FetchElementWithKey(std::string_view inKey, StPdfElement& outElement,
                                   bool inResolve) const {
    // A key whose slot is empty is answered like a missing key, although IndexOfKey still reports
    // its position.
    const Entry* entry = Find(inKey);
    if (entry == nullptr || entry->mElement == nullptr) {
        outElement.Reset();
        return false;
    }
    // When resolving, the result is that of the reference: a key can be present and the fetch
    // still fail because its target cannot be reached.
    if (inResolve)
        return entry->mElement->ResolveReference(outElement);
    outElement.SetElementPtr(entry->mElement);
    // Callers may reuse a handle. Clearing the reference keeps one from an earlier fetch from
    // sticking to this value.
    outElement.SetReference(nullptr);
    return true;
}

// Relies on mIndex being the true position. Only the entries behind the gap move: erasing index 1
// of four turns 2 and 3 into 1 and 2.
void LPdfDict::EraseEntry(Entry* inEntry) {
    mOrder.erase(mOrder.begin() + int64_t(inEntry->mIndex));
    for (size_t i = size_t(inEntry->mIndex); i < mOrder.size(); ++i)
        mOrder[i]->mIndex = i;
    if (mKeyIndex != nullptr) {
        mKeyIndex->erase(inEntry->mKey.view());
        if (mOrder.size() <= kIndexedFrom)
            mKeyIndex.reset();
    }
    // Released last, when the list, the numbers and the index no longer know the entry. Anything
    // that reaches this dictionary during the release then finds it consistent.
    ReleaseItem(inEntry->mElement);
    delete inEntry;
}

bool LPdfDict::RemoveKey(std::string_view inKey) {
    Entry* entry = Find(inKey);
    if (entry == nullptr)
        return false;
    // inKey is not read after this, so a caller may pass a view of the entry's own key. That view
    // is dangling once the call returns.
    EraseEntry(entry);
    if (!IsModified())
        SetModified(true);
    return true;
}

// Removes every entry whose key inPick accepts in one pass and returns how many went. inPick runs
// while mOrder is partly compacted, so it must not look into or change this dictionary.
int64_t LPdfDict::RemoveKeysIf(const std::function<bool(std::string_view)>& inPick) {
    std::vector<Entry*> removed;
    size_t kept = 0;
    for (size_t i = 0; i < mOrder.size(); ++i) {
        Entry* entry = mOrder[i];
        if (inPick(entry->mKey.view())) {
            removed.push_back(entry);
            continue;
        }
        // kept never runs ahead of i, so no unread entry is overwritten. With A, B, C, D and B and
        // D picked, C moves to slot 1 and kept ends at 2, the new size.
        mOrder[kept++] = entry;
    }
    // With nothing picked each entry was written back to its own place, so the list is unchanged
    // and the dictionary is not marked modified.
    if (removed.empty())
        return 0;
    mOrder.resize(kept);
    if (mKeyIndex != nullptr)
        for (const Entry* entry : removed)
            mKeyIndex->erase(entry->mKey.view());
    // Renumbers the survivors and drops an index that is no longer worth keeping. The removed
    // entries keep their old mIndex, which the reports below read: for B at 1 and D at 3 they name
    // 3, then 1.
    Reindex(0);
    // Reported as removals one at a time from the last would report them.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        OnItemsRemoved(int64_t((*it)->mIndex), 1);
    // The entries are deleted after the reports, which still need their positions.
    for (Entry* entry : removed) {
        ReleaseItem(entry->mElement);
        delete entry;
    }
    if (!IsModified())
        SetModified(true);
    return int64_t(removed.size());
}

bool LPdfDict::RemoveAt(int64_t inIndex, int64_t inCount) {
    const int64_t count = GetCount();
    if (inIndex < 0 || inIndex >= count)
        return false;
    // Limits the count to what follows inIndex: with 5 entries, index 3 and a request for 10, two
    // are removed. Subtracting from the count avoids the overflow that inIndex + inCount could
    // have for a huge request. A negative count becomes 0.
    inCount = std::clamp<int64_t>(inCount, 0, count - inIndex);
    // The pointers are saved before the erase, since the keys are still needed for the index and
    // the values for the release.
    std::vector<Entry*> removed(mOrder.begin() + inIndex, mOrder.begin() + inIndex + inCount);
    mOrder.erase(mOrder.begin() + inIndex, mOrder.begin() + inIndex + inCount);
    if (mKeyIndex != nullptr)
        for (const Entry* entry : removed)
            mKeyIndex->erase(entry->mKey.view());
    // Entries before inIndex have not moved, so the numbering starts there.
    Reindex(size_t(inIndex));
    for (Entry* entry : removed) {
        ReleaseItem(entry->mElement);
        delete entry;
    }
    if (!IsModified())
        SetModified(true);
    // Reports the clamped count, after the dictionary has reached its final state.
    OnItemsRemoved(inIndex, inCount);
    return true;
}

// ---- positional access ------------------------------------------------------------

bool LPdfDict::FetchElementAt(int64_t inIndex, StPdfElement& outElement, bool inResolve) const {
    // An empty slot counts as no element here too, so a valid index can still answer false.
    if (inIndex < 0 || inIndex >= GetCount() || mOrder[size_t(inIndex)]->mElement == nullptr) {
        outElement.Reset();
        return false;
    }
    outElement.SetElementPtr(mOrder[size_t(inIndex)]->mElement);
    outElement.SetReference(nullptr);
    // The handle is resolved in place: it serves as both the source and the result.
    if (inResolve)
        return outElement.Resolve(outElement);
    return true;
}

LPdfElement*& LPdfDict::GetItemSlot(int64_t inIndex) {
    return mOrder[size_t(inIndex)]->mElement;
}

LPdfElement* const& LPdfDict::GetItemSlot(int64_t inIndex) const {
    return mOrder[size_t(inIndex)]->mElement;
}

// Returns a copy of the key, which stays usable after the entry is removed. An index out of range
// gives an empty key.
ustring LPdfDict::KeyAt(int64_t inIndex) const {
    if (inIndex < 0 || inIndex >= GetCount())
        return ustring();
    return mOrder[size_t(inIndex)]->mKey;
}

ustring LPdfDict::KeyOf(const LPdfElement* inElement) const {
    if (inElement == nullptr || inElement->GetParentPtr() != this)
        return ustring();
    const Entry* entry = Find(inElement->GetKey().view());
    // The parent and key held by the element are only hints. The entry must still hold this very
    // element, otherwise the key now belongs to another value and the answer is empty.
    return entry != nullptr && entry->mElement == inElement ? entry->mKey : ustring();
}

bool LPdfDict::FetchIndexOf(const LPdfElement* inElement, int64_t& outIndex) const {
    if (inElement != nullptr && inElement->GetParentPtr() == this) {
        const Entry* entry = Find(inElement->GetKey().view());
        // Beyond identity, the stored position is checked against the list, because mIndex can be
        // out of step in the middle of a removal. CompactSelf, for one, sets it to UINT64_MAX for
        // a while, and the range test keeps that from being used as an index.
        if (entry != nullptr && entry->mElement == inElement && entry->mIndex < mOrder.size() &&
            mOrder[size_t(entry->mIndex)] == entry) {
            outIndex = int64_t(entry->mIndex);
            return true;
        }
    }
    // If the quick route fails, the base class searches the items for the element by identity.
    return LPdfContainer::FetchIndexOf(inElement, outIndex);
}

int64_t LPdfDict::IndexOfKey(std::string_view inKey) const {
    const Entry* entry = Find(inKey);
    return entry != nullptr ? int64_t(entry->mIndex) : -1;
}

// A dictionary without a Type entry answers false, whatever its other entries suggest.
bool LPdfDict::IsDict(const char* inTypeName) const {
    const Entry* entry = Find("Type");
    return entry != nullptr && entry->mElement != nullptr &&
           entry->mElement->IsNameEqual(inTypeName);
}

// ---- element operations ---------------------------------------------------------------

TPdfElement<LPdfDict> LPdfDict::getDict() {
    return TPdfElement<LPdfDict>(this);
}

TPdfElement<LPdfDict> LPdfDict::getStream() {
    PDF_ASSERT(HasStream(), "!( HasStream() )");
    return TPdfElement<LPdfDict>(this);
}

// The values are told their parent again after this dictionary has its own. A value that is a
// dictionary does the same in turn, so the call walks down through nested dictionaries.
void LPdfDict::SetParent(LPdfContainer* inParent) {
    LPdfElement::SetParent(inParent);
    for (Entry* entry : mOrder)
        if (entry->mElement != nullptr)
            entry->mElement->SetParent(this);
}

bool LPdfDict::CompactSelf(bool inFlag) {
    // Counts the depth of nested calls. Past the limit the answer is false and nothing has been
    // changed at this level.
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return false;
    // A failure here is kept for the result but does not stop the clean-up of the entries.
    bool result = mStream != nullptr ? mStream->UpdateFilterEntries() : true;
    // The entries to drop are gathered and removed in one pass, so that a
    // dictionary of many null entries is not shifted once per entry.
    constexpr uint64_t kDropped = UINT64_MAX;
    std::vector<Entry*> dropped;
    for (Entry* entry : mOrder) {
        LPdfElement* value = entry->mElement;
        if (value == nullptr || value->GetKind() == kPdfTypeNull || value->IsDeleted()) {
            // The mark makes the later test a single comparison per entry. It cannot be mistaken
            // for a position, since no list is that long.
            entry->mIndex = kDropped;
            dropped.push_back(entry);
            continue;
        }
        // One value that fails to compact makes the result false, but the remaining values are
        // still handled.
        if (!value->Compact(inFlag))
            result = false;
    }
    if (dropped.empty())
        return result;
    auto isDropped = [](const Entry* inEntry) { return inEntry->mIndex == kDropped; };
    // Keeps the order of the survivors. The dropped entries are reached through the separate list
    // from here on, as remove_if does not preserve what lies beyond the new end.
    mOrder.erase(std::remove_if(mOrder.begin(), mOrder.end(), isDropped), mOrder.end());
    if (mKeyIndex != nullptr)
        for (const Entry* entry : dropped)
            mKeyIndex->erase(entry->mKey.view());
    // Gives the survivors their true positions again; they moved up by as many places as entries
    // were dropped before them.
    Reindex(0);
    for (Entry* entry : dropped) {
        ReleaseItem(entry->mElement);
        delete entry;
    }
    if (!IsModified())
        SetModified(true);
    return result;
}

// ---- writing ---------------------------------------------------------------------------

template <class W> bool LPdfDict::WriteSelf(W& outWriter, bool inCompact) {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return false;
    outWriter.PutString("<<");
    for (size_t i = 0; i < mOrder.size(); ++i) {
        // Separators go between entries, not before the first one. A = 1 and B = 2 come out as
        // "<</A 1 /B 2>>" in the compact form; the other form puts a line break between them and
        // before the closing brackets.
        if (i > 0)
            outWriter.PutChar(inCompact ? ' ' : '\n');
        WriteEntry(outWriter, mOrder[i]->mKey.view(), mOrder[i]->mElement, "LPdfDict::WriteSelf");
    }
    if (!inCompact)
        outWriter.PutChar('\n');
    outWriter.PutString(">>");
    // The entries are already out when the data follows, so those that describe it, such as
    // Length, have to be right before this method is called.
    if (mStream != nullptr) {
        outWriter.PutChar('\n');
        outWriter.PutString("stream");
        outWriter.PutChar('\n');
        PDF_CHECK_STATUS(WriteStreamData(*mStream, outWriter), "LPdfDict::CommitSelf");
        outWriter.PutChar('\n');
        outWriter.PutString("endstream");
    }
    // Cleared at the end, so a dictionary refused for its depth keeps its modified flag.
    SetModified(false);
    return true;
}

// The start position plays no part; both lexer kinds share one template, so their output has the
// same form.
bool LPdfDict::CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t /*inStartPos*/) {
    return WriteSelf(outLexer, inInline);
}

bool LPdfDict::CommitSelf(LPdfLexer& outLexer, bool inInline) {
    return WriteSelf(outLexer, inInline);
}

template <class W> bool LPdfDict::WriteInlineImage(W& outWriter, bool inCompact) {
    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep())
        return false;
    PDF_ASSERT(HasStream(), "!( HasStream() )");
    outWriter.PutString("BI");
    // Entries stand directly between BI and ID, one per line and without the brackets of a normal
    // dictionary.
    for (const Entry* entry : mOrder) {
        outWriter.PutChar('\n');
        WriteEntry(outWriter, entry->mKey.view(), entry->mElement, "LPdfDict::WriteInlineImage");
    }
    outWriter.PutChar(' ');
    // inCompact saves just this one line break. An image with the single entry W = 8 starts with
    // "BI", "/W 8 ", an empty line and "ID"; the compact form lacks the empty line.
    if (!inCompact)
        outWriter.PutChar('\n');
    outWriter.PutChar('\n');
    outWriter.PutString("ID");
    // A reader takes the single white-space character after ID as the separator and the next byte
    // as image data, so exactly one may be written here.
    outWriter.PutChar('\n');
    if (mStream != nullptr)
        PDF_CHECK_STATUS(WriteStreamData(*mStream, outWriter), "LPdfDict::CommitInlineImage");
    outWriter.PutChar('\n');
    outWriter.PutString("EI");
    outWriter.PutChar('\n');
    SetModified(false);
    return true;
}

bool LPdfDict::CommitInlineImage(LPdfLexer& outLexer, bool inCompact) {
    return WriteInlineImage(outLexer, inCompact);
}

bool LPdfDict::CommitInlineImage(LPdfOLexer& outLexer, bool inCompact) {
    return WriteInlineImage(outLexer, inCompact);
}

// The tag has to follow mStream, as WriteBodyToCache does: the data size and the bytes are
// appended to the entries just when stream data is present.
uint8_t LPdfDict::CacheTag() const {
    return mStream != nullptr ? kPdfData_StreamDict : kPdfData_Dict;
}

// Writes each entry as an 8-byte key length, the key bytes and the value's record, so the key
// "Length" takes 8 bytes holding 6 and then its 6 characters. For a stream, an 8-byte data size
// and the data follow.
void LPdfDict::WriteBodyToCache(LPdfCacheSink& outCache, PdfCacheHeader& ioHeader) const {
    const bool inlineImage = mStream != nullptr && mStream->IsInlineImage();
    int64_t lengthRecordPos = -1;
    for (const Entry* entry : mOrder) {
        const uint64_t keyLength = entry->mKey.size();
        outCache.WriteBlock(&keyLength, sizeof(keyLength));
        if (keyLength != 0)
            outCache.WriteBlock(entry->mKey.data(), keyLength);
        // For an inline image the place of an integer Length is noted before its record is
        // written, so that the value can be corrected once the real data size is known.
        if (inlineImage && entry->mElement != nullptr && entry->mKey.view() == "Length" &&
            entry->mElement->GetKind() == kPdfTypeInt)
            lengthRecordPos = outCache.GetMarker();
        WriteItemToCache(outCache, entry->mElement);
    }
    if (mStream != nullptr) {
        mStream->UpdateFilterEntries();
        const int64_t countPos = outCache.GetMarker();
        const uint64_t zero = 0;
        // Holds the place of the data size, which is patched in after the data has been written
        // and counted.
        outCache.WriteBlock(&zero, sizeof(zero));
        CacheStreamBuf buffer(outCache);
        std::ostream out(&buffer);
        PDF_CHECK_STATUS(mStream->WriteData(out), "LPdfDict::WriteToCache");
        out.flush();
        const uint64_t dataCount = buffer.Count();
        ioHeader.Patch(countPos, &dataCount, sizeof(dataCount));
        // Still -1 unless an inline image had an integer Length. With 300 bytes of data the cached
        // Length becomes 300 whatever the entry said; the entry itself is not changed. Sizes
        // beyond INT32_MAX are capped to fit the 4-byte field.
        if (lengthRecordPos >= 0) {
            // The integer record: the tag byte, then the 4-byte value.
            const auto length = int32_t(std::min<uint64_t>(dataCount, INT32_MAX));
            ioHeader.Patch(lengthRecordPos + 1, &length, sizeof(length));
        }
    }
}

// ---- typed fetches ---------------------------------------------------------------------

bool LPdfDict::FetchArrayWithKey(std::string_view inKey, TPdfElement<LPdfArray>& outArray) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isArray, AsHandle<LPdfArray>, {},
                      outArray);
}

bool LPdfDict::FetchBoolWithKey(std::string_view inKey, bool& outValue) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isBool, Read<&LPdfElement::getBool>, false,
                      outValue);
}

bool LPdfDict::FetchDictWithKey(std::string_view inKey, TPdfElement<LPdfDict>& outDict) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isDict, AsHandle<LPdfDict>, {}, outDict);
}

bool LPdfDict::FetchDictOrStreamWithKey(std::string_view inKey,
                                        TPdfElement<LPdfDict>& outDict) const {
    return FetchTyped(*this, inKey, true, IsDictOrStream, AsHandle<LPdfDict>, {}, outDict);
}

bool LPdfDict::FetchStreamWithKey(std::string_view inKey, TPdfElement<LPdfDict>& outStream) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isStream, AsHandle<LPdfDict>, {},
                      outStream);
}

bool LPdfDict::FetchIntWithKey(std::string_view inKey, int32_t& outValue) const {
    // A missing key and a stored 0 both leave 0 in outValue, so the return value is what tells
    // them apart.
    return FetchTyped(*this, inKey, true, &StPdfElement::isInt, Read<&LPdfElement::getInt>, 0,
                      outValue);
}

bool LPdfDict::FetchRealWithKey(std::string_view inKey, double& outValue) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isReal, Read<&LPdfElement::getReal>, 0.0,
                      outValue);
}

bool LPdfDict::FetchNumberWithKey(std::string_view inKey, double& outValue) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isNumber, Read<&LPdfElement::getNumber>,
                      0.0, outValue);
}

bool LPdfDict::FetchNameWithKey(std::string_view inKey, std::string& outName) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isName, Read<&LPdfElement::getName>, {},
                      outName);
}

bool LPdfDict::FetchNameWithKey(std::string_view inKey, ustring& outName) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isName, Read<&LPdfElement::getNameString>,
                      ustring(), outName);
}

// Gives the string's bytes without decoding them as text; FetchTextStringWithKey builds on this
// and does the decoding.
bool LPdfDict::FetchStringWithKey(std::string_view inKey, std::string& outBytes) const {
    TPdfElement<LPdfString> str;
    if (!FetchStringElemWithKey(inKey, str)) {
        outBytes.clear();
        return false;
    }
    outBytes = str->GetBytes();
    return true;
}

bool LPdfDict::FetchStringElemWithKey(std::string_view inKey,
                                      TPdfElement<LPdfString>& outString) const {
    return FetchTyped(*this, inKey, true, &StPdfElement::isString, AsHandle<LPdfString>, {},
                      outString);
}

bool LPdfDict::FetchTextStringWithKey(std::string_view inKey, ustring& outText) const {
    std::string bytes;
    // Emptied up front, so that the early return also leaves no old text behind.
    outText = ustring();
    if (!FetchStringWithKey(inKey, bytes))
        return false;
    try {
        // The bytes FE FF at the start mark big-endian UTF-16, and the string is passed on with
        // its mark. Other strings are read as Latin-1, one character per byte, so a byte E9
        // becomes é. The size test keeps empty and one-byte strings from being read past their
        // end.
        if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)
            outText.assign_std_string(bytes);
        else
            outText = EncodedText(std::move(bytes), "LATIN1").to_ustring();
    } catch (const std::exception&) {
        // A text too long for ustring: answered as no text.
        outText = ustring();
        return false;
    }
    return true;
}

bool LPdfDict::FetchRefWithKey(std::string_view inKey, SPdfObjRef& outRef) const {
    // Must not resolve: following the reference would put the target in its place, and the test
    // for a reference would then fail. The neutral value is object number -1.
    return FetchTyped(*this, inKey, false, &StPdfElement::isRef, Read<&LPdfObject::GetRef>,
                      SPdfObjRef(-1, 0), outRef);
}

// ---- asserting gets --------------------------------------------------------------

TPdfElement<LPdfArray> LPdfDict::GetArrayWithKey(std::string_view inKey) const {
    TPdfElement<LPdfArray> outObj;
    // The condition does the fetching, so it has to be evaluated. A failed fetch has already
    // emptied outObj.
    PDF_ASSERT(FetchArrayWithKey(inKey, outObj), "!( FetchArrayWithKey( inKey, outObj ) )");
    return outObj;
}

TPdfElement<LPdfDict> LPdfDict::GetDictWithKey(std::string_view inKey) const {
    TPdfElement<LPdfDict> outObj;
    PDF_ASSERT(FetchDictWithKey(inKey, outObj), "!( FetchDictWithKey( inKey, outObj ) )");
    return outObj;
}

int32_t LPdfDict::GetIntWithKey(std::string_view inKey) const {
    int32_t outObj = 0;
    PDF_ASSERT(FetchIntWithKey(inKey, outObj), "!( FetchIntWithKey( inKey, outObj ) )");
    return outObj;
}

std::string LPdfDict::GetNameStringWithKey(std::string_view inKey) const {
    std::string outObj;
    PDF_ASSERT(FetchNameWithKey(inKey, outObj), "!( FetchNameWithKey( inKey, outObj ) )");
    return outObj;
}

// ---- typed setters -------------------------------------------------------------------

StPdfElement LPdfDict::PrepareEntry(std::string_view inKey, int32_t inKind) {
    StPdfElement value;
    // Fetched without resolving, so that what is handed to ChangeType is the dictionary's own
    // entry and not an object elsewhere that a reference leads to.
    if (!FetchElementWithKey(inKey, value, false))
        return {};
    value.ChangeType(mDoc, inKind, nullptr, this);
    // The conversion is judged by its outcome. An empty handle tells the caller that there is no
    // element of the wanted kind to update.
    if (value.GetType() != inKind)
        return {};
    return value;
}

// Sets an entry in one of two ways: inMake builds the element for a missing key, inUpdate changes
// the existing one after conversion. T must be the class that holds elements of inKind, because
// the cast below rests on the kind alone.
template <class T, class Make, class Update>
void LPdfDict::SetEntryWithKey(std::string_view inKey, int32_t inKind, Make inMake,
                               Update inUpdate) {
    if (!HasKey(inKey)) {
        AssignElementWithKey(inKey, inMake(), false);
        return;
    }
    const StPdfElement value = PrepareEntry(inKey, inKind);
    // When the conversion did not give the wanted kind, inUpdate is not run and no error is raised
    // here.
    if (!value.IsEmpty())
        inUpdate(*static_cast<T*>(value.GetElementPtr()));
}

template <class T, class Make, class Update>
void LPdfDict::SetCopyWithKey(std::string_view inKey, const TPdfElement<T>& inSource,
                              int32_t inKind, const char* inNotAKind, Make inMake,
                              Update inUpdate) {
    // An empty source is reported with the caller's message, and the entry is left alone.
    if (inSource.IsEmpty()) {
        UPdfDebugging::ThrowFmtMsg(inNotAKind);
        return;
    }
    // Pin the source: replacing the entry may release it.
    const TPdfElement<T> source = inSource;
    // Both lambdas run before SetEntryWithKey returns, so they may capture the local pin by
    // reference.
    SetEntryWithKey<T>(
        inKey, inKind, [&] { return inMake(*source); },
        [&](T& ioValue) { inUpdate(ioValue, *source); });
}

// Returns the element to fill in, still owned by the dictionary. A new one is stored with its
// default value first and the caller sets the real one afterwards.
LPdfSimpleElement* LPdfDict::PrepareSimple(std::string_view inKey, int32_t inKind) {
    LPdfSimpleElement* element = nullptr;
    SetEntryWithKey<LPdfSimpleElement>(
        inKey, inKind,
        [&] { return element = LPdfSimpleElement::NewDefault(mDoc, inKind, ItemHolder(), this); },
        [&](LPdfSimpleElement& ioValue) { element = &ioValue; });
    // Still null when an existing value could not be converted; the setters below then do nothing.
    return element;
}

void LPdfDict::SetBoolWithKey(std::string_view inKey, bool inValue) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeBool))
        value->SetBool(inValue);
}

// For a missing key, setting 5 stores a default integer and then changes it to 5. For an existing
// key the present value is converted to an integer first.
void LPdfDict::SetIntWithKey(std::string_view inKey, int32_t inValue) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeInt))
        value->SetInt(inValue);
}

void LPdfDict::SetRealWithKey(std::string_view inKey, double inValue) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeReal))
        value->SetReal(inValue);
}

void LPdfDict::SetNameWithKey(std::string_view inKey, const std::string& inName) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeName))
        value->SetName(inName);
}

void LPdfDict::SetRefWithKey(std::string_view inKey, const SPdfObjRef& inRef) {
    if (LPdfSimpleElement* value = PrepareSimple(inKey, kPdfTypeRef))
        value->SetRef(inRef);
}

void LPdfDict::SetArrayWithKey(std::string_view inKey, const TPdfElement<LPdfArray>& inArray) {
    SetCopyWithKey(
        inKey, inArray, kPdfTypeArray, "Not a Array",
        [&](const LPdfArray& inSource) {
            return LPdfArray::NewCopy(mDoc, inSource, ItemHolder(), this);
        },
        [](LPdfArray& ioArray, const LPdfArray& inSource) {
            ioArray.CloneItems(inSource, nullptr);
        });
}

void LPdfDict::SetDictWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inDict) {
    SetDictCopyWithKey(inKey, inDict, kPdfTypeDict, "Not a Dict");
}

void LPdfDict::SetStreamWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inStream) {
    SetDictCopyWithKey(inKey, inStream, kPdfTypeStreamDict, "Not a Stream");
}

void LPdfDict::SetDictCopyWithKey(std::string_view inKey, const TPdfElement<LPdfDict>& inSource,
                                  int32_t inKind, const char* inNotAKind) {
    // A new key gets a clone, an existing dictionary takes over the contents through Assign.
    // Assign returns at once if the source is that same dictionary.
    SetCopyWithKey(
        inKey, inSource, inKind, inNotAKind,
        [&](const LPdfDict& inDict) { return NewClone(mDoc, inDict, ItemHolder(), this); },
        [](LPdfDict& ioDict, const LPdfDict& inDict) { ioDict.Assign(inDict); });
}

// Shares the caller's map, so an object referenced from several values set with the same map is
// copied once. Unlike the setters above, it replaces an existing value instead of updating it in
// place.
void LPdfDict::SetCloneWithKey(std::string_view inKey, const StPdfElement& inSource,
                               LPdfCloneMap& ioMap) {
    // An empty source leaves the key as it is, without the error that SetCopyWithKey raises.
    if (inSource.IsEmpty())
        return;
    LPdfElement* clone = inSource->NewClone(mDoc, ItemHolder(), this, &ioMap);
    if (clone != nullptr)
        AssignElementWithKey(inKey, clone, false);
}

void LPdfDict::SetStringWithKey(std::string_view inKey, const std::string& inBytes, bool inHex) {
    // inHex chooses the kind of the entry, so an existing literal string set with inHex goes
    // through a conversion before it receives the bytes.
    SetEntryWithKey<LPdfString>(
        inKey, inHex ? kPdfTypeHexString : kPdfTypeString,
        [&] { return LPdfString::NewFromBytes(mDoc, inBytes, inHex, ItemHolder(), this); },
        [&](LPdfString& ioString) { ioString.SetBytes(inBytes); });
}

void LPdfDict::SetStringCopyWithKey(std::string_view inKey,
                                    const TPdfElement<LPdfString>& inString) {
    SetCopyWithKey(
        inKey, inString, kPdfTypeString, "Not a String",
        [&](const LPdfString& inSource) {
            return LPdfString::NewCopy(mDoc, inSource, ItemHolder(), this);
        },
        [](LPdfString& ioString, const LPdfString& inSource) { ioString.Assign(inSource); });
}

void LPdfDict::SetTextStringWithKey(std::string_view inKey, const ustring& inText) {
    // Takes characters instead of bytes and leaves their encoding to LPdfString. An existing entry
    // of another kind, a hex string included, is first converted to the plain string kind.
    SetEntryWithKey<LPdfString>(
        inKey, kPdfTypeString,
        [&] { return LPdfString::NewFromText(mDoc, inText, ItemHolder(), this); },
        [&](LPdfString& ioString) { ioString.SetText(inText); });
}
