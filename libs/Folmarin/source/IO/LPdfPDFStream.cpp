// LPdfPDFStream: the stream object, the filter chain built from its
// dictionary, its factories and its storages. Loading, decoding, the raw
// side, the LPdfStream interface, changes of the chain and encoding for
// writing each have a file LPdfPDFStream<Part>.cpp of their own.

#include "IO/LPdfPDFStream.h"
#include "IO/LPdfPDFStreamInternal.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfDataLimiterFilter.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/Filters/UnimplementedFilter.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/LPdfStreamServices.h"
#include "IO/Storage/FMFileStorage.h"
#include "IO/Storage/FMRangeStorage.h"
#include "IO/Storage/FMStorage.h"
#include "Parsing/PdfStreamEnds.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <istream>

namespace PdfStreamInternal {

void ReleaseReadWindow(const std::shared_ptr<FMStorage>& inStorage) {
    // The cast yields null for a null storage and for other storage kinds, which are left as they
    // are.
    if (auto* range = dynamic_cast<FMRangeStorage*>(inStorage.get()))
        range->ShrinkToFit();
}

// Length entries are set as 32-bit integers, so a larger size is held at the limit instead of
// wrapping: 3000000000 becomes 2147483647.
int32_t ClampToInt32(int64_t inValue) {
    return int32_t(std::clamp<int64_t>(inValue, INT32_MIN, INT32_MAX));
}

void SetLengthEntry(LPdfDict& ioDict, int64_t inLength) {
    ioDict.RemoveKey("Length");
    ioDict.SetIntWithKey("Length", ClampToInt32(inLength));
}

// Clears both the full and the abbreviated length key. An inline image then gets no length at all;
// other streams get a new Length.
void ResetLengthEntries(LPdfDict& ioDict, bool inInlineImage, int64_t inLength) {
    ioDict.RemoveKey("Length");
    ioDict.RemoveKey("L");
    if (!inInlineImage)
        ioDict.SetIntWithKey("Length", ClampToInt32(inLength));
}

// The last filter of a chain.
LPdfFilter* LastFilter(LPdfFilter* inHead) {
    return inHead != nullptr ? inHead->GetBottom() : nullptr;
}

} // namespace PdfStreamInternal

namespace {

// Longest filter chain built from a dictionary. Real files use one to three;
// a longer Filter array gets an unimplemented filter in place of the rest, so
// that the data reads as raw bytes instead of costing a filter per item.
constexpr int kMaxChainLength = 32;

} // namespace

// ---- construction --------------------------------------------------------------------------

LPdfPDFStream::LPdfPDFStream(LPdfDocServices* inDoc, LPdfDict* inDict, bool inFileStorage,
                             const SPdfObjRef& inRef)
    : mDoc(inDoc), mDict(inDict), mFileStorage(inFileStorage) {
    BuildChain(inRef);
}

LPdfPDFStream::~LPdfPDFStream() = default;

