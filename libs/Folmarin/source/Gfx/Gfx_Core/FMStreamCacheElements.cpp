// Element records of the parsed-content cache: writing an element tree as
// records, reading records back into elements, and skipping a record.
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"

#include <algorithm>
#include <ostream>

namespace {

// Kinds that have an element record.
bool HasRecord(int32_t inKind) {
    switch (inKind) {
    case kPdfTypeNull:
    case kPdfTypeBool:
    case kPdfTypeInt:
    case kPdfTypeReal:
    case kPdfTypeName:
    case kPdfTypeCommand:
    case kPdfTypeRef:
    case kPdfTypeString:
    case kPdfTypeHexString:
    case kPdfTypeArray:
    case kPdfTypeDict:
    case kPdfTypeStreamDict:
        return true;
    default:
        return false;
    }
}

void FailUnknownElement() {
    UPdfDebugging::ThrowFmtMsg(ustring("Unknown element type"));
}

// Writes bytes at an earlier position and comes back to where writing was.
void PatchAt(FMStreamCache& ioCache, int64_t inPosition, const void* inBytes, uint64_t inCount) {
    // The restore marker's destructor brings the position back when the function ends, so callers
    // can go on appending at the end. The patch has to be as long as the placeholder written there
    // before, since longer bytes would run into the body.
    StPdfRestoreMarker restore(ioCache);
    ioCache.SetMarker(inPosition, 0);
    ioCache.WriteBlock(inBytes, inCount);
}

// Where a record read back goes: appended to an array, stored under a key of
// a dictionary, or nowhere (the root of a LoadElement call). Elements are
// placed as soon as they are made, so that a failure half way through their
// contents leaves nothing unowned.
struct SPdfCacheSlot {
    LPdfArray* mArray = nullptr;
    LPdfDict* mDict = nullptr;
    const std::string* mKey = nullptr;
};

// The handle takes the element before the container does, so a throw from Append or
// AssignElementWithKey leaves the element held by outElement. With both pointers null the handle
// is the only holder.
void Place(LPdfElement* inElement, const SPdfCacheSlot& inSlot, StPdfElement& outElement) {
    outElement = StPdfElement(inElement);
    if (inSlot.mArray != nullptr)
        inSlot.mArray->Append(inElement, true);
    else if (inSlot.mDict != nullptr)
        inSlot.mDict->AssignElementWithKey(*inSlot.mKey, inElement, true);
}

} // namespace

// ---- writing ---------------------------------------------------------------------------------

void FMStreamCache::SaveElement(const LPdfElement& inElement) {
    SaveElementAtImpl(inElement);
}

// Answers whether a record was written.
bool FMStreamCache::SaveElementAtImpl(const LPdfElement& inElement) {
    const int32_t kind = inElement.GetKind();
    // Tested before the first byte goes out, so that false means the cache is unchanged and the
    // caller can leave the item out of its count.
    if (!HasRecord(kind)) {
        FailUnknownElement();
        return false;
    }
    if (kind != kPdfTypeArray && kind != kPdfTypeDict && kind != kPdfTypeStreamDict) {
        inElement.WriteToCache(*this);
        return true;
    }

    StPdfNestingGuard nesting;
    if (nesting.IsTooDeep()) {
        // Not thrown: a null record keeps the enclosing count right.
        Put<uint8_t>(kPdfData_Null);
        return true;
    }

    if (kind == kPdfTypeArray) {
        const auto& array = static_cast<const LPdfArray&>(inElement);
        Put<uint8_t>(kPdfData_Array);
        // Item count and body size are known only once the items are written, so 16 zero bytes
        // hold their place. For the array [1 2] each integer takes a tag byte and 4 bytes, the
        // body is 10 bytes, and the patched header is {2, 10}.
        const int64_t headerPos = GetMarker();
        const uint64_t zeros[2] = {0, 0};
        WriteBlock(zeros, sizeof(zeros));
        const int64_t bodyStart = GetMarker();
        uint64_t count = 0;
        for (int64_t i = 0; i < array.GetCount(); ++i) {
            StPdfElement item;
            if (!PDF_ASSERT_IN("FMStreamCache::SaveElement",
                               array.FetchElementAt(i, item, false) && !item.IsEmpty(),
                               kPdfErrAssert,
                               "!( theArray->FetchElementAt( i, theArrayElem, false ) )"))
                continue;
            // An item of a kind without a record is left out and not counted, so later items move
            // down one index: three items with the middle one refused give a count of 2.
            if (SaveElementAtImpl(*item))
                ++count;
        }
        const uint64_t header[2] = {count, uint64_t(GetMarker() - bodyStart)};
        PatchAt(*this, headerPos, header, sizeof(header));
        return true;
    }

    const auto& dict = static_cast<const LPdfDict&>(inElement);
    const std::shared_ptr<LPdfStreamData>& stream = dict.GetStreamData();
    // Re-encoding may rewrite Length, Filter and DecodeParms; it is done
    // before the entries are written so that the record's entries describe
    // the data that follows them.
    if (stream != nullptr)
        stream->UpdateFilterEntries();
    // The tag follows the presence of stream data and not the kind. A kPdfTypeStreamDict without
    // data is written as a plain dictionary, because the reader of a stream record expects a data
    // count after the entries.
    Put<uint8_t>(stream != nullptr ? kPdfData_StreamDict : kPdfData_Dict);
    const int64_t headerPos = GetMarker();
    const uint64_t zeros[2] = {0, 0};
    WriteBlock(zeros, sizeof(zeros));
    const int64_t bodyStart = GetMarker();
    uint64_t count = 0;
    for (int64_t i = 0; i < dict.GetCount(); ++i) {
        StPdfElement value;
        if (!PDF_ASSERT_IN("FMStreamCache::SaveElement",
                           dict.FetchElementAt(i, value, false) && !value.IsEmpty(), kPdfErrAssert,
                           "!( theDict->FetchElementAt( i, theDictElem, false ) )"))
            continue;
        // This has to be asked before the key is written. A key with no value record behind it
        // would make LoadContainer read the next key as a value.
        if (!HasRecord(value.GetType())) {
            FailUnknownElement();
            continue;
        }
        const ustring key = dict.KeyAt(i);
        PutCounted(key.data(), key.size());
        SaveElementAtImpl(*value);
        ++count;
    }
    if (stream != nullptr) {
        const int64_t countPos = GetMarker();
        Put<uint64_t>(0);
        const int64_t dataStart = GetMarker();
        int status = 0;
        {
            // The buffer is flushed and gone before the marker is read below; bytes still waiting
            // in it would be missing from dataCount.
            PdfDeviceStreamBuf<FMStreamCache_sink> buffer{FMStreamCache_sink(*this)};
            std::ostream out(&buffer);
            status = stream->WriteData(out);
            out.flush();
        }
        const uint64_t dataCount = uint64_t(GetMarker() - dataStart);
        PatchAt(*this, countPos, &dataCount, sizeof(dataCount));
        PDF_CHECK_STATUS(status, "FMStreamCache::SaveElement");
    }
    // Measured from bodyStart, the size covers the entries, the 8-byte data count and the data,
    // which lets SkipElement pass a whole stream in one move.
    const uint64_t header[2] = {count, uint64_t(GetMarker() - bodyStart)};
    PatchAt(*this, headerPos, header, sizeof(header));
    return true;
}

