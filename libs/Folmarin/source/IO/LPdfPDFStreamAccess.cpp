// LPdfPDFStream as an LPdfStream: positioned reads and writes of the decoded
// data, its size, and replacing the whole data (StPdfStreamReplacement).

#include "IO/LPdfPDFStream.h"

#include "Base/UPdfDebugging.h"
#include "IO/Storage/FMStorage.h"

#include <algorithm>

// ---- LPdfStream ------------------------------------------------------------------------------

int LPdfPDFStream::SetMarker(int64_t inOffset, int inWhence) {
    Decode();
    const int64_t size = int64_t(mDecoded->GetSize());
    int64_t base;
    switch (inWhence) {
    case 0:
        base = 0;
        break;
    case 1:
        base = mReadPos;
        break;
    case 2:
        base = size;
        break;
    default:
        return -1;
    }
    int64_t target = 0;
    // The checked addition catches a sum that wraps around int64_t. A target equal to the size is
    // allowed: with 100 decoded bytes, whence 2 and offset 0 land on 100, while offset 1 fails. On
    // failure mReadPos stays where it was.
    if (__builtin_add_overflow(base, inOffset, &target) || target < 0 || target > size) {
        UPdfDebugging::AssertFailed(kPdfErrRange, "Tried to position stream after end",
                                    "LPdfPDFStream::SetMarker", __FILE__, __LINE__);
        return -1;
    }
    mReadPos = target;
    return 0;
}

// Also serves as a rewind, since both positions go back to 0. It is the step that turns a finished
// replacement into the content, so each later Open ends the writing begun by the one before.
void LPdfPDFStream::Open(uint32_t inMode) {
    Decode();
    mMode = inMode;
    mReadPos = 0;
    mWritePos = 0;
    if (mWriteBuffer != nullptr) {
        // The replacement becomes the content: the encoded form no longer
        // matches it.
        mDecoded = mWriteBuffer;
        mWriteBuffer.reset();
        mEncoded.reset();
        mTruncated = false;
    }
    // Until the next Open, writes fill this new buffer while Read and PeekByte still deliver the
    // old mDecoded.
    if ((inMode & kModeReplace) != 0)
        mWriteBuffer = NewStorage();
}

void LPdfPDFStream::DiscardReplacement() {
    // The buffer has to go before Open runs, or Open would install it as the content.
    mWriteBuffer.reset();
    Open(kModeRead);
}

StPdfStreamReplacement::StPdfStreamReplacement(LPdfPDFStream& ioStream) : mStream(ioStream) {
    mStream.Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeWrite |
                 LPdfPDFStream::kModeReplace);
}

StPdfStreamReplacement::~StPdfStreamReplacement() {
    // Leaving the scope without Commit, for example through an exception, restores reading of the
    // old content.
    if (!mCommitted)
        mStream.DiscardReplacement();
}

void StPdfStreamReplacement::Commit() {
    // Opening without kModeReplace installs the buffer. mCommitted is set only afterwards, so if
    // Open throws, the destructor still discards.
    mStream.Open(LPdfPDFStream::kModeRead);
    mCommitted = true;
}

int64_t LPdfPDFStream::GetSize() {
    if (mWriteBuffer != nullptr)
        return int64_t(mWriteBuffer->GetSize());
    Decode();
    return int64_t(mDecoded->GetSize());
}

void LPdfPDFStream::SetSize(int64_t inSize) {
    const int64_t size = std::max<int64_t>(inSize, 0);
    // An unchanged size returns before DropEncoded, so the encoded bytes are kept and need no new
    // encoding.
    if (size == GetSize())
        return;
    DropEncoded();
    if (mWriteBuffer != nullptr) {
        Unshare(mWriteBuffer);
        mWriteBuffer->SetSize(uint64_t(size));
        mWritePos = std::min<uint64_t>(mWritePos, uint64_t(size));
    } else {
        Unshare(mDecoded);
        mDecoded->SetSize(uint64_t(size));
        if (size < mReadPos)
            mReadPos = size;
    }
}

int LPdfPDFStream::Read(void* outBuffer, int64_t& ioLength) {
    Decode();
    const int64_t asked = ioLength;
    const int64_t size = int64_t(mDecoded->GetSize());
    // With 100 bytes, position 90 and 20 asked for, the count is 10. A negative request is raised
    // to 0.
    const int64_t count = std::clamp<int64_t>(std::min(asked, size - mReadPos), 0, INT64_MAX);
    ioLength = int64_t(mDecoded->CopyOut(uint64_t(mReadPos), outBuffer, uint64_t(count)));
    mReadPos += ioLength;
    // A short read still counts as success, with ioLength telling how much came. Only a request
    // that got nothing at all returns -1.
    return asked != 0 && ioLength == 0 ? -1 : 0;
}

int LPdfPDFStream::Write(const void* inBytes, int64_t& ioLength) {
    if (ioLength <= 0) {
        ioLength = 0;
        return 0;
    }
    DropEncoded();
    const auto* bytes = static_cast<const uint8_t*>(inBytes);
    // A reference to the member, so that Unshare works on the stream's own pointer and not on a
    // local copy of it.
    std::shared_ptr<FMStorage>& target = mWriteBuffer != nullptr ? mWriteBuffer : mDecoded;
    Unshare(target);
    // A replacement has its own write position. Without one, writing goes on from the read
    // position and moves it.
    uint64_t position = mWriteBuffer != nullptr ? mWritePos : uint64_t(mReadPos);
    for (int64_t done = 0; done < ioLength;) {
        const int64_t count = std::min(kEncodePiece, ioLength - done);
        target->Write(position, bytes + done, uint64_t(count));
        position += uint64_t(count);
        done += count;
    }
    if (mWriteBuffer != nullptr)
        mWritePos = position;
    else
        mReadPos = int64_t(position);
    return 0;
}

int LPdfPDFStream::PeekByte() {
    Decode();
    if (mReadPos >= int64_t(mDecoded->GetSize()))
        return -1;
    return *mDecoded->ReadPtr(uint64_t(mReadPos), 1);
}

int LPdfPDFStream::GetByte() {
    const int byte = PeekByte();
    if (byte != -1)
        ++mReadPos;
    return byte;
}
