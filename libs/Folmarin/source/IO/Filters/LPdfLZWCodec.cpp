/*
 * Turns LZW codes into bytes and bytes into codes, in pieces of any size. The decoder keeps its
 * bits, its table and the undelivered rest of a string between calls, so a caller may stop at any
 * input or output boundary and go on later. The encoder holds the longest match so far as a
 * pending prefix, looks up prefix and byte in a hash table, and packs codes into a block for the
 * sink. Finish must follow the last Encode, and Reset starts new data. Both sides must change the
 * code width at the same code, although the encoder's table runs one entry ahead.
 */
#include "IO/Filters/LPdfLZWCodec.h"

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kMaxWidth = 12;

} // namespace

// --- Decoder ------------------------------------------------------------------

LPdfLZWDecoder::LPdfLZWDecoder(int32_t inEarlyChange) : mEarlyChange(inEarlyChange != 0 ? 1 : 0) {
    for (uint32_t code = 0; code < 256; ++code)
        mSuffix[code] = uint8_t(code);
    Reset();
}

// Old prefixes and suffixes may stay in the arrays: Expand accepts no code above mNextCode, so an
// entry is written again before it is read. kNoCode marks the next code as the first of its table,
// which defines no entry.
void LPdfLZWDecoder::ClearTable() {
    mNextCode = kFirstFreeCode;
    mCodeWidth = 9;
    mPreviousCode = kNoCode;
}

void LPdfLZWDecoder::Reset() {
    ClearTable();
    mStackTop = 0;
    mFirstByte = 0;
    mBitBuffer = 0;
    mBitCount = 0;
    mEnded = false;
    mBadCode = 0;
}

// Walks the prefixes from the last byte of the string back to its first, so the string lies
// reversed on the stack and Decode pops it in order. The byte reached last is the string's first
// byte, which Decode then uses as the suffix of the entry it defines.
bool LPdfLZWDecoder::Expand(uint32_t inCode) {
    size_t top = 0;
    uint32_t code = inCode;
    // If 65 is the first code and 258 follows at once, 258 is still being defined: the stack gets
    // 65 from mFirstByte and 65 from mPreviousCode, so the string is 65 65.
    if (inCode == mNextCode) {
        // The code being defined: the previous string and its own first byte.
        mStack[top++] = mFirstByte;
        code = mPreviousCode;
    } else if (inCode > mNextCode) {
        return false;
    }
    // Prefixes always name smaller codes, so the walk ends; the stack holds
    // the longest string a 12-bit table can define.
    while (code > 255) {
        if (top + 1 >= kStackSize)
            return false;
        mStack[top++] = mSuffix[code];
        code = mPrefix[code];
    }
    mStack[top++] = uint8_t(code);
    mFirstByte = uint8_t(code);
    mStackTop = top;
    return true;
}

LPdfLZWDecoder::EStatus LPdfLZWDecoder::Decode(const uint8_t* inData, size_t inCount,
                                               size_t& outConsumed, uint8_t* outBuffer,
                                               size_t inCapacity, size_t& outProduced) {
    outConsumed = 0;
    outProduced = 0;
    for (;;) {
        // Bytes of the last string go out before another code is read. When the output fills up
        // midway, the rest waits on the stack for the next call.
        while (mStackTop > 0) {
            if (outProduced == inCapacity)
                return EStatus::kOutputFull;
            outBuffer[outProduced++] = mStack[--mStackTop];
        }
        if (mEnded)
            return mBadCode != 0 ? EStatus::kBadCode : EStatus::kEnd;
        // At most 11 bits are held before a byte is added, so the buffer never holds more than 19.
        while (mBitCount < mCodeWidth) {
            if (outConsumed == inCount)
                return EStatus::kNeedInput;
            mBitBuffer = (mBitBuffer << 8) | inData[outConsumed++];
            mBitCount += 8;
        }
        mBitCount -= mCodeWidth;
        const uint32_t code = (mBitBuffer >> mBitCount) & ((1u << mCodeWidth) - 1u);
        mBitBuffer &= (1u << mBitCount) - 1u;

        if (code == kClearCode) {
            ClearTable();
            continue;
        }
        if (code == kEndCode) {
            mEnded = true;
            continue;
        }
        if (mPreviousCode == kNoCode) {
            // First code of a table: a single byte.
            if (code > 255) {
                // Codes 256 and 257 were handled above, so a bad code is at least 258 and a
                // nonzero mBadCode can mark the failure.
                mBadCode = code;
                mEnded = true;
                continue;
            }
            mStack[0] = uint8_t(code);
            mStackTop = 1;
            mFirstByte = uint8_t(code);
            mPreviousCode = code;
            continue;
        }
        if (!Expand(code)) {
            mBadCode = code;
            mEnded = true;
            continue;
        }
        // The new entry is the previous string plus the first byte of this one, so it has to wait
        // until Expand has set mFirstByte. With 4096 codes defined nothing more is added until a
        // Clear code, but decoding goes on.
        if (mNextCode < kMaxCodes) {
            mPrefix[mNextCode] = uint16_t(mPreviousCode);
            mSuffix[mNextCode] = mFirstByte;
            ++mNextCode;
            // With mEarlyChange 1, defining code 510 makes mNextCode 511, and 511 + 1 = 512 moves
            // the width from 9 to 10 bits for the next code.
            if (mCodeWidth < kMaxWidth && mNextCode + uint32_t(mEarlyChange) == (1u << mCodeWidth))
                ++mCodeWidth;
        }
        mPreviousCode = code;
    }
}

// --- Encoder ------------------------------------------------------------------

