/*
 * Holds the stateless digit and group conversions of the two ASCII encodings, and a run-length
 * encoder that keeps its unfinished record between Encode calls until Finish writes it.
 */
#include "IO/Filters/LPdfByteCodecs.h"

#include <cctype>

bool PdfIsCodecSpace(int inByte) {
    // The sign test keeps an end value of -1 from counting as a space and from reaching isspace,
    // which is undefined for most negative values.
    return inByte == 0 || (inByte > 0 && std::isspace(inByte));
}

int PdfHexDigitValue(int inByte) {
    if (inByte >= '0' && inByte <= '9')
        return inByte - '0';
    if (inByte >= 'A' && inByte <= 'F')
        return inByte - 'A' + 10;
    if (inByte >= 'a' && inByte <= 'f')
        return inByte - 'a' + 10;
    return -1;
}

void PdfHexEncodeByte(uint8_t inByte, char outDigits[2]) {
    static const char kDigits[] = "0123456789ABCDEF";
    outDigits[0] = kDigits[inByte >> 4];
    outDigits[1] = kDigits[inByte & 0x0F];
}

size_t PdfA85DecodeGroup(const uint8_t* inChars, size_t inCount, uint8_t outBytes[4]) {
    if (inCount < 2)
        return 0;
    if (inCount > 5)
        inCount = 5;
    uint32_t value = 0;
    for (size_t k = 0; k < 5; ++k) {
        // Padding with "u" makes up for the digits the encoder dropped. The byte 0x41 is written
        // as "5l"; padded with "u" its top byte decodes to 0x41, while padding with "!" would give
        // 0x40.
        const uint32_t digit = k < inCount ? uint32_t(inChars[k]) - 33u : uint32_t('u' - 33);
        value = value * 85u + digit; // wraps modulo 2^32
    }
    outBytes[0] = uint8_t(value >> 24);
    outBytes[1] = uint8_t(value >> 16);
    outBytes[2] = uint8_t(value >> 8);
    outBytes[3] = uint8_t(value);
    return inCount - 1;
}

size_t PdfA85EncodeGroup(const uint8_t* inBytes, size_t inCount, char outChars[5]) {
    if (inCount == 0)
        return 0;
    if (inCount > 4)
        inCount = 4;
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k)
        value = (value << 8) | (k < inCount ? inBytes[k] : 0u);
    // A short group of zeros must keep its digits, because their number carries the length: two
    // zero bytes become "!!!".
    if (inCount == 4 && value == 0) {
        outChars[0] = 'z';
        return 1;
    }
    // Division yields the lowest digit first, so the array is filled from the back.
    for (size_t k = 5; k-- > 0;) {
        outChars[k] = char('!' + value % 85u);
        value /= 85u;
    }
    return inCount + 1;
}

void LPdfRunLengthEncoder::Reset() {
    mLiteralCount = 0;
    mRunCount = 0;
}

void LPdfRunLengthEncoder::FlushLiteral(size_t inCount, std::vector<uint8_t>& ioOut) {
    // Without this test a count of 0 would wrap to the length byte 255. Resetting mLiteralCount is
    // left to the caller.
    if (inCount == 0)
        return;
    ioOut.push_back(uint8_t(inCount - 1));
    ioOut.insert(ioOut.end(), mLiteral, mLiteral + inCount);
}

void LPdfRunLengthEncoder::FlushRun(std::vector<uint8_t>& ioOut) {
    ioOut.push_back(uint8_t(257 - mRunCount));
    ioOut.push_back(mRunByte);
    mRunCount = 0;
}

void LPdfRunLengthEncoder::Encode(const uint8_t* inData, size_t inCount,
                                  std::vector<uint8_t>& ioOut) {
    // A run and a literal are never pending together. The bytes 1 2 2 2 3 give the records (0, 1)
    // and (254, 2), and 3 stays pending as a literal.
    for (size_t i = 0; i < inCount; ++i) {
        const uint8_t byte = inData[i];
        if (mRunCount > 0) {
            if (byte == mRunByte && mRunCount < 128) {
                ++mRunCount;
                continue;
            }
            FlushRun(ioOut);
            mLiteral[0] = byte;
            mLiteralCount = 1;
        } else if (mLiteralCount > 0 && byte == mLiteral[mLiteralCount - 1]) {
            // Two equal bytes end the literal and start a run.
            FlushLiteral(mLiteralCount - 1, ioOut);
            mLiteralCount = 0;
            mRunByte = byte;
            mRunCount = 2;
        } else {
            if (mLiteralCount == 128) {
                FlushLiteral(128, ioOut);
                mLiteralCount = 0;
            }
            mLiteral[mLiteralCount++] = byte;
        }
    }
}

void LPdfRunLengthEncoder::Finish(std::vector<uint8_t>& ioOut) {
    if (mRunCount > 0)
        FlushRun(ioOut);
    FlushLiteral(mLiteralCount, ioOut);
    mLiteralCount = 0;
    ioOut.push_back(128);
}
