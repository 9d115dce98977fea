// Loading indirect objects on demand: from their offset in the file, or from
// an object stream whose decoded bytes are cached (a few streams, least
// recently used dropped first).
#include "Base/UPdfDebugging.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Document/PdfMemoryInput.h"
#include "Element/LPdfDocServices.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"

#include <algorithm>
#include <istream>
#include <utility>

namespace {

// Puts the input back where it was when a read ends, also by an exception.
class StRestorePosition {
  public:
    explicit StRestorePosition(std::istream& ioInput) : mInput(ioInput) {
        std::streambuf* buf = ioInput.rdbuf();
        mPos = buf ? buf->pubseekoff(0, std::ios::cur, std::ios::in) : std::streampos(-1);
    }
    ~StRestorePosition() {
        mInput.clear();
        if (mPos != std::streampos(-1) && mInput.rdbuf() != nullptr)
            mInput.rdbuf()->pubseekpos(mPos, std::ios::in);
    }
    StRestorePosition(const StRestorePosition&) = delete;
    StRestorePosition& operator=(const StRestorePosition&) = delete;

  private:
    std::istream& mInput;
    std::streampos mPos;
};

struct StDepth {
    int32_t& mDepth;
    explicit StDepth(int32_t& ioDepth) : mDepth(ioDepth) { ++mDepth; }
    ~StDepth() { --mDepth; }
};

} // namespace

bool LPdfXRefTable::FetchElement(std::istream& ioInput, int32_t inNumber, int32_t inGeneration,
                                 StPdfElement& outElement) {
    outElement.Reset();
    if (inNumber < 0 || size_t(inNumber) >= mSlots.size())
        return false;
    LPdfXRef* slot = mSlots[size_t(inNumber)];
    if (slot == nullptr)
        return false;
    if (slot->GetGeneration() != inGeneration) {
        // A generation the entry does not give: a stale reference, or an
        // entry damaged in the file, which one scan mends.
        if (mOffsetsRepaired || !slot->IsInUse() || slot->GetElement() != nullptr ||
            slot->GetOffset() < 0)
            return false;
        {
            StRestorePosition restore(ioInput);
            if (HeaderAt(ioInput, slot->GetOffset(), inNumber, slot->GetGeneration()))
                return false;
            RepairOffsetsByScan(ioInput);
        }
        slot = mSlots[size_t(inNumber)];
        if (slot == nullptr || slot->GetGeneration() != inGeneration)
            return false;
    }
    if (slot->GetElement() == nullptr) {
        // An object that could not be read before is not read again.
        if (const LPdfXRef::FailedLoad* failed = slot->GetFailedLoad()) {
            if (failed->mRaised && failed->mInternal)
                UPdfDebugging::ThrowInternalWithCode(failed->mCode, failed->mText);
            else if (failed->mRaised)
                UPdfDebugging::ThrowFmtMsgWithCode(failed->mCode, failed->mText);
            return false;
        }
        // Each nested load (a Length, an object stream) goes one level
        // deeper; chains longer than any sound file are cut.
        if (mLoadDepth >= kMaxLoadDepth) {
            mLoadDepthReached = true;
            return false;
        }
        // A reference cycle: the load in progress gives the answer.
        if (slot->IsLoading())
            return false;
        StDepth depth(mLoadDepth);
        // Whether this load (or one nested in it) met the nesting bound: a
        // failure then says nothing of the object and is not remembered.
        struct StDepthReached {
            bool& mFlag;
            const bool mBefore;
            explicit StDepthReached(bool& ioFlag) : mFlag(ioFlag), mBefore(ioFlag) {
                mFlag = false;
            }
            ~StDepthReached() { mFlag = mFlag || mBefore; }
        } depthReached(mLoadDepthReached);
        bool loaded = false;
        try {
            loaded = LoadSlot(ioInput, slot);
        } catch (const LPdfException& e) {
            // User errors (a locked document) pass; so does a failure of
            // the nesting bound.
            if (e.key().empty() && !mLoadDepthReached && !IsSecure())
                slot->RememberFailedLoad({true, e.code(), e.text(), e.IsInternal()});
            throw;
        }
        if (!loaded) {
            if (!mLoadDepthReached && !IsSecure())
                slot->RememberFailedLoad({false, 0, ustring()});
            return false;
        }
    }
    return slot->FetchElement(ioInput, outElement);
}