// ---- reading ---------------------------------------------------------------------------------

void FMStreamCache::LoadElement(StPdfElement& outElement, LPdfContainer* inParent,
                                LPdfObject* inHolder) {
    outElement.Reset();
    LoadRecord(outElement, inParent, inHolder, nullptr);
}

// The inline flag goes only to the stream of the outermost record, since LoadContainer does not
// hand it on to its items.
void FMStreamCache::LoadInlineImage(StPdfElement& outElement) {
    outElement.Reset();
    LoadRecord(outElement, nullptr, nullptr, nullptr, true);
}

// The slot comes as a plain pointer because its type is local to this source file; null stands for
// the root. Simple records are built here, and containers go to LoadContainer, which calls back
// for each item.
void FMStreamCache::LoadRecord(StPdfElement& outElement, LPdfContainer* inParent,
                               LPdfObject* inHolder, const void* inSlot, bool inInlineImage) {
    static const SPdfCacheSlot kNoSlot;
    const SPdfCacheSlot& slot =
        inSlot != nullptr ? *static_cast<const SPdfCacheSlot*>(inSlot) : kNoSlot;
    // A negative tag means there is no record left. outElement stays as it was, which is empty for
    // callers that come through LoadElement or LoadInlineImage.
    const int tag = ReadTag();
    if (tag < 0)
        return;
    LPdfDocServices* const doc = mDoc;
    switch (tag) {
    case kPdfData_Null:
        Place(LPdfSimpleElement::NewDefault(doc, kPdfTypeNull, inHolder, inParent), slot,
              outElement);
        break;
    case kPdfData_Bool:
        Place(LPdfSimpleElement::NewBool(doc, Get<uint8_t>() != 0, inHolder, inParent), slot,
              outElement);
        break;
    case kPdfData_Int:
        Place(LPdfSimpleElement::NewInt(doc, Get<int32_t>(), inHolder, inParent), slot, outElement);
        break;
    case kPdfData_Real:
        Place(LPdfSimpleElement::NewReal(doc, Get<double>(), inHolder, inParent), slot, outElement);
        break;
    case kPdfData_Name:
        Place(LPdfSimpleElement::NewName(doc, ReadCountedString(), inHolder, inParent), slot,
              outElement);
        break;
    case kPdfData_Command:
        Place(LPdfSimpleElement::NewCommand(doc, ReadCountedString(), inHolder, inParent), slot,
              outElement);
        break;
    case kPdfData_Ref: {
        // Two separate statements fix the order of the reads. As arguments of one call they could
        // be evaluated either way round, and number and generation might be swapped.
        const int32_t number = Get<int32_t>();
        const int32_t generation = Get<int32_t>();
        Place(LPdfSimpleElement::NewRef(doc, SPdfObjRef(number, generation), inHolder, inParent),
              slot, outElement);
        break;
    }
    case kPdfData_String:
    case kPdfData_HexString:
        Place(LPdfString::NewFromBytes(doc, ReadCountedString(), tag == kPdfData_HexString,
                                       inHolder, inParent),
              slot, outElement);
        break;
    case kPdfData_Array:
    case kPdfData_Dict:
    case kPdfData_StreamDict:
        LoadContainer(tag, outElement, inParent, inHolder, inSlot, inInlineImage);
        break;
    default:
        FailUnknownElement();
        return;
    }
    // Building and filling an element may mark it as modified, though loading is no change. Items
    // pass here before their container does, so a container is cleared after its last item was
    // added.
    if (!outElement.IsEmpty() && outElement->IsModified())
        outElement->SetModified(false);
}

