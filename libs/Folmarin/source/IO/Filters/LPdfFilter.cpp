/*
 * Provides what the concrete filters share: the links to neighbouring filters and the byte
 * transfers through a window from mCur to mEnd over a buffer that the derived class supplies. When
 * reading, the window holds decoded bytes not yet consumed; when writing, it is the free room
 * left. An empty window makes the read methods call FillBuffer and the write methods PurgeBuffer,
 * whose overrides reach the level below through ReadRaw or WriteRaw. ResetFilter starts a pass for
 * this filter and those below it, and must come before any transfer.
 */
#include "IO/Filters/LPdfFilter.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfContainer.h"
#include "IO/LPdfPDFStream.h"

#include <algorithm>
#include <cstring>

LPdfFilter::LPdfFilter(LPdfPDFStream* inStream, std::string_view inName)
    : mName(inName), mStream(inStream) {}

LPdfFilter::~LPdfFilter() = default;

// This does not consult IsImplemented, so a filter that cannot decode has to override it to be
// noticed.
bool LPdfFilter::HasUnimplemented() const {
    return mNext != nullptr ? mNext->HasUnimplemented() : false;
}

bool LPdfFilter::HasDecodeParms() const {
    return false;
}

bool LPdfFilter::GetDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                                bool& outChanged) {
    if (HasDecodeParms())
        return BuildDecodeParms(inContainer, ioElement, outChanged);
    LPdfDocServices* doc = inContainer != nullptr ? inContainer->GetDocServices() : nullptr;
    outChanged = ioElement.ChangeType(doc, kPdfTypeNull, nullptr, inContainer);
    return true;
}

int64_t LPdfFilter::GetBufferSize() {
    return GetBufferSizeSelf();
}
int64_t LPdfFilter::GetBufferOffset() {
    return GetBufferOffsetSelf();
}
void LPdfFilter::SetBufferOffset(int64_t inOffset) {
    SetBufferOffsetSelf(inOffset);
}
int LPdfFilter::Skip(int64_t& ioCount) {
    return SkipSelf(ioCount);
}

// Null pointers form an empty window, so the first transfer goes to FillBuffer or PurgeBuffer
// unless a derived ResetFilter sets up a buffer.
void LPdfFilter::ResetFilter(bool inWrite) {
    mWriting = inWrite;
    mCur = nullptr;
    mEnd = nullptr;
    mAtEnd = false;
    mRawCount = 0;
    mOutCount = 0;
    if (mNext != nullptr)
        mNext->ResetFilter(inWrite);
}

// Success means the bytes were stored, not that they were passed down: a full window is purged
// when the next byte arrives or when the output is finished. With room for 4, writing 10 bytes
// stores 4, purges, stores 4, purges and stores 2. On failure ioLength tells how many were
// accepted.
int LPdfFilter::WriteBytes(const uint8_t* inData, int64_t& ioLength) {
    const int64_t wanted = ioLength;
    int64_t done = 0;
    while (done < wanted) {
        if (mCur >= mEnd && !PurgeBuffer()) {
            ioLength = done;
            return -1;
        }
        if (mCur == nullptr || mCur >= mEnd) { // a purge that freed no space
            ioLength = done;
            return -1;
        }
        const int64_t room = std::min<int64_t>(mEnd - mCur, wanted - done);
        std::memcpy(mCur, inData + done, size_t(room));
        mCur += room;
        done += room;
    }
    ioLength = done;
    return 0;
}

// At most one fill is made, and only when the window is empty, since another could overwrite bytes
// not yet consumed. Asking for 5 with 3 buffered copies 3 and returns -1, although more data may
// follow.
int LPdfFilter::PeekBytes(uint8_t* outDest, int64_t& ioLength) {
    const int64_t wanted = ioLength;
    ioLength = 0;
    if (mCur >= mEnd && !FillBuffer())
        return -1;
    const int64_t have = mEnd - mCur;
    const int64_t count = std::min(have, std::max<int64_t>(wanted, 0));
    if (count > 0)
        std::memcpy(outDest, mCur, size_t(count));
    ioLength = count;
    return count < wanted ? -1 : 0;
}

