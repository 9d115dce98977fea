// A point of the plane, in PDF points unless a caller says otherwise.
#pragma once

namespace tsu {

struct Point2D {
    double x = 0.0;
    double y = 0.0;

    constexpr Point2D() = default;
    constexpr Point2D(double px, double py) : x(px), y(py) {}

    constexpr bool operator==(const Point2D& o) const { return x == o.x && y == o.y; }
};

} // namespace tsu

using tsu::Point2D;
