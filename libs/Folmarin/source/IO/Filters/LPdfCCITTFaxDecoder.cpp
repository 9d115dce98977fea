/*
 * Turns a stream of fax codes into packed pixel rows, one for each successful DecodeRow call.
 * DecodeRow deals with alignment and end-of-line codes, then lets the one- or two-dimensional
 * decoder list the row's colour changes in mCoding, which DrawRow paints into mRow. The list of
 * the row before serves as the reference for two-dimensional codes. Reset must come before the
 * first DecodeRow, since it sizes the row and sets the limit on changes; once the data has ended,
 * only another Reset starts decoding again.
 */
#include "IO/Filters/LPdfCCITTFaxDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// One prefix code: its bits (right aligned), length and value.
struct FaxCode {
    // Leading zeros count through mLength: 0x35 with length 8 is the code 00110101, with length 6
    // it is 110101.
    uint16_t mBits;
    uint8_t mLength;
    int16_t mValue;
};

// Negative, so it cannot be mistaken for a run length; ReadRun must test for it before adding the
// value to a run.
constexpr int16_t kEndOfLineValue = -2;

// ITU-T T.4 white run codes: terminating 0-63, make-up 64-1728.
constexpr FaxCode kWhiteCodes[] = {
    {0x35, 8, 0},    {0x07, 6, 1},    {0x07, 4, 2},    {0x08, 4, 3},    {0x0B, 4, 4},
    {0x0C, 4, 5},    {0x0E, 4, 6},    {0x0F, 4, 7},    {0x13, 5, 8},    {0x14, 5, 9},
    {0x07, 5, 10},   {0x08, 5, 11},   {0x08, 6, 12},   {0x03, 6, 13},   {0x34, 6, 14},
    {0x35, 6, 15},   {0x2A, 6, 16},   {0x2B, 6, 17},   {0x27, 7, 18},   {0x0C, 7, 19},
    {0x08, 7, 20},   {0x17, 7, 21},   {0x03, 7, 22},   {0x04, 7, 23},   {0x28, 7, 24},
    {0x2B, 7, 25},   {0x13, 7, 26},   {0x24, 7, 27},   {0x18, 7, 28},   {0x02, 8, 29},
    {0x03, 8, 30},   {0x1A, 8, 31},   {0x1B, 8, 32},   {0x12, 8, 33},   {0x13, 8, 34},
    {0x14, 8, 35},   {0x15, 8, 36},   {0x16, 8, 37},   {0x17, 8, 38},   {0x28, 8, 39},
    {0x29, 8, 40},   {0x2A, 8, 41},   {0x2B, 8, 42},   {0x2C, 8, 43},   {0x2D, 8, 44},
    {0x04, 8, 45},   {0x05, 8, 46},   {0x0A, 8, 47},   {0x0B, 8, 48},   {0x52, 8, 49},
    {0x53, 8, 50},   {0x54, 8, 51},   {0x55, 8, 52},   {0x24, 8, 53},   {0x25, 8, 54},
    {0x58, 8, 55},   {0x59, 8, 56},   {0x5A, 8, 57},   {0x5B, 8, 58},   {0x4A, 8, 59},
    {0x4B, 8, 60},   {0x32, 8, 61},   {0x33, 8, 62},   {0x34, 8, 63},   {0x1B, 5, 64},
    {0x12, 5, 128},  {0x17, 6, 192},  {0x37, 7, 256},  {0x36, 8, 320},  {0x37, 8, 384},
    {0x64, 8, 448},  {0x65, 8, 512},  {0x68, 8, 576},  {0x67, 8, 640},  {0xCC, 9, 704},
    {0xCD, 9, 768},  {0xD2, 9, 832},  {0xD3, 9, 896},  {0xD4, 9, 960},  {0xD5, 9, 1024},
    {0xD6, 9, 1088}, {0xD7, 9, 1152}, {0xD8, 9, 1216}, {0xD9, 9, 1280}, {0xDA, 9, 1344},
    {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536}, {0x9A, 9, 1600}, {0x18, 6, 1664},
    {0x9B, 9, 1728},
};

