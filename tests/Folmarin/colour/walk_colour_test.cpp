// The colour layer of pdf-walk over a file whose page names colour spaces,
// a shading pattern, an image and two forms that draw each other: every
// colour space and function is built once, the form cycle is counted, and
// a broken colour space is counted as a failure without ending the walk.
#include "colour_fixture.h"
#include "pdf_walk_colour.h"

TEST(WalkColourLayer, BuildsWhatThePagesNameAndSurvivesCycles) {
    pagetest::PageTreeTest t({
        /*1*/ "<< /Type /Catalog /Pages 2 0 R >>",
        /*2*/ "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        /*3*/ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 4 0 R >>",
        /*4*/
        "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 5 0 R] /CS1 [/Indexed /DeviceRGB "
        "300 <>] >>"
        " /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB"
        " /Coords [0 0 1 0] /Function 5 0 R >> >> >>"
        " /XObject << /F0 6 0 R /Im0 7 0 R >> >>",
        /*5*/ "<< /FunctionType 2 /Domain [0 1] /N 1 /C1 [0 0 0 1] >>",
        /*6*/
        colourtest::Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F1 8 0 R >>"
                           " /ColorSpace << /CS2 /DeviceGray >> >>",
                           ""),
        /*7*/
        colourtest::Stream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
                           " /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>]",
                           "abc"),
        /*8*/
        colourtest::Stream(
            "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F0 6 0 R >> >>", ""),
    });
    pdfwalk::Tally tally;
    pdfwalk::WalkColourLayer(t.Doc(), tally);
    EXPECT_EQ(tally.seen["colour spaces"], 4);
    EXPECT_EQ(tally.seen["colour space Separation"], 1);
    EXPECT_EQ(tally.seen["colour space Lab"], 1);
    EXPECT_EQ(tally.seen["functions"], 2);
    EXPECT_EQ(tally.seen["function evaluations"], 6);
    EXPECT_EQ(tally.seen["forms"], 3);
    EXPECT_EQ(tally.seen["resource cycles"], 1);
    ASSERT_EQ(tally.failed.size(), 1u);
    EXPECT_EQ(tally.failed.begin()->first,
              "colour space: !( csArr->FetchIntAt( 2, hiVal ) && ( hiVal <= 255 ) )");
}
