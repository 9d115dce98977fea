// The inspector's 18 × 18 resource images, read pixel by pixel, over the
// records of tests/data/inspector/make_records.py; the row height of its lists.
#include "pdfInspector/ResourceImages.h"
#include "app/DisplayColours.h"
#include "pdfInspector/InspectorItemDelegates.h"
#include "widgets/ScreenScale.h"

#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include "inspector_records.h"

#include <cstdio>
#include <string>

namespace resource_images_test {

using inspector_records::labelled;
using inspector_records::loadRecords;

// Reads one pixel as eight hexadecimal digits with alpha first, so opaque cyan is "FF00FFFF" and a
// failed comparison prints a readable colour. The zero padding matters: a clear pixel must come
// out as "00000000", not "0".
std::string pixel(const QImage& image, int x, int y) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", image.pixel(x, y));
    return text;
}

// Must use the same format as pixel(), because the tests compare the two strings directly; the
// alpha digits take part too.
std::string hex(DisplayColour c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", c);
    return text;
}

const char* const kClear = "00000000";

// A new QImage has undefined contents, hence the fill. Comparing QImages also compares their
// formats, so an image equals this one only if it is ARGB32 as well as blank.
QImage transparent() {
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(0);
    return image;
}
const char* const kBlack = "FF000000";
const char* const kWhite = "FFFFFFFF";

// The records are loaded once for the whole suite and shared through static pointers, so tests
// must only read them. The pointers are null until SetUpTestSuite has run; the helpers below
// dereference them and cannot serve static initialisers.
class ResourceImagesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        structure = new umessage(loadRecords("structure.json"));
        links = new umessage(loadRecords("links.json"));
    }
    static void TearDownTestSuite() {
        delete structure;
        delete links;
    }
    // The default argument is evaluated at each call, so it yields the records loaded by then and
    // not the null the pointer starts with.
    static AnalysisColourSpace space(const char* label, const umessage* root = structure) {
        return labelled<AnalysisColourSpace>(*root, "colourspaces", label);
    }
    static AnalysisColour colour(const char* label) {
        return labelled<AnalysisColour>(*structure, "colours", label);
    }
    // The size check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value; a wrong size is reported and the calling test goes on.
    static QImage spaceImage(const char* label, bool ignoreDefault = false) {
        const QImage image = colourSpaceImage(*structure, space(label), ignoreDefault);
        EXPECT_EQ(image.size(), QSize(18, 18)) << label;
        return image;
    }
    static umessage* structure;
    static umessage* links;
};
umessage* ResourceImagesTest::structure = nullptr;
umessage* ResourceImagesTest::links = nullptr;

// Twelve colourants: ten stripes of 1.4 pixels accumulated in single
// precision, their left edges truncated.
TEST_F(ResourceImagesTest, DeviceNStripes) {
    const QImage image = spaceImage("devn-stripes");
    std::array<DisplayColour, kDisplayedColourants> colours;
    deviceNColourantColours(*structure, space("devn-stripes"), colours);
    // The exact edges are 2 + 1.4 i: 2, 3.4, 4.8, 6.2, 7.6, 9, 10.4, 11.8, 13.2 and 14.6. The
    // sixth falls on a whole pixel, so a sum slightly too low would truncate to 8; a change in how
    // the steps are added up shows there first.
    const int edges[kDisplayedColourants] = {2, 3, 4, 6, 7, 9, 10, 11, 13, 14};
    for (std::size_t i = 0; i < kDisplayedColourants; ++i) {
        // A white colourant could not be told from the white that a space without colourants
        // shows, so the stripe checks would prove little.
        ASSERT_NE(colours[i], kDisplayWhite) << "colourant " << i << " has no colour of its own";
        for (int y : {2, 8, 15})
            EXPECT_EQ(pixel(image, edges[i], y), hex(colours[i])) << "stripe " << i << " y " << y;
        // Checking the pixel left of each edge as well fixes the boundary from both sides. The
        // first stripe has the border there instead.
        if (i > 0)
            EXPECT_EQ(pixel(image, edges[i] - 1, 8), hex(colours[i - 1])) << "before stripe " << i;
    }
    EXPECT_EQ(pixel(image, 15, 8), hex(colours[9]));
    for (int at : {1, 16}) {
        EXPECT_EQ(pixel(image, at, 8), kBlack) << at;
        EXPECT_EQ(pixel(image, 8, at), kBlack) << at;
    }
    EXPECT_EQ(pixel(image, 0, 0), kClear);
    EXPECT_EQ(pixel(image, 17, 17), kClear);

    // Three colourants: stripes at 2, 6 and 11 (steps of 14/3).
    const QImage three = spaceImage("devn-3");
    deviceNColourantColours(*structure, space("devn-3"), colours);
    // These are the first and last pixels of each stripe: 2 to 5, 6 to 10 and 11 to 15. Only the
    // first three entries of colours count here.
    const struct {
        int x;
        std::size_t colourant;
    } tritone[] = {{2, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 2}, {15, 2}};
    for (const auto& c : tritone)
        EXPECT_EQ(pixel(three, c.x, 9), hex(colours[c.colourant])) << c.x;

    // Without a "colourants" field: white inside the border.
    EXPECT_EQ(pixel(spaceImage("devn-none"), 8, 8), kWhite);
    EXPECT_EQ(pixel(spaceImage("devn-none"), 1, 8), kBlack);
}

