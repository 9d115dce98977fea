/*
 * Composes, inverts and rotates affine matrices, and reads angle, scales and skew back out of
 * them. multiply returns a new matrix, while invert and rotate change the object in place. The
 * angle, scale and skew readings use only a, b, c and d, so translation does not affect them.
 */
#include "utils/geom/Matrix2D.h"

#include "utils/log/Logger.h"

#include <cmath>

namespace tsu {

namespace {
constexpr double kDegreesPerRadianLiteral = 180.0 / 3.141592653589793;
} // namespace

Matrix2D Matrix2D::multiply(const Matrix2D& o) const {
    return Matrix2D(a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                    tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty);
}

bool Matrix2D::invert() {
    const double det = a * d - b * c;
    if (det == 0.0) {
        TS_LOG_WARN("tsu::Matrix2D::invert") << "non invertible matrix";
        return false;
    }
    *this = Matrix2D(d / det, -b / det, -c / det, a / det, (ty * c - tx * d) / det,
                     (tx * b - ty * a) / det);
    return true;
}

void Matrix2D::rotate(double radians) {
    const double s = std::sin(radians);
    const double k = std::cos(radians);
    // All four results need the old values, so none is stored before the last is computed. The
    // identity turned by 90 degrees becomes about [0 1 -1 0].
    const double na = a * k + c * s;
    const double nb = b * k + d * s;
    const double nc = c * k - a * s;
    const double nd = d * k - b * s;
    a = na;
    b = nb;
    c = nc;
    d = nd;
}

double Matrix2D::rotation_degrees() const {
    const double q =
        (a == 0.0) ? 90.0 : std::atan(std::fabs(b) / std::fabs(a)) * kDegreesPerRadianLiteral;
    // q ignores signs; the quadrant is restored here: a = -1, b = 1 gives 45, then 135.
    if (a < 0.0)
        return b < 0.0 ? q - 180.0 : 180.0 - q;
    return b < 0.0 ? -q : q;
}

double Matrix2D::x_scale() const {
    return std::sqrt(a * a + b * b);
}

double Matrix2D::y_scale() const {
    return std::sqrt(c * c + d * d);
}

double Matrix2D::skew_degrees() const {
    // The angle between the axes, from their cross and dot products. [1 0 1 1] gives 45, hence a
    // skew of 45.
    const double theta = std::atan2(a * d - b * c, a * c + b * d) * kDegreesPerRadianLiteral;
    return std::fabs(90.0 - std::fabs(theta));
}

} // namespace tsu