// Insert puts a filter at the head, so the order of insertion runs from the raw bytes outwards.
// Decryption goes in first and ends up last in the chain. For [/ASCII85Decode /DCTDecode] the DCT
// filter becomes the head and reads from the ASCII85 filter, which reads decrypted bytes.
void LPdfPDFStream::BuildChain(const SPdfObjRef& inRef) {
    if (mDict == nullptr) {
        ComputeFlags();
        return;
    }
    StPdfElement filters;
    // The abbreviated keys F and DP, used by inline images, are tried only when the full key gives
    // nothing.
    if (!mDict->FetchElementWithKey("Filter", filters, true))
        mDict->FetchElementWithKey("F", filters, true);
    StPdfElement parms;
    if (!mDict->FetchElementWithKey("DecodeParms", parms, true))
        mDict->FetchElementWithKey("DP", parms, true);

    if (LPdfStreamServices* services = PdfStreamServicesOf(mDoc)) {
        // The dictionary's own object reference wins; inRef serves only for a dictionary that is
        // not indirect. Without a valid reference no decryption filter is asked for.
        const SPdfObjRef ref = mDict->IsIndirect() ? mDict->GetObjectRef() : inRef;
        // Cross-reference streams are never encrypted.
        if (ref.mObjNum >= 0 && ref.mGenNum >= 0 && !mDict->IsDict("XRef")) {
            std::unique_ptr<LPdfFilter> decrypt =
                services->NewDecryptFilter(this, ref, mDict->IsDict("Metadata"));
            if (decrypt != nullptr) {
                decrypt->SetDecodeOnly(true);
                mChain.Insert(std::move(decrypt));
            }
        }
    }

    if (filters.isArray()) {
        TPdfElement<LPdfArray> names = filters.getArray();
        TPdfElement<LPdfArray> parmArray;
        if (parms.isArray())
            parmArray = parms.getArray();
        int added = 0;
        for (int64_t i = 0; i < names->GetCount(); ++i) {
            StPdfElement item;
            // An item that is not a name is skipped, but i still advances, so parameters stay
            // matched by position: in [null /FlateDecode] the filter takes item 1 of the parameter
            // array.
            if (!names->FetchElementAt(i, item, true) || !item.isName())
                continue;
            StPdfElement itemParms;
            if (parmArray)
                parmArray->FetchElementAt(i, itemParms, true);
            // The 33rd name reaches this branch. Its placeholder becomes the head of the chain, so
            // the stream no longer counts as decodable.
            if (added == kMaxChainLength) {
                TS_LOG_WARN("LPdfPDFStream::LPdfPDFStream") << "too many stream filters";
                auto rest = std::make_unique<UnimplementedFilter>(this, item.getName());
                mChain.Insert(std::move(rest));
                break;
            }
            // When no filter can be made the loop ends, since filters further out would be fed
            // data that is still encoded. Those already inserted stay.
            if (!AddFilter(item.getName(), itemParms))
                break;
            ++added;
        }
    } else if (filters.isName()) {
        // With a single name the parameters are handed over as they are; AddFilter uses them only
        // if they are a dictionary.
        AddFilter(filters.getName(), parms);
    }
    ComputeFlags();
}

// One lossy filter makes the whole chain lossy. The innermost flag is overwritten at each step, so
// the last filter, next to the raw bytes, decides it. An empty chain leaves both true.
void LPdfPDFStream::ComputeFlags() {
    mLossless = true;
    mInnermostFlag = true;
    for (LPdfFilter* filter = mChain.Head(); filter != nullptr; filter = filter->GetNext()) {
        if (!filter->IsLossless())
            mLossless = false;
        mInnermostFlag = filter->IsCompactEncoding();
    }
}

bool LPdfPDFStream::AddFilter(std::string_view inName, const StPdfElement& inParms) {
    TPdfElement<LPdfDict> parms;
    if (inParms.isDict())
        parms = inParms.getDict();
    std::unique_ptr<LPdfFilter> filter = LPdfFilterManager::NewFilterFor(mDoc, this, inName, parms);
    if (filter == nullptr)
        return false;
    mChain.Insert(std::move(filter));
    return true;
}

void LPdfPDFStream::LimitDecodedSize(int64_t inLimit) {
    if (inLimit <= 0)
        return;
    // Only a limiter at the head is looked at. With 1000 in place, a request for 2000 changes
    // nothing, while 500 deletes the old limiter and inserts a new one, so limiters do not pile
    // up.
    if (auto* head = dynamic_cast<LPdfDataLimiterFilter*>(mChain.Head()); head != nullptr) {
        if (head->GetLimit() <= inLimit)
            return;
        mChain.Delete(head);
    }
    auto limiter = std::make_unique<LPdfDataLimiterFilter>(this, inLimit);
    limiter->SetDecodeOnly(true);
    mChain.Insert(std::move(limiter));
}

std::shared_ptr<LPdfPDFStream> LPdfPDFStream::NewEmpty(LPdfDocServices* inDoc, LPdfDict* inDict) {
    auto stream = std::make_shared<LPdfPDFStream>(inDoc, inDict, false);
    // The empty storage counts as decoded data being present, so Decode has nothing to fill in.
    stream->mDecoded = stream->NewStorage();
    return stream;
}