TEST_F(ResourceImagesTest, IccMarkOverTheBaseImage) {
    const QImage rgb = spaceImage("rgb");
    ASSERT_FALSE(rgb.isNull());
    // If the RGB image were blank, the comparison outside the mark would merely match blank with
    // blank.
    ASSERT_NE(rgb, transparent()) << "no RGB image in the resources";
    const QImage icc = spaceImage("icc-rgb");
    const char* const rows[] = {
        // x: 0123456789
        "..........", //
        ".wwwwwwwww", // y 1: the white field
        ".wkwkkwkkw", // y 2: I, top of C and C
        ".wkwkwwkww", // y 3
        ".wkwkkwkkw", // y 4: bottoms
        ".wwwwwwwww", // y 5
    };
    for (int y = 1; y <= 5; ++y) {
        for (int x = 1; x <= 9; ++x) {
            const char want = rows[y][x];
            EXPECT_EQ(pixel(icc, x, y), want == 'k' ? kBlack : kWhite) << x << "," << y;
        }
    }
    // Outside the mark: the RGB image unchanged.
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            if (x >= 1 && x <= 9 && y >= 1 && y <= 5)
                continue;
            EXPECT_EQ(pixel(icc, x, y), pixel(rgb, x, y)) << x << "," << y;
        }
    }
    // An ICC space without base, an empty handle, an unknown family.
    for (const char* label : {"icc-nobase", "no-family", "lowercase"})
        EXPECT_EQ(spaceImage(label), transparent()) << label;
}

TEST_F(ResourceImagesTest, DefaultsIndexedAndFileImages) {
    const QImage rgb = spaceImage("rgb");
    const QImage grey = spaceImage("grey");
    // The two images must differ, or the next two checks could not tell whether the default space
    // was used or ignored.
    ASSERT_NE(rgb, grey);
    EXPECT_EQ(spaceImage("grey-with-default"), rgb);
    EXPECT_EQ(spaceImage("grey-with-default", true), grey);
    EXPECT_EQ(spaceImage("indexed-rgb"), rgb);
    EXPECT_EQ(spaceImage("calrgb"), rgb);
    EXPECT_EQ(spaceImage("sep-all"), cachedResourceImage("registrationColour.png"));
    // Two null images compare equal, so equality with the cached image alone would not show that
    // there is a picture.
    EXPECT_FALSE(spaceImage("sep-all").isNull());
    EXPECT_EQ(spaceImage("pattern"), patternImage());
    EXPECT_FALSE(patternImage().isNull());
    EXPECT_FALSE(fontTypeImage("TrueType").isNull());
    EXPECT_NE(fontTypeImage("TrueType"), fontTypeImage("Type1"));
    // An unknown font type still gives an image with a clear pixel to read, whereas an unknown
    // file name gives a null image.
    EXPECT_EQ(pixel(fontTypeImage("Weird"), 9, 9), kClear);
    EXPECT_TRUE(cachedResourceImage("noSuchImage.png").isNull());

    // Links that loop end in a transparent or white image.
    EXPECT_EQ(pixel(colourSpaceImage(*links, space("indexed-self", links)), 9, 9), kClear);
    EXPECT_EQ(pixel(colourSpaceImage(*links, space("sep-self", links)), 9, 9), kWhite);
    EXPECT_EQ(pixel(colourSpaceImage(*links, space("icc-a", links)), 3, 3), kWhite);
}