// ITU-T T.4 black run codes: terminating 0-63, make-up 64-1728.
constexpr FaxCode kBlackCodes[] = {
    {0x37, 10, 0},    {0x02, 3, 1},     {0x03, 2, 2},     {0x02, 2, 3},     {0x03, 3, 4},
    {0x03, 4, 5},     {0x02, 4, 6},     {0x03, 5, 7},     {0x05, 6, 8},     {0x04, 6, 9},
    {0x04, 7, 10},    {0x05, 7, 11},    {0x07, 7, 12},    {0x04, 8, 13},    {0x07, 8, 14},
    {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},   {0x08, 10, 18},   {0x67, 11, 19},
    {0x68, 11, 20},   {0x6C, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},   {0x17, 11, 24},
    {0x18, 11, 25},   {0xCA, 12, 26},   {0xCB, 12, 27},   {0xCC, 12, 28},   {0xCD, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6A, 12, 32},   {0x6B, 12, 33},   {0xD2, 12, 34},
    {0xD3, 12, 35},   {0xD4, 12, 36},   {0xD5, 12, 37},   {0xD6, 12, 38},   {0xD7, 12, 39},
    {0x6C, 12, 40},   {0x6D, 12, 41},   {0xDA, 12, 42},   {0xDB, 12, 43},   {0x54, 12, 44},
    {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},   {0x64, 12, 48},   {0x65, 12, 49},
    {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},   {0x38, 12, 54},
    {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2B, 12, 59},
    {0x2C, 12, 60},   {0x5A, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0x0F, 10, 64},
    {0xC8, 12, 128},  {0xC9, 12, 192},  {0x5B, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},
    {0x35, 12, 448},  {0x6C, 13, 512},  {0x6D, 13, 576},  {0x4A, 13, 640},  {0x4B, 13, 704},
    {0x4C, 13, 768},  {0x4D, 13, 832},  {0x72, 13, 896},  {0x73, 13, 960},  {0x74, 13, 1024},
    {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280}, {0x53, 13, 1344},
    {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};

// Make-up codes 1792-2560 shared by both colours, and the end-of-line code.
constexpr FaxCode kCommonCodes[] = {
    {0x08, 11, 1792}, {0x0C, 11, 1856},
    {0x0D, 11, 1920}, {0x12, 12, 1984},
    {0x13, 12, 2048}, {0x14, 12, 2112},
    {0x15, 12, 2176}, {0x16, 12, 2240},
    {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496},
    {0x1F, 12, 2560}, {0x01, 12, kEndOfLineValue},
};

// Two-dimensional mode codes.
enum Mode : int16_t {
    kModePass,
    kModeHorizontal,
    // The vertical modes place the next change relative to the reference change b1: exactly below
    // it (V0), or one to three pixels to its right (VR) or left (VL).
    kModeV0,
    kModeVR1,
    kModeVR2,
    kModeVR3,
    kModeVL1,
    kModeVL2,
    kModeVL3,
};

constexpr FaxCode kModeCodes[] = {
    {0x1, 1, kModeV0},  {0x1, 3, kModeHorizontal}, {0x2, 3, kModeVL1},
    {0x3, 3, kModeVR1}, {0x1, 4, kModePass},       {0x2, 6, kModeVL2},
    {0x3, 6, kModeVR2}, {0x2, 7, kModeVL3},        {0x3, 7, kModeVR3},
};

// A lookup table indexed by the next kBits input bits; length 0 = no code.
template <int kBits> struct FaxTable {
    struct Entry {
        // The default 0 stays in every slot that no code covers, which is how the decoders
        // recognise an invalid bit pattern.
        uint8_t mLength = 0;
        int16_t mValue = 0;
    };
    std::array<Entry, size_t(1) << kBits> mEntries{};

    template <size_t N> void Add(const FaxCode (&inCodes)[N]) {
        for (const FaxCode& code : inCodes) {
            // Each code fills all slots that begin with its bits, so one lookup finds it whatever
            // follows. The 4-bit code 0x07 in a 13-bit table leaves 9 spare bits and fills the 512
            // slots 3584 to 4095. No code may be longer than kBits, or the shift would be
            // negative.
            const int spare = kBits - code.mLength;
            const size_t first = size_t(code.mBits) << spare;
            for (size_t i = 0; i < (size_t(1) << spare); ++i)
                mEntries[first + i] = Entry{code.mLength, code.mValue};
        }
    }
};

// The lengths of the longest run code and the longest mode code in the tables above; a longer code
// would need a larger value here.
constexpr int kRunBits = 13;
constexpr int kModeBits = 7;

const FaxTable<kRunBits>& RunTable(bool inBlack) {
    // Built once, on first use, and shared by all decoders. The common codes go into both tables
    // because long make-up codes and end-of-line codes can turn up in either colour.
    static const FaxTable<kRunBits> white = [] {
        FaxTable<kRunBits> t;
        t.Add(kWhiteCodes);
        t.Add(kCommonCodes);
        return t;
    }();
    static const FaxTable<kRunBits> black = [] {
        FaxTable<kRunBits> t;
        t.Add(kBlackCodes);
        t.Add(kCommonCodes);
        return t;
    }();
    return inBlack ? black : white;
}

const FaxTable<kModeBits>& ModeTable() {
    static const FaxTable<kModeBits> modes = [] {
        FaxTable<kModeBits> t;
        t.Add(kModeCodes);
        return t;
    }();
    return modes;
}

// Sets the bits of [inStart, inEnd) in a row, most significant bit first.
void SetBits(uint8_t* ioRow, int32_t inStart, int32_t inEnd) {
    // An empty range has no last pixel; going on with inEnd 0 would index byte -1.
    if (inStart >= inEnd)
        return;
    const int32_t first = inStart >> 3;
    const int32_t last = (inEnd - 1) >> 3;
    // For the pixels 3 to 12 (inEnd 13), head is 0x1F in byte 0 and tail is 0xF8 in byte 1.
    const uint8_t head = uint8_t(0xFF >> (inStart & 7));
    const uint8_t tail = uint8_t(0xFF << (7 - ((inEnd - 1) & 7)));
    if (first == last) {
        // When both ends lie in one byte, only the bits common to both masks belong to the range.
        ioRow[first] |= uint8_t(head & tail);
        return;
    }
    ioRow[first] |= head;
    if (last > first + 1)
        std::memset(ioRow + first + 1, 0xFF, size_t(last - first - 1));
    ioRow[last] |= tail;
}

} // namespace

