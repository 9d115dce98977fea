/*
 * Does the in-place arithmetic of rectangles on their edges, so that sizes of either sign give the
 * same union or intersection. The results of unite and intersect are rebuilt from the edges with a
 * size that is not negative.
 */
#include "utils/geom/Rect2D.h"

#include <cmath>

namespace tsu {

void Rect2D::normalise() {
    // Moving x before the sign flips keeps both edges: x 10, width -4 becomes x 6, width 4.
    if (width < 0.0) {
        x += width;
        width = -width;
    }
    if (height < 0.0) {
        y += height;
        height = -height;
    }
}

void Rect2D::snap_1024() {
    // Halves go up: 0.3 * 1024 = 307.2, plus 0.5 is 307.7, giving 307 / 1024.
    auto snap = [](double v) { return std::floor(v * 1024.0 + 0.5) / 1024.0; };
    x = snap(x);
    y = snap(y);
    width = snap(width);
    height = snap(height);
}

void Rect2D::unite(const Rect2D& o) {
    const bool thisEmpty = is_empty();
    const bool otherEmpty = o.is_empty();
    if (thisEmpty && otherEmpty) {
        *this = Rect2D(0.0, 0.0, 0.0, 0.0);
        return;
    }
    if (otherEmpty)
        return;
    if (thisEmpty) {
        *this = o;
        return;
    }
    const double l = std::min(left(), o.left());
    const double b = std::min(bottom(), o.bottom());
    const double r = std::max(right(), o.right());
    const double t = std::max(top(), o.top());
    *this = Rect2D(l, b, r - l, t - b);
}

void Rect2D::intersect(const Rect2D& o) {
    if (o.left() >= right() || left() >= o.right() || o.bottom() >= top() || bottom() >= o.top()) {
        *this = Rect2D(0.0, 0.0, 0.0, 0.0);
        return;
    }
    const double l = std::max(left(), o.left());
    const double b = std::max(bottom(), o.bottom());
    const double r = std::min(right(), o.right());
    const double t = std::min(top(), o.top());
    *this = Rect2D(l, b, r - l, t - b);
}

bool Rect2D::overlaps(const Rect2D& o) const {
    return o.left() < right() && left() < o.right() && o.bottom() < top() && bottom() < o.top();
}

bool Rect2D::extends_beyond(const Rect2D& other, double tolerance) const {
    if (other.is_unset())
        return false;
    // Needs a normalised other, because inset would pull the edges of a negative size together.
    // Width 10 at x 0 with tolerance 0.5 spans -0.5 to 10.5, limits included.
    Rect2D grown = other;
    grown.inset(-tolerance, -tolerance);
    const bool thisUnset = is_unset();
    const bool grownUnset = grown.is_unset();
    if (thisUnset && grownUnset)
        return false;
    if (thisUnset != grownUnset)
        return true;
    // Written as negated "inside" tests so that a NaN counts as sticking out.
    return !(left() >= grown.left()) || !(bottom() >= grown.bottom()) ||
           !(right() <= grown.right()) || !(top() <= grown.top());
}

} // namespace tsu
