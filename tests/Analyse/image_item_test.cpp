// Image items made by the walk: effective resolution under any placement,
// numbering across the run, one scan per image object per run, and the
// images whose inks were not measured counted by reason.
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "Analyse/ImageItemFacts.h"
#include "image_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using analysetest::StreamObject;
using walktest::PagesFile;
using WalkRun = walktest::Run;

TEST(ImageItem, EffectiveResolution) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int64_t w, h;
        tsu::Matrix2D ctm;
        int32_t x, y;
        double difference;
    };
    const std::vector<Case> cases = {
        {"300 px on 72 pt", 300, 300, {72, 0, 0, 72, 0, 0}, 300, 300, 0},
        {"72 x 36 pt", 300, 300, {72, 0, 0, 36, 0, 0}, 300, 600, 100},
        {"less than 1 ppi apart: the average", 300, 300, {72, 0, 0, 72.1, 0, 0}, 300, 300, 0},
        {"rotated: the axes' lengths", 300, 300, {0, 72, -72, 0, 10, 10}, 300, 300, 0},
        {"skewed", 300, 150, {72, 0, 72, 72, 0, 0}, 300, 106, 182.84271247461902},
        {"flipped", 300, 300, {-72, 0, 0, -72, 72, 72}, 300, 300, 0},
        {"degenerate: no height", 300, 300, {72, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"degenerate: all zero", 300, 300, {0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"NaN scale", 300, 300, {nan, 0, 0, 72, 0, 0}, 0, 0, 0},
        {"infinite scale", 300, 300, {inf, 0, 0, 72, 0, 0}, 0, 0, 0},
        {"huge components: no overflow in the lengths",
         300,
         300,
         {1e308, 1e308, -1e308, 1e308, 0, 0},
         0,
         0,
         0},
        {"tiny scale: held at the 32-bit limit",
         300,
         300,
         {1e-300, 0, 0, 1e-300, 0, 0},
         INT32_MAX,
         INT32_MAX,
         0},
        {"huge image on a small placement",
         INT32_MAX,
         1,
         {1e-3, 0, 0, 72, 0, 0},
         INT32_MAX,
         1,
         2147483647.0 * 72 / 1e-3 * 100 - 100},
        {"no pixels", 0, 300, {72, 0, 0, 72, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageResolution r = EffectiveResolution(c.w, c.h, c.ctm);
        EXPECT_EQ(r.horizontal, c.x);
        EXPECT_EQ(r.vertical, c.y);
        EXPECT_NEAR(r.difference, c.difference, std::fabs(c.difference) * 1e-12);
    }
}

// A page drawing the DeviceGray 2 x 2 image Im0 (object 4) inDraws times.
std::string GreyImagePages(int inPages, int inDraws = 1) {
    std::string content;
    for (int i = 0; i < inDraws; ++i)
        content += "q 72 0 0 72 0 0 cm /Im0 Do Q\n";
    return PagesFile(content, "/XObject << /Im0 4 0 R >>",
                     {StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2"
                                   " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                   std::string("\x00\x40\x80\xff", 4))},
                     inPages);
}

TEST(ImageItem, OneImageDrawnOnEveryPageIsScannedOncePerRun) {
    WalkRun run(GreyImagePages(100));
    for (int32_t page = 0; page < 100; ++page)
        ASSERT_TRUE(run.WalkFacts(page));
    ImageAnalysisCache& cache = run.context.GetImageCache();
    EXPECT_EQ(cache.GetImagesSampled(), 1u);
    EXPECT_EQ(cache.GetCacheHits(), 99u);
    ASSERT_EQ(run.structure.pageItems.size(), 100u);
    // Every page's item has the figures of the one scan: the darkest grey
    // is 0 (ink 100 %), stored as the grey value 0.
    for (const auto& item : run.structure.pageItems) {
        const auto* image = dynamic_cast<const BImageItem*>(item.get());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->inkValue, 100);
        ASSERT_TRUE(image->plateMaxima.has_value());
        EXPECT_EQ((*image->plateMaxima)[0], 0u);
        EXPECT_TRUE(image->leavesInk);
    }
}

TEST(ImageItem, NumbersRunAcrossPages) {
    WalkRun run(GreyImagePages(2, 3));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_TRUE(run.WalkFacts(1));
    ASSERT_EQ(run.structure.pageItems.size(), 6u);
    const auto* fourth = dynamic_cast<const BImageItem*>(run.structure.pageItems[3].get());
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->imageNumber, 4);
    EXPECT_EQ(fourth->pageIndex, 1);
    EXPECT_EQ(fourth->path, ustring("pages[1]/Resources/XObject/Im0"));
}

TEST(ImageItem, ImagesNotMeasuredAreCountedByReason) {
    WalkRun run(PagesFile(
        "q 9 0 0 9 0 0 cm /Im0 Do /Im1 Do /Im1 Do BI /IM true /W 8 /H 1 ID \xff\nEI Q",
        "/XObject << /Im0 4 0 R /Im1 5 0 R >>",
        {StreamObject("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", "\xf0"),
         StreamObject("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8"
                      " /ColorSpace /DeviceCMYK",
                      "short")}));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_EQ(run.structure.pageItems.size(), 4u);
    const ImageAnalysisCache& cache = run.context.GetImageCache();
    EXPECT_EQ(cache.GetRefusalCount(ImageInkRefusal::kStencilMask), 2u);
    EXPECT_EQ(cache.GetRefusalCount(ImageInkRefusal::kShortData), 2u);
    EXPECT_EQ(cache.RefusalSummary(), "stencil mask: 2; image data too short: 2");
    // Data too short to know leaves ink; a black stencil mask does too.
    for (const auto& item : run.structure.pageItems)
        EXPECT_TRUE(item->leavesInk);
}

} // namespace