LPdfLZWEncoder::LPdfLZWEncoder(int32_t inEarlyChange) : mEarlyChange(inEarlyChange != 0 ? 1 : 0) {
    Reset();
}

void LPdfLZWEncoder::ClearTable() {
    mHashKey.fill(-1);
    mNextCode = kFirstFreeCode;
    mCodeWidth = 9;
}

void LPdfLZWEncoder::Reset() {
    ClearTable();
    mBlockPos = 0;
    mBitBuffer = 0;
    mBitCount = 0;
    mPendingPrefix = -1;
    mFailed = false;
    // The Clear code opens the data; the empty block has room for it.
    mBitBuffer = kClearCode;
    mBitCount = 9;
    // Clear is 1 0000 0000 in binary: the upper eight bits are stored as 0x80 and one zero bit
    // stays for the next code.
    mBlock[mBlockPos++] = uint8_t(mBitBuffer >> 1);
    mBitCount = 1;
    mBitBuffer &= 1u;
}

// Linear probing stops at the first empty slot. There always is one, since at most 3838 entries
// (4096 - 258) share 8192 slots.
int32_t LPdfLZWEncoder::Find(uint32_t inPrefix, uint8_t inByte) const {
    const int32_t key = int32_t((inPrefix << 8) | inByte);
    size_t slot = (uint32_t(key) * 2654435761u) >> 19; // 13 bits
    while (mHashKey[slot] != -1) {
        if (mHashKey[slot] == key)
            return mHashCode[slot];
        slot = (slot + 1) & (kHashSize - 1);
    }
    return -1;
}

// Expects a pair that Find has just reported missing; duplicates are not checked for.
void LPdfLZWEncoder::Insert(uint32_t inPrefix, uint8_t inByte, uint32_t inCode) {
    const int32_t key = int32_t((inPrefix << 8) | inByte);
    size_t slot = (uint32_t(key) * 2654435761u) >> 19;
    while (mHashKey[slot] != -1)
        slot = (slot + 1) & (kHashSize - 1);
    mHashKey[slot] = key;
    mHashCode[slot] = uint16_t(inCode);
}

// One step per call is enough, because the table size rises by at most one between calls.
void LPdfLZWEncoder::GrowFor(uint32_t inTableSize) {
    if (mCodeWidth < kMaxWidth && inTableSize + uint32_t(mEarlyChange) >= (1u << mCodeWidth))
        ++mCodeWidth;
}

bool LPdfLZWEncoder::PutCode(uint32_t inCode, const Sink& inSink) {
    mBitBuffer = (mBitBuffer << mCodeWidth) | inCode;
    mBitCount += mCodeWidth;
    while (mBitCount >= 8) {
        mBitCount -= 8;
        mBlock[mBlockPos++] = uint8_t(mBitBuffer >> mBitCount);
        if (mBlockPos == kBlockSize) {
            mBlockPos = 0;
            // After a refused block the encoder stays failed until Reset: Encode and Finish then
            // return false without writing.
            if (!inSink(mBlock.data(), kBlockSize)) {
                mFailed = true;
                return false;
            }
        }
    }
    mBitBuffer &= (1u << mBitCount) - 1u;
    return true;
}

bool LPdfLZWEncoder::Encode(const uint8_t* inData, size_t inCount, const Sink& inSink) {
    for (size_t i = 0; i < inCount && !mFailed; ++i) {
        const uint8_t byte = inData[i];
        if (mPendingPrefix < 0) {
            mPendingPrefix = byte;
            continue;
        }
        const int32_t found = Find(uint32_t(mPendingPrefix), byte);
        if (found >= 0) {
            mPendingPrefix = found;
            continue;
        }
        if (mNextCode >= kMaxCodes) {
            // Table full: the decoder's table holds 4095 codes after this one.
            if (!PutCode(uint32_t(mPendingPrefix), inSink) || !PutCode(kClearCode, inSink))
                return false;
            // The table is cleared only after the Clear code is packed, so that code still has the
            // 12 bits the decoder reads it with.
            ClearTable();
            mPendingPrefix = byte;
            continue;
        }
        // The decoder reads this code with one entry fewer than the encoder
        // has defined so far.
        GrowFor(mNextCode - 1);
        Insert(uint32_t(mPendingPrefix), byte, mNextCode++);
        if (!PutCode(uint32_t(mPendingPrefix), inSink))
            return false;
        mPendingPrefix = byte;
    }
    return !mFailed;
}

bool LPdfLZWEncoder::Finish(const Sink& inSink) {
    if (mFailed)
        return false;
    if (mPendingPrefix >= 0) {
        GrowFor(mNextCode - 1);
        if (!PutCode(uint32_t(mPendingPrefix), inSink))
            return false;
        // Reading the last prefix defines one more entry at the decoder,
        // unless it was the first code of its table.
        GrowFor(mNextCode == kFirstFreeCode ? kFirstFreeCode - 1 : mNextCode);
        mPendingPrefix = -1;
    }
    // Without any input no prefix is pending, and Clear and the end code alone give the bytes 0x80
    // 0x40 0x40.
    if (!PutCode(kEndCode, inSink))
        return false;
    if (mBitCount > 0) {
        // Zero bits complete the last byte; the block always has room for it
        // since PutCode passes a full block down at once.
        mBlock[mBlockPos++] = uint8_t(mBitBuffer << (8 - mBitCount));
        mBitBuffer = 0;
        mBitCount = 0;
    }
    if (mBlockPos > 0) {
        const size_t count = mBlockPos;
        mBlockPos = 0;
        if (!inSink(mBlock.data(), count)) {
            mFailed = true;
            return false;
        }
    }
    return true;
}
