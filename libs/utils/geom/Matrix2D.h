// Affine matrix in the PDF convention [a b c d tx ty]: a point (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty).
#pragma once

#include "utils/geom/Point2D.h"

namespace tsu {

class Matrix2D {
  public:
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    constexpr Matrix2D() = default;
    constexpr Matrix2D(double ma, double mb, double mc, double md, double mtx, double mty)
        : a(ma), b(mb), c(mc), d(md), tx(mtx), ty(mty) {}

    // Exact comparison of the six numbers; a NaN differs from everything.
    bool operator==(const Matrix2D& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    bool operator!=(const Matrix2D& o) const { return !(*this == o); }

    bool is_identity() const {
        return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && tx == 0.0 && ty == 0.0;
    }

    // this x other: a point goes through this matrix first, then through other.
    Matrix2D multiply(const Matrix2D& other) const;
    void concat(const Matrix2D& other) { *this = multiply(other); }

    Point2D transform_point(Point2D p) const {
        return Point2D(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty);
    }

    // Inverts in place. A singular matrix (determinant exactly 0) is left as it
    // was, a warning is logged and the answer is false.
    bool invert();

    // Rotates the input space counter-clockwise by the angle (radians); the
    // translation is kept.
    void rotate(double radians);

    // Direction of the x axis in degrees, in (-180, 180].
    double rotation_degrees() const;
    double x_scale() const;
    double y_scale() const;
    // How far the axes depart from a right angle, in degrees (0 when perpendicular).
    double skew_degrees() const;
};

} // namespace tsu