LPdfCCITTFaxDecoder::LPdfCCITTFaxDecoder(ByteSource inSource, void* inContext)
    : mSource(inSource), mContext(inContext) {}

void LPdfCCITTFaxDecoder::Reset(const SPdfCCITTFaxParams& inParams) {
    mParams = inParams;
    mBitBuffer = 0;
    mBitCount = 0;
    mInputEnded = false;
    mRowCount = 0;
    mReference.clear();
    mCoding.clear();
    // Uses mParams, so it must follow the assignment above. With invalid Columns, RowBytes is 0
    // and the row stays empty, but DecodeRow returns before touching it.
    mDataEnded = !mParams.ColumnsValid();
    mRow.assign(size_t(mParams.RowBytes()), 0);
    // A valid row changes colour at most once per pixel, plus zero-length
    // runs at its start; anything far beyond that is damaged data.
    mMaxChanges = mDataEnded ? 0 : 2 * size_t(mParams.mColumns) + 16;
}

// Loads whole bytes until inCount bits are buffered. On false, the bits that are left can still be
// used.
bool LPdfCCITTFaxDecoder::Need(int inCount) {
    while (mBitCount < inCount && !mInputEnded) {
        const int byte = mSource(mContext);
        if (byte < 0) {
            mInputEnded = true;
            break;
        }
        // New bits go right below the valid ones: with 5 bits buffered the byte is shifted by 19.
        // The shift must not turn negative, so inCount may be at most 25; the callers here ask for
        // no more than 13.
        mBitBuffer |= uint32_t(byte & 0xFF) << (24 - mBitCount);
        mBitCount += 8;
    }
    return mBitCount >= inCount;
}

