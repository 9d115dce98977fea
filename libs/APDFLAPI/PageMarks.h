// Page-content builders of the hard proof: crop marks around a rectangle and
// the conversion of an origin-and-size rectangle to 16.16 fixed point.
#pragma once

#include <cstdint>
#include <string>

class LPdfPage;

namespace apdfl {

// A number of points in 16.16 fixed point, truncated; values beyond the
// format's range (±32768) saturate and NaN gives 0, so that a hostile box
// never overflows.
int32_t ToFixedPoint(double inValue);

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

// 16.16 fixed-point matrix.
struct FixedMatrix {
    int32_t a = 65536, b = 0, c = 0, d = 65536, h = 0, v = 0;
};

// Turns the source page's content into a form XObject (bounding box inBox,
// the source page's resources) drawn with inMatrix at the start of the
// destination page's content; the source page's content is emptied (when
// both are one page, its content becomes the single form). The content
// streams of a Contents array are parsed as one content with a separator
// between streams, so a token at the end of one stream never merges with the
// first of the next. The source page may belong to another document: its
// resources are then copied into the destination document.
//
// Both pages' content is read in full before either page changes: false,
// with both pages as they were and the reason in outWhy when given, for a
// page without contents and for content that cannot be read, whole or at
// all (data cut at the decoded-size limit: "its content cannot be read in
// full: object 4 left as it is: ...").
bool placePageAsForm(LPdfPage& ioDestination, LPdfPage& ioSource, const FixedRect& inBox,
                     const FixedMatrix& inMatrix, std::string* outWhy = nullptr);

// Appends black hairline crop marks, three points per corner drawn outward
// from the corner over inLength points, after the page's content (which is
// wrapped in q/Q so that its graphics state cannot reach the marks). False
// when the page's content cannot be read or written.
bool addCropMarks(LPdfPage& ioPage, const FixedRect& inRect, double inLength);

} // namespace apdfl
