/*
 * Computes the row geometry of predictor data and transforms single rows in both directions,
 * keeping no state between calls. Make turns the DecodeParms values into a layout that supplies
 * the sizes; the TIFF pair then works in place on samples, while the PNG pair works on bytes and
 * also needs the unfiltered row above. For writing, PdfPngChooseFilter names the filter type,
 * trying each one through PdfPngApplyRow if the predictor does not fix it. An Undo function
 * reverses its Apply function only when both get the same counts and sizes.
 */
#include "IO/Filters/LPdfPredictorRows.h"

#include <cstdlib>
#include <cstring>

SPdfPredictorLayout SPdfPredictorLayout::Make(int32_t inPredictor, int32_t inColumns,
                                              int32_t inColors, int32_t inBitsPerComponent) {
    SPdfPredictorLayout layout;
    layout.mPredictor = inPredictor;
    layout.mColumns = inColumns > 0 ? inColumns : 1;
    layout.mColors = inColors > 0 ? inColors : 1;
    layout.mBitsPerComponent = inBitsPerComponent > 0 ? inBitsPerComponent : 8;

    // Columns and Colors are below 2^31 each, so their product fits; the row
    // size is only computed once the sample count is known to be small.
    const int64_t samples = int64_t(layout.mColumns) * layout.mColors;
    const int64_t pixelBits = int64_t(layout.mColors) * layout.mBitsPerComponent;
    const int64_t maxBits = kPdfPredictorMaxRowSize * 8;
    // The order of the tests matters: with at most 2^27 samples and fewer than 2^31 bits each, the
    // last product stays below 2^58 and cannot overflow.
    layout.mValid = samples <= maxBits && pixelBits <= maxBits &&
                    (samples * layout.mBitsPerComponent + 7) / 8 <= kPdfPredictorMaxRowSize;
    // The three derived sizes keep their default of 1 here, so mValid has to be checked before
    // they are used.
    if (!layout.mValid)
        return layout;
    layout.mSamplesPerRow = int32_t(samples);
    layout.mBytesPerPixel = int32_t((pixelBits + 7) / 8);
    // Rounds up to whole bytes: 3 columns of 3 colors at 4 bits are 36 bits, so the row takes 5
    // bytes and the 12-bit pixel counts as 2.
    layout.mRowSize = int32_t((samples * layout.mBitsPerComponent + 7) / 8);
    return layout;
}

namespace {

// Sample i of a row of samples of 1, 2 or 4 bits, most significant bits
// first.
inline unsigned GetSample(const uint8_t* inRow, size_t inIndex, int32_t inBits) {
    const size_t bit = inIndex * size_t(inBits);
    // For index 2 at 2 bits, bit is 4 and the shift is 2. Widths of 1, 2 and 4 divide 8, so a
    // sample never straddles two bytes.
    const unsigned shift = 8u - unsigned(inBits) - unsigned(bit & 7);
    return (inRow[bit >> 3] >> shift) & ((1u << inBits) - 1u);
}

inline void SetSample(uint8_t* ioRow, size_t inIndex, int32_t inBits, unsigned inValue) {
    const size_t bit = inIndex * size_t(inBits);
    const unsigned shift = 8u - unsigned(inBits) - unsigned(bit & 7);
    // The mask keeps the neighbouring samples in the byte and drops excess high bits of inValue.
    const unsigned mask = ((1u << inBits) - 1u) << shift;
    ioRow[bit >> 3] = uint8_t((ioRow[bit >> 3] & ~mask) | ((inValue << shift) & mask));
}

// Number of whole samples of inBits bits held by inCount bytes, at most
// inSamples.
inline size_t SampleCount(size_t inCount, int32_t inBits, int32_t inSamples) {
    // Rounds down, so a sample cut off by a short row is not touched: 3 bytes at 16 bits hold one
    // sample.
    const size_t whole = inCount * 8 / size_t(inBits);
    return whole < size_t(inSamples) ? whole : size_t(inSamples);
}

inline bool TiffBitsSupported(int32_t inBits) {
    return inBits == 1 || inBits == 2 || inBits == 4 || inBits == 8 || inBits == 16;
}

// Returns whichever neighbour lies closest to left + up - upLeft. With 10, 20 and 15 the estimate
// is 15, so upLeft wins. Ties go to left, then up; encoder and decoder must break them alike or
// rows no longer round-trip.
inline int PaethPredictor(int inLeft, int inUp, int inUpLeft) {
    const int p = inLeft + inUp - inUpLeft;
    const int pa = std::abs(p - inLeft);
    const int pb = std::abs(p - inUp);
    const int pc = std::abs(p - inUpLeft);
    if (pa <= pb && pa <= pc)
        return inLeft;
    if (pb <= pc)
        return inUp;
    return inUpLeft;
}

} // namespace

