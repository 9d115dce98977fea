#include "log_sink_guard.h"
#include "utils/geom/Angles.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using tsu::Matrix2D;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectMatrixNear(const Matrix2D& m, const Matrix2D& e) {
    EXPECT_NEAR(m.a, e.a, 1e-12);
    EXPECT_NEAR(m.b, e.b, 1e-12);
    EXPECT_NEAR(m.c, e.c, 1e-12);
    EXPECT_NEAR(m.d, e.d, 1e-12);
    EXPECT_NEAR(m.tx, e.tx, 1e-12);
    EXPECT_NEAR(m.ty, e.ty, 1e-12);
}

void expectRect(const Rect2D& r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.x, x);
    EXPECT_DOUBLE_EQ(r.y, y);
    EXPECT_DOUBLE_EQ(r.width, w);
    EXPECT_DOUBLE_EQ(r.height, h);
}

} // namespace

TEST(GeometryMatrix, AngleConstantsAreTheComputedValues) {
    EXPECT_EQ(tsu::kPi, std::acos(-1.0));
    EXPECT_EQ(tsu::kHalfPi, std::asin(1.0));
    EXPECT_EQ(tsu::kQuarterPi, std::atan(1.0));
    EXPECT_EQ(tsu::kTwoPi, 2.0 * std::acos(-1.0));
    EXPECT_DOUBLE_EQ(180.0 * tsu::kRadiansPerDegree, tsu::kPi);
    EXPECT_DOUBLE_EQ(tsu::kPi * tsu::kDegreesPerRadian, 180.0);
}

TEST(GeometryMatrix, ProductAppliesThisMatrixFirst) {
    const Matrix2D scale(2, 0, 0, 2, 10, 20);
    const Matrix2D shift(1, 0, 0, 1, 5, 5);
    const Point2D p = scale.multiply(shift).transform_point(Point2D(1, 1));
    EXPECT_EQ(p, Point2D(17, 27));
    const Point2D q = shift.multiply(scale).transform_point(Point2D(1, 1));
    EXPECT_EQ(q, Point2D(22, 32));

    Matrix2D m = scale;
    m.concat(shift);
    EXPECT_EQ(m, scale.multiply(shift));
    // A general (non-commuting) pair checks every term of the product.
    const Matrix2D g1(1, 2, 3, 4, 5, 6), g2(7, 8, 9, 10, 11, 12);
    EXPECT_EQ(g1.multiply(g2), Matrix2D(25, 28, 57, 64, 100, 112));
}

TEST(GeometryMatrix, InverseUndoesTheMatrix) {
    Matrix2D m(2, 0, 0, 4, 10, 20);
    ASSERT_TRUE(m.invert());
    expectMatrixNear(m, Matrix2D(0.5, 0, 0, 0.25, -5, -5));

    const Matrix2D g(1, 2, 3, 4, 5, 6);
    Matrix2D inv = g;
    ASSERT_TRUE(inv.invert());
    expectMatrixNear(g.multiply(inv), Matrix2D());
}

TEST(GeometryMatrix, SingularMatrixIsLeftUnchangedAndWarned) {
    std::ostringstream log;
    testsupport::LogSinkGuard logSink(&log);
    Matrix2D m(1, 2, 2, 4, 7, 8);
    const bool inverted = m.invert();
    Matrix2D fine(2, 0, 0, 2, 0, 0);
    const bool fineInverted = fine.invert();
    logSink.restore();

    EXPECT_FALSE(inverted);
    EXPECT_EQ(m, Matrix2D(1, 2, 2, 4, 7, 8));
    EXPECT_TRUE(fineInverted);
    const std::string text = log.str();
    EXPECT_NE(text.find("[WARN]"), std::string::npos) << text;
    EXPECT_NE(text.find("tsu::Matrix2D::invert"), std::string::npos) << text;
    // Exactly one line: the invertible matrix logs nothing.
    EXPECT_EQ(text.find("non invertible matrix"), text.rfind("non invertible matrix"));
    EXPECT_NE(text.find("non invertible matrix\n"), std::string::npos) << text;
}

