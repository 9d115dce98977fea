// LPdfCacheSink: the output side of the parsed-content cache as the elements
// use it to write their records (FMStreamCache implements it). Numbers are
// written in the machine's byte order, which is little-endian.
#pragma once

#include <cstdint>

class LPdfCacheSink {
  public:
    virtual ~LPdfCacheSink() = default;

    // Writes the bytes at the position and advances; a failure raises the
    // cache's status as the exception code through the throw gate.
    virtual void WriteBlock(const void* inBytes, uint64_t inCount) = 0;
    // The write position.
    virtual int64_t GetMarker() = 0;
    // Moves the position: whence 0 from the start, 1 from the position, 2
    // from the end.
    virtual void SetMarker(int64_t inOffset, int inWhence) = 0;
};
