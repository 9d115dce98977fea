// A read-only input stream over bytes held elsewhere (a decoded object
// stream), without copying them. The bytes must outlive the stream.
#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>

// The whole block becomes the get area at once, so reading only moves a pointer; with no underflow
// override, the base class reports the end of input once the block is used up.
class PdfMemoryStreamBuf : public std::streambuf {
  public:
    PdfMemoryStreamBuf(const char* inBytes, int64_t inLength) {
        char* begin = const_cast<char*>(inBytes);
        setg(begin, begin, begin + inLength);
    }

  protected:
    pos_type seekoff(off_type inOffset, std::ios_base::seekdir inDir,
                     std::ios_base::openmode /*inMode*/) override {
        const off_type base = inDir == std::ios_base::beg   ? 0
                              : inDir == std::ios_base::cur ? off_type(gptr() - eback())
                                                            : off_type(egptr() - eback());
        const off_type target = base + inOffset;
        // Of 100 bytes, target 100 is the end and allowed; 101 or -1 fails and leaves the position
        // as it was.
        if (target < 0 || target > off_type(egptr() - eback()))
            return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type inPos, std::ios_base::openmode inMode) override {
        return seekoff(off_type(inPos), std::ios_base::beg, inMode);
    }
};

class PdfMemoryIStream : public std::istream {
  public:
    PdfMemoryIStream(const char* inBytes, int64_t inLength)
        : std::istream(nullptr), mBuf(inBytes, inLength) {
        // The base is constructed before mBuf, hence the null buffer first; setting the real one
        // also clears the badbit that null left.
        rdbuf(&mBuf);
    }

  private:
    PdfMemoryStreamBuf mBuf;
};