uint32_t LPdfCCITTFaxDecoder::Peek(int inCount) const {
    // Bits past mBitCount read as 0, so callers must compare a code's length with mBitCount before
    // accepting it. An inCount of 0 would shift by 32, which is undefined.
    return mBitBuffer >> (32 - inCount);
}

void LPdfCCITTFaxDecoder::Consume(int inCount) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for a full buffer. The
    // count must not exceed mBitCount, or mBitCount would go negative.
    mBitBuffer = inCount >= 32 ? 0 : mBitBuffer << inCount;
    mBitCount -= inCount;
}

void LPdfCCITTFaxDecoder::AlignToByte() {
    // Input arrives in whole bytes, so the remainder modulo 8 is what is left of the current byte:
    // with 13 bits buffered, 5 are dropped.
    Consume(mBitCount & 7);
}

bool LPdfCCITTFaxDecoder::AtEndOfLine() {
    // An end-of-line code is eleven or more 0 bits (fill included) and a 1.
    // No run or mode code starts with more than seven 0 bits.
    if (!Need(12))
        return false;
    const uint32_t next = Peek(12);
    if (next == 1) {
        Consume(12);
        return true;
    }
    // Any other pattern is row data; nothing has been consumed, so the row decoder sees it intact.
    if (next != 0)
        return false;
    for (;;) {
        if (mBitCount == 0 && !Need(1))
            return false; // zero fill up to the end of the input
        // Fill can be longer than the buffer, so zero bits are dropped a bufferful at a time. This
        // also keeps 0 away from __builtin_clz, whose result for it is undefined.
        if (mBitBuffer == 0) {
            Consume(mBitCount);
            continue;
        }
        const int zeros = __builtin_clz(mBitBuffer);
        Consume(zeros + 1);
        return true;
    }
}

bool LPdfCCITTFaxDecoder::SkipEndOfLines(bool& outSawEndOfLine) {
    outSawEndOfLine = false;
    // Without an end-of-line code a row can still follow, as long as there are bits or input left.
    if (!AtEndOfLine())
        return !mInputEnded || mBitCount > 0;
    outSawEndOfLine = true;
    // Two end-of-line codes in a row (with the tag bit between them in mixed
    // coding) are the end-of-block or return-to-control sequence.
    if (mParams.mK > 0) {
        Need(13);
        // The mask removes the tag bit at the top of the 13 bits, so both 0x0001 and 0x1001 match.
        // The bits are only peeked at: if no second code follows, DecodeRow still has to read the
        // tag.
        if (mBitCount >= 13 && (Peek(13) & 0xFFF) == 1)
            return false;
        return true;
    }
    if (Need(12) && Peek(12) == 1)
        return false;
    return true;
}

// Adds up make-up codes until a terminating code (below 64) closes the run: a white run of 200 is
// 192 followed by 8.
LPdfCCITTFaxDecoder::RunEnd LPdfCCITTFaxDecoder::ReadRun(bool inBlack, int32_t& outRun) {
    const FaxTable<kRunBits>& table = RunTable(inBlack);
    int32_t run = 0;
    for (;;) {
        // The result is ignored on purpose: near the end of the input a short code can be complete
        // although 13 bits are not available. The length test below rejects a code that reaches
        // into the padding.
        Need(kRunBits);
        const auto& entry = table.mEntries[Peek(kRunBits)];
        if (entry.mLength == 0 || entry.mLength > mBitCount)
            return RunEnd::kFailed;
        if (entry.mValue == kEndOfLineValue) { // left for the next row's start
            outRun = run;
            return RunEnd::kEndOfLine;
        }
        Consume(entry.mLength);
        // The cap stops a long chain of make-up codes from overflowing the sum, and columns + 1
        // still reaches past the row's end from any position.
        run = std::min(run + int32_t(entry.mValue), mParams.mColumns + 1);
        if (entry.mValue < 64) {
            outRun = run;
            return RunEnd::kTerminated;
        }
    }
}