// Builds a stream for inDict, then replaces its chain and storages with those of the source. The
// source is decoded first, so both sides share the decoded storage and the copy need not decode it
// again.
std::shared_ptr<LPdfPDFStream> LPdfPDFStream::NewCopy(LPdfDocServices* inDoc,
                                                      LPdfPDFStream& inSource, LPdfDict* inDict) {
    auto copy = std::make_shared<LPdfPDFStream>(inDoc, inDict, inSource.mFileStorage);
    copy->mDecoded = copy->NewStorage();
    copy->Open(11);
    inSource.Decode();
    // The chain the constructor built from inDict goes away here; the clones inserted below take
    // its place, or each filter would be there twice.
    copy->mChain.Clear();
    copy->mDecoded = inSource.mDecoded;
    copy->mEncoded = inSource.mEncoded;
    // An encrypted source cannot share its encoded bytes, so the copy gets a decrypted storage of
    // its own. Its size may differ from the encrypted one, hence the new Length; an inline image
    // carries none.
    if (LPdfFilter* decryption = inSource.DecryptionFilter();
        decryption != nullptr && inSource.mEncoded != nullptr) {
        copy->mEncoded = inSource.ReadDecryptedEncoded(*decryption);
        if (inDict != nullptr && !inSource.mInlineImage)
            PdfStreamInternal::SetLengthEntry(*inDict, int64_t(copy->mEncoded->GetSize()));
    }
    copy->mWriteBuffer = inSource.mWriteBuffer;
    copy->mWritePos = inSource.mWritePos;
    // Clones inserted at the head from the source's last filter to its first
    // keep the order.
    for (LPdfFilter* filter = PdfStreamInternal::LastFilter(inSource.mChain.Head());
         filter != nullptr; filter = filter->GetPrev()) {
        std::unique_ptr<LPdfFilter> clone = filter->Clone(copy.get());
        // A filter whose Clone gives null is left out of the copy, and the rest keep their order.
        if (clone == nullptr)
            continue;
        // The decode-only mark is carried over explicitly, so that a limiter or similar filter
        // stays out of encoding in the copy too.
        clone->SetDecodeOnly(filter->IsDecodeOnly());
        copy->mChain.Insert(std::move(clone));
    }
    // These flags are copied, not computed again, because they describe the source's chain as it
    // was built, which may have changed since.
    copy->mLossless = inSource.mLossless;
    copy->mInnermostFlag = inSource.mInnermostFlag;
    copy->mInlineImage = inSource.mInlineImage;
    copy->mTruncated = inSource.mTruncated;
    return copy;
}

std::shared_ptr<LPdfStreamData> LPdfPDFStream::NewCopyFor(LPdfDocServices* inDoc,
                                                          LPdfDict* inDict) const {
    // Copying decodes the source, which changes only its caches.
    return NewCopy(inDoc, const_cast<LPdfPDFStream&>(*this), inDict);
}

std::shared_ptr<LPdfPDFStream>
LPdfPDFStream::NewFromFile(std::istream& ioInput, LPdfDocServices* inDoc, LPdfDict* inDict,
                           int64_t& ioLength, const SPdfObjRef& inRef, int64_t inDecodedLimit,
                           PdfStreamPlace* ioPlace) {
    auto stream = std::make_shared<LPdfPDFStream>(inDoc, inDict, true, inRef);
    // The limiter has to be in the chain before the data is loaded, so that any decoding during
    // the load already stops at it.
    stream->LimitDecodedSize(inDecodedLimit);
    PdfStreamPlace own;
    // A caller that passes no place gets a local default one, and what the load reports in it is
    // dropped.
    stream->LoadFileData(ioInput, ioLength, inRef, ioPlace != nullptr ? *ioPlace : own);
    return stream;
}

