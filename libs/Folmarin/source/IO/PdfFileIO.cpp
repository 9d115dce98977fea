/*
 * Buffers output on its way to a file and counts the position itself. Bytes gather in the put
 * area; when it is full, overflow and xsputn enlarge it through MakeRoom or send it out through
 * FlushBuffer and WriteThrough, which moves mBase forward. The current position is mBase plus the
 * bytes buffered. A failed write sets mFailed, which stays set until the next Open, so a loss in
 * the middle of a save still shows in the result of Close.
 */
#include "IO/PdfFileIO.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

PdfFileOutputBuf::~PdfFileOutputBuf() {
    Close(false);
}

bool PdfFileOutputBuf::Open(const UFileSpecCore& inFile) {
    Close(false);
    mFailed = false;
    mBase = 0;
    mFile = inFile.open_file("wb");
    if (mFile == nullptr)
        return false;
    // This buffer is the only one: the standard library's would copy every
    // byte once more.
    std::setvbuf(mFile, nullptr, _IONBF, 0);
    mBuffer.reset(new char[kFirstBufferSize]);
    mCapacity = kFirstBufferSize;
    ResetPutArea();
    return true;
}

bool PdfFileOutputBuf::WriteThrough(const char* inBytes, size_t inCount) {
    if (inCount > 0 && (mFile == nullptr || std::fwrite(inBytes, 1, inCount, mFile) != inCount))
        mFailed = true;
    // Moves on even after a failed write, so positions keep counting what the caller sent; mFailed
    // carries the loss.
    mBase += int64_t(inCount);
    return !mFailed;
}

bool PdfFileOutputBuf::FlushBuffer() {
    const size_t count = size_t(pptr() - pbase());
    WriteThrough(pbase(), count);
    ResetPutArea();
    return !mFailed;
}

// The FILE is closed and the buffer freed even when an earlier step failed; only the fsync is
// skipped then. The result covers everything since Open, not just this call, and a second Close
// returns false because no file is open.
bool PdfFileOutputBuf::Close(bool inSync) {
    if (mFile == nullptr)
        return false;
    FlushBuffer();
    if (std::fflush(mFile) != 0)
        mFailed = true;
    if (inSync && !mFailed && ::fsync(fileno(mFile)) != 0)
        mFailed = true;
    if (std::fclose(mFile) != 0)
        mFailed = true;
    mFile = nullptr;
    setp(nullptr, nullptr);
    mBuffer.reset();
    mCapacity = 0;
    return !mFailed;
}

bool PdfFileOutputBuf::MakeRoom() {
    if (mCapacity >= kMaxBufferSize)
        return FlushBuffer();
    // The buffer doubles, keeping what it holds, while the output is small
    // enough for it.
    const size_t used = size_t(pptr() - pbase());
    const size_t capacity = std::min(2 * mCapacity, kMaxBufferSize);
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::memcpy(buffer.get(), mBuffer.get(), used);
    mBuffer = std::move(buffer);
    mCapacity = capacity;
    ResetPutArea();
    // ResetPutArea put the write position at the start of the new buffer; this moves it past the
    // bytes carried over.
    pbump(int(used));
    return true;
}

PdfFileOutputBuf::int_type PdfFileOutputBuf::overflow(int_type inByte) {
    if (mFile == nullptr || !MakeRoom())
        return traits_type::eof();
    if (!traits_type::eq_int_type(inByte, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(inByte);
        pbump(1);
    }
    return traits_type::not_eof(inByte);
}

// Fills, enlarges or bypasses the buffer. With a fresh buffer of 16384 bytes, a write of 40000
// enlarges it to 32768, then 65536, and is copied in; a write of 100000 enlarges it the same way
// and then goes to the file directly.
std::streamsize PdfFileOutputBuf::xsputn(const char* inBytes, std::streamsize inCount) {
    if (mFile == nullptr || inCount <= 0)
        return 0;
    const char* bytes = inBytes;
    size_t left = size_t(inCount);
    while (left > 0) {
        const size_t room = size_t(epptr() - pptr());
        if (left <= room) {
            std::memcpy(pptr(), bytes, left);
            pbump(int(left));
            return inCount;
        }
        if (mCapacity < kMaxBufferSize) {
            MakeRoom();
            continue;
        }
        // The buffer is at its largest: it goes out, and a piece at least
        // as large as the buffer follows it directly.
        if (!FlushBuffer())
            return inCount - std::streamsize(left);
        if (left >= mCapacity) {
            if (!WriteThrough(bytes, left))
                return inCount - std::streamsize(left);
            return inCount;
        }
    }
    return inCount;
}

int PdfFileOutputBuf::sync() {
    // Hands the bytes to the system but does not fsync; only Close(true) does.
    return mFile != nullptr && FlushBuffer() && std::fflush(mFile) == 0 ? 0 : -1;
}

PdfFileOutputBuf::pos_type PdfFileOutputBuf::seekoff(off_type inOffset,
                                                     std::ios_base::seekdir inDir,
                                                     std::ios_base::openmode inMode) {
    // With mBase at 65536 and 100 bytes buffered this gives 65636. tellp asks for offset 0 from
    // the current position, so it is answered without a flush.
    const int64_t here = mBase + int64_t(pptr() - pbase());
    if (inDir == std::ios_base::cur && inOffset == 0)
        return pos_type(here);
    if (inDir == std::ios_base::beg)
        return seekpos(pos_type(inOffset), inMode);
    if (inDir == std::ios_base::cur)
        return seekpos(pos_type(here + inOffset), inMode);
    return pos_type(off_type(-1));
}

PdfFileOutputBuf::pos_type PdfFileOutputBuf::seekpos(pos_type inPos, std::ios_base::openmode) {
    const int64_t target = int64_t(inPos);
    if (mFile == nullptr || target < 0)
        return pos_type(off_type(-1));
    // A position inside the buffer moves the put pointer; anything else
    // writes the buffer out and moves the file.
    if (target >= mBase && target <= mBase + int64_t(pptr() - pbase())) {
        ResetPutArea();
        pbump(int(target - mBase));
        return inPos;
    }
    // The flush writes at the old file position and advances mBase, so it must come before both
    // the seek and the new mBase.
    if (!FlushBuffer() || ::fseeko(mFile, off_t(target), SEEK_SET) != 0)
        return pos_type(off_type(-1));
    mBase = target;
    return inPos;
}
