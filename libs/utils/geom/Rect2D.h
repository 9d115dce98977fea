// Rectangle of the plane: origin corner (x, y) and a size that may be negative
// until the rectangle is normalised. Its edges are always taken as
// left = min(x, x + width), right = max(x, x + width), and likewise vertically.
//
// A default rectangle is the unset marker (origin +inf, +inf, size 0): a box
// that nothing has determined yet. It also counts as empty, so a union started
// from it takes the first real rectangle.
#pragma once

#include <algorithm>
#include <limits>

namespace tsu {

struct Rect2D {
    double x = std::numeric_limits<double>::infinity();
    double y = std::numeric_limits<double>::infinity();
    double width = 0.0;
    double height = 0.0;

    constexpr Rect2D() = default;
    constexpr Rect2D(double rx, double ry, double w, double h)
        : x(rx), y(ry), width(w), height(h) {}

    static constexpr Rect2D unset() { return Rect2D(); }

    bool operator==(const Rect2D& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }

    double left() const { return std::min(x, x + width); }
    double right() const { return std::max(x, x + width); }
    double bottom() const { return std::min(y, y + height); }
    double top() const { return std::max(y, y + height); }

    bool is_empty() const { return width == 0.0 || height == 0.0; }
    bool is_unset() const {
        return x == std::numeric_limits<double>::infinity() &&
               y == std::numeric_limits<double>::infinity() && width == 0.0 && height == 0.0;
    }

    void translate(double dx, double dy) {
        x += dx;
        y += dy;
    }
    // Moves the origin inward and shrinks the size by twice the amounts;
    // negative amounts grow the rectangle.
    void inset(double dx, double dy) {
        x += dx;
        y += dy;
        width -= 2.0 * dx;
        height -= 2.0 * dy;
    }
    void normalise();
    // Rounds all four numbers to the nearest multiple of 1/1024.
    void snap_1024();

    // Union in place: an empty side adds nothing; two empty sides give (0, 0, 0, 0).
    void unite(const Rect2D& other);
    // Intersection in place of normalised rectangles; (0, 0, 0, 0) when the
    // areas are apart or only touch.
    void intersect(const Rect2D& other);
    Rect2D intersected(const Rect2D& other) const {
        Rect2D r = *this;
        r.intersect(other);
        return r;
    }
    // True when the two share an area of positive width and height.
    bool overlaps(const Rect2D& other) const;
    // True when this rectangle is not inside other grown by the tolerance on
    // every side. Nothing sticks out of an unset rectangle; an unset rectangle
    // sticks out of a set one.
    bool extends_beyond(const Rect2D& other, double tolerance) const;
};

} // namespace tsu

using tsu::Rect2D;
