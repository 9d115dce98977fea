/*
 * Reads bytes by absolute offset, from an open descriptor or from a string, and layers a buffered,
 * seekable input stream on top. The stream asks its source for blocks and keeps the position
 * itself, as the offset of its buffer plus the read pointer's place in it. Sources are held by
 * shared pointers, so a stream and other readers can use one source, which lives until the last of
 * them lets go. PdfSourceOfInput leads back from such a stream to its source.
 */
#include "IO/Storage/PdfByteSource.h"

#include "utils/file/FileTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns the descriptor and closes it on destruction, which is why copying is disabled. The size is
// the one given at construction and does not follow later changes to the file.
class PdfFileSource : public PdfByteSource {
  public:
    PdfFileSource(int inFd, int64_t inSize) : mFd(inFd), mSize(inSize) {}
    ~PdfFileSource() override { ::close(mFd); }
    PdfFileSource(const PdfFileSource&) = delete;
    PdfFileSource& operator=(const PdfFileSource&) = delete;

    int64_t ReadAt(int64_t inOffset, void* outDest, int64_t inCount) override {
        if (inOffset < 0 || inCount <= 0)
            return 0;
        auto* dest = static_cast<char*>(outDest);
        int64_t done = 0;
        while (done < inCount) {
            // pread takes the offset as an argument and leaves the descriptor's own position
            // alone, so readers sharing it do not disturb each other. It may deliver less than
            // asked, hence the loop.
            const ssize_t got =
                ::pread(mFd, dest + done, size_t(inCount - done), off_t(inOffset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // Bytes already read are reported before the error; a caller that goes on from there
            // gets -1 if the error persists.
            if (got < 0)
                return done > 0 ? done : -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }
    int64_t GetSize() const override { return mSize; }

  private:
    int mFd;
    int64_t mSize;
};

class PdfMemorySource : public PdfByteSource {
  public:
    explicit PdfMemorySource(std::string inBytes) : mBytes(std::move(inBytes)) {}

    int64_t ReadAt(int64_t inOffset, void* outDest, int64_t inCount) override {
        if (inOffset < 0 || inCount <= 0 || inOffset >= GetSize())
            return 0;
        // Clipped by subtraction, as inOffset + inCount could overflow: of 10 bytes, a read of 5
        // at offset 8 gives 2.
        const int64_t count = std::min(inCount, GetSize() - inOffset);
        std::memcpy(outDest, mBytes.data() + inOffset, size_t(count));
        return count;
    }
    int64_t GetSize() const override { return int64_t(mBytes.size()); }

  private:
    std::string mBytes;
};

// The buffer of an input stream over a source. Seeks inside the buffered
// bytes only move the read pointer.
class PdfSourceBuf : public std::streambuf {
  public:
    explicit PdfSourceBuf(std::shared_ptr<PdfByteSource> inSource)
        : mSource(std::move(inSource)), mBuffer(kBufferSize) {
        // An empty read area sends the first read to underflow, which then loads from offset 0.
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
    }
    const std::shared_ptr<PdfByteSource>& GetSource() const { return mSource; }

  protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // Steps past the block just used up, so mBase again names the first byte to load. After a
        // failed read the area is empty, this adds 0, and the position stays correct.
        mBase += egptr() - eback();
        const int64_t got = mSource->ReadAt(mBase, mBuffer.data(), int64_t(mBuffer.size()));
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + std::max<int64_t>(got, 0));
        return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

    // Serves buffered bytes first, then picks a path by what is left: with 100 bytes buffered and
    // 70000 asked for, the remaining 69900 reach the buffer size of 65536 and bypass the buffer.
    std::streamsize xsgetn(char* outBytes, std::streamsize inCount) override {
        std::streamsize done = std::min<std::streamsize>(inCount, egptr() - gptr());
        std::memcpy(outBytes, gptr(), size_t(done));
        gbump(int(done));
        if (done < inCount && inCount - done >= std::streamsize(mBuffer.size())) {
            // Large reads go straight to the source.
            const int64_t at = Position();
            const int64_t got = mSource->ReadAt(at, outBytes + done, int64_t(inCount - done));
            if (got > 0) {
                done += got;
                // The buffer was bypassed, so it is emptied and mBase set behind the bytes
                // delivered; otherwise Position would report a stale offset.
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
            origin = mSource->GetSize();
        return Seek(origin + int64_t(inOffset));
    }

    pos_type seekpos(pos_type inPos, std::ios_base::openmode /*inMode*/) override {
        return Seek(int64_t(inPos));
    }

    // The standard library asks this when the read area is empty; -1 says that no more bytes will
    // come.
    std::streamsize showmanyc() override {
        const int64_t left = mSource->GetSize() - Position();
        return left > 0 ? std::streamsize(left) : -1;
    }

  private:
    int64_t Position() const { return mBase + (gptr() - eback()); }

    pos_type Seek(int64_t inPos) {
        // The end itself is a valid position. A refused seek changes nothing.
        if (inPos < 0 || inPos > mSource->GetSize())
            return pos_type(off_type(-1));
        const int64_t held = egptr() - eback();
        // With mBase 65536 and a full buffer, a seek to 70000 just sets the pointer 4464 bytes in.
        // The position right behind the buffered bytes counts too: the next read then loads the
        // following block.
        if (inPos >= mBase && inPos <= mBase + held) {
            setg(eback(), eback() + (inPos - mBase), egptr());
        } else {
            mBase = inPos;
            setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
        }
        return pos_type(off_type(inPos));
    }

    static constexpr size_t kBufferSize = size_t(64) << 10;
    std::shared_ptr<PdfByteSource> mSource;
    std::vector<char> mBuffer;
    // Source offset of the first buffered byte.
    int64_t mBase = 0;
};

class PdfSourceInput : public std::istream {
  public:
    explicit PdfSourceInput(std::shared_ptr<PdfByteSource> inSource)
        : std::istream(nullptr), mBuf(std::move(inSource)) {
        // The base class is constructed before mBuf exists, so it starts with a null buffer;
        // setting the real one here also clears the error state that the null buffer caused.
        rdbuf(&mBuf);
    }
    const std::shared_ptr<PdfByteSource>& GetSource() const { return mBuf.GetSource(); }

  private:
    PdfSourceBuf mBuf;
};

} // namespace

std::shared_ptr<PdfByteSource> OpenPdfFileSource(const UFileSpecCore& inFile) {
    const std::string path = inFile.native_path();
    if (path.empty())
        return nullptr;
    // Judged on what was opened, and opened without waiting: a pipe or a
    // device in the file's place (also one put there after a look at the
    // path) is refused, never waited on.
    const int fd = tsu::file::open_regular_file(path.c_str());
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // Asks the open descriptor, not the path, so the size belongs to the very file that will be
    // read. Until PdfFileSource takes the descriptor over, a failure has to close it here.
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<PdfFileSource>(fd, int64_t(info.st_size));
}

std::shared_ptr<PdfByteSource> NewPdfMemorySource(std::string inBytes) {
    return std::make_shared<PdfMemorySource>(std::move(inBytes));
}

std::shared_ptr<std::istream> NewPdfSourceInput(std::shared_ptr<PdfByteSource> inSource) {
    if (inSource == nullptr)
        return nullptr;
    return std::make_shared<PdfSourceInput>(std::move(inSource));
}

std::shared_ptr<PdfByteSource> PdfSourceOfInput(const std::istream& inInput) {
    const auto* input = dynamic_cast<const PdfSourceInput*>(&inInput);
    return input != nullptr ? input->GetSource() : nullptr;
}