void FMStreamCache::LoadContainer(int inTag, StPdfElement& outElement, LPdfContainer* inParent,
                                  LPdfObject* inHolder, const void* inSlot, bool inInlineImage) {
    static const SPdfCacheSlot kNoSlot;
    const SPdfCacheSlot& slot =
        inSlot != nullptr ? *static_cast<const SPdfCacheSlot*>(inSlot) : kNoSlot;
    uint64_t count = Get<uint64_t>();
    uint64_t bodySize = Get<uint64_t>();
    // The body must lie within the cache and hold at least one byte per item.
    if (!CheckAvailable(bodySize))
        bodySize = uint64_t(GetRemaining());
    const int64_t end = GetMarker() + int64_t(bodySize);
    // Bounds the loops when the header is damaged: a count of 1000000 with a body of 40 bytes
    // becomes 40.
    count = std::min(count, bodySize);

    StPdfNestingGuard nesting;
    // The header is read first since end depends on it. outElement stays empty and the enclosing
    // container gets no element for this record.
    if (nesting.IsTooDeep()) {
        // Not thrown: the record is passed over.
        SetMarker(end, 0);
        return;
    }

    if (inTag == kPdfData_Array) {
        auto* array = new LPdfArray(mDoc, inHolder, inParent);
        Place(array, slot, outElement);
        SPdfCacheSlot itemSlot;
        itemSlot.mArray = array;
        for (uint64_t i = 0; i < count && GetMarker() < end; ++i) {
            StPdfElement item;
            LoadRecord(item, array, inHolder, &itemSlot);
        }
        return;
    }

    auto* dict = new LPdfDict(mDoc, inHolder, inParent);
    Place(dict, slot, outElement);
    // Lives outside the loop because valueSlot keeps its address; ReadCountedBytes puts the next
    // key into the same string before each value is placed.
    std::string key;
    SPdfCacheSlot valueSlot;
    valueSlot.mDict = dict;
    valueSlot.mKey = &key;
    {
        for (uint64_t i = 0; i < count && GetMarker() < end; ++i) {
            ReadCountedBytes(key);
            StPdfElement value;
            LoadRecord(value, dict, inHolder, &valueSlot);
        }
    }
    if (inTag != kPdfData_StreamDict)
        return;

    uint64_t dataCount = Get<uint64_t>();
    if (!CheckAvailable(dataCount))
        dataCount = uint64_t(GetRemaining());
    // Has to be noted before the source is attached, because the buffer can move the marker beyond
    // what the stream takes.
    const int64_t dataStart = GetMarker();
    {
        PdfDeviceStreamBuf<FMStreamCache_source> buffer{FMStreamCache_source(*this)};
        std::istream in(&buffer);
        std::shared_ptr<LPdfPDFStream> stream =
            LPdfPDFStream::NewFromInput(in, mDoc, dict, int64_t(dataCount));
        stream->SetInlineImage(inInlineImage);
        dict->SetStream(stream);
    }
    // The source reads ahead; the record ends right after its data.
    SetMarker(dataStart + int64_t(dataCount), 0);
}

// ---- skipping --------------------------------------------------------------------------------

void FMStreamCache::SkipElement() {
    // Moves the marker past a record without making elements, so the sizes here must change
    // together with the reads in LoadRecord.
    const int tag = ReadTag();
    uint64_t skip = 0;
    switch (tag) {
    case -1:
    case kPdfData_Null:
        return;
    case kPdfData_Bool:
        skip = 1;
        break;
    case kPdfData_Int:
        skip = 4;
        break;
    case kPdfData_Real:
    case kPdfData_Ref:
        skip = 8;
        break;
    case kPdfData_Name:
    case kPdfData_Command:
    case kPdfData_String:
    case kPdfData_HexString:
        skip = Get<uint64_t>();
        break;
    case kPdfData_Array:
    case kPdfData_Dict:
    case kPdfData_StreamDict:
        // The item count is not needed; the second number is the body size, nested records and
        // stream data included.
        Get<uint64_t>();
        skip = Get<uint64_t>();
        break;
    default:
        FailUnknownElement();
        return;
    }
    if (!CheckAvailable(skip))
        skip = uint64_t(GetRemaining());
    SetMarker(int64_t(skip), 1);
}
