// UPdfColorSpaceUtils: the sample-level converters (reading and writing
// packed samples, bit-depth changes of pixels and bitmaps, grey expansions,
// conversion of every pixel through a colour space).
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"

#include <cstring>
#include <vector>

namespace UPdfColorSpaceUtils {

// The largest value of an unsigned sample, such as 15 for 4 bits. 32 bits and more are handled
// apart because shifting a 32-bit value by its full width is undefined.
uint32_t MaxSampleValue(int32_t inBits) {
    if (inBits >= 32)
        return 0xFFFFFFFFu;
    if (inBits <= 0)
        return 0;
    return (uint32_t(1) << inBits) - 1;
}

// The index counts samples, not bytes, and samples are packed from the high bits of each byte
// down. With 4 bits, index 5 is the low half of byte 2; with 2 bits it is byte 1 shifted right by
// 4. 16-bit samples are stored high byte first. Other depths read as 0.
int32_t ReadSample(const uint8_t* inData, int64_t inIndex, int32_t inBits) {
    switch (inBits) {
    case 1:
        return (inData[inIndex >> 3] >> (7 - (inIndex & 7))) & 1;
    case 2:
        return (inData[inIndex >> 2] >> (6 - 2 * (inIndex & 3))) & 3;
    case 4:
        return (inData[inIndex >> 1] >> ((inIndex & 1) ? 0 : 4)) & 15;
    case 8:
        return inData[inIndex];
    case 16:
        return (int32_t(inData[2 * inIndex]) << 8) | inData[2 * inIndex + 1];
    default:
        return 0;
    }
}

// The counterpart of ReadSample with the same packing. Below 8 bits only the sample's own bits
// change, so neighbours and row padding keep what the buffer held before. Excess high bits of the
// value are dropped: writing 3 at index 1 with 2 bits into a zero byte gives 0x30. Other depths
// write nothing.
void WriteSample(int64_t inIndex, uint32_t inValue, uint8_t* ioData, int32_t inBits) {
    switch (inBits) {
    case 1: {
        const uint8_t mask = uint8_t(0x80u >> (inIndex & 7));
        uint8_t& byte = ioData[inIndex >> 3];
        byte = (inValue & 1) ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
        break;
    }
    case 2: {
        const int shift = 6 - 2 * int(inIndex & 3);
        uint8_t& byte = ioData[inIndex >> 2];
        byte = uint8_t((byte & ~(3u << shift)) | ((inValue & 3u) << shift));
        break;
    }
    case 4: {
        const int shift = (inIndex & 1) ? 0 : 4;
        uint8_t& byte = ioData[inIndex >> 1];
        byte = uint8_t((byte & ~(15u << shift)) | ((inValue & 15u) << shift));
        break;
    }
    case 8:
        ioData[inIndex] = uint8_t(inValue);
        break;
    case 16:
        ioData[2 * inIndex] = uint8_t(inValue >> 8);
        ioData[2 * inIndex + 1] = uint8_t(inValue);
        break;
    default:
        break;
    }
}

namespace {

// Maps the full range of one depth onto that of another, rounding down. From 4 to 8 bits, 7
// becomes 255 * 7 / 15 = 119; from 8 to 1 bit, 254 becomes 0 and just 255 becomes 1. The product
// is formed in 64 bits because it can exceed 32 for deep samples.
uint32_t Rescale(uint32_t inValue, int32_t inFrom, int32_t inTo) {
    const uint64_t from = MaxSampleValue(inFrom);
    return from == 0 ? 0 : uint32_t(uint64_t(MaxSampleValue(inTo)) * inValue / from);
}

// Both ranges are half open, so buffers that merely touch do not overlap.
bool Overlaps(const uint8_t* inA, int64_t inALength, const uint8_t* inB, int64_t inBLength) {
    return inA < inB + inBLength && inB < inA + inALength;
}

} // namespace

void Convert16To8Bits(const uint8_t* inSource, int64_t inByteCount, uint8_t* outDest) {
    // A trailing odd byte is ignored. Dividing by 257 undoes the widening that repeats a byte,
    // since v * 256 + v is 257 * v: 0x8080 returns to 0x80 and 0xFFFF to 0xFF.
    const int64_t count = inByteCount / 2;
    if (outDest <= inSource || !Overlaps(inSource, inByteCount, outDest, count)) {
        // Forward: each destination byte lies at or before the source pair
        // it comes from.
        for (int64_t i = 0; i < count; ++i)
            outDest[i] = uint8_t(((uint32_t(inSource[2 * i]) << 8) | inSource[2 * i + 1]) / 257);
        return;
    }
    // The destination starts inside the source, after its first byte. A forward pass could
    // overwrite pairs not yet read, so the source is copied first.
    std::vector<uint8_t> copy(inSource, inSource + inByteCount);
    for (int64_t i = 0; i < count; ++i)
        outDest[i] = uint8_t(((uint32_t(copy[2 * i]) << 8) | copy[2 * i + 1]) / 257);
}

// Copies one pixel of inSamples samples, changing the depth if needed. Pixel positions are
// multiplied by the sample count to give sample indices, without any row padding, so both pointers
// have to be row starts and the positions columns in those rows.
void CopyPixelSamples(const uint8_t* inSource, int64_t inSourcePixel, int64_t inSamples,
                      int32_t inSourceBits, int32_t inDestBits, int64_t inDestPixel,
                      uint8_t* outDest) {
    const int64_t n = inSamples;
    // Whole-byte samples of equal depth move as one block. memmove allows source and destination
    // pixels to overlap.
    if (inSourceBits == inDestBits && (inSourceBits == 8 || inSourceBits == 16)) {
        const int64_t bytes = n * inSourceBits / 8;
        std::memmove(outDest + inDestPixel * bytes, inSource + inSourcePixel * bytes,
                     size_t(bytes));
        return;
    }
    // Packed samples of equal depth may begin in the middle of a byte, so they are moved one by
    // one and the other pixels sharing that byte stay intact.
    if (inSourceBits == inDestBits) {
        for (int64_t k = 0; k < n; ++k)
            WriteSample(n * inDestPixel + k,
                        uint32_t(ReadSample(inSource, n * inSourcePixel + k, inSourceBits)),
                        outDest, inDestBits);
        return;
    }
    if (inSourceBits == 8 && inDestBits == 16) {
        // Backwards, so that a destination over the source is safe.
        for (int64_t k = n - 1; k >= 0; --k) {
            const uint8_t v = inSource[inSourcePixel * n + k];
            outDest[2 * (inDestPixel * n + k)] = v;
            outDest[2 * (inDestPixel * n + k) + 1] = v;
        }
        return;
    }
    // The pointers are advanced to the pixel first, so the overlap test in Convert16To8Bits sees
    // just the bytes of this pixel.
    if (inSourceBits == 16 && inDestBits == 8) {
        Convert16To8Bits(inSource + 2 * n * inSourcePixel, 2 * n, outDest + n * inDestPixel);
        return;
    }
    for (int64_t k = 0; k < n; ++k) {
        const uint32_t v = uint32_t(ReadSample(inSource, n * inSourcePixel + k, inSourceBits));
        WriteSample(n * inDestPixel + k, Rescale(v, inSourceBits, inDestBits), outDest, inDestBits);
    }
}

void ConvertBitmapBits(const uint8_t* inSource, int64_t inWidth, int64_t inHeight,
                       int64_t inSamples, int32_t inSourceBits, int32_t inDestBits,
                       uint8_t* outDest) {
    // Rows are sized separately for each depth, because below 8 bits the padding at a row's end
    // can differ between source and destination.
    const int64_t sourceRow = RowBytes(inSourceBits, inSamples, inWidth);
    const int64_t destRow = RowBytes(inDestBits, inSamples, inWidth);
    const int64_t sourceBytes = sourceRow * inHeight;
    // Equal depths need no conversion, and equal pointers mean the data is already in place.
    if (inSourceBits == inDestBits) {
        if (inSource != outDest)
            std::memmove(outDest, inSource, size_t(sourceBytes));
        return;
    }
    // Overlapping buffers: work from a copy of the source.
    std::vector<uint8_t> copy;
    // The whole destination is tested, not just its start, since widening makes it longer than the
    // source. From here on inSource may point into the local copy.
    if (Overlaps(inSource, sourceBytes, outDest, destRow * inHeight)) {
        copy.assign(inSource, inSource + sourceBytes);
        inSource = copy.data();
    }
    // The two whole-byte cases below treat the bitmap as one run of samples, as such rows end on a
    // byte boundary.
    const int64_t count = inWidth * inHeight * inSamples;
    if (inSourceBits == 8 && inDestBits == 16) {
        for (int64_t i = 0; i < count; ++i)
            outDest[2 * i] = outDest[2 * i + 1] = inSource[i];
        return;
    }
    if (inSourceBits == 16 && inDestBits == 8) {
        for (int64_t i = 0; i < count; ++i)
            outDest[i] = uint8_t(((uint32_t(inSource[2 * i]) << 8) | inSource[2 * i + 1]) / 257);
        return;
    }
    const int64_t perRow = inWidth * inSamples;
    // Sample indices restart at 0 in each row, so packed rows begin on a fresh byte.
    for (int64_t y = 0; y < inHeight; ++y) {
        const uint8_t* src = inSource + y * sourceRow;
        uint8_t* dst = outDest + y * destRow;
        for (int64_t i = 0; i < perRow; ++i)
            WriteSample(
                i, Rescale(uint32_t(ReadSample(src, i, inSourceBits)), inSourceBits, inDestBits),
                dst, inDestBits);
    }
}

namespace {

// The grey expansions: inGrey gives the grey value of pixel x of a source
// row at the destination depth.
template <class G>
void ExpandGray(int kind, int32_t inDestBits, int64_t inWidth, int64_t inHeight,
                int64_t inSourceRow, const uint8_t* inSource, uint8_t* outDest, G&& inGrey) {
    // Kind 1 writes four samples per pixel and the others three. The destination row length
    // depends on this number, so a new kind has to set it here as well as in the branches below.
    const int64_t samples = kind == 1 ? 4 : 3;
    const int64_t destRow = RowBytes(inDestBits, samples, inWidth);
    const uint32_t maxValue = MaxSampleValue(inDestBits);
    for (int64_t y = 0; y < inHeight; ++y) {
        const uint8_t* src = inSource + y * inSourceRow;
        uint8_t* dst = outDest + y * destRow;
        for (int64_t x = 0; x < inWidth; ++x) {
            // The grey is fetched once per pixel and is already at the destination depth, which
            // lets it be written without rescaling.
            const uint32_t g = inGrey(src, x);
            const int64_t first = x * samples;
            if (kind == 0) { // RGB
                WriteSample(first, g, dst, inDestBits);
                WriteSample(first + 1, g, dst, inDestBits);
                WriteSample(first + 2, g, dst, inDestBits);
            } else if (kind == 1) { // CMYK
                WriteSample(first, 0, dst, inDestBits);
                WriteSample(first + 1, 0, dst, inDestBits);
                WriteSample(first + 2, 0, dst, inDestBits);
                // Grey counts light and black counts ink, so the value is inverted: at 8 bits a
                // grey of 200 gives a black of 55, and white gives 0.
                WriteSample(first + 3, maxValue - g, dst, inDestBits);
            } else { // Lab
                WriteSample(first, g, dst, inDestBits);
                WriteSample(first + 1, 0, dst, inDestBits);
                WriteSample(first + 2, 0, dst, inDestBits);
            }
        }
    }
}

void PlainGray(int kind, const uint8_t* inSource, int32_t inSourceBits, int32_t inDestBits,
               int64_t inWidth, int64_t inHeight, uint8_t* outDest) {
    // The source holds one sample per pixel, and the callback just rescales it. The lambda
    // captures by reference, which is sound because ExpandGray calls it before returning.
    ExpandGray(kind, inDestBits, inWidth, inHeight, RowBytes(inSourceBits, 1, inWidth), inSource,
               outDest, [&](const uint8_t* row, int64_t x) {
                   return Rescale(uint32_t(ReadSample(row, x, inSourceBits)), inSourceBits,
                                  inDestBits);
               });
}

void SpaceGray(int kind, const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
               int32_t inSourceBits, int32_t inDestBits, int64_t inWidth, int64_t inHeight,
               uint8_t* outDest) {
    // Source rows are measured with the space's own component count, which need not be 1; an index
    // or a tint is turned into grey by ConvertPixel.
    const int64_t own = inSpace->GetCSComponentCount();
    // Room for one converted pixel at 8 bytes per component, and for at least one component. The
    // buffer is allocated once and reused for each pixel.
    const int64_t scratchBytes = 8 * std::max<int64_t>(1, inSpace->GetMaxComponentCount(true));
    std::vector<uint8_t> scratch(size_t(scratchBytes), 0);
    ExpandGray(kind, inDestBits, inWidth, inHeight, RowBytes(inSourceBits, own, inWidth), inSource,
               outDest, [&](const uint8_t* row, int64_t x) {
                   // Cleared for each pixel, so nothing of the previous one can remain in samples
                   // that the conversion leaves alone.
                   std::fill(scratch.begin(), scratch.end(), 0);
                   // Source pixel x goes to destination pixel 0, because scratch holds a single
                   // pixel. Its first sample is then taken as the grey and any further ones are
                   // ignored.
                   inSpace->ConvertPixel(row, true, x, inSourceBits, inDestBits, 0, scratch.data());
                   return uint32_t(ReadSample(scratch.data(), 0, inDestBits));
               });
}

} // namespace

void GrayToRGBBitmap(const uint8_t* inSource, int32_t inSourceBits, int32_t inDestBits,
                     int64_t inWidth, int64_t inHeight, uint8_t* outDest) {
    PlainGray(0, inSource, inSourceBits, inDestBits, inWidth, inHeight, outDest);
}

void GrayToCMYKBitmap(const uint8_t* inSource, int32_t inSourceBits, int32_t inDestBits,
                      int64_t inWidth, int64_t inHeight, uint8_t* outDest) {
    PlainGray(1, inSource, inSourceBits, inDestBits, inWidth, inHeight, outDest);
}

void GrayToLabBitmap(const uint8_t* inSource, int32_t inSourceBits, int32_t inDestBits,
                     int64_t inWidth, int64_t inHeight, uint8_t* outDest) {
    PlainGray(2, inSource, inSourceBits, inDestBits, inWidth, inHeight, outDest);
}

void SpaceGrayToRGBBitmap(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                          int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                          int64_t inHeight, uint8_t* outDest) {
    SpaceGray(0, inSpace, inSource, inSourceBits, inDestBits, inWidth, inHeight, outDest);
}

void SpaceGrayToCMYKBitmap(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                           int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                           int64_t inHeight, uint8_t* outDest) {
    SpaceGray(1, inSpace, inSource, inSourceBits, inDestBits, inWidth, inHeight, outDest);
}

void SpaceGrayToLabBitmap(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                          int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                          int64_t inHeight, uint8_t* outDest) {
    SpaceGray(2, inSpace, inSource, inSourceBits, inDestBits, inWidth, inHeight, outDest);
}

void ConvertBitmapPixels(const std::shared_ptr<LPdfColorSpace>& inSpace, const uint8_t* inSource,
                         bool /*inFlag*/, int32_t inSourceBits, int32_t inDestBits, int64_t inWidth,
                         int64_t inHeight, uint8_t* outDest) {
    // The two rows use different counts: the space's own components on the source side and
    // GetNumComponents for the converted pixels. Swapping them would misplace every row after the
    // first whenever the counts differ.
    const int64_t sourceRow = RowBytes(inSourceBits, inSpace->GetCSComponentCount(), inWidth);
    const int64_t destRow = RowBytes(inDestBits, inSpace->GetNumComponents(), inWidth);
    // ConvertPixel gets the row start and the column x for both sides, so positions inside packed
    // bytes are worked out from x rather than from an advanced pointer.
    for (int64_t y = 0; y < inHeight; ++y)
        for (int64_t x = 0; x < inWidth; ++x)
            inSpace->ConvertPixel(inSource + y * sourceRow, true, x, inSourceBits, inDestBits, x,
                                  outDest + y * destRow);
}

} // namespace UPdfColorSpaceUtils
