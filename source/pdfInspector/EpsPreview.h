// The TIFF preview inside a DOS EPS file: a 30-byte little-endian header
// (signature C5 D0 D3 C6, then offset and length of the PostScript, WMF and
// TIFF sections, then a checksum) in front of the sections. The TIFF section
// is decoded in place, reads never leaving it.
#pragma once

#include <QImage>

#include <cstdint>
#include <istream>

// The largest preview decoded, in bytes at 4 bytes per pixel.
inline constexpr uint64_t kMaxEpsPreviewBytes = uint64_t(1) << 26;

// The preview as an RGB888 image, the first row the top of the picture.
// Throws std::runtime_error "not a valid tiff", "cannot read tiff file" or
// "cannot get tiff size".
QImage readEpsPreview(std::istream& inStream);
