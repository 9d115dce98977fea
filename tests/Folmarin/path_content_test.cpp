// Paths written as content operators.
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/LPdfPath.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Joins the operators into one line and drops the blanks at the end, so that expected texts can be
// written as a plain string.
std::string Written(FM::PDFCommandStream& inCommands) {
    std::ostringstream out;
    FM::writeCommandStream(out, inCommands);
    std::string text = out.str();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

TEST(PathContent, LinesCurvesAndQuadraticsBecomeOperators) {
    LPdfPath path;
    path.MoveTo({0, 0});
    path.LineTo({3, 0});
    // Each cubic control lies two thirds of the way from an end point to the quadratic's control,
    // so the current point matters as well.
    path.QuadTo({3, 3}, {0, 3});
    path.CurveTo({1, 1}, {2, 2}, {0, 0});
    path.MoveTo({9, 9});
    path.LineTo({6, 6});
    FM::PDFCommandStream open;
    path.AppendToContent(open);
    // The quadratic from (3 0) with control (3 3) to (0 3): controls at
    // (3 2) and (2 3).
    EXPECT_EQ(Written(open), "0 0 m 3 0 l 3 2 2 3 0 3 c 1 1 2 2 0 0 c 9 9 m 6 6 l");
    FM::PDFCommandStream closed;
    // With closing asked for, an h ends each subpath, also the one before the second m.
    path.AppendToContent(closed, true);
    EXPECT_EQ(Written(closed), "0 0 m 3 0 l 3 2 2 3 0 3 c 1 1 2 2 0 0 c h 9 9 m 6 6 l h");

    LPdfPath moved;
    // Doubles and then shifts by 1, so the x of 3 becomes 7.
    moved.AppendTransformed(path, tsu::Matrix2D(2, 0, 0, 2, 1, 1));
    ASSERT_EQ(moved.GetCount(), path.GetCount());
    EXPECT_EQ(moved.GetVerbs(), path.GetVerbs());
    EXPECT_EQ(moved.GetPoints()[1].x, 7);
    LPdfPath fine;
    fine.MoveTo({1.23456, 2.0004});
    fine.LineTo({-0.0012, 7});
    FM::PDFCommandStream rounded;
    // Rounds to steps of 0.001.
    fine.AppendToContent(rounded, false, 0.001);
    EXPECT_EQ(Written(rounded), "1.235 2 m -0.001 7 l");
    FM::PDFCommandStream none;
    // An empty path writes nothing, not even a lone h.
    LPdfPath().AppendToContent(none, true);
    EXPECT_EQ(none.GetCount(), 0u);
}
