// Point geometry of the shadings and the content writer: direction, length,
// distance and slope of vectors, the angle between two rays, and the writing
// of a point into content. Points and vectors are Point2D values.
#pragma once

#include "utils/geom/Point2D.h"

class LPdfLexer;

namespace UPdfPointGeometry {

// Direction of v in radians: atan2 for a vector off both axes, 0 or -π on
// the x axis, ±π/2 on the y axis, 0 for the null vector (a NaN counts as
// not 0).
double Angle(const Point2D& inVector);
double Length(const Point2D& inVector);
double Distance(const Point2D& inA, const Point2D& inB);
// y / x, +∞ when x is 0.
double Slope(const Point2D& inVector);
// Unsigned angle at o between the rays to a and to b, 0 to π.
double AngleBetween(const Point2D& inOrigin, const Point2D& inA, const Point2D& inB);
// Writes x and y, each followed by one space.
void PutPoint(const Point2D& inPoint, LPdfLexer& outLexer);

} // namespace UPdfPointGeometry
