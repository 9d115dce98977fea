// JpegWriter: an 8-bit RGB page image encoded as a baseline JPEG held in
// memory. Nothing is written to disk. The encoder is libjpeg-turbo through
// its libjpeg 6.2 interface; its fatal errors, which would end the process,
// come back as exceptions, and every buffer is freed on every path.
#pragma once

#include <boost/gil/image_view.hpp>
#include <boost/gil/typedefs.hpp>

#include <cstdint>
#include <memory>

// Largest width or height taken, in pixels (the format allows 65,535).
inline constexpr std::ptrdiff_t kMaxJpegSide = 65500;

// The JPEG bytes of the view at the quality (0 to 100); the caller owns the
// buffer and frees it with delete[]. Throws std::invalid_argument for a side
// of 0 or above kMaxJpegSide, std::ios_base::failure for a rejected scan
// line, std::runtime_error for any other failure of the encoder.
uint8_t* JpegWriter(const boost::gil::rgb8c_view_t& view, int quality, uint64_t& outLength);

// The same, owning its result.
std::unique_ptr<uint8_t[]> EncodeJpeg(const boost::gil::rgb8c_view_t& view, int quality,
                                      uint64_t& outLength);
