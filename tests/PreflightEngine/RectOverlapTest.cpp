// The sweep that tells whether two sets of rectangles overlap gives the
// answer of comparing every pair with Rect2D::overlaps, ties included.
#include "Checks/RectOverlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

bool EveryPair(const std::vector<Rect2D>& inA, const std::vector<Rect2D>& inB) {
    for (const Rect2D& a : inA)
        for (const Rect2D& b : inB)
            if (a.overlaps(b))
                return true;
    return false;
}

} // namespace

TEST(RectOverlap, AgreesWithEveryPairOnCrowdedGrids) {
    // Coordinates on a small grid, so that shared edges, boxes of no width
    // or height and negative sizes are common.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, 6), size(-2, 3), count(0, 6);
    int overlapping = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<Rect2D> sets[2];
        for (auto& set : sets) {
            const int n = count(random);
            for (int i = 0; i < n; ++i)
                set.push_back(
                    Rect2D(coordinate(random), coordinate(random), size(random), size(random)));
        }
        const bool expected = EveryPair(sets[0], sets[1]);
        overlapping += expected;
        ASSERT_EQ(AnyRectsOverlap(sets[0], sets[1]), expected) << "round " << round;
        ASSERT_EQ(AnyRectsOverlap(sets[1], sets[0]), expected) << "round " << round;
    }
    // Both answers were seen often.
    EXPECT_GT(overlapping, 2000);
    EXPECT_LT(overlapping, 18000);
}

TEST(RectOverlap, UnsetAndNotANumberOverlapNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Rect2D> page = {Rect2D(0, 0, 100, 100)};
    const struct {
        const char* what;
        Rect2D box;
        bool overlaps;
    } cases[] = {
        {"inside", Rect2D(10, 10, 5, 5), true},
        {"touching the right edge", Rect2D(100, 10, 5, 5), false},
        {"a line across", Rect2D(50, -10, 0, 200), true},
        {"a line on the edge", Rect2D(0, -10, 0, 200), false},
        {"unset", Rect2D::unset(), false},
        {"not a number", Rect2D(nan, 10, 5, 5), false},
        {"infinite", Rect2D(-INFINITY, -INFINITY, INFINITY, INFINITY), false},
        {"empty set", Rect2D(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnyRectsOverlap(page, {c.box}), c.overlaps) << c.what;
        EXPECT_EQ(AnyRectsOverlap(page, {c.box}), EveryPair(page, {c.box})) << c.what;
    }
    EXPECT_FALSE(AnyRectsOverlap(page, {}));
}