void PdfTiffUndoRow(uint8_t* ioRow, size_t inCount, int32_t inColors, int32_t inBits,
                    int32_t inSamples) {
    if (inColors < 1 || !TiffBitsSupported(inBits))
        return;
    const size_t colors = size_t(inColors);
    if (inBits == 8) {
        const size_t n = inCount < size_t(inSamples) ? inCount : size_t(inSamples);
        // Runs forward because each sample needs its left neighbour already restored: with one
        // color, 10, 5, 5 becomes 10, 15, 20. The first pixel has no neighbour and stays as
        // stored.
        for (size_t i = colors; i < n; ++i)
            ioRow[i] = uint8_t(ioRow[i] + ioRow[i - colors]);
    } else if (inBits == 16) {
        const size_t words = SampleCount(inCount, 16, inSamples);
        for (size_t i = colors; i < words; ++i) {
            const unsigned left =
                (unsigned(ioRow[2 * (i - colors)]) << 8) | ioRow[2 * (i - colors) + 1];
            const unsigned self = (unsigned(ioRow[2 * i]) << 8) | ioRow[2 * i + 1];
            // Adds whole 16-bit values so that a carry crosses the bytes: 0x00FF plus 0x0001 gives
            // 0x0100.
            const unsigned sum = (left + self) & 0xFFFFu;
            ioRow[2 * i] = uint8_t(sum >> 8);
            ioRow[2 * i + 1] = uint8_t(sum);
        }
    } else {
        const size_t count = SampleCount(inCount, inBits, inSamples);
        const unsigned mask = (1u << inBits) - 1u;
        for (size_t i = colors; i < count; ++i) {
            // The mask wraps the sum to the sample width: at 4 bits, 15 + 3 gives 2.
            const unsigned value =
                (GetSample(ioRow, i, inBits) + GetSample(ioRow, i - colors, inBits)) & mask;
            SetSample(ioRow, i, inBits, value);
        }
    }
}

void PdfTiffApplyRow(uint8_t* ioRow, size_t inCount, int32_t inColors, int32_t inBits,
                     int32_t inSamples) {
    if (inColors < 1 || !TiffBitsSupported(inBits))
        return;
    const size_t colors = size_t(inColors);
    if (inBits == 8) {
        const size_t n = inCount < size_t(inSamples) ? inCount : size_t(inSamples);
        // Runs backward so that the left neighbour still holds its original value when it is
        // subtracted. The last index handled is colors, and a row of one pixel or less is left
        // alone.
        for (size_t i = n; i-- > colors;)
            ioRow[i] = uint8_t(ioRow[i] - ioRow[i - colors]);
    } else if (inBits == 16) {
        const size_t words = SampleCount(inCount, 16, inSamples);
        for (size_t i = words; i-- > colors;) {
            const unsigned left =
                (unsigned(ioRow[2 * (i - colors)]) << 8) | ioRow[2 * (i - colors) + 1];
            const unsigned self = (unsigned(ioRow[2 * i]) << 8) | ioRow[2 * i + 1];
            const unsigned diff = (self - left) & 0xFFFFu;
            ioRow[2 * i] = uint8_t(diff >> 8);
            ioRow[2 * i + 1] = uint8_t(diff);
        }
    } else {
        const size_t count = SampleCount(inCount, inBits, inSamples);
        const unsigned mask = (1u << inBits) - 1u;
        for (size_t i = count; i-- > colors;) {
            // Unsigned subtraction wraps and the mask trims it: at 4 bits, 2 - 15 gives 3, which
            // the undo step turns back into 2.
            const unsigned value =
                (GetSample(ioRow, i, inBits) - GetSample(ioRow, i - colors, inBits)) & mask;
            SetSample(ioRow, i, inBits, value);
        }
    }
}

