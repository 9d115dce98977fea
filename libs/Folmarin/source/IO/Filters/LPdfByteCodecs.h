// The byte-level pieces of the ASCIIHex, ASCII85 and RunLength encodings,
// independent of the filter chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// White space between the digits of the ASCII encodings: the C library's
// white space and NUL (PDF white space).
bool PdfIsCodecSpace(int inByte);

// ASCIIHex: the value 0-15 of a hexadecimal digit (0-9, A-F, a-f), else -1.
int PdfHexDigitValue(int inByte);
// The two upper-case digits of a byte, high nibble first.
void PdfHexEncodeByte(uint8_t inByte, char outDigits[2]);

// ASCII85: decodes a group of inCount characters (2 to 5; missing ones count
// as "u") into outBytes and returns the bytes it stands for (inCount - 1).
// Characters are not range-checked; the value wraps modulo 2^32.
size_t PdfA85DecodeGroup(const uint8_t* inChars, size_t inCount, uint8_t outBytes[4]);
// Encodes inCount bytes (1 to 4; a short group is padded with zeros) into
// outChars and returns the characters to write: "z" for four zero bytes,
// otherwise inCount + 1 digits.
size_t PdfA85EncodeGroup(const uint8_t* inBytes, size_t inCount, char outChars[5]);

// RunLength encoder: a run of 2 to 128 equal bytes becomes a run record
// (257 - count, byte); other bytes form literal records of 1 to 128 bytes
// (count - 1, bytes), a literal ending where two equal bytes begin. The
// record still growing is kept until more bytes or Finish decide it.
class LPdfRunLengthEncoder {
  public:
    // Appends the records completed by inData to ioOut.
    void Encode(const uint8_t* inData, size_t inCount, std::vector<uint8_t>& ioOut);
    // Appends the pending record and the end-of-data byte 128.
    void Finish(std::vector<uint8_t>& ioOut);
    void Reset();

  private:
    void FlushLiteral(size_t inCount, std::vector<uint8_t>& ioOut);
    void FlushRun(std::vector<uint8_t>& ioOut);

    uint8_t mLiteral[128] = {};
    size_t mLiteralCount = 0;
    uint8_t mRunByte = 0;
    size_t mRunCount = 0; // 0 when no run is pending
};
