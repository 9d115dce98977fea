// LPdfCCITTFaxDecoder: the decoding core of CCITTFaxDecode data, ITU-T T.4
// one-dimensional (modified Huffman) and two-dimensional (READ) coding and
// T.6 pure two-dimensional coding, into rows of one bit per pixel.
//
// The decoder knows nothing of the filter chain: it pulls its input one byte
// at a time from a byte source (a function answering 0-255, or -1 at the end)
// and hands out one row per DecodeRow. Rows are held as lists of the pixel
// positions where the colour changes (starting with white) and are drawn once
// into the row buffer.
//
// Robustness: every change position is kept within 0..columns and in order,
// reference-line lookups past the list read as the row's end, and a row may
// not hold more changes than its pixels allow, so damaged data can neither
// draw outside the row buffer nor loop without consuming input. A code that
// matches nothing, or input that ends inside a row, ends the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SPdfCCITTFaxParams {
    // Bounds of Columns: wider rows are refused as damaged parameters.
    static constexpr int32_t kMaxColumns = 1 << 20;

    int32_t mK = 0;                 // < 0 pure 2-D; 0 pure 1-D; > 0 mixed (tag bit per row)
    bool mEndOfLine = false;        // rows are preceded by end-of-line codes
    bool mEncodedByteAlign = false; // rows (or their end-of-line codes) are byte aligned
    int32_t mColumns = 1728;        // pixels per row
    int32_t mRows = 0;              // rows to decode; 0 = until the data ends
    bool mEndOfBlock = true;        // the data ends with an end-of-block code
    bool mBlackIs1 = false;         // 1 bits are black in the output

    bool ColumnsValid() const { return mColumns >= 1 && mColumns <= kMaxColumns; }
    int64_t RowBytes() const { return ColumnsValid() ? (int64_t(mColumns) + 7) / 8 : 0; }
};

class LPdfCCITTFaxDecoder {
  public:
    // Next input byte (0-255) or -1 at the end of the input.
    using ByteSource = int (*)(void* inContext);

    LPdfCCITTFaxDecoder(ByteSource inSource, void* inContext);

    // Starts again from an all-white reference row with no input buffered.
    // Invalid Columns leave the decoder at the end of its data.
    void Reset(const SPdfCCITTFaxParams& inParams);

    // Decodes the next row into the row buffer; false at the end of the data
    // (rows reached, end-of-block, no more input, or damaged data).
    bool DecodeRow();

    uint8_t* Row() { return mRow.data(); }
    int64_t RowBytes() const { return int64_t(mRow.size()); }
    int32_t RowCount() const { return mRowCount; }
    // Whole input bytes read ahead and not yet used.
    int64_t BufferedBytes() const { return mBitCount / 8; }

  private:
    enum class RunEnd { kTerminated, kEndOfLine, kFailed };

    // Bit input, most significant bit first.
    bool Need(int inCount);
    uint32_t Peek(int inCount) const; // inCount <= mBitCount + padding zeros
    void Consume(int inCount);
    void AlignToByte();

    // Skips fill bits and end-of-line codes before a row; false when the
    // data ends there (end of input, or an end-of-block / return-to-control
    // sequence). outSawEndOfLine tells whether an end-of-line code was eaten.
    bool SkipEndOfLines(bool& outSawEndOfLine);
    bool AtEndOfLine();
    RunEnd ReadRun(bool inBlack, int32_t& outRun);

    bool DecodeOneDimensional();
    bool DecodeTwoDimensional();
    bool AddChange(int32_t inPosition);
    int32_t RefAt(std::size_t inIndex) const {
        return inIndex < mReference.size() ? mReference[inIndex] : mParams.mColumns;
    }
    void DrawRow();

    ByteSource mSource;
    void* mContext;
    SPdfCCITTFaxParams mParams;

    uint32_t mBitBuffer = 0; // valid bits at the top
    int mBitCount = 0;
    bool mInputEnded = false;
    bool mDataEnded = false;

    std::vector<uint8_t> mRow;
    std::vector<int32_t> mReference; // changes of the row above
    std::vector<int32_t> mCoding;    // changes of the row being decoded
    std::size_t mMaxChanges = 0;
    int32_t mRowCount = 0;
};