void PdfPngUndoRow(int inType, uint8_t* ioRow, const uint8_t* inPrev, size_t inCount,
                   int32_t inBpp) {
    // A distance of 0 would make each byte its own left neighbour, so at least 1 is used.
    const size_t bpp = size_t(inBpp > 0 ? inBpp : 1);
    switch (inType) {
    case kPdfPngSub:
        for (size_t i = bpp; i < inCount; ++i)
            ioRow[i] = uint8_t(ioRow[i] + ioRow[i - bpp]);
        break;
    case kPdfPngUp:
        for (size_t i = 0; i < inCount; ++i)
            ioRow[i] = uint8_t(ioRow[i] + inPrev[i]);
        break;
    case kPdfPngAverage:
        for (size_t i = 0; i < inCount; ++i) {
            // The sum is formed wider than a byte before halving: 200 and 100 average to 150,
            // where byte arithmetic would lose the carry.
            const unsigned left = i >= bpp ? ioRow[i - bpp] : 0u;
            ioRow[i] = uint8_t(ioRow[i] + ((left + inPrev[i]) >> 1));
        }
        break;
    case kPdfPngPaeth:
        for (size_t i = 0; i < inCount; ++i) {
            const int left = i >= bpp ? ioRow[i - bpp] : 0;
            const int upLeft = i >= bpp ? inPrev[i - bpp] : 0;
            ioRow[i] = uint8_t(ioRow[i] + PaethPredictor(left, inPrev[i], upLeft));
        }
        break;
    default: // None, and unknown types pass unchanged
        break;
    }
}

// The left neighbour is read from inRow, so outRow must be a separate buffer; otherwise later
// bytes would be predicted from already filtered ones.
void PdfPngApplyRow(int inType, const uint8_t* inRow, const uint8_t* inPrev, uint8_t* outRow,
                    size_t inCount, int32_t inBpp) {
    const size_t bpp = size_t(inBpp > 0 ? inBpp : 1);
    for (size_t i = 0; i < inCount; ++i) {
        const int left = i >= bpp ? inRow[i - bpp] : 0;
        const int up = inPrev[i];
        const int upLeft = i >= bpp ? inPrev[i - bpp] : 0;
        int predicted = 0;
        switch (inType) {
        case kPdfPngSub:
            predicted = left;
            break;
        case kPdfPngUp:
            predicted = up;
            break;
        case kPdfPngAverage:
            predicted = (left + up) >> 1;
            break;
        case kPdfPngPaeth:
            predicted = PaethPredictor(left, up, upLeft);
            break;
        default:
            break;
        }
        // Wraps modulo 256: 5 minus a prediction of 10 is stored as 251, and adding 10 again gives
        // 5.
        outRow[i] = uint8_t(inRow[i] - predicted);
    }
}

int PdfPngChooseFilter(int32_t inPredictor, const uint8_t* inRow, const uint8_t* inPrev,
                       size_t inCount, int32_t inBpp, uint8_t* ioScratch) {
    if (inPredictor >= 10 && inPredictor <= 14)
        return inPredictor - 10;
    int best = kPdfPngNone;
    uint64_t bestSum = UINT64_MAX;
    for (int type = kPdfPngNone; type <= kPdfPngPaeth; ++type) {
        // Each trial overwrites ioScratch, which needs room for inCount bytes. On return it holds
        // the last trial, not necessarily the chosen one.
        PdfPngApplyRow(type, inRow, inPrev, ioScratch, inCount, inBpp);
        uint64_t sum = 0;
        // Bytes count by their signed distance from zero, so 255 adds 1 and 128 adds 128.
        for (size_t i = 0; i < inCount; ++i)
            sum += uint64_t(std::abs(int(int8_t(ioScratch[i]))));
        // The strict comparison lets the lowest type win a tie, so an empty row gets None.
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
        }
    }
    return best;
}
