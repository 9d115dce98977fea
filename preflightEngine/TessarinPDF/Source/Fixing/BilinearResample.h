// Bilinear resampling of interleaved 8-bit pixel buffers (1, 3 or 4
// channels). Destination pixel (x, y) samples the source at
// (x * max(W - 1, 1) / max(w - 1, 1), y * max(H - 1, 1) / max(h - 1, 1)),
// so the first and last pixels of every row and column land on the first and
// last source pixels; each channel is the blend of up to four neighbours,
// truncated to 8 bits.
#pragma once

#include <cstdint>

// Rows are contiguous (width x channels bytes each); every destination
// byte is written. False, with nothing
// written, for a channel count other than 1, 3 or 4 or a size below 1.
bool BilinearResample(const uint8_t* inSource, int64_t inWidth, int64_t inHeight, int inChannels,
                      uint8_t* outDest, int64_t inDestWidth, int64_t inDestHeight);