bool LPdfXRefTable::LoadSlot(std::istream& ioInput, LPdfXRef* ioSlot) {
    ++mLoadCount;
    if (ioSlot->Load(ioInput))
        return true;
    // Not at its offset: the cross-reference data is wrong (offsets of a
    // file edited by hand). One scan mends the offsets, then the load is
    // tried again.
    if (ioSlot->GetOffset() < 0 || !ioSlot->IsInUse() || mOffsetsRepaired)
        return false;
    {
        StRestorePosition restore(ioInput);
        RepairOffsetsByScan(ioInput);
    }
    ++mLoadCount;
    return ioSlot->Load(ioInput);
}

bool LPdfXRefTable::ReadHeaderAt(std::istream& ioInput, int64_t inOffset, int32_t& outNumber,
                                 int32_t& outGeneration, int64_t& outEnd) const {
    // The header is read from a few bytes: an offset that leads into a
    // string or array left open costs no more than a sound one.
    if (!SeekInput(ioInput, inOffset))
        return false;
    char bytes[kMaxHeaderBytes];
    ioInput.read(bytes, sizeof bytes);
    const int64_t length = std::max<int64_t>(ioInput.gcount(), 0);
    ioInput.clear();
    try {
        PdfMemoryIStream input(bytes, length);
        LPdfTokenizer tokenizer(input);
        LPdfToken number, generation, keyword;
        tokenizer.GetNextToken(number);
        tokenizer.GetNextToken(generation);
        tokenizer.GetNextToken(keyword);
        if (!number.isInt() || !generation.isInt() || !keyword.isCmd("obj"))
            return false;
        const int64_t end = tokenizer.Tell();
        // A keyword cut by the end of the bytes read is not "obj".
        if (end >= length && length == int64_t(sizeof bytes))
            return false;
        outNumber = number.getInt();
        outGeneration = generation.getInt();
        outEnd = inOffset + end;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LPdfXRefTable::FetchRoot(std::istream& ioInput, StPdfElement& outElement) {
    return FetchElement(ioInput, mRootNum, mRootGen, outElement);
}

bool LPdfXRefTable::FetchXRef(int32_t inNumber, int32_t inGeneration, LPdfXRef*& outSlot) const {
    outSlot = nullptr;
    if (inNumber < 0 || size_t(inNumber) >= mSlots.size())
        return false;
    LPdfXRef* slot = mSlots[size_t(inNumber)];
    if (slot == nullptr || slot->GetGeneration() != inGeneration)
        return false;
    outSlot = slot;
    return true;
}

bool LPdfXRefTable::FetchXElementAt(int32_t inNumber, LPdfXRef*& outSlot) const {
    outSlot = nullptr;
    if (inNumber < 0 || size_t(inNumber) >= mSlots.size())
        return false;
    outSlot = mSlots[size_t(inNumber)];
    return outSlot != nullptr;
}

bool LPdfXRefTable::ReadXRefElement(std::istream& ioInput, LPdfXRef* inSlot,
                                    StPdfElement& outElement) {
    outElement.Reset();
    if (IsSecure()) {
        PDF_USER_ERROR("TSPDFErrDocumentNotUnlocked", kPdfErrAssert);
        return false;
    }
    StRestorePosition restore(ioInput);
    int32_t number = 0, generation = 0;
    int64_t bodyStart = 0;
    if (!ReadHeaderAt(ioInput, inSlot->GetOffset(), number, generation, bodyStart) ||
        number != inSlot->GetNumber() || generation != inSlot->GetGeneration())
        return false;
    LPdfTokenizer tokenizer(ioInput);
    tokenizer.SetPosition(bodyStart);
    const SPdfObjRef ref = inSlot->GetRef();
    const bool plainStrings = mXRefStreamNumbers.count(inSlot->GetNumber()) != 0;
    LPdfIParser parser(mDoc, &tokenizer, inSlot);
    return parser.ReadElement(outElement, &ref, nullptr, plainStrings ? nullptr : &ref);
}

bool LPdfXRefTable::DecodeObjectStream(const StPdfElement& inStream,
                                       DecodedObjectStream& outDecoded) {
    static const char* const kFunction = "LPdfXRefTable::ReadXRefCompressedElement";
    const auto* compressedObjectStreamDict = static_cast<const LPdfDict*>(inStream.get());
    int32_t n = 0, first = 0;
    if (!PDF_ASSERT_IN(kFunction, compressedObjectStreamDict->FetchIntWithKey("N", n),
                       kPdfErrAssert,
                       "not compressedObjectStreamDict->FetchIntWithKey( \"N\", n )"))
        return false;
    if (!PDF_ASSERT_IN(kFunction, compressedObjectStreamDict->FetchIntWithKey("First", first),
                       kPdfErrAssert,
                       "not compressedObjectStreamDict->FetchIntWithKey( \"First\", first )"))
        return false;
    std::shared_ptr<LPdfPDFStream> stream;
    if (!compressedObjectStreamDict->GetStreamPtr(stream))
        return false;
    stream->Open(LPdfPDFStream::kModeRead);
    const int64_t length = std::max<int64_t>(stream->GetSize(), 0);
    auto bytes = std::make_shared<std::string>();
    // The buffer grows with the bytes that arrive, not with the size claimed.
    while (int64_t(bytes->size()) < length) {
        char piece[4096];
        int64_t count = std::min<int64_t>(sizeof piece, length - int64_t(bytes->size()));
        if (stream->Read(piece, count) != 0 || count <= 0)
            break;
        bytes->append(piece, size_t(count));
    }
    outDecoded.mBytes = bytes;
    outDecoded.mOffsets.clear();

    PdfMemoryIStream input(bytes->data(), int64_t(bytes->size()));
    LPdfTokenizer tokenizer(input);
    std::vector<std::pair<int32_t, int64_t>> pairs;
    for (int32_t i = 0; i < n; ++i) {
        LPdfToken tok1, tok2;
        tokenizer.GetNextToken(tok1);
        if (!PDF_ASSERT_IN(kFunction, tok1.isInt(), kPdfErrAssert, "not tok1.isInt()"))
            return false;
        tokenizer.GetNextToken(tok2);
        if (!PDF_ASSERT_IN(kFunction, tok2.isInt(), kPdfErrAssert, "not tok2.isInt()"))
            return false;
        pairs.emplace_back(tok1.getInt(), int64_t(tok2.getInt()) + first);
    }
    // Sorted by number; a number listed twice keeps its later offset.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& pair : pairs) {
        if (!outDecoded.mOffsets.empty() && outDecoded.mOffsets.back().first == pair.first)
            outDecoded.mOffsets.back().second = pair.second;
        else
            outDecoded.mOffsets.push_back(pair);
    }
    outDecoded.mStarts.clear();
    for (const auto& pair : outDecoded.mOffsets)
        outDecoded.mStarts.push_back(pair.second);
    std::sort(outDecoded.mStarts.begin(), outDecoded.mStarts.end());
    return true;
}

void LPdfXRefTable::AddToCache(DecodedObjectStream inDecoded) {
    if (const auto known = mCacheIndex.find(inDecoded.mNumber); known != mCacheIndex.end()) {
        mCacheBytes -= int64_t(known->second->mBytes->size());
        mCache.erase(known->second);
        mCacheIndex.erase(known);
    }
    mCacheBytes += int64_t(inDecoded.mBytes->size());
    const int32_t number = inDecoded.mNumber;
    mCache.push_front(std::move(inDecoded));
    mCacheIndex[number] = mCache.begin();
    // The least recently used streams go while the cache is over its size;
    // the stream just added always stays.
    while (mCache.size() > 1 && mCacheBytes > kObjectStreamCacheBytes) {
        mCacheBytes -= int64_t(mCache.back().mBytes->size());
        mCacheIndex.erase(mCache.back().mNumber);
        mCache.pop_back();
    }
}

const LPdfXRefTable::DecodedObjectStream*
LPdfXRefTable::CachedObjectStream(int32_t inStreamNumber) {
    if (const auto known = mCacheIndex.find(inStreamNumber); known != mCacheIndex.end()) {
        // Most recently used first.
        mCache.splice(mCache.begin(), mCache, known->second);
        return &mCache.front();
    }
    if (mFailedObjectStreams.count(inStreamNumber) != 0)
        return nullptr;
    ++mCacheFills;
    // A stream that cannot be read stays unreadable; it is remembered unless
    // the reason was the nesting bound of the loads in progress.
    const bool depthReachedBefore = std::exchange(mLoadDepthReached, false);
    DecodedObjectStream decoded;
    decoded.mNumber = inStreamNumber;
    bool read = false;
    try {
        StPdfElement outElem;
        read = PDF_ASSERT_IN("LPdfXRefTable::ReadXRefCompressedElement",
                             mDoc != nullptr &&
                                 mDoc->FetchElement(SPdfObjRef(inStreamNumber, 0), outElem) &&
                                 outElem.isStream(),
                             kPdfErrAssert,
                             "not _doc->FetchElement( inXRef->GetCompressedObjectStreamNumber(), "
                             "0, outElem ) or not outElem.isStream()") &&
               DecodeObjectStream(outElem, decoded);
    } catch (const std::exception&) {
        read = false;
    }
    const bool depthReached = mLoadDepthReached;
    mLoadDepthReached = depthReachedBefore || depthReached;
    if (!read) {
        if (!depthReached)
            mFailedObjectStreams.insert(inStreamNumber);
        return nullptr;
    }
    // Fetching the stream may itself have read objects of other object
    // streams; the cache changes only now.
    AddToCache(std::move(decoded));
    return &mCache.front();
}

bool LPdfXRefTable::ReadXRefCompressedElement(LPdfXRef* inSlot, StPdfElement& outElement) {
    outElement.Reset();
    if (IsSecure()) {
        PDF_USER_ERROR("TSPDFErrDocumentNotUnlocked", kPdfErrAssert);
        return false;
    }
    const DecodedObjectStream* decoded =
        CachedObjectStream(inSlot->GetCompressedObjectStreamNumber());
    if (decoded == nullptr || decoded->mBytes->empty())
        return false;
    const auto found =
        std::lower_bound(decoded->mOffsets.begin(), decoded->mOffsets.end(), inSlot->GetNumber(),
                         [](const std::pair<int32_t, int64_t>& entry, int32_t number) {
                             return entry.first < number;
                         });
    if (found == decoded->mOffsets.end() || found->first != inSlot->GetNumber())
        return false;
    const int64_t offset = found->second;
    // The bytes stay alive while this object is read, even when reading it
    // changes the cache.
    const std::shared_ptr<std::string> bytes = decoded->mBytes;
    if (offset < 0 || offset >= int64_t(bytes->size()))
        return false;
    // The object ends where the next one begins (a stream in it, which the
    // format does not allow, ends before that).
    const auto next = std::upper_bound(decoded->mStarts.begin(), decoded->mStarts.end(), offset);
    const int64_t end = next == decoded->mStarts.end() ? int64_t(bytes->size()) : *next;
    PdfMemoryIStream input(bytes->data(), int64_t(bytes->size()));
    LPdfTokenizer tokenizer(input);
    tokenizer.SetPosition(offset);
    // Objects inside an object stream were decrypted with the stream; their
    // strings are not decrypted again.
    LPdfIParser parser(mDoc, &tokenizer, inSlot);
    parser.SetObjectEnd(end);
    return parser.ReadElement(outElement);
}
