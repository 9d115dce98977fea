// Byte streams over files for reading and writing whole PDF documents.
//
// PdfFileOutput writes through one buffer and counts its position itself, so
// asking where the next object starts costs no system call; Close flushes and
// syncs the data to disk and reports whether every byte made it, which a save
// checks before it replaces anything. The buffer is not filled in advance and
// grows with what is written, up to kMaxBufferSize, so saving a small
// document touches little memory; a write at least as large as the buffer
// goes to the file directly.
// Documents read their files through PdfByteSource (IO/Storage).
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

class PdfFileOutputBuf : public std::streambuf {
  public:
    PdfFileOutputBuf() = default;
    ~PdfFileOutputBuf() override;
    PdfFileOutputBuf(const PdfFileOutputBuf&) = delete;
    PdfFileOutputBuf& operator=(const PdfFileOutputBuf&) = delete;

    // Creates or truncates the file; false when it cannot be opened.
    bool Open(const UFileSpecCore& inFile);
    // Writes what is buffered, syncs the file to disk and closes it; false
    // when any write, the sync or the close failed.
    bool Close(bool inSync);
    bool IsOpen() const { return mFile != nullptr; }
    // Bytes of buffer held (0 when closed).
    size_t BufferCapacity() const { return mCapacity; }

    static constexpr size_t kFirstBufferSize = size_t(16) << 10;
    static constexpr size_t kMaxBufferSize = size_t(64) << 10;

  protected:
    int_type overflow(int_type inByte) override;
    std::streamsize xsputn(const char* inBytes, std::streamsize inCount) override;
    int sync() override;
    pos_type seekoff(off_type inOffset, std::ios_base::seekdir inDir,
                     std::ios_base::openmode inMode) override;
    pos_type seekpos(pos_type inPos, std::ios_base::openmode inMode) override;

  private:
    bool FlushBuffer();
    // Room for at least one more byte: the buffer grows while below its
    // largest size, else it is written out.
    bool MakeRoom();
    // Writes the bytes to the file unbuffered.
    bool WriteThrough(const char* inBytes, size_t inCount);
    // The put area over the whole buffer, empty.
    void ResetPutArea() { setp(mBuffer.get(), mBuffer.get() + mCapacity); }

    std::FILE* mFile = nullptr;
    std::unique_ptr<char[]> mBuffer;
    size_t mCapacity = 0;
    // File offset of the first buffered byte.
    int64_t mBase = 0;
    bool mFailed = false;
};

class PdfFileOutput : public std::ostream {
  public:
    PdfFileOutput() : std::ostream(nullptr) { rdbuf(&mBuf); }
    bool Open(const UFileSpecCore& inFile) {
        clear();
        if (!mBuf.Open(inFile))
            setstate(std::ios::failbit);
        return mBuf.IsOpen();
    }
    // False when anything written was lost.
    bool Close(bool inSync = true) { return mBuf.Close(inSync) && !bad(); }
    size_t BufferCapacity() const { return mBuf.BufferCapacity(); }

  private:
    PdfFileOutputBuf mBuf;
};