TEST(GeometryMatrix, ComparisonTreatsNaNAsDifferent) {
    EXPECT_FALSE(Matrix2D() != Matrix2D());
    EXPECT_TRUE(Matrix2D().is_identity());
    EXPECT_TRUE(Matrix2D(1, 0, 0, 1, 0, 1e-300) != Matrix2D());
    const Matrix2D withNaN(kNaN, 0, 0, 1, 0, 0);
    EXPECT_TRUE(withNaN != withNaN);
}

TEST(GeometryMatrix, RotationKeepsTranslationAndTurnsTheInputSpace) {
    Matrix2D m;
    m.rotate(tsu::kHalfPi);
    expectMatrixNear(m, Matrix2D(0, 1, -1, 0, 0, 0));
    EXPECT_NEAR(m.rotation_degrees(), 90.0, 1e-12);
    EXPECT_NEAR(m.skew_degrees(), 0.0, 1e-12);

    Matrix2D t(2, 0, 0, 3, 7, 9);
    t.rotate(tsu::kQuarterPi);
    EXPECT_EQ(t.tx, 7);
    EXPECT_EQ(t.ty, 9);
    // The unit x vector is turned first, then scaled.
    const Point2D p = t.transform_point(Point2D(1, 0));
    EXPECT_NEAR(p.x, 7 + 2 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(p.y, 9 + 3 * std::sqrt(0.5), 1e-12);
}

TEST(GeometryMatrix, AnglesAndScales) {
    struct Case {
        Matrix2D m;
        double rotation, skew, xScale, yScale;
    };
    const Case cases[] = {
        {Matrix2D(), 0, 0, 1, 1},
        {Matrix2D(-1, 0, 0, 1, 0, 0), 180, 0, 1, 1},
        {Matrix2D(0, -1, 1, 0, 0, 0), -90, 0, 1, 1},
        {Matrix2D(0, 1, -1, 0, 0, 0), 90, 0, 1, 1},
        {Matrix2D(-1, -1, 1, -1, 0, 0), -135, 0, std::sqrt(2.0), std::sqrt(2.0)},
        {Matrix2D(1, 1, 1, -1, 0, 0), 45, 0, std::sqrt(2.0), std::sqrt(2.0)}, // mirrored
        {Matrix2D(1, 0, 1, 1, 0, 0), 0, 45, 1, std::sqrt(2.0)},
        {Matrix2D(3, 4, 0, 2, 0, 0), std::atan(4.0 / 3.0) * 180 / tsu::kPi,
         90 - std::atan(3.0 / 4.0) * 180 / tsu::kPi, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m.a << ' ' << c.m.b << ' ' << c.m.c << ' ' << c.m.d);
        EXPECT_NEAR(c.m.rotation_degrees(), c.rotation, 1e-9);
        EXPECT_NEAR(c.m.skew_degrees(), c.skew, 1e-9);
        EXPECT_DOUBLE_EQ(c.m.x_scale(), c.xScale);
        EXPECT_DOUBLE_EQ(c.m.y_scale(), c.yScale);
    }
}

TEST(GeometryRect, DefaultIsTheUnsetMarkerAndCountsAsEmpty) {
    const Rect2D r;
    EXPECT_TRUE(r.is_unset());
    EXPECT_TRUE(r.is_empty());
    EXPECT_FALSE(Rect2D(0, 0, 0, 0).is_unset());
    EXPECT_TRUE(Rect2D(0, 0, 5, 0).is_empty());
    EXPECT_FALSE(Rect2D(0, 0, -1, 1).is_empty());
}

TEST(GeometryRect, NormaliseInsetTranslateSnap) {
    Rect2D r(10, 20, -4, -6);
    r.normalise();
    expectRect(r, 6, 14, 4, 6);
    r.inset(1, 2);
    expectRect(r, 7, 16, 2, 2);
    r.inset(-1, -2);
    expectRect(r, 6, 14, 4, 6);
    r.translate(-6, 1);
    expectRect(r, 0, 15, 4, 6);

    Rect2D s(0.0004, 0.0005, -0.0004, 3.0 + 1.0 / 2048);
    s.snap_1024();
    expectRect(s, 0, 1.0 / 1024, 0, 3.0 + 1.0 / 1024);
}

TEST(GeometryRect, Union) {
    struct Case {
        Rect2D a, b, expected;
    };
    const Case cases[] = {
        {Rect2D(0, 0, 10, 0), Rect2D(5, 5, 1, 1), Rect2D(5, 5, 1, 1)},
        {Rect2D(5, 5, 1, 1), Rect2D(0, 0, 10, 0), Rect2D(5, 5, 1, 1)},
        {Rect2D(0, 0, 10, 10), Rect2D(20, 20, -5, -5), Rect2D(0, 0, 20, 20)},
        {Rect2D(), Rect2D(1, 2, 3, 4), Rect2D(1, 2, 3, 4)},
        {Rect2D(), Rect2D(), Rect2D(0, 0, 0, 0)},
        {Rect2D(0, 0, 0, 5), Rect2D(9, 9, 3, 0), Rect2D(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        Rect2D r = c.a;
        r.unite(c.b);
        expectRect(r, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
    }
    Rect2D twoUnset;
    twoUnset.unite(Rect2D());
    EXPECT_FALSE(twoUnset.is_unset());
}

TEST(GeometryRect, IntersectionAndOverlap) {
    struct Case {
        Rect2D a, b, expected;
        bool overlap;
    };
    const Case cases[] = {
        {Rect2D(0, 0, 10, 10), Rect2D(10, 0, 5, 5), Rect2D(0, 0, 0, 0), false}, // touching
        {Rect2D(0, 0, 10, 10), Rect2D(0, 10, 5, 5), Rect2D(0, 0, 0, 0), false},
        {Rect2D(0, 0, 10, 10), Rect2D(5, 5, 10, 10), Rect2D(5, 5, 5, 5), true},
        {Rect2D(5, 5, 10, 10), Rect2D(0, 0, 10, 10), Rect2D(5, 5, 5, 5), true},
        {Rect2D(0, 0, 10, 10), Rect2D(2, 3, 4, 5), Rect2D(2, 3, 4, 5), true},
        {Rect2D(0, 0, 10, 10), Rect2D(20, 20, 1, 1), Rect2D(0, 0, 0, 0), false},
        {Rect2D(), Rect2D(0, 0, 10, 10), Rect2D(0, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlap);
        EXPECT_EQ(c.b.overlaps(c.a), c.overlap);
        const Rect2D r = c.a.intersected(c.b);
        expectRect(r, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
        expectRect(c.b.intersected(c.a), r.x, r.y, r.width, r.height);
    }
}

TEST(GeometryRect, ExtendsBeyond) {
    const Rect2D box(0, 0, 10, 10);
    struct Case {
        Rect2D inner, outer;
        double tolerance;
        bool expected;
    };
    const Case cases[] = {
        {Rect2D(-0.5, 0, 10, 10), box, 0.25, true},
        {Rect2D(-0.5, 0, 10, 10), box, 0.5, false},
        {Rect2D(0, 0, 10, 10.75), box, 0.5, true},
        {Rect2D(10, 10, -10, -10), box, 0, false}, // edges, not the raw origin
        {Rect2D(1, 1, 2, 2), Rect2D(), 0, false},  // nothing sticks out of an unset box
        {Rect2D(), Rect2D(), 1, false},
        {Rect2D(), box, 1, true},
        {Rect2D(kNaN, 0, 1, 1), box, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inner.extends_beyond(c.outer, c.tolerance), c.expected)
            << c.inner.x << ',' << c.inner.y << ',' << c.inner.width << ',' << c.inner.height
            << " tol " << c.tolerance;
}
