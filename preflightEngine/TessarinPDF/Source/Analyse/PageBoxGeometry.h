// Comparisons and small steps on page boxes shared by the box checks: all
// comparisons tolerate kBoxTolerance, and a NaN never compares equal.
#pragma once

#include "utils/geom/Rect2D.h"

#include <cmath>
#include <initializer_list>

// Two page coordinates within this distance are the same: 1/64 point.
inline constexpr double kBoxTolerance = 1.0 / 64.0;

namespace pagebox {

inline bool Near(double inA, double inB) {
    return std::fabs(inA - inB) < kBoxTolerance;
}
inline bool SameOrigin(const Rect2D& inA, const Rect2D& inB) {
    return Near(inA.x, inB.x) && Near(inA.y, inB.y);
}
inline bool SameSize(const Rect2D& inA, const Rect2D& inB) {
    return Near(inA.width, inB.width) && Near(inA.height, inB.height);
}
inline bool SameBox(const Rect2D& inA, const Rect2D& inB) {
    return SameOrigin(inA, inB) && SameSize(inA, inB);
}

// The first of the boxes that is set; the last one even when it is unset.
inline Rect2D FirstSet(std::initializer_list<Rect2D> inBoxes) {
    Rect2D last;
    for (const Rect2D& box : inBoxes) {
        if (!box.is_unset())
            return box;
        last = box;
    }
    return last;
}

// Moves the box so that its centre is the centre of inOn, keeping its size.
// Nothing moves when either is unset: an unset box has no centre.
inline void CentreOn(Rect2D& ioBox, const Rect2D& inOn) {
    if (ioBox.is_unset() || inOn.is_unset())
        return;
    ioBox.x = inOn.x + inOn.width / 2 - ioBox.width / 2;
    ioBox.y = inOn.y + inOn.height / 2 - ioBox.height / 2;
}

} // namespace pagebox
