// The content layer of pdf-walk: pages with nested forms, a form that draws
// itself, tiling patterns, a Type 3 font and damaged content are walked to
// the end, with what could not be read counted by kind.
#include "pdf_walk_content.h"

#include "log_sink_guard.h"
#include "page_tree_fixture.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

namespace {

// Builds a stream object whose /Length is the byte count of inData alone; the newline written
// before endstream is not part of it.
std::string Stream(const std::string& inDict, const std::string& inData) {
    return "<< " + inDict + " /Length " + std::to_string(inData.size()) + " >>\nstream\n" + inData +
           "\nendstream";
}

} // namespace

TEST(ContentWalk, FollowsNestedContentAndCountsWhatFails) {
    testsupport::LogSinkGuard logSink(nullptr);
    // The strings become objects 1, 2, 3 and so on, and the references between them are written by
    // hand, so an object put in the middle shifts the numbers of those after it. Page 3 lists
    // stream 5 twice, so what that stream draws comes up two times.
    pagetest::PageTreeTest pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100]"
        " /Resources << /XObject << /Fm0 6 0 R /Im0 9 0 R /Loop 7 0 R >>"
        " /Pattern << /P0 8 0 R >> /Font << /T3 10 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 5 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>",
        Stream("", "q /Fm0 Do Q /Pattern cs /P0 scn 0 0 9 9 re f /Im0 Do /Missing Do"
                   " BT /T3 9 Tf (ab) Tj ET /Loop Do"),
        Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Inner 11 0 R >> >>",
               "/Inner Do 0 g"),
        Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Self 7 0 R >> >>",
               "/Self Do"),
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
               "0 0 1 1 re f"),
        Stream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "x"),
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1]"
        " /FirstChar 97 /LastChar 98 /Widths [1 1] /Encoding << /Differences [97 /a /b] >>"
        " /CharProcs << /a 13 0 R /b 14 0 R >> >>",
        Stream("/Subtype /Form /BBox [0 0 1 1]", "1 0 0 rg xyz"),
        Stream("", "q 1 2 } m BI /W 1 /H 1 ID x EI Q"),
        Stream("", "0 0 d0 0 0 1 1 re f"),
        "5",
    });
    pdfwalk::Tally tally;
    pdfwalk::WalkContentLayer(pdf.Doc(), tally);
    logSink.restore();

    EXPECT_EQ(tally.seen["pages"], 2);
    EXPECT_EQ(tally.seen["forms"], 3);        // Fm0, Inner, Loop
    EXPECT_EQ(tally.seen["forms reused"], 2); // Fm0 and Loop in the second copy
    EXPECT_EQ(tally.seen["tiling patterns"], 1);
    // Im0 is drawn once in each copy of stream 5, and a repeated image is counted as seen again,
    // unlike a repeated form.
    EXPECT_EQ(tally.seen["images"], 2);
    EXPECT_EQ(tally.seen["Type 3 fonts"], 1);
    // Of the two glyphs shown, /a is a stream. /b refers to object 14, the plain number 5, and is
    // counted as a failure below.
    EXPECT_EQ(tally.seen["glyph procedures"], 1);
    // Loop draws itself under the name Self. The cycle is met on its first walk, and its second
    // use adds to the reuse count instead.
    EXPECT_EQ(tally.failed["forms: cycle"], 1);
    EXPECT_EQ(tally.failed["XObject: missing"], 2);
    EXPECT_EQ(tally.failed["Type 3 font: glyph procedure is no stream"], 1);
    // The operator is xyz in Inner, met once because Fm0 is not walked again. The two failures
    // below come from the second page's stream.
    EXPECT_EQ(tally.failed["content: operator not handled"], 1);
    EXPECT_EQ(tally.failed["content: bytes that begin no token"], 1);
    EXPECT_EQ(tally.failed["content: invalid inline image"], 1);
    // Stream 5 alone holds 14 operators and is walked twice.
    EXPECT_GT(tally.seen["operators"], 20);
    EXPECT_GT(tally.seen["content bytes"], 100);
}