std::shared_ptr<LPdfPDFStream> LPdfPDFStream::NewInlineImage(std::istream& ioInput,
                                                             LPdfDocServices* inDoc,
                                                             LPdfDict* inDict, int64_t& ioLength,
                                                             int64_t inDecodedSize) {
    auto stream = std::make_shared<LPdfPDFStream>(inDoc, inDict, false);
    stream->LoadInlineImageData(ioInput, ioLength, inDecodedSize);
    return stream;
}

// Reads raw bytes into a new encoded storage and leaves decoding for later. A negative length
// counts as 0 and gives empty encoded data.
std::shared_ptr<LPdfPDFStream> LPdfPDFStream::NewFromInput(std::istream& ioInput,
                                                           LPdfDocServices* inDoc, LPdfDict* inDict,
                                                           int64_t inLength) {
    auto stream = std::make_shared<LPdfPDFStream>(inDoc, inDict, false);
    const int64_t length = std::max<int64_t>(inLength, 0);
    stream->mRawLimit = length;
    stream->mRawCount = 0;
    auto encoded = stream->NewStorage();
    {
        // ReadRaw takes no input argument, so this object supplies ioInput to the stream, for the
        // length of the block only.
        StPdfStreamSource source(*stream, &ioInput);
        // The storage grows with the bytes that arrive, so a length larger
        // than the input costs nothing.
        int64_t done = 0;
        // For a length of 40000 the pieces are 16384, 16384 and 7232 bytes. A short read just
        // moves done on by what arrived; the loop stops early only when a read gives nothing.
        while (done < length) {
            const int64_t piece = std::min(kDecodePiece, length - done);
            encoded->SetSize(uint64_t(done + piece));
            int64_t got = piece;
            stream->ReadRaw(encoded->WritePtr(uint64_t(done), uint64_t(piece)), got);
            if (got <= 0)
                break;
            done += got;
        }
        // Cuts off room that was made but not filled. If the input ends at 20000 of 40000 bytes,
        // the storage stands at 36384 when the last read gives nothing, and is trimmed to 20000.
        encoded->SetSize(uint64_t(done));
    }
    stream->mEncoded = encoded;
    // Loading has moved the raw count; it goes back to 0 so that a later decode counts from the
    // first encoded byte.
    stream->mRawCount = 0;
    stream->mDecodedSize = -1;
    return stream;
}

// ---- storages --------------------------------------------------------------------------------

std::shared_ptr<FMStorage> LPdfPDFStream::NewStorage() const {
    // File storage is chosen once, at construction, and holds for every storage the stream makes
    // through this method.
    if (mFileStorage)
        return std::make_shared<FMFileStorage>();
    return std::make_shared<FMStorage>();
}

// Copy on write: to be called before a storage is changed, or the change would show in the copies
// that share it. A sole owner keeps its storage without cloning. Weak references such as
// mOwnEncoding do not count as owners.
void LPdfPDFStream::Unshare(std::shared_ptr<FMStorage>& ioStorage) {
    if (ioStorage != nullptr && ioStorage.use_count() > 1)
        ioStorage = std::shared_ptr<FMStorage>(ioStorage->Clone());
}

int64_t LPdfPDFStream::GetDecodedSizeCap() const {
    const LPdfStreamServices* services = PdfStreamServicesOf(mDoc);
    const int64_t cap =
        services != nullptr ? services->GetDecodedSizeCap() : kPdfDefaultDecodedSizeCap;
    // A negative cap from the services is treated as 0, so callers never have to handle a negative
    // limit.
    return std::max<int64_t>(cap, 0);
}

int64_t LPdfPDFStream::GetEncodedSize() const {
    return mEncoded != nullptr ? int64_t(mEncoded->GetSize()) : 0;
}

// Copies the whole encoded data into memory, even when the storage keeps it in a file. Absent data
// gives an empty string, the same as encoded data of size 0; HasEncoded tells the two apart.
std::string LPdfPDFStream::GetEncodedBytes() const {
    std::string bytes;
    if (mEncoded != nullptr) {
        bytes.resize(size_t(mEncoded->GetSize()));
        mEncoded->CopyOut(0, bytes.data(), mEncoded->GetSize());
    }
    return bytes;
}
