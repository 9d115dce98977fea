// The counted header of a container record in the parsed-content cache: a
// placeholder of 64-bit zeros written first, filled in with the item count
// and the body size once the body is written. The write position always ends
// up at the end of the record, also when writing the body fails.
#pragma once

#include "Element/LPdfCacheSink.h"

#include <cstdint>

class PdfCacheHeader {
  public:
    // Writes inFields zero 64-bit fields and remembers where.
    PdfCacheHeader(LPdfCacheSink& ioCache, int inFields);
    ~PdfCacheHeader();
    PdfCacheHeader(const PdfCacheHeader&) = delete;
    PdfCacheHeader& operator=(const PdfCacheHeader&) = delete;

    // Bytes written after the header so far.
    uint64_t BodySize();
    // Sets the header to the count and the body size.
    void Finish(uint64_t inCount);
    // Sets a 64-bit or 32-bit value at an earlier position and comes back.
    void Patch(int64_t inPosition, const void* inBytes, uint64_t inCount);

  private:
    LPdfCacheSink& mCache;
    int64_t mHeaderPos;
    int64_t mBodyStart;
};
