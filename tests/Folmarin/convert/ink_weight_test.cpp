// The ink-weight table: counted colorants by family, stray pixels set
// aside by the 2 × 2 reduction, and the end of the scan.
#include "Resource/Color/Color_Utility/UPdfInkWeightTable.h"
#include "convert_fixture.h"

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Values;

TEST(InkWeightTable, CountedColorantsByFamily) {
    ColourDoc t({
        /*3*/ "[/DeviceN [/A /None /B] /DeviceCMYK 4 0 R]",
        /*4*/
        colourtest::Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                           "{ 0 }"),
        /*5*/ "[/Indexed /DeviceGray 1 <00FF>]",
        /*6*/ "[/Pattern]",
    });
    SPdfInkWeightTable table;
    EXPECT_FALSE(table.Init(LPdfColorSpace::NewDeviceRGB(&t.Doc())));
    ASSERT_TRUE(table.Init(t.Space(3)));
    EXPECT_EQ(table.GetColorantCount(), 2);
    EXPECT_EQ(table.GetComponentCount(), 3);
    ASSERT_TRUE(table.Init(t.Space(5))); // the grey base of the Indexed space
    EXPECT_EQ(table.GetColorantCount(), 1);
    EXPECT_EQ(FailureOf([&] { table.Init(t.Space(6)); }).text,
              "The Pattern Color Space is an invalid Color Space for an Image");
}

TEST(InkWeightTable, StrayPixelsAreSetAside) {
    ColourDoc t({});
    SPdfInkWeightTable table;
    ASSERT_TRUE(table.Init(LPdfColorSpace::NewDeviceCMYK(&t.Doc())));
    // Two rows of three pixels: a lone cyan pixel in the first block, a
    // magenta pair in the second column pair's edge block.
    const uint8_t rows[2 * 3 * 4] = {
        255, 0, 0, 0, 0, 0, 0, 0, /**/ 0, 200, 0, 0, //
        0,   0, 0, 0, 0, 0, 0, 0, /**/ 0, 100, 0, 0,
    };
    table.AddRows(rows, 3, 2);
    PdfDoubles result;
    table.GetTable(result);
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], 0.0);           // the cyan pixel was the block's highest
    EXPECT_EQ(result[1], 100.0 / 255.0); // edge block of two: the lower pixel
    EXPECT_FALSE(table.IsSaturated());

    // Equal totals: the first highest and the first lowest in reading
    // order are set aside (cyan, then the first empty pixel).
    SPdfInkWeightTable ties;
    ASSERT_TRUE(ties.Init(LPdfColorSpace::NewDeviceCMYK(&t.Doc())));
    const uint8_t tied[2 * 2 * 4] = {255, 0, 0, 0, 0, 255, 0, 0, //
                                     0,   0, 0, 0, 0, 0,   0, 0};
    ties.AddRows(tied, 2, 2);
    ties.GetTable(result);
    EXPECT_EQ(result, Values({0, 128 / 255.0, 0, 0}));

    SPdfInkWeightTable gray;
    ASSERT_TRUE(gray.Init(LPdfColorSpace::NewDeviceGray(&t.Doc())));
    const uint8_t black[4] = {0, 0, 0, 0};
    gray.AddRows(black, 2, 2);
    gray.GetTable(result);
    EXPECT_EQ(result, Values({1.0}));
    EXPECT_TRUE(gray.IsSaturated());
}
