// Page-content builders of the hard proof: crop marks around a rectangle and
// the conversion of an origin-and-size rectangle to 16.16 fixed point.
#pragma once

#include <cstdint>

class LPdfPage;

namespace apdfl {

// 16.16 fixed-point rectangle in points.
struct FixedRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// left = x, bottom = y, right = x + width, top = y + height, each × 65536
// truncated.
FixedRect rectFromOriginAndSize(double inX, double inY, double inWidth, double inHeight);

// Appends black hairline crop marks, three points per corner drawn outward
// from the corner over inLength points, after the page's content (which is
// wrapped in q/Q so that its graphics state cannot reach the marks). False
// when the page's content cannot be read or written.
bool addCropMarks(LPdfPage& ioPage, const FixedRect& inRect, double inLength);

} // namespace apdfl
