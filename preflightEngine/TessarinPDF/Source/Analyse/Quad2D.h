// Quad2D: the four corners of a box after a matrix, in the order origin, end
// of the second edge, far corner, end of the first edge. Used on item boxes:
// a blend's box is the union of its first and last stripe.
#pragma once

#include "utils/geom/Matrix2D.h"
#include "utils/geom/Point2D.h"
#include "utils/geom/Rect2D.h"

struct Quad2D {
    tsu::Point2D p0, p1, p2, p3;

    // The corners (0, 0), (0, h), (w, h), (w, 0) mapped through the matrix.
    static Quad2D fromRectAndMatrix(const tsu::Matrix2D& inMatrix, double inWidth, double inHeight);
    // The box (minX, minY) .. (maxX, maxY) over the eight points of both.
    static Quad2D unionBox(const Quad2D& inA, const Quad2D& inB);

    // x: smallest x, y: largest y, width: largest minus smallest x, height:
    // smallest minus largest y (the rectangle is given by its top-left corner).
    tsu::Rect2D boundingRect() const;
    // The matrix that maps the box (0, 0, sx, sy) onto the quad.
    tsu::Matrix2D toMatrix(double inScaleX, double inScaleY) const;
};
