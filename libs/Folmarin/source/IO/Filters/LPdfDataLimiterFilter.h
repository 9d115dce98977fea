// LPdfDataLimiterFilter ("datalimiter"): passes at most a fixed number of
// bytes from below and then reports the end of the data. Put at the head of a
// chain when the decoded size is known in advance (inline images), so that
// decoding stops exactly there; also bounds the decoded size of images, so
// that a stream whose filters would expand without end stops at the size the
// image can use.
#pragma once

#include "IO/Filters/LPdfFilter.h"

#include <array>

class LPdfDataLimiterFilter : public LPdfFilter {
  public:
    static constexpr int64_t kBufferSize = 4096;

    LPdfDataLimiterFilter(LPdfPDFStream* inStream, int64_t inLimit);

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    bool IsCompactEncoding() const override { return false; }
    bool IsImplemented() const override { return true; }
    int64_t GetBufferSizeSelf() override { return kBufferSize; }
    bool FillBuffer() override;
    // The limiter never encodes.
    bool PurgeBuffer() override { return false; }

    int64_t GetLimit() const { return mLimit; }

  private:
    int64_t mLimit;
    std::array<uint8_t, kBufferSize> mBuffer{};
};
