// Row transforms of the TIFF (Predictor 2) and PNG (Predictor 10 to 15)
// predictors of Flate and LZW data, independent of the filter chain.
//
// Decoding undoes the transform of one row in place; encoding applies it into
// a separate buffer. A short final row is transformed over the bytes it has.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest row a predictor accepts (bytes); larger rows would make the
// two row buffers of a filter an unbounded allocation.
inline constexpr int64_t kPdfPredictorMaxRowSize = int64_t(1) << 24;

// Row layout from the DecodeParms values. Values below 1 take the defaults
// (Columns 1, Colors 1, BitsPerComponent 8), as other readers do.
struct SPdfPredictorLayout {
    int32_t mPredictor = 1;
    int32_t mColumns = 1;
    int32_t mColors = 1;
    int32_t mBitsPerComponent = 8;
    int32_t mSamplesPerRow = 1; // columns x colors
    int32_t mBytesPerPixel = 1; // (colors x bits + 7) / 8
    int32_t mRowSize = 1;       // (columns x colors x bits + 7) / 8
    bool mValid = true;         // false when the row would exceed the limit

    static SPdfPredictorLayout Make(int32_t inPredictor, int32_t inColumns, int32_t inColors,
                                    int32_t inBitsPerComponent);

    bool IsPng() const { return mPredictor >= 10; }
    bool IsTiff() const { return mPredictor == 2; }
};

// TIFF predictor: undoes the horizontal differencing of inCount bytes of a
// row in place. Samples of 1, 2, 4, 8 and 16 bits (16 bits big-endian) are
// restored; rows of other widths are left unchanged. Only the first
// inSamples samples are touched (the padding bits of the last byte are not).
void PdfTiffUndoRow(uint8_t* ioRow, size_t inCount, int32_t inColors, int32_t inBits,
                    int32_t inSamples);
// The inverse: differences the row in place (processed from its end).
void PdfTiffApplyRow(uint8_t* ioRow, size_t inCount, int32_t inColors, int32_t inBits,
                     int32_t inSamples);

// PNG filter types.
enum EPdfPngFilter : uint8_t {
    kPdfPngNone = 0,
    kPdfPngSub = 1,
    kPdfPngUp = 2,
    kPdfPngAverage = 3,
    kPdfPngPaeth = 4,
};

// Undoes the PNG filter inType over inCount bytes of ioRow in place, with the
// row above in inPrev (zeros above the first row) and inBpp bytes per pixel.
// Types 0 and above 4 leave the row unchanged.
void PdfPngUndoRow(int inType, uint8_t* ioRow, const uint8_t* inPrev, size_t inCount,
                   int32_t inBpp);
// Applies the PNG filter inType (0 to 4) to inRow into outRow.
void PdfPngApplyRow(int inType, const uint8_t* inRow, const uint8_t* inPrev, uint8_t* outRow,
                    size_t inCount, int32_t inBpp);
// The filter type to write for a row under a Predictor value: 10 to 14 give
// types 0 to 4; 15 picks per row the type whose output has the smallest sum
// of absolute (signed) byte values, the usual PNG heuristic.
int PdfPngChooseFilter(int32_t inPredictor, const uint8_t* inRow, const uint8_t* inPrev,
                       size_t inCount, int32_t inBpp, uint8_t* ioScratch);
