// The in-memory side of the cross-reference table: numbers for new objects
// (never reused: a new object is numbered above every number of the table),
// new empty objects by kind, direct elements made indirect, freed numbers,
// and the two trailer entries a save keeps up to date, Info and ID.
#include "Base/PdfDate.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "utils/time/UDateTime.h"

#include <openssl/evp.h>

#include <cstdio>

// An entry stored as an empty element counts as absent. The output is reset before the lookup, so
// a caller gets an empty element whenever the answer is false.
bool LPdfXRefTable::FetchTrailerEntry(std::string_view inKey, StPdfElement& outElement) const {
    outElement.Reset();
    const auto it = mTrailerDict.find(std::string(inKey));
    if (it == mTrailerDict.end() || it->second.IsEmpty())
        return false;
    outElement = it->second;
    return true;
}

// Adds the entry or replaces the one there. Storing an empty element makes FetchTrailerEntry
// report the key as absent, though the key stays in the dictionary.
void LPdfXRefTable::SetTrailerEntry(std::string_view inKey, const StPdfElement& inElement) {
    mTrailerDict[std::string(inKey)] = inElement;
}

// ---- numbers ---------------------------------------------------------------------------------

LPdfXRef* LPdfXRefTable::AllocateXRef(int32_t inHint) {
    // Walk the free list up to the hint; the last free slot reached is the
    // anchor after which new free numbers are linked.
    LPdfXRef* anchor = nullptr;
    // Slot 0 is the head of the free list and must exist in a table that has slots. Only an empty
    // table leaves the anchor null.
    if (!mSlots.empty()) {
        if (!PDF_ASSERT_IN("LPdfXRefTable::AllocateXRef", mSlots[0] != nullptr, kPdfErrAssert,
                           "!( FetchXElementAt( theID, theXRef ) )"))
            return nullptr;
        anchor = mSlots[0];
        // The walk is bounded by the number of slots, so a looping free
        // list cannot hold it.
        for (size_t steps = 0; steps < mSlots.size(); ++steps) {
            // The offset of a free slot is the number of the next free one; 0 or less ends the
            // list. With a hint of 0 the walk stops at slot 0 at once.
            const int64_t next = anchor->GetOffset();
            if (next <= 0 || next > inHint)
                break;
            LPdfXRef* slot = nullptr;
            if (!PDF_ASSERT_IN("LPdfXRefTable::AllocateXRef",
                               FetchXElementAt(int32_t(next), slot) && !slot->IsInUse(),
                               kPdfErrAssert, "!( FetchXElementAt( theID, theXRef ) )"))
                return nullptr;
            anchor = slot;
        }
    }
    // Numbers from the end of the table up to the hint become free slots, so the new object lands
    // above the hint. With slots 0 to 4, the free list 0, 3 and hint 7, slots 5, 6 and 7 are
    // linked behind 3 and the object gets number 8. In an empty table hint 0 creates slot 0 first,
    // and the object gets number 1.
    if (int64_t(inHint) >= int64_t(mSlots.size())) {
        for (int64_t number = int64_t(mSlots.size()); number <= inHint; ++number) {
            // The new slot takes over the anchor's link before the anchor is pointed at it; in the
            // other order the rest of the list would be lost.
            const int64_t next = anchor != nullptr ? anchor->GetOffset() : -1;
            auto* slot = new LPdfXRef(mDoc, this, int32_t(number), next, 0, false, nullptr);
            slot->SetModified(true);
            mSlots.push_back(slot);
            if (anchor != nullptr)
                anchor->SetOffset(number);
            anchor = slot;
        }
    }
    // Object numbers and the slot count are kept as int32_t; stopping here lets both still fit
    // after one more slot is added.
    if (mSlots.size() >= size_t(std::numeric_limits<int32_t>::max())) {
        UPdfDebugging::ThrowFmtMsg("Too many objects");
        return nullptr;
    }
    auto* slot = new LPdfXRef(mDoc, this, int32_t(mSlots.size()), -1, 0, true, nullptr);
    slot->SetModified(true);
    mSlots.push_back(slot);
    // Raised to the slot count, which is one above the number just given: object 8 leads to 9. A
    // larger value already there stays.
    if (mMaxObjectNumber < int32_t(mSlots.size()))
        mMaxObjectNumber = int32_t(mSlots.size());
    return slot;
}

