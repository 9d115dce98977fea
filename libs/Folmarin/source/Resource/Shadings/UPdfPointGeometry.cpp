/*
 * Computes directions, lengths and angles of plane vectors and writes points out as text. Distance
 * rests on Length and AngleBetween on Angle; the functions share only the two constants for π and
 * π/2.
 */
#include "Resource/Shadings/UPdfPointGeometry.h"

#include "Parsing/LPdfLexer.h"

#include <cmath>
#include <limits>

namespace UPdfPointGeometry {

namespace {

const double kPi = std::acos(-1.0);
const double kHalfPi = std::asin(1.0);

} // namespace

double Angle(const Point2D& inVector) {
    const bool xZero = inVector.x == 0.0;
    const bool yZero = inVector.y == 0.0;
    if (!xZero && !yZero)
        return std::atan2(inVector.y, inVector.x);
    if (!xZero)
        return inVector.x > 0.0 ? 0.0 : -kPi;
    if (!yZero)
        return inVector.y < 0.0 ? -kHalfPi : kHalfPi;
    return 0.0;
}

double Length(const Point2D& inVector) {
    return std::sqrt(inVector.x * inVector.x + inVector.y * inVector.y);
}

double Distance(const Point2D& inA, const Point2D& inB) {
    return Length(Point2D(inB.x - inA.x, inB.y - inA.y));
}

double Slope(const Point2D& inVector) {
    if (inVector.x == 0.0)
        return std::numeric_limits<double>::infinity();
    return inVector.y / inVector.x;
}

double AngleBetween(const Point2D& inOrigin, const Point2D& inA, const Point2D& inB) {
    double alpha = Angle(Point2D(inA.x - inOrigin.x, inA.y - inOrigin.y));
    double beta = Angle(Point2D(inB.x - inOrigin.x, inB.y - inOrigin.y));
    // Negative angles move up by a full turn so both lie in one range; the negative x axis, -π
    // from Angle, becomes π. Rays at 10 and 350 degrees then differ by 340, more than half a turn,
    // so the result is 360 - 340 = 20.
    if (alpha < 0)
        alpha += 2 * kPi;
    if (beta < 0)
        beta += 2 * kPi;
    const double d = std::fabs(beta - alpha);
    return d <= kPi ? d : 2 * kPi - d;
}

void PutPoint(const Point2D& inPoint, LPdfLexer& outLexer) {
    outLexer.PutDouble(inPoint.x);
    outLexer.PutChar(' ');
    outLexer.PutDouble(inPoint.y);
    outLexer.PutChar(' ');
}

} // namespace UPdfPointGeometry
