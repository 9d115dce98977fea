/*
 * Reserves a zeroed header in the cache, measures the body written behind it by the distance the
 * marker has moved, and goes back to fill the header in.
 */
#include "Element/PdfCacheHeader.h"

#include <exception>

PdfCacheHeader::PdfCacheHeader(LPdfCacheSink& ioCache, int inFields)
    : mCache(ioCache), mHeaderPos(ioCache.GetMarker()) {
    const uint64_t zero = 0;
    for (int i = 0; i < inFields; ++i)
        mCache.WriteBlock(&zero, sizeof(zero));
    mBodyStart = mCache.GetMarker();
}

PdfCacheHeader::~PdfCacheHeader() = default;

// Patch returns the marker to the end, so patching an earlier value leaves this size as it was.
uint64_t PdfCacheHeader::BodySize() {
    return uint64_t(mCache.GetMarker() - mBodyStart);
}

// Writes two fields, 16 bytes, so the header must have been built with at least two.
void PdfCacheHeader::Finish(uint64_t inCount) {
    const uint64_t fields[2] = {inCount, BodySize()};
    Patch(mHeaderPos, fields, sizeof(fields));
}

void PdfCacheHeader::Patch(int64_t inPosition, const void* inBytes, uint64_t inCount) {
    const int64_t end = mCache.GetMarker();
    struct Restore {
        LPdfCacheSink& cache;
        int64_t pos;
        ~Restore() {
            try {
                cache.SetMarker(pos, 0);
            } catch (...) {
                // Leaving the scope by a failure already; keep that one.
            }
        }
    } restore{mCache, end};
    mCache.SetMarker(inPosition, 0);
    mCache.WriteBlock(inBytes, inCount);
}
