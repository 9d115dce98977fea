// Sizes of packed image samples from the numbers a file declares: bytes of a
// row of pixels and of a whole image. The numbers are the file's, so every
// product is checked: a size that does not fit 64 bits, or a factor that is
// not positive, gives -1 rather than a wrapped value that would cut the data
// short or read past it.
#pragma once

#include <cstdint>

// Bytes of a row of inWidth pixels of inComponents samples of inBits bits,
// each row starting on a byte; -1 when a factor is not positive or the size
// overflows.
inline int64_t PdfPackedRowBytes(int64_t inWidth, int64_t inComponents, int64_t inBits) {
    if (inWidth <= 0 || inComponents <= 0 || inBits <= 0)
        return -1;
    int64_t bits = 0;
    if (__builtin_mul_overflow(inWidth, inComponents, &bits) ||
        __builtin_mul_overflow(bits, inBits, &bits) || __builtin_add_overflow(bits, 7, &bits))
        return -1;
    return bits / 8;
}

// Bytes of inRows rows of inRowBytes bytes; -1 when a factor is not positive
// or the size overflows.
inline int64_t PdfPackedImageBytes(int64_t inRowBytes, int64_t inRows) {
    int64_t bytes = 0;
    if (inRowBytes <= 0 || inRows <= 0 || __builtin_mul_overflow(inRowBytes, inRows, &bytes))
        return -1;
    return bytes;
}
