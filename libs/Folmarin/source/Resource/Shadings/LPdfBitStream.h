// Values of 1 to 32 bits read from and written to stream data, most
// significant bit first, with no alignment between values (the packed data
// of mesh shadings). Both borrow their stream.
#pragma once

#include <cstdint>

class LPdfStream;

class LPdfBitReader {
  public:
    explicit LPdfBitReader(LPdfStream* inStream) : mStream(inStream) {}

    // Reads inBits bits into outValue (nothing and true for inBits <= 0).
    // False when the data had ended before the first bit; when it ends
    // within the value, true with the bits read so far (LastReadWasShort
    // then tells).
    bool Read(int inBits, uint32_t& outValue);
    // Reads a whole value: false when the data ends before its last bit.
    bool ReadWhole(int inBits, uint32_t& outValue) { return Read(inBits, outValue) && !mShort; }
    bool LastReadWasShort() const { return mShort; }

  private:
    LPdfStream* mStream;
    uint32_t mBuffer = 0;
    int mCount = 0;
    bool mShort = false;
};

class LPdfBitWriter {
  public:
    explicit LPdfBitWriter(LPdfStream* inStream) : mStream(inStream) {}

    // Writes the inBits low bits of inValue (nothing for inBits <= 0).
    bool Write(int inBits, uint32_t inValue);
    // Writes the bits held, the last byte padded with zero bits.
    void Flush();

  private:
    void Emit(int inBytes);

    LPdfStream* mStream;
    uint32_t mBuffer = 0;
    int mCount = 0;
};