LPdfXRef* LPdfXRefTable::NewElementOfKind(int32_t inKind, int32_t inHint) {
    LPdfElement* element = nullptr;
    // The kind is checked before a number is allocated, so an unknown kind leaves the table as it
    // was.
    switch (inKind) {
    case kPdfTypeArray:
    case kPdfTypeBool:
    case kPdfTypeCommand:
    case kPdfTypeReal:
    case kPdfTypeInt:
    case kPdfTypeName:
    case kPdfTypeNone:
    case kPdfTypeRef:
    case kPdfTypeDict:
    case kPdfTypeStreamDict:
    case kPdfTypeHexString:
    case kPdfTypeString:
        break;
    default:
        UPdfDebugging::ThrowFmtMsg("Unknown object type");
        return nullptr;
    }
    LPdfXRef* slot = AllocateXRef(inHint);
    if (slot == nullptr)
        return nullptr;
    switch (inKind) {
    case kPdfTypeArray:
        element = new LPdfArray(mDoc, slot);
        break;
    case kPdfTypeDict:
        element = new LPdfDict(mDoc, slot);
        break;
    case kPdfTypeStreamDict: {
        // Dictionary and stream are tied both ways: the stream is built on the dictionary, and the
        // dictionary is given the stream. Length starts at 0 because no data has been written.
        auto* dict = new LPdfDict(mDoc, slot);
        auto stream = std::make_shared<LPdfPDFStream>(mDoc, dict, false);
        dict->SetStream(stream);
        stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeWrite |
                     LPdfPDFStream::kModeReplace);
        dict->SetIntWithKey("Length", 0);
        element = dict;
        break;
    }
    case kPdfTypeHexString:
        element = LPdfString::NewEmpty(mDoc, true, slot);
        break;
    case kPdfTypeString:
        element = LPdfString::NewEmpty(mDoc, false, slot);
        break;
    // Only the simple kinds get here, such as numbers, names and references; the first switch has
    // turned unknown ones away.
    default:
        element = LPdfSimpleElement::NewDefault(mDoc, inKind, slot);
        break;
    }
    slot->SetElement(element);
    element->SetModified(true);
    return slot;
}

// Frees the object by putting its slot at the front of the free list. Slot 0 cannot be freed,
// since it is the head, and a reference with another generation is refused.
bool LPdfXRefTable::DeleteElement(std::istream& /*ioInput*/, const SPdfObjRef& inRef) {
    if (inRef.mObjNum < 0 || size_t(inRef.mObjNum) >= mSlots.size())
        return false;
    LPdfXRef* zero = nullptr;
    if (!PDF_ASSERT_IN("LPdfXRefTable::DeleteElement", FetchXElementAt(0, zero), kPdfErrAssert,
                       "!( FetchXElementAt( 0, xref0 ) )"))
        return false;
    LPdfXRef* slot = mSlots[size_t(inRef.mObjNum)];
    if (slot == nullptr || slot->GetGeneration() != inRef.mGenNum || slot == zero)
        return false;
    if (!slot->IsInUse())
        return true; // already free: linking it again would loop the list
    // The slot must take the old head link before slot 0 is changed, or it would point to itself.
    // Freeing 5 in the list 0, 3 gives 0, 5, 3.
    slot->MakeFree(zero->GetOffset());
    zero->SetOffset(inRef.mObjNum);
    // With the root number at -1, FetchRoot fails on the range check of FetchElement instead of
    // reaching the freed slot.
    if (inRef.mObjNum == mRootNum)
        mRootNum = mRootGen = -1;
    return true;
}

// Moves a direct element into a slot of its own and hands back a reference to it in ioElement. An
// empty element or one that is already a reference is left alone, as is everything when no slot
// can be allocated; outChanged tells the cases apart.
void LPdfXRefTable::MakeIndirect(StPdfElement& ioElement, bool& outChanged) {
    outChanged = false;
    LPdfElement* element = ioElement.get();
    if (element == nullptr || element->GetKind() == kPdfTypeRef)
        return;
    LPdfXRef* slot = AllocateXRef(0);
    if (slot == nullptr)
        return;
    // Parent and holder are read for the reference now, because both are changed on the element
    // further down.
    LPdfContainer* parent = element->GetParentPtr();
    LPdfSimpleElement* reference =
        LPdfSimpleElement::NewRef(mDoc, slot->GetRef(), element->GetHolder(), parent);
    // The reference takes the element's place (and key) in its container.
    StPdfElement keepElement = ioElement;
    if (parent != nullptr) {
        reference->SetKey(element->GetKey());
        parent->ReplaceChild(element, reference);
    }
    // The element is now the top of its own object: it has no container, and its holder is the new
    // slot.
    element->SetParent(nullptr);
    element->SetHolder(slot);
    slot->SetElement(element);
    element->SetModified(true);
    ioElement = StPdfElement(reference);
    reference->SetModified(true);
    outChanged = true;
}

// ---- document information ------------------------------------------------------------------

bool LPdfXRefTable::FetchInfoDict(StPdfElement& outInfo) {
    outInfo.Reset();
    StPdfElement info;
    if (!FetchTrailerEntry("Info", info))
        return false;
    // The entry may be a reference or a direct element. The kind of the result is not checked
    // here, so callers test for a dictionary themselves.
    StPdfElement resolved;
    if (!info.Resolve(resolved))
        return false;
    outInfo = resolved;
    return !outInfo.IsEmpty();
}

