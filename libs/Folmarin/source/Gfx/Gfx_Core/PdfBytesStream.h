// PdfBytesStream: bytes in memory as a content stream, read by a content
// lexer or written by it (the content rewrite's input and output, and the
// edit states' commits to an output stream).
#pragma once

#include "IO/LPdfStream.h"

#include <algorithm>
#include <cstring>
#include <string>

// Holds a byte string with one position that reading, writing and seeking share, so bytes just
// written are read back only after the position is moved or the stream reopened. The position
// stays between 0 and the size.
class PdfBytesStream : public LPdfStream {
  public:
    explicit PdfBytesStream(std::string inData = {}) : mData(std::move(inData)) {}
    std::string mData;
    int64_t mPos = 0;

    int64_t GetMarker() override { return mPos; }
    int SetMarker(int64_t inOffset, int inWhence) override {
        const int64_t target = inWhence == 0   ? inOffset
                               : inWhence == 1 ? mPos + inOffset
                                               : int64_t(mData.size()) + inOffset;
        // A target equal to the size is allowed, as appending starts there.
        if (target < 0 || target > int64_t(mData.size()))
            return -1;
        mPos = target;
        return 0;
    }
    void Open(uint32_t) override { mPos = 0; }
    int64_t GetSize() override { return int64_t(mData.size()); }
    void SetSize(int64_t inSize) override {
        mData.resize(size_t(std::max<int64_t>(inSize, 0)));
        mPos = std::min<int64_t>(mPos, int64_t(mData.size()));
    }
    int Read(void* outBuffer, int64_t& ioLength) override {
        // With 10 bytes and position 8, asking for 4 gives 2 and status 0; the next call gives
        // length 0 and -1.
        const int64_t n = std::min<int64_t>(ioLength, int64_t(mData.size()) - mPos);
        if (n <= 0) {
            const bool asked = ioLength != 0;
            ioLength = 0;
            return asked ? -1 : 0;
        }
        std::memcpy(outBuffer, mData.data() + mPos, size_t(n));
        mPos += n;
        ioLength = n;
        return 0;
    }
    int Write(const void* inBytes, int64_t& ioLength) override {
        if (ioLength <= 0)
            return 0;
        // Overwrites in place and grows only past the end: 4 bytes written at position 8 of 10
        // make the size 12.
        if (mPos + ioLength > int64_t(mData.size()))
            mData.resize(size_t(mPos + ioLength));
        std::memcpy(mData.data() + mPos, inBytes, size_t(ioLength));
        mPos += ioLength;
        return 0;
    }
    int PeekByte() override {
        // The unsigned cast keeps byte 0xFF as 255, distinct from -1 at the end.
        return mPos < int64_t(mData.size()) ? int(uint8_t(mData[size_t(mPos)])) : -1;
    }
    int GetByte() override {
        const int c = PeekByte();
        if (c >= 0)
            ++mPos;
        return c;
    }
};
