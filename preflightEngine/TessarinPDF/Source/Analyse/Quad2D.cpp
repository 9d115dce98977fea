/*
 * Moves item boxes between a size with a matrix, four corner points and an upright rectangle; the
 * fixed corner order is what lets a quad be turned back into a matrix.
 */
#include "Analyse/Quad2D.h"

#include <algorithm>

Quad2D Quad2D::fromRectAndMatrix(const tsu::Matrix2D& inMatrix, double inWidth, double inHeight) {
    return Quad2D{inMatrix.transform_point({0, 0}), inMatrix.transform_point({0, inHeight}),
                  inMatrix.transform_point({inWidth, inHeight}),
                  inMatrix.transform_point({inWidth, 0})};
}

Quad2D Quad2D::unionBox(const Quad2D& inA, const Quad2D& inB) {
    const tsu::Point2D points[] = {inA.p0, inA.p1, inA.p2, inA.p3, inB.p0, inB.p1, inB.p2, inB.p3};
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const tsu::Point2D& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Keeps the corner order of fromRectAndMatrix, so toMatrix on a union gives plain scaling and
    // translation.
    return Quad2D{{minX, minY}, {minX, maxY}, {maxX, maxY}, {maxX, minY}};
}

tsu::Rect2D Quad2D::boundingRect() const {
    const double minX = std::min({p0.x, p1.x, p2.x, p3.x});
    const double maxX = std::max({p0.x, p1.x, p2.x, p3.x});
    const double minY = std::min({p0.y, p1.y, p2.y, p3.y});
    const double maxY = std::max({p0.y, p1.y, p2.y, p3.y});
    return tsu::Rect2D(minX, maxY, maxX - minX, minY - maxY);
}

// p0 gives the translation, the edges to p3 and p1 the two axes. p2 is not read, so the quad must
// be a parallelogram, and both scales must be non-zero.
tsu::Matrix2D Quad2D::toMatrix(double inScaleX, double inScaleY) const {
    return tsu::Matrix2D((p3.x - p0.x) / inScaleX, (p3.y - p0.y) / inScaleX,
                         (p1.x - p0.x) / inScaleY, (p1.y - p0.y) / inScaleY, p0.x, p0.y);
}
