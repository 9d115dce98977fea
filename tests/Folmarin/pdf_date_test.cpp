// PDF date strings, the point-and-verb path and its bounds.
#include "Base/PdfDate.h"
#include "Gfx/LPdfPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs the tests in a fixed zone one hour east of UT, without daylight saving.
class PdfDate : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        mHadTZ = tz != nullptr;
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (tz)
            mOldTZ = tz;
        // POSIX counts the offset from local time to UT, so "-1" lies east, the reverse of the
        // sign in a PDF date.
        setenv("TZ", "XXX-1", 1);
        tzset();
    }
    void TearDown() override {
        if (mHadTZ)
            setenv("TZ", mOldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it last read, so without this call later tests could still
        // run in the fixed one.
        tzset();
    }
    // Tells a TZ that was unset from one that was set but empty; mOldTZ counts only when this is
    // true.
    bool mHadTZ = false;
    std::string mOldTZ;
};

struct DateCase {
    const char* text;
    int64_t utcSeconds; // UDateTime::kNullTime for an invalid text
};

TEST_F(PdfDate, ParsesToTheInstant) {
    // The stated zone is subtracted to reach UT: 14:30:05 at -05'30' is 20:00:05 UT, or
    // 1710014405. A text without a zone is read in the fixture's zone.
    const DateCase cases[] = {
        {"D:20240309143005+01'00'", 1709991005}, // 13:30:05 UT
        {"D:20240309143005Z", 1709994605},
        {"20240309143005-05'30'", 1710014405},  // without "D:"
        {"D:20240309143005+01'00", 1709991005}, // last apostrophe missing
        {"D:20240309143005Z00'00'", 1709994605},
        {"D:2024", 1704067200 - 3600}, // 1 January 00:00 local time
        {"D:202", UDateTime::kNullTime},
        {"D:", UDateTime::kNullTime},
        {"D", UDateTime::kNullTime},
        {"D:20240309143005+0100", UDateTime::kNullTime}, // position 17 not an apostrophe
        {"D:2024 0309", UDateTime::kNullTime},
    };
    for (const DateCase& c : cases) {
        UDateTime d = ParsePdfDate(ustring(c.text));
        EXPECT_EQ(d.time(), c.utcSeconds) << c.text;
        EXPECT_EQ(IsValidPdfDate(ustring(c.text)), c.utcSeconds != UDateTime::kNullTime) << c.text;
        if (!d.is_null()) {
            // The mode is local whichever zone the text names, even for "Z"; the zone only shifts
            // the instant.
            EXPECT_EQ(d.mode(), UDateTime::kLocal) << c.text;
        }
    }
    // Characters past the zone must be digits.
    EXPECT_TRUE(IsValidPdfDate(ustring("D:20240309143005+01'00'7")));
    EXPECT_FALSE(IsValidPdfDate(ustring("D:20240309143005+01'00'x")));
}

TEST_F(PdfDate, FormatsWithTheZoneOffset) {
    UDateTime local(UDateTime::kLocal);
    local.set(2024, 3, 9, 14, 30, 5);
    EXPECT_EQ(FormatPdfDate(local).str(), "D:20240309143005+01'00'");

    UDateTime utc(UDateTime::kUTC);
    utc.set(2024, 3, 9, 14, 30, 5);
    EXPECT_EQ(FormatPdfDate(utc).str(), "D:20240309143005Z00'00'");

    // Five and a half hours west, to cover a negative offset with minutes. TearDown puts the zone
    // back, also for this second change.
    setenv("TZ", "XXX+5:30", 1);
    tzset();
    UDateTime west(UDateTime::kLocal);
    west.set(2024, 3, 9, 8, 0, 0);
    EXPECT_EQ(FormatPdfDate(west).str(), "D:20240309080000-05'30'");
}

TEST_F(PdfDate, FormattedDateParsesToTheSameInstant) {
    UDateTime d(UDateTime::kLocal);
    d.set(2031, 12, 31, 23, 59, 58);
    EXPECT_EQ(ParsePdfDate(FormatPdfDate(d)).time(), d.time());
    UDateTime u(UDateTime::kUTC);
    u.set(1999, 1, 2, 3, 4, 5);
    // Only the instants are compared, as a parsed date comes back in local mode even when it was
    // written from a UTC one.
    EXPECT_EQ(ParsePdfDate(FormatPdfDate(u)).time(), u.time());
}

TEST(PdfPath, ClosePathReturnsToTheLastMove) {
    LPdfPath path;
    // Closing an empty path must add neither a point nor a verb.
    path.ClosePath();
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(path.GetCurrentPoint(), Point2D(0, 0));

    path.MoveTo({0, 0});
    path.LineTo({1, 0});
    path.MoveTo({5, 5});
    path.LineTo({6, 5});
    path.ClosePath();
    Point2D p;
    uint8_t verb = 9;
    // The two moves and two lines hold points 0 to 3, so point 4 is the line that closing appends,
    // back to the second move and not the first.
    ASSERT_TRUE(path.GetPointAt(4, p, verb));
    EXPECT_EQ(p, Point2D(5, 5));
    EXPECT_EQ(verb, LPdfPath::kLine);
    EXPECT_FALSE(path.GetPointAt(5, p, verb));

    // Without a move, the first line's end point serves as the start to which closing returns.
    LPdfPath noMove;
    noMove.LineTo({1, 1});
    noMove.LineTo({2, 2});
    noMove.ClosePath();
    EXPECT_EQ(noMove.GetCurrentPoint(), Point2D(1, 1));
}

TEST(PdfPath, BoundsIncludeControlPoints) {
    LPdfPath path;
    Rect2D box;
    EXPECT_FALSE(path.GetBounds(box));
    path.MoveTo({0, 0});
    path.CurveTo({0, 10}, {10, 10}, {10, 0});
    ASSERT_TRUE(path.GetBounds(box));
    // The box is x, y, width, height. Its height of 10 comes from the control points; the curve
    // itself rises only to 7.5.
    EXPECT_EQ(box, Rect2D(0, 0, 10, 10));
    path.QuadTo({-2, 3}, {4, -1});
    ASSERT_TRUE(path.GetBounds(box));
    // Control point (-2, 3) and end point (4, -1) widen the box to x -2..10 and y -1..10, hence 12
    // by 11.
    EXPECT_EQ(box, Rect2D(-2, -1, 12, 11));
}

TEST(PdfPath, TransformMapsPointsAndKeepsVerbs) {
    LPdfPath path;
    path.MoveTo({1, 2});
    path.CurveTo({3, 4}, {5, 6}, {7, 8});
    // Maps x to 2x + 10 and y to 3y + 20, so (1, 2) becomes (12, 26).
    LPdfPath moved = path.Transformed(tsu::Matrix2D(2, 0, 0, 3, 10, 20));
    EXPECT_EQ(moved.GetVerbs(), path.GetVerbs());
    EXPECT_EQ(moved.GetPoints()[0], Point2D(12, 26));
    EXPECT_EQ(moved.GetPoints()[3], Point2D(24, 44));
    // Transformed returns a new path and must leave its source as it was.
    EXPECT_EQ(path.GetPoints()[0], Point2D(1, 2));
}

} // namespace