// Reads across as many fills as needed. If 10 bytes are wanted and 6 remain, 6 are copied,
// ioLength becomes 6 and the result is -1, so callers have to look at the length before they
// discard a failed read. A length of zero returns 0 without filling.
int LPdfFilter::ReadBytes(uint8_t* outDest, int64_t& ioLength) {
    const int64_t wanted = ioLength;
    int64_t done = 0;
    while (done < wanted) {
        if (mCur >= mEnd && !FillBuffer()) {
            ioLength = done;
            return -1;
        }
        const int64_t count = std::min<int64_t>(mEnd - mCur, wanted - done);
        // Without this check, a fill that claims success but leaves the window empty would loop
        // forever.
        if (count <= 0) { // a fill that produced nothing
            ioLength = done;
            return -1;
        }
        std::memcpy(outDest + done, mCur, size_t(count));
        mCur += count;
        done += count;
    }
    ioLength = done;
    return 0;
}

int LPdfFilter::WriteRawBytes(const uint8_t* /*inData*/, int64_t& /*ioLength*/) {
    return kPdfErrNotPredictor;
}

int LPdfFilter::ReadRawBytes(uint8_t* /*outDest*/, int64_t& /*ioLength*/) {
    return kPdfErrNotPredictor;
}

// The window is tested again after the fill, because a true answer with no bytes must not lead to
// a read past mEnd. The byte is unsigned, so 0xFF comes back as 255 and cannot be taken for -1.
int LPdfFilter::GetByte() {
    if (mCur >= mEnd && (!FillBuffer() || mCur >= mEnd))
        return -1;
    return *mCur++;
}

// The mask keeps success apart from failure: an input of -1 is stored as 0xFF and returned as 255.
int LPdfFilter::PutByte(int inByte) {
    if (mCur >= mEnd && (!PurgeBuffer() || mCur == nullptr || mCur >= mEnd))
        return -1;
    *mCur++ = uint8_t(inByte);
    return inByte & 0xFF;
}

int LPdfFilter::PeekByte() {
    if (mCur >= mEnd && (!FillBuffer() || mCur >= mEnd))
        return -1;
    return *mCur;
}

int LPdfFilter::GetRawByte() {
    UPdfDebugging::AssertFailed(kPdfErrError,
                                "Internal: called GetRawByte() on non-predictor stream",
                                "LPdfFilter::GetRawByte", __FILE__, __LINE__);
    return -1;
}

int LPdfFilter::PutRawByte(int /*inByte*/) {
    UPdfDebugging::AssertFailed(kPdfErrError,
                                "Internal: called PutRawByte() on non-predictor stream",
                                "LPdfFilter::PutRawByte", __FILE__, __LINE__);
    return -1;
}

bool LPdfFilter::IsCompactEncoding() const {
    return true;
}
bool LPdfFilter::IsLossless() const {
    return true;
}
bool LPdfFilter::CanReencode() const {
    return false;
}
bool LPdfFilter::IsImplemented() const {
    return false;
}
bool LPdfFilter::CanDetach() const {
    return true;
}

std::string LPdfFilter::GetFilterName(bool /*inInlineName*/) const {
    return mName;
}

// Does not purge this filter's own buffer; an override has to do that before it calls the base.
bool LPdfFilter::FinishOutput() {
    return mNext != nullptr ? mNext->FinishOutput() : true;
}
bool LPdfFilter::FinishInput() {
    return mNext != nullptr ? mNext->FinishInput() : true;
}

// Leaves both the element and outChanged untouched, so a caller of GetDecodeParms needs to
// initialise outChanged.
bool LPdfFilter::BuildDecodeParms(LPdfContainer* /*inContainer*/, StPdfElement& /*ioElement*/,
                                  bool& /*outChanged*/) {
    return true;
}

int64_t LPdfFilter::GetBufferSizeSelf() {
    return 0;
}

// Counts back from mEnd, so it gives the distance from the buffer's start when mEnd lies at the
// full buffer size. With a size of 4096 and 96 bytes left, the offset is 4000.
int64_t LPdfFilter::GetBufferOffsetSelf() {
    return GetBufferSize() + (mCur - mEnd);
}

// Moves mCur by the difference between the two offsets: from 4000 to 3900 it steps back 100 bytes.
// Zero, negative offsets and those at or beyond the buffer size are ignored.
void LPdfFilter::SetBufferOffsetSelf(int64_t inOffset) {
    if (inOffset > 0 && inOffset < GetBufferSizeSelf())
        mCur += inOffset - GetBufferOffsetSelf();
}

