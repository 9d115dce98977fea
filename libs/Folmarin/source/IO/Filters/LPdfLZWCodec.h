// LZW coding of LZWDecode data, independent of the filter chain: codes of 9 to
// 12 bits, most significant bit first, Clear 256, end of data 257, first free
// code 258. With EarlyChange 1 (the default) the code width grows one code
// early: at table sizes 511, 1023 and 2047; with EarlyChange 0 at 512, 1024
// and 2048.
//
// Both sides work in fixed tables: the decoder never defines codes beyond
// 4095 and rejects codes that are not yet defined, so a decoded string always
// fits its stack; the encoder writes Clear when its table is full.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

class LPdfLZWDecoder {
  public:
    enum class EStatus {
        kNeedInput,  // all input consumed; give more (or end the data)
        kOutputFull, // the output buffer is full
        kEnd,        // end-of-data code read; further calls produce nothing
        kBadCode,    // a code that is not defined yet; the data ends
    };

    explicit LPdfLZWDecoder(int32_t inEarlyChange = 1);

    // Fresh table, no pending bits or bytes.
    void Reset();

    // Decodes [inData, inData + inCount) into outBuffer (inCapacity bytes).
    // outConsumed: input bytes taken (all, unless the data ended or the
    // output filled up); outProduced: bytes written.
    EStatus Decode(const uint8_t* inData, size_t inCount, size_t& outConsumed, uint8_t* outBuffer,
                   size_t inCapacity, size_t& outProduced);

    // The code that was not defined (after kBadCode) and the number of codes
    // defined when it was read.
    uint32_t GetBadCode() const { return mBadCode; }
    uint32_t GetNextCode() const { return mNextCode; }
    uint32_t GetCodeWidth() const { return mCodeWidth; }

  private:
    static constexpr uint32_t kNoCode = 0xFFFFFFFFu;
    static constexpr uint32_t kMaxCodes = 4096; // codes 0 to 4095
    static constexpr size_t kStackSize = 4096;  // longest string: 4096 - 257 bytes

    // Expands inCode (below mNextCode, or equal to it: the code being
    // defined) onto the stack; false for a code that is not defined.
    bool Expand(uint32_t inCode);
    void ClearTable();

    int32_t mEarlyChange;
    std::array<uint16_t, kMaxCodes> mPrefix{};
    std::array<uint8_t, kMaxCodes> mSuffix{};
    std::array<uint8_t, kStackSize> mStack{};
    size_t mStackTop = 0; // bytes of the pending string on the stack, delivered from the top
    uint32_t mNextCode = 258;
    uint32_t mCodeWidth = 9;
    uint32_t mPreviousCode = kNoCode;
    uint8_t mFirstByte = 0;
    uint32_t mBitBuffer = 0;
    uint32_t mBitCount = 0;
    bool mEnded = false;
    uint32_t mBadCode = 0;
};

class LPdfLZWEncoder {
  public:
    // Receives each completed block of code bytes; false stops the encoder.
    using Sink = std::function<bool(const uint8_t* inData, size_t inCount)>;
    static constexpr size_t kBlockSize = 4096;

    explicit LPdfLZWEncoder(int32_t inEarlyChange = 1);

    // Fresh table; the Clear code is written first.
    void Reset();
    bool Encode(const uint8_t* inData, size_t inCount, const Sink& inSink);
    // Writes the pending prefix, the end-of-data code and the bits up to the
    // next byte boundary, and passes the rest of the block down.
    bool Finish(const Sink& inSink);

    uint32_t GetNextCode() const { return mNextCode; }
    uint32_t GetCodeWidth() const { return mCodeWidth; }

  private:
    static constexpr uint32_t kMaxCodes = 4096;
    static constexpr size_t kHashSize = 8192; // power of two, twice the table

    bool PutCode(uint32_t inCode, const Sink& inSink);
    // The width for the next code written, given the decoder's table size
    // inTableSize when it reads that code.
    void GrowFor(uint32_t inTableSize);
    void ClearTable();
    int32_t Find(uint32_t inPrefix, uint8_t inByte) const;
    void Insert(uint32_t inPrefix, uint8_t inByte, uint32_t inCode);

    int32_t mEarlyChange;
    std::array<int32_t, kHashSize> mHashKey{}; // (prefix << 8 | byte), -1 empty
    std::array<uint16_t, kHashSize> mHashCode{};
    std::array<uint8_t, kBlockSize> mBlock{};
    size_t mBlockPos = 0;
    uint32_t mBitBuffer = 0;
    uint32_t mBitCount = 0;
    uint32_t mNextCode = 258;
    uint32_t mCodeWidth = 9;
    int32_t mPendingPrefix = -1;
    bool mFailed = false;
};
