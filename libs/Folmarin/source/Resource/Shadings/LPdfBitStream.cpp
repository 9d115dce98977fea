/*
 * Packs and unpacks bit fields through a 32-bit buffer whose pending bits sit at the top, mCount
 * telling how many are valid. The reader refills it only when it is empty. The writer empties it
 * when another bit finds it full, so the last bits reach the stream only through Flush.
 */
#include "Resource/Shadings/LPdfBitStream.h"

#include "IO/LPdfStream.h"

bool LPdfBitReader::Read(int inBits, uint32_t& outValue) {
    outValue = 0;
    mShort = false;
    int left = inBits;
    while (left > 0) {
        if (mCount == 0) {
            mBuffer = 0;
            for (int k = 0; k < 4; ++k) {
                const int byte = mStream != nullptr ? mStream->GetByte() : -1;
                if (byte < 0)
                    break;
                mBuffer |= uint32_t(byte) << (24 - 8 * k);
                mCount += 8;
            }
            if (mCount == 0) {
                // With 12 bits wanted and 8 left, the value is that last byte, right-aligned, and
                // mShort is set.
                if (left == inBits)
                    return false;
                mShort = true;
                return true;
            }
        }
        // As many bits as the buffer holds, up to what is still wanted.
        const int take = left < mCount ? left : mCount;
        // Widened to 64 bits because take can be 32, an undefined shift for a 32-bit operand.
        const uint64_t wide = (uint64_t(outValue) << take) | (mBuffer >> (32 - take));
        outValue = uint32_t(wide);
        mBuffer = take == 32 ? 0 : mBuffer << take;
        mCount -= take;
        left -= take;
    }
    return true;
}

bool LPdfBitWriter::Write(int inBits, uint32_t inValue) {
    if (inBits <= 0)
        return true;
    const int bits = inBits > 32 ? 32 : inBits;
    uint32_t value = bits == 32 ? inValue : inValue << (32 - bits);
    for (int i = 0; i < bits; ++i) {
        if (mCount == 32)
            Emit(4);
        mBuffer |= (value >> 31) << (31 - mCount);
        ++mCount;
        value <<= 1;
    }
    return true;
}

void LPdfBitWriter::Flush() {
    // 9 held bits go out as 2 bytes.
    if (mCount > 0)
        Emit((mCount + 7) / 8);
}

void LPdfBitWriter::Emit(int inBytes) {
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k)
        bytes[k] = uint8_t(mBuffer >> (24 - 8 * k));
    if (mStream != nullptr)
        mStream->WriteBlock(bytes, inBytes);
    mBuffer = 0;
    mCount = 0;
}