// Skipped bytes are still decoded, just not copied; on a short skip ioCount holds the number
// passed over.
int LPdfFilter::SkipSelf(int64_t& ioCount) {
    const int64_t wanted = ioCount;
    int64_t done = 0;
    while (done < wanted) {
        if (mCur >= mEnd && (!FillBuffer() || mCur >= mEnd)) {
            ioCount = done;
            return -1;
        }
        const int64_t count = std::min<int64_t>(mEnd - mCur, wanted - done);
        mCur += count;
        done += count;
    }
    ioCount = done;
    return 0;
}

int LPdfFilter::ReadRawByte() {
    int byte = -1;
    // next is tested before the stream because filters higher up have a stream pointer too;
    // reading from it there would bypass the filters below.
    if (mNext != nullptr)
        byte = mNext->GetByte();
    else if (mStream != nullptr)
        byte = mStream->GetRawByte();
    if (byte != -1)
        ++mRawCount;
    return byte;
}

int LPdfFilter::ReadRaw(uint8_t* outDest, int64_t& ioLength) {
    int status = -1;
    if (mNext != nullptr) {
        status = mNext->ReadBytes(outDest, ioLength);
    } else if (mStream != nullptr) {
        status = mStream->ReadRaw(outDest, ioLength);
    } else {
        ioLength = 0;
    }
    // Counts even when the status is a failure, since a short read still consumed those bytes.
    if (ioLength > 0)
        mRawCount += uint64_t(ioLength);
    return status;
}

int LPdfFilter::PeekRawByte() {
    if (mNext != nullptr)
        return mNext->PeekByte();
    return mStream != nullptr ? mStream->PeekRawByte() : -1;
}

// Unlike the reading side, this leaves mRawCount unchanged.
int LPdfFilter::WriteRaw(const uint8_t* inData, int64_t& ioLength) {
    if (mNext != nullptr)
        return mNext->WriteBytes(inData, ioLength);
    if (mStream != nullptr)
        return mStream->AppendEncoded(inData, ioLength);
    ioLength = 0;
    return -1;
}

// An empty chain is tested first, so inAfter is ignored there. Inserting X behind A in the chain
// A, B gives A, X, B; X takes over A's next link before that link is overwritten.
void LPdfFilter::InsertIntoChain(LPdfFilter* inAfter, LPdfFilter*& ioHead) {
    if (ioHead == nullptr) {
        mPrev = nullptr;
        mNext = nullptr;
        ioHead = this;
    } else if (inAfter == nullptr) {
        mPrev = nullptr;
        mNext = ioHead;
        ioHead->mPrev = this;
        ioHead = this;
    } else {
        mPrev = inAfter;
        mNext = inAfter->mNext;
        if (mNext != nullptr)
            mNext->mPrev = this;
        inAfter->mNext = this;
    }
}

// When CanDetach refuses, the chain stays as it was and the caller gets no sign of it.
void LPdfFilter::DetachFromChain(LPdfFilter*& ioHead) {
    if (CanDetach())
        UnlinkFromChain(ioHead);
}

// The head and both neighbours are updated from this filter's links before those are cleared. The
// filter is not deleted.
void LPdfFilter::UnlinkFromChain(LPdfFilter*& ioHead) {
    if (ioHead == this)
        ioHead = mNext;
    if (mPrev != nullptr)
        mPrev->mNext = mNext;
    if (mNext != nullptr)
        mNext->mPrev = mPrev;
    mPrev = nullptr;
    mNext = nullptr;
}

LPdfFilter* LPdfFilter::GetBottom() {
    LPdfFilter* filter = this;
    while (filter->mNext != nullptr)
        filter = filter->mNext;
    return filter;
}

// The bytes are not copied, so inBegin must stay valid until the window is replaced. mOutCount
// grows by the whole piece at once, however little of it is consumed, and a negative count gives
// an empty window.
void LPdfFilter::SetDecodedPiece(uint8_t* inBegin, int64_t inCount) {
    mCur = inBegin;
    mEnd = inBegin + std::max<int64_t>(inCount, 0);
    if (inCount > 0)
        mOutCount += inCount;
}
