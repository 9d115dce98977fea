#include "IO/PdfFileIO.h"

#include "Document/PdfMemoryInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

namespace {

// A file read into memory, with the stream over it.
class PdfOwnedMemoryInput : public std::istream {
  public:
    explicit PdfOwnedMemoryInput(std::string inBytes)
        : std::istream(nullptr), mBytes(std::move(inBytes)),
          mBuf(mBytes.data(), int64_t(mBytes.size())) {
        rdbuf(&mBuf);
    }

  private:
    std::string mBytes;
    PdfMemoryStreamBuf mBuf;
};

} // namespace

namespace {

// Reads a document's file through its own buffer and counts the position
// itself: the tokenizer asks for the position at every token, and a file
// stream of the standard library answers that with a system call (lseek).
class PdfFileInputBuf : public std::streambuf {
  public:
    PdfFileInputBuf() = default;
    ~PdfFileInputBuf() override {
        if (mFd >= 0)
            ::close(mFd);
    }
    PdfFileInputBuf(const PdfFileInputBuf&) = delete;
    PdfFileInputBuf& operator=(const PdfFileInputBuf&) = delete;

    bool Open(const UFileSpecCore& inFile) {
        const std::string path = inFile.native_path();
        if (path.empty())
            return false;
        mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (mFd < 0)
            return false;
        struct stat info {};
        if (::fstat(mFd, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        mSize = int64_t(info.st_size);
        mBuffer.resize(kBufferSize);
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
        return true;
    }

  protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        mBase += egptr() - eback();
        const ssize_t got = Fill(mBuffer.data(), mBuffer.size(), mBase);
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + (got > 0 ? got : 0));
        return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

    std::streamsize xsgetn(char* outBytes, std::streamsize inCount) override {
        std::streamsize done = 0;
        // What the buffer holds first, then large reads straight from the file.
        const std::streamsize held = std::min<std::streamsize>(inCount, egptr() - gptr());
        std::memcpy(outBytes, gptr(), size_t(held));
        gbump(int(held));
        done += held;
        if (done < inCount && inCount - done >= std::streamsize(mBuffer.size())) {
            const int64_t at = Position();
            const ssize_t got = Fill(outBytes + done, size_t(inCount - done), at);
            if (got > 0) {
                done += got;
                mBase = at + got;
                setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
            }
            return done;
        }
        while (done < inCount && underflow() != traits_type::eof()) {
            const std::streamsize part =
                std::min<std::streamsize>(inCount - done, egptr() - gptr());
            std::memcpy(outBytes + done, gptr(), size_t(part));
            gbump(int(part));
            done += part;
        }
        return done;
    }

    pos_type seekoff(off_type inOffset, std::ios_base::seekdir inDir,
                     std::ios_base::openmode /*inMode*/) override {
        int64_t origin = 0;
        if (inDir == std::ios_base::cur)
            origin = Position();
        else if (inDir == std::ios_base::end)
            origin = mSize;
        return Seek(origin + int64_t(inOffset));
    }

    pos_type seekpos(pos_type inPos, std::ios_base::openmode /*inMode*/) override {
        return Seek(int64_t(inPos));
    }

    std::streamsize showmanyc() override {
        const int64_t left = mSize - Position();
        return left > 0 ? std::streamsize(left) : -1;
    }

  private:
    int64_t Position() const { return mBase + (gptr() - eback()); }

    pos_type Seek(int64_t inPos) {
        if (mFd < 0 || inPos < 0)
            return pos_type(off_type(-1));
        const int64_t held = egptr() - eback();
        if (inPos >= mBase && inPos <= mBase + held) {
            setg(eback(), eback() + (inPos - mBase), egptr());
        } else {
            mBase = inPos;
            setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
        }
        return pos_type(off_type(inPos));
    }

    ssize_t Fill(char* outBytes, size_t inCount, int64_t inOffset) {
        if (mFd < 0)
            return -1;
        for (;;) {
            const ssize_t got = ::pread(mFd, outBytes, inCount, off_t(inOffset));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    static constexpr size_t kBufferSize = size_t(64) << 10;
    int mFd = -1;
    int64_t mSize = 0;
    // File offset of the first buffered byte.
    int64_t mBase = 0;
    std::vector<char> mBuffer;
};

class PdfFileInput : public std::istream {
  public:
    PdfFileInput() : std::istream(nullptr) { rdbuf(&mBuf); }
    bool Open(const UFileSpecCore& inFile) { return mBuf.Open(inFile); }

  private:
    PdfFileInputBuf mBuf;
};

} // namespace

std::shared_ptr<std::istream> OpenPdfFileInput(const UFileSpecCore& inFile) {
    auto file = std::make_shared<PdfFileInput>();
    if (!file->Open(inFile))
        return nullptr;
    return file;
}

std::shared_ptr<std::istream> OpenPdfMemoryInput(std::string inBytes) {
    return std::make_shared<PdfOwnedMemoryInput>(std::move(inBytes));
}
