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
    mBuffer.resize(kBufferSize);
    setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
    return true;
}

bool PdfFileOutputBuf::FlushBuffer() {
    const size_t count = size_t(pptr() - pbase());
    if (count > 0) {
        if (mFile == nullptr || std::fwrite(pbase(), 1, count, mFile) != count)
            mFailed = true;
        mBase += int64_t(count);
    }
    setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
    return !mFailed;
}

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
    return !mFailed;
}

PdfFileOutputBuf::int_type PdfFileOutputBuf::overflow(int_type inByte) {
    if (mFile == nullptr || !FlushBuffer())
        return traits_type::eof();
    if (!traits_type::eq_int_type(inByte, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(inByte);
        pbump(1);
    }
    return traits_type::not_eof(inByte);
}

std::streamsize PdfFileOutputBuf::xsputn(const char* inBytes, std::streamsize inCount) {
    if (mFile == nullptr)
        return 0;
    std::streamsize done = 0;
    while (done < inCount) {
        std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (!FlushBuffer())
                return done;
            room = epptr() - pptr();
        }
        const std::streamsize piece = std::min(room, inCount - done);
        std::memcpy(pptr(), inBytes + done, size_t(piece));
        pbump(int(piece));
        done += piece;
    }
    return done;
}

int PdfFileOutputBuf::sync() {
    return mFile != nullptr && FlushBuffer() && std::fflush(mFile) == 0 ? 0 : -1;
}

PdfFileOutputBuf::pos_type PdfFileOutputBuf::seekoff(off_type inOffset,
                                                     std::ios_base::seekdir inDir,
                                                     std::ios_base::openmode inMode) {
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
        setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
        pbump(int(target - mBase));
        return inPos;
    }
    if (!FlushBuffer() || ::fseeko(mFile, off_t(target), SEEK_SET) != 0)
        return pos_type(off_type(-1));
    mBase = target;
    return inPos;
}