bool LPdfXRefTable::FetchCreateInfoDict(StPdfElement& outInfo) {
    outInfo.Reset();
    StPdfElement info;
    if (FetchTrailerEntry("Info", info)) {
        if (info.isDict()) {
            outInfo = info;
        } else if (info.isRef()) {
            StPdfElement resolved;
            if (mDoc != nullptr && mDoc->FetchElement(info.getRef(), resolved) && resolved.isDict())
                outInfo = resolved;
        }
    }
    // A missing entry, one of another kind and a reference that leads to no dictionary all end
    // here. The new dictionary is an indirect object, and the trailer entry is replaced by a
    // reference to it.
    if (outInfo.IsEmpty()) {
        LPdfXRef* slot = NewElementOfKind(kPdfTypeDict, 0);
        if (slot == nullptr)
            return false;
        outInfo = StPdfElement(slot->GetElement());
        SetTrailerEntry("Info", StPdfElement(LPdfSimpleElement::NewRef(mDoc, slot->GetRef())));
    }
    return true;
}

bool LPdfXRefTable::FetchID(std::string& outFirst, std::string& outSecond) {
    outFirst.clear();
    outSecond.clear();
    StPdfElement id, array;
    if (!FetchTrailerEntry("ID", id) || !id.Resolve(array) || !array.isArray())
        return false;
    const auto* items = static_cast<const LPdfArray*>(array.get());
    // Both strings are read into locals first, so a pair with one part missing leaves both outputs
    // empty.
    std::string first, second;
    if (!items->FetchStringBytesAt(0, first) || !items->FetchStringBytesAt(1, second))
        return false;
    outFirst = std::move(first);
    outSecond = std::move(second);
    return true;
}

// Returns an existing pair unchanged. Otherwise one digest serves as both identifiers, in two
// separate string objects, and replaces whatever the ID entry was.
bool LPdfXRefTable::FetchCreateID(std::string& outFirst, std::string& outSecond) {
    if (FetchID(outFirst, outSecond))
        return true;
    UDateTime now;
    now.set_now();
    std::string digest;
    MakeID(now, digest);
    TPdfElement<LPdfArray> array(new LPdfArray(mDoc));
    array->Append(LPdfString::NewFromBytes(mDoc, digest, true, nullptr, array.get()));
    array->Append(LPdfString::NewFromBytes(mDoc, digest, true, nullptr, array.get()));
    SetTrailerEntry("ID", array);
    outFirst = digest;
    outSecond = digest;
    return true;
}

// Hashes the date, the file's path and size, and the text of the Info entries into a 16-byte MD5
// value. Info is read as it stands at the call, so changes made to it later do not show in the
// digest.
void LPdfXRefTable::MakeID(const UDateTime& inNow, std::string& outDigest) {
    std::string bytes = FormatPdfDate(inNow).str();
    if (auto* doc = dynamic_cast<LPdfPDFDoc*>(mDoc)) {
        const UFileSpecCore& file = doc->GetFileSpec();
        bytes += file.path().str();
        // Only the low 32 bits of the size count: a file of 4294967301 bytes adds the text "5".
        bytes += std::to_string(uint32_t(file.size()));
    }
    StPdfElement info;
    if (FetchInfoDict(info) && info.isDict()) {
        const auto* dict = static_cast<const LPdfDict*>(info.get());
        for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer",
                                "CreationDate", "ModDate"}) {
            std::string value;
            if (dict->FetchStringWithKey(key, value))
                bytes += value;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    // The digest is raw binary and may contain zero bytes, so it is copied by length.
    outDigest.assign(reinterpret_cast<const char*>(digest), length);
}

void LPdfXRefTable::UpdateID(const UDateTime& inNow) {
    std::string digest;
    MakeID(inNow, digest);
    StPdfElement id, array;
    // An ID given as a reference resolves to its array, which is then updated in place while the
    // trailer keeps the reference. Anything that is not an array is replaced by a new one.
    if (FetchTrailerEntry("ID", id))
        id.Resolve(array);
    if (!array.isArray()) {
        array = StPdfElement(new LPdfArray(mDoc));
        SetTrailerEntry("ID", array);
    }
    auto* items = static_cast<LPdfArray*>(array.get());
    std::string first, second;
    // The first identifier is kept only when both entries are strings; otherwise the loop starts
    // at 0 and both receive the same digest.
    const bool bothStrings =
        items->FetchStringBytesAt(0, first) && items->FetchStringBytesAt(1, second);
    // The first identifier is permanent once there; the second changes with
    // every save.
    for (int64_t index = bothStrings ? 1 : 0; index < 2; ++index) {
        TPdfElement<LPdfString> item;
        // A string already in the array gets new bytes in place; an entry of another kind or a
        // missing one is set to a new string below.
        if (items->FetchStringAt(index, item)) {
            item->SetBytes(digest);
            continue;
        }
        // Fills the array up to the index first, so that setting the entry leaves no gap before
        // it.
        while (items->GetCount() < index)
            items->Append(LPdfString::NewFromBytes(mDoc, digest, true, nullptr, items));
        items->SetAt(index, LPdfString::NewFromBytes(mDoc, digest, true, nullptr, items));
    }
}