bool LPdfCCITTFaxDecoder::AddChange(int32_t inPosition) {
    // Zero-length runs use up input without moving along the row; this limit stops them from
    // growing the list without bound.
    if (mCoding.size() >= mMaxChanges)
        return false;
    // Clamping between the last change and the row's width keeps the list in ascending order,
    // which RefAt's users and DrawRow rely on.
    const int32_t floor = mCoding.empty() ? 0 : mCoding.back();
    mCoding.push_back(std::clamp(inPosition, floor, mParams.mColumns));
    return true;
}

// Reads runs of alternating colour, white first, and records where each ends: in a row of 8
// pixels, runs of 3, 2 and 3 give the changes 3, 5 and 8.
bool LPdfCCITTFaxDecoder::DecodeOneDimensional() {
    const int32_t columns = mParams.mColumns;
    int32_t a0 = 0;
    bool black = false;
    while (a0 < columns) {
        int32_t run = 0;
        const RunEnd end = ReadRun(black, run);
        if (end == RunEnd::kFailed)
            return false;
        if (end == RunEnd::kEndOfLine) {
            // A short row: it ends here, its last colour running to the end.
            if (run > 0 && !AddChange(a0 + run))
                return false;
            return true;
        }
        // A terminating code of length 0 is a genuine empty run (a row that
        // starts with black): the colour switches all the same.
        a0 = std::min(a0 + run, columns);
        if (!AddChange(a0))
            return false;
        black = !black;
    }
    return true;
}

// Follows the row with a0, the position reached so far, and b1, the next reference change towards
// the opposite colour. Each code moves a0 by way of b1 or by explicit runs.
bool LPdfCCITTFaxDecoder::DecodeTwoDimensional() {
    const int32_t columns = mParams.mColumns;
    const FaxTable<kModeBits>& modes = ModeTable();
    int32_t a0 = 0;
    bool black = false;
    // Even entries of a change list turn white to black, odd ones black to white, so b1 is even
    // while the current colour is white. The search below is not run before the first code, which
    // lets a reference change at pixel 0 serve as b1.
    size_t b1 = 0; // index into mReference; its parity follows the colour
    auto advanceB1 = [&] {
        // Steps of two keep the parity. The second test ends the loop past the list, where RefAt
        // answers columns.
        while (RefAt(b1) <= a0 && RefAt(b1) < columns)
            b1 += 2;
    };
    while (a0 < columns) {
        Need(kModeBits);
        const auto& entry = modes.mEntries[Peek(kModeBits)];
        if (entry.mLength == 0) {
            // 0000000: the end-of-line code ends a short row (it is read at
            // the next row's start); 0000001: extensions, not supported.
            if (Peek(kModeBits) == 0 && Need(12) && Peek(12) <= 1)
                return true;
            return false;
        }
        if (entry.mLength > mBitCount)
            return false;
        Consume(entry.mLength);
        switch (entry.mValue) {
        case kModePass: {
            // A pass moves a0 below b2, the reference change after b1, without recording a change:
            // the current colour simply goes on.
            const int32_t b2 = RefAt(b1 + 1);
            if (b2 < columns)
                b1 += 2;
            a0 = std::max(a0, std::min(b2, columns));
            advanceB1();
            break;
        }
        case kModeHorizontal: {
            int32_t first = 0;
            int32_t second = 0;
            RunEnd end = ReadRun(black, first);
            // The second run has the opposite colour, so after the pair the current colour and the
            // parity of b1 are as before.
            if (end == RunEnd::kTerminated)
                end = ReadRun(!black, second);
            if (end == RunEnd::kFailed)
                return false;
            if (end == RunEnd::kEndOfLine)
                return true;
            const int32_t a1 = std::min(a0 + first, columns);
            const int32_t a2 = std::min(a1 + second, columns);
            if (!AddChange(a1) || !AddChange(a2))
                return false;
            a0 = a2;
            advanceB1();
            break;
        }
        default: {
            int32_t delta = 0;
            switch (entry.mValue) {
            case kModeVR1:
                delta = 1;
                break;
            case kModeVR2:
                delta = 2;
                break;
            case kModeVR3:
                delta = 3;
                break;
            case kModeVL1:
                delta = -1;
                break;
            case kModeVL2:
                delta = -2;
                break;
            case kModeVL3:
                delta = -3;
                break;
            default:
                break;
            }
            // The lower bound keeps a shift to the left from moving behind a0. With b1 at 10 and
            // a0 at 4, VL2 puts the change at 8.
            const int32_t a1 = std::clamp(RefAt(b1) + delta, a0, columns);
            if (!AddChange(a1))
                return false;
            a0 = a1;
            black = !black;
            if (a0 < columns) {
                // The colour has switched, so b1 must change parity. After a shift to the left,
                // the reference change before b1 may still lie ahead: with reference changes 5, 10
                // and 12 and b1 at 12, VL3 gives a0 = 9, and 10 is the next b1. Stepping only
                // forward would miss it.
                if (delta < 0)
                    b1 = b1 > 0 ? b1 - 1 : b1 + 1;
                else
                    ++b1;
                advanceB1();
            }
            break;
        }
        }
    }
    return true;
}

