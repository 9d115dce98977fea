// Readers of the renderer's output files (PNG and baseline TIFF, 8 bits per
// sample, 1, 3 or 4 samples per pixel) into 8-bit images. The data are
// outside input: sizes are checked against kMaxRasterBytes before anything
// is allocated, and damaged data give no image.
#pragma once

#include "APDFLAPI/APDFLAPI.h"

#include <string>
#include <string_view>

namespace APDFLAPI {

// Renders stay within 2^26 bytes at 4 bytes per pixel; twice that is room.
inline constexpr uint64_t kMaxRasterBytes = uint64_t(1) << 27;
// The most decoded bytes per byte of compressed data that a decoder can
// produce (Deflate stays below 1032, LZW below 4096), so that a header
// promising more image than its data can hold is refused before allocating.
inline constexpr uint64_t kDeflateRatio = 1100;
inline constexpr uint64_t kAnyCodecRatio = 4096;

// The image, or null with a reason in outError. Gray or RGB without alpha;
// with inAsRGBA always 4 channels RGBA (no alpha, or a transparent colour,
// read as opaque, respectively as alpha).
ImagePtr ReadPNG(std::string_view inBytes, std::string* outError = nullptr, bool inAsRGBA = false);
// The first image of the TIFF; a min-is-white gray image is inverted so that
// 0 is black.
ImagePtr ReadTIFF(std::string_view inBytes, std::string* outError = nullptr);

// The whole file (at most kMaxRasterBytes); false when it cannot be read.
bool ReadWholeFile(const UFileSpecCore& inFile, std::string& outBytes);

} // namespace APDFLAPI