TEST_F(ResourceImagesTest, SwatchesWithOverprintSquare) {
    // A null square means that no overprint square is expected. The darkening works per channel
    // and truncates: for gold-half, F2 (242) × 0.7 = 169.4 gives A9, DA (218) gives 152.6 and so
    // 98, and A9 (169) gives 118.3 and so 76.
    const struct {
        const char* colour;
        const char* inside; // at (3, 3)
        const char* square; // at (5, 5), (12, 12) and (17, 17)
    } cases[] = {
        // Cyan; darkened by 30 %: 255 − 76.5 truncated.
        {"cmyk-overprint", "FF00FFFF", "FF00B2B2"},
        {"gold-half", "FFF2DAA9", "FFA99876"},
        {"cmyk-black", kBlack, nullptr},
        {"rgb", "FF3F7FFF", nullptr},
    };
    for (const auto& c : cases) {
        const QImage image = colourSwatchImage(*structure, colour(c.colour));
        EXPECT_EQ(pixel(image, 3, 3), c.inside) << c.colour;
        EXPECT_EQ(pixel(image, 1, 1), kBlack) << c.colour;
        EXPECT_EQ(pixel(image, 16, 3), kBlack) << c.colour;
        EXPECT_EQ(pixel(image, 0, 0), kClear) << c.colour;
        EXPECT_EQ(pixel(image, 5, 5), c.square ? c.square : c.inside) << c.colour;
        EXPECT_EQ(pixel(image, 12, 12), c.square ? c.square : c.inside) << c.colour;
        // This pixel lies outside the swatch's border, so without a square it is clear and not the
        // inside colour. With one, the square reaches past the border into the margin.
        EXPECT_EQ(pixel(image, 17, 17), c.square ? c.square : kClear) << c.colour;
        // One pixel left of where the square is first checked, the plain colour must remain.
        EXPECT_EQ(pixel(image, 4, 10), c.inside) << c.colour;
    }
    // No display colour: transparent.
    const QImage none = colourSwatchImage(*structure, colour("no-space-2"));
    EXPECT_EQ(pixel(none, 8, 8), kClear);
    // Not even the border is drawn.
    EXPECT_EQ(pixel(none, 1, 1), kClear);

    // A Separation's swatch at full tint.
    EXPECT_EQ(pixel(spaceImage("sep-gold"), 8, 8), "FFE5B75B");
    EXPECT_EQ(pixel(spaceImage("sep-noalt"), 8, 8), kWhite);

    // The colour fills the upper left and lower right quarters and leaves the other two clear. At
    // (9, 9) it is the plain cyan, not the darkened B2 tone, although this colour has an overprint
    // square in its swatch.
    const QImage mask = maskColourImage(*structure, colour("cmyk-overprint"));
    const struct {
        int x, y;
        const char* want;
    } squares[] = {{2, 2}, {8, 8}, {9, 9}, {16, 16}};
    for (const auto& s : squares)
        EXPECT_EQ(pixel(mask, s.x, s.y), s.x == 16 ? kBlack : "FF00FFFF") << s.x;
    EXPECT_EQ(pixel(mask, 12, 4), kClear);
    EXPECT_EQ(pixel(mask, 4, 12), kClear);
    // An empty colour gives white here, unlike the swatch without a display colour, which stays
    // transparent.
    EXPECT_EQ(pixel(maskColourImage(*structure, AnalysisColour()), 3, 3), kWhite);
}