void LPdfCCITTFaxDecoder::DrawRow() {
    uint8_t* row = mRow.data();
    const size_t bytes = mRow.size();
    std::memset(row, 0, bytes);
    const size_t count = mCoding.size();
    // Changes pair up as start and end of a black run. If the count is odd, the last black run
    // reaches the end of the row.
    for (size_t i = 0; i < count; i += 2) {
        const int32_t end = i + 1 < count ? mCoding[i + 1] : mParams.mColumns;
        SetBits(row, mCoding[i], end);
    }
    // Black was painted as 1 bits, so the row is inverted when black has to be 0.
    if (!mParams.mBlackIs1) {
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(~row[i]);
    }
    // The unused bits of the last byte are cleared after the inversion, which would otherwise
    // leave them set. Ten columns take 2 bytes with 6 spare bits, and the mask is 0xC0.
    const int pad = int(bytes * 8 - size_t(mParams.mColumns));
    if (pad > 0)
        row[bytes - 1] &= uint8_t(0xFF << pad);
}

bool LPdfCCITTFaxDecoder::DecodeRow() {
    if (mDataEnded)
        return false;
    if (mParams.mRows > 0 && mRowCount >= mParams.mRows) {
        mDataEnded = true;
        return false;
    }
    // Byte-aligned rows without end-of-line codes start on a byte boundary;
    // with end-of-line codes, the fill bits come before the code instead.
    const bool alignFirst = mParams.mEncodedByteAlign && !mParams.mEndOfLine;
    if (alignFirst)
        AlignToByte();
    bool sawEndOfLine = false;
    if (!SkipEndOfLines(sawEndOfLine)) {
        mDataEnded = true;
        return false;
    }
    // No end-of-line code was found although the parameters announce them, so the row itself is
    // taken to start on the byte boundary.
    if (mParams.mEncodedByteAlign && !alignFirst && !sawEndOfLine)
        AlignToByte();

    bool twoDimensional = mParams.mK < 0;
    if (mParams.mK > 0) { // mixed coding: a tag bit tells the row's coding
        if (!Need(1)) {
            mDataEnded = true;
            return false;
        }
        twoDimensional = Peek(1) == 0;
        Consume(1);
    }

    // The last row's changes become the reference and the older list is reused for the new row.
    // Before the first row both lists are empty, so every lookup gives columns, meaning an
    // all-white row.
    mReference.swap(mCoding);
    mCoding.clear();
    const bool ok = twoDimensional ? DecodeTwoDimensional() : DecodeOneDimensional();
    // A damaged row is neither counted nor drawn; mRow keeps the pixels of the last good row.
    if (!ok) {
        mDataEnded = true;
        return false;
    }
    ++mRowCount;
    DrawRow();
    return true;
}
