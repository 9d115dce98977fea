/*
 * Builds a path in two parallel vectors, where the verb at an index belongs to the point at the
 * same index. The drawing methods append through Add, and Transformed copies both vectors whole,
 * so their lengths stay equal. A reader steps by segment: two entries for a quadratic, three for a
 * cubic. Closing leaves no verb of its own, just a line back to the start.
 */
#include "Gfx/LPdfPath.h"

#include <algorithm>

void LPdfPath::Add(Point2D inPoint, uint8_t inVerb) {
    mPoints.push_back(inPoint);
    mVerbs.push_back(inVerb);
}

void LPdfPath::MoveTo(Point2D inPoint) {
    Add(inPoint, kMove);
}

void LPdfPath::LineTo(Point2D inPoint) {
    Add(inPoint, kLine);
}

void LPdfPath::QuadTo(Point2D inControl, Point2D inEnd) {
    Add(inControl, kQuad);
    Add(inEnd, kQuad);
}

void LPdfPath::CurveTo(Point2D inControl1, Point2D inControl2, Point2D inEnd) {
    Add(inControl1, kCurve);
    Add(inControl2, kCurve);
    Add(inEnd, kCurve);
}

void LPdfPath::ClosePath() {
    if (mPoints.empty())
        return;
    size_t start = 0;
    // Searches backward so that the latest subpath is closed, not the first.
    for (size_t i = mVerbs.size(); i-- > 0;) {
        if (mVerbs[i] == kMove) {
            start = i;
            break;
        }
    }
    // Add takes the point by value, so growing the vector can't invalidate it.
    Add(mPoints[start], kLine);
}

void LPdfPath::Clear() {
    mPoints.clear();
    mVerbs.clear();
}

Point2D LPdfPath::GetCurrentPoint() const {
    return mPoints.empty() ? Point2D(0.0, 0.0) : mPoints.back();
}

bool LPdfPath::GetBounds(Rect2D& outBounds) const {
    if (mPoints.empty())
        return false;
    double minX = mPoints[0].x, maxX = minX, minY = mPoints[0].y, maxY = minY;
    for (const Point2D& p : mPoints) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    outBounds = Rect2D(minX, minY, maxX - minX, maxY - minY);
    return true;
}

bool LPdfPath::GetPointAt(size_t inIndex, Point2D& outPoint, uint8_t& outVerb) const {
    if (inIndex >= mPoints.size())
        return false;
    outPoint = mPoints[inIndex];
    outVerb = mVerbs[inIndex];
    return true;
}

LPdfPath LPdfPath::Transformed(const tsu::Matrix2D& inMatrix) const {
    LPdfPath result;
    result.mPoints.reserve(mPoints.size());
    for (const Point2D& p : mPoints)
        result.mPoints.push_back(inMatrix.transform_point(p));
    result.mVerbs = mVerbs;
    return result;
}
