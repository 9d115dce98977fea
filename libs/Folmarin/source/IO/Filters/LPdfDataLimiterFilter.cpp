/*
 * Hands on bytes from below through one fixed buffer until mOutCount, which ResetFilter zeroes,
 * reaches mLimit.
 */
#include "IO/Filters/LPdfDataLimiterFilter.h"

#include <algorithm>

LPdfDataLimiterFilter::LPdfDataLimiterFilter(LPdfPDFStream* inStream, int64_t inLimit)
    : LPdfFilter(inStream, "datalimiter"), mLimit(inLimit) {}

std::unique_ptr<LPdfFilter> LPdfDataLimiterFilter::Clone(LPdfPDFStream* inStream) const {
    return std::make_unique<LPdfDataLimiterFilter>(inStream, mLimit);
}

bool LPdfDataLimiterFilter::FillBuffer() {
    if (mAtEnd || mWriting || mOutCount >= mLimit)
        return false;
    // With a limit of 5000 and full reads, the fills ask for 4096 and then 904 bytes.
    int64_t count = std::min<int64_t>(mLimit - mOutCount, kBufferSize);
    // The status is ignored, since a short last read reports -1 yet still delivers bytes.
    ReadRaw(mBuffer.data(), count);
    if (count <= 0) {
        mAtEnd = true;
        SetDecodedPiece(mBuffer.data(), 0);
        return false;
    }
    SetDecodedPiece(mBuffer.data(), count);
    return true;
}
