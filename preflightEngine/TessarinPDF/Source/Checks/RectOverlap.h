// Whether some rectangle of one set overlaps some rectangle of another, in
// the sense of Rect2D::overlaps (interiors meet; shared edges do not count).
// A sweep over x with an index of the active y-intervals: O(n log n) where
// comparing every pair would grow with the product of the two sets.
#pragma once

#include "utils/geom/Rect2D.h"

#include <vector>

bool AnyRectsOverlap(const std::vector<Rect2D>& inFirst, const std::vector<Rect2D>& inSecond);