TEST_F(ResourceImagesTest, ShadingImages) {
    const auto shading = [](const char* label) {
        return labelled<AnalysisShading>(*structure, "shadings", label);
    };
    std::vector<DisplayColour> samples;
    // Of the 16 samples only 0 to 13 show, in rows 2 to 15; sample 14 would start at row 16, which
    // is the black border.
    shadingSampleColours(*structure, shading("axial-3"), samples, 16);
    const QImage axial = shadingImage(*structure, shading("axial-3"));
    // Band j covers rows j + 2 down; the next band overdraws its lower part.
    for (int y = 2; y <= 15; ++y)
        EXPECT_EQ(pixel(axial, 8, y), hex(samples[std::size_t(y - 2)])) << y;
    EXPECT_EQ(pixel(axial, 8, 1), kBlack);
    EXPECT_EQ(pixel(axial, 8, 16), kBlack);

    shadingSampleColours(*structure, shading("radial-2"), samples, 10);
    const QImage radial = shadingImage(*structure, shading("radial-2"));
    // The corner is about 9.9 pixels from the centre, outside the largest circle, so it keeps the
    // last sample as background.
    EXPECT_EQ(pixel(radial, 2, 2), hex(samples[9]));
    // Circles of radius 8 down to 1 in samples 8 to 1 (radius 0 covers no
    // pixel): the centre is sample 1, darker rings lie further in.
    EXPECT_EQ(pixel(radial, 9, 9), hex(samples[1]));
    // The red values must rise strictly outwards; a flat image, which equal samples would give,
    // fails here.
    EXPECT_LT(qRed(radial.pixel(9, 9)), qRed(radial.pixel(9, 13)));
    EXPECT_LT(qRed(radial.pixel(9, 13)), qRed(radial.pixel(2, 2)));
    EXPECT_EQ(pixel(radial, 1, 9), kBlack);

    EXPECT_EQ(shadingImage(*structure, shading("mesh")), cachedResourceImage("meshShading.png"));
}

TEST_F(ResourceImagesTest, SeverityImagesInTheirColours) {
    const struct {
        QImage image;
        QRgb colour;
    } cases[] = {{faultSeverityImage(), qRgb(229, 57, 53)},
                 {warningSeverityImage(false), qRgb(255, 179, 0)},
                 {noteSeverityImage(false), qRgb(0, 131, 143)}};
    for (const auto& c : cases) {
        ASSERT_EQ(c.image.size(), QSize(18, 18));
        int opaque = 0;
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 18; ++x) {
                const QRgb p = c.image.pixel(x, y);
                // Partly transparent pixels are skipped; only fully opaque ones must carry the
                // exact colour.
                if (qAlpha(p) == 255) {
                    ++opaque;
                    EXPECT_EQ(p & 0xFFFFFF, c.colour & 0xFFFFFF) << x << "," << y;
                }
            }
        }
        // Without this count an image with no opaque pixel would pass, since the loop would have
        // compared nothing.
        EXPECT_GT(opaque, 0);
    }
}

} // namespace resource_images_test

namespace resource_images_test {

TEST(InspectorRowDelegates, RowsTwentyPixelsAtNinetySixDpiGrowingWithTheScale) {
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem("Cyan"));
    QStyleOptionViewItem option;
    OverviewItemDelegate overview;
    ColourTableItemDelegate colours;
    FontTableItemDelegate fonts;
    ImageTableItemDelegate images;
    const InspectorRowDelegate* delegates[] = {&overview, &colours, &fonts, &images};
    // Heights are 20 × dpi / 96: 120 gives 25 and 144 gives 30. At 100 the product is 20.83 and
    // the row stays at 20, so it is not rounded up. A dpi of 0 counts as 96.
    const struct {
        double dpi;
        int height;
    } cases[] = {{96, 20}, {120, 25}, {144, 30}, {100, 20}, {0, 20}};
    for (const auto& c : cases) {
        setLogicalDpiSource([dpi = c.dpi](const QWidget*) { return dpi; });
        for (const InspectorRowDelegate* delegate : delegates) {
            // The qualified call bypasses the override and asks Qt's own delegate for its size;
            // the inspector's delegates may change the height but must keep this width.
            const QSize styled =
                static_cast<const QStyledItemDelegate*>(delegate)->QStyledItemDelegate::sizeHint(
                    option, model.index(0, 0));
            const QSize size = delegate->sizeHint(option, model.index(0, 0));
            EXPECT_EQ(size.height(), c.height) << c.dpi;
            EXPECT_EQ(size.width(), styled.width()) << c.dpi;
        }
    }
    // The last source installed answers 0 and would otherwise stay in force for tests that run
    // later in this process. The checks above are EXPECTs, so a failure among them does not skip
    // this reset.
    setLogicalDpiSource(nullptr);
}

} // namespace resource_images_test
