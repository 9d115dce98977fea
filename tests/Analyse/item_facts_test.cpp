// Text-run and vector items made by the walk: which colours they use, their
// ink, placement, size, transparency and trim/bleed overlap.
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "page_walk_fixture.h"

#include <gtest/gtest.h>

namespace item_facts_test {

namespace {

using analysetest::StreamObject;
using walktest::PagesFile;
using WalkRun = walktest::Run;

const std::string kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
// Gold: a Separation whose alternate is CMYK 0.5 0.25 0 0.25 at full tint.
const std::string kGold = "/ColorSpace << /CS0 [/Separation /Gold /DeviceCMYK << /FunctionType 2"
                          " /Domain [0 1] /C0 [0 0 0 0] /C1 [0.5 0.25 0 0.25] /N 1 >>] >>";

// The only item the page makes.
template <class T> const T* OnlyItem(const WalkRun& inRun) {
    // A wrong item count is reported here, and an item of another type gives null as well, so
    // callers must assert the result before using it. The pointer refers to an item owned by the
    // run's structure and must not outlive the run.
    EXPECT_EQ(inRun.structure.pageItems.size(), 1u);
    if (inRun.structure.pageItems.size() != 1)
        return nullptr;
    return dynamic_cast<const T*>(inRun.structure.pageItems[0].get());
}

// Ink figures are percentages over the colours that the text rendering mode really uses: the fill,
// the stroke, both, or neither for mode 3. A colour that is set but not used adds no ink and, as
// the mode 3 case shows, registers no colour space.
TEST(ItemFacts, TextInkAndColourUse) {
    struct Case {
        const char* name;
        std::string content;
        int32_t total, black;
        bool leavesInk;
        size_t spaces; // colour-space records registered
    };
    // In mode 2 the two figures are maxima taken separately: the total 150 comes from the fill and
    // the black 75 from the stroke. The Separation case adds its alternate, 50 + 25 + 0 + 25 =
    // 100, and registers two spaces, itself and DeviceCMYK. In the oversized case each of the two
    // components is cut to 100 before adding, giving 200.
    const std::vector<Case> cases = {
        {"mode 3 uses no colour", "0 0 0 1 k 3 Tr", 0, 0, false, 0},
        {"mode 2: the fill's 1.5 beats the stroke's 1.125",
         "2 Tr .25 .25 .5 .5 k .125 .125 .125 .75 K", 150, 75, true, 1},
        {"Separation counts its CMYK alternate", "/CS0 cs 1 scn", 100, 25, true, 2},
        {"RGB gives no ink but is visible", "1 0 0 rg", 0, 0, true, 1},
        {"white leaves no ink", "1 1 1 rg", 0, 0, false, 1},
        {"a component counts at most full ink", "1000000000000 0 0 2 k", 200, 100, true, 1},
        {"stroke only, mode 1", "1 Tr 0 0 0 .5 K 0 0 0 1 k", 50, 50, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's operators come after the font and position but before Tj, so they are in
        // force when the text is shown.
        WalkRun run(PagesFile("BT /F1 12 Tf 10 10 Td " + c.content + " (Hi) Tj ET",
                              kFont + " " + kGold, {}));
        ASSERT_TRUE(run.WalkFacts(0));
        const BTextRunItem* text = OnlyItem<BTextRunItem>(run);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->totalInk, c.total);
        EXPECT_EQ(text->blackInk, c.black);
        EXPECT_EQ(text->leavesInk, c.leavesInk);
        EXPECT_EQ(run.structure.colourSpaces.Size(), c.spaces);
        EXPECT_NE(text->font, nullptr);
        EXPECT_EQ(text->textSize, 12);
        EXPECT_EQ(text->pageIndex, 0);
        EXPECT_EQ(run.context.GetItemDepth(), 0u);
    }
}

TEST(ItemFacts, TextSizeAndPlacementFollowTheTextMatrixAndCtm) {
    WalkRun run(
        PagesFile("2 0 0 .5 0 0 cm BT /F1 12 Tf 1 0 0 1 30 40 Tm 3 Ts (H) Tj ET", kFont, {}));
    ASSERT_TRUE(run.WalkFacts(0));
    const BTextRunItem* text = OnlyItem<BTextRunItem>(run);
    ASSERT_NE(text, nullptr);
    // The size follows the horizontal factor of the CTM: 12 * 2 = 24. The vertical factor 0.5
    // would give 6.
    EXPECT_EQ(text->textSize, 24);
    ASSERT_EQ(text->placements.size(), 1u);
    const tsu::Matrix2D& m = text->placements[0];
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.d, 0.5);
    // The origin: the text position raised by the rise, under the CTM (the
    // box of "H" starts at its origin).
    EXPECT_EQ(m.tx, 60);
    // The box starts at or below the baseline (43 in text space), by less
    // than the font size.
    EXPECT_LE(m.ty, 0.5 * 43);
    EXPECT_GT(m.ty, 0.5 * (43 - 12));
    EXPECT_GT(text->width, 0);
}

TEST(ItemFacts, TransparencyFromTheState) {
    struct Case {
        const char* name;
        std::string gs;
        std::string paint;
        bool transparency;
    };
    // Alpha counts only for the kind of painting done, so fill alpha does not matter to a stroke
    // or to n. A soft mask or a blend mode such as Multiply counts even when the path is not
    // painted.
    const std::vector<Case> cases = {
        {"nothing", "<< >>", "f", false},
        {"fill alpha, filled", "<< /ca .5 >>", "f", true},
        {"fill alpha, stroked", "<< /ca .5 >>", "S", false},
        {"stroke alpha, stroked", "<< /CA .5 >>", "S", true},
        {"fill alpha, n", "<< /ca .5 >>", "n", false},
        {"soft mask None", "<< /SMask /None >>", "n", false},
        {"soft mask dictionary", "<< /SMask << /S /Luminosity /G 5 0 R >> >>", "n", true},
        {"blend Normal", "<< /BM /Normal >>", "f", false},
        {"blend Compatible", "<< /BM /Compatible >>", "f", false},
        {"blend Multiply", "<< /BM /Multiply >>", "n", true},
        {"blend array", "<< /BM [/Multiply /Normal] >>", "f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The null fills object number 4, so that the form used as the soft mask's group is object
        // 5, as the cases refer to it.
        WalkRun run(
            PagesFile("/G0 gs 0 0 10 10 re " + c.paint, "/ExtGState << /G0 " + c.gs + " >>",
                      {"null", StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")}));
        ASSERT_TRUE(run.WalkFacts(0));
        const BVectorItem* vector = OnlyItem<BVectorItem>(run);
        ASSERT_NE(vector, nullptr);
        EXPECT_EQ(vector->transparency, c.transparency);
    }
}

TEST(ItemFacts, VectorPlacementAndOverlap) {
    struct Case {
        const char* name;
        std::string content;
        bool trim, bleed, leavesInk;
        uint32_t points;
    };
    // Overlap is judged per sub-path, so one inside is enough even if another is outside, and a
    // lone move has no extent to judge. Points are counted regardless of that: a rectangle gives
    // 5, two give 10, and the case with the lone move gives 3.
    const std::vector<Case> cases = {
        {"inside", "0 0 0 1 k 10 10 50 50 re f", true, true, true, 5},
        {"in the bleed only", "0 0 0 1 k -8 50 6 10 re f", false, true, true, 5},
        {"one sub-path in, one out", "0 0 0 1 k 300 300 5 5 re 10 10 5 5 re f", true, true, true,
         10},
        {"a lone move inside adds no box", "0 0 0 1 K 300 300 m 310 310 l 50 50 m S", false, false,
         true, 3},
        {"clip then n: no ink", "0 0 0 1 k 10 10 50 50 re W n", true, true, false, 5},
        {"white fill", "1 g 10 10 50 50 re f", true, true, false, 5},
        {"empty path", "0 g f", false, false, true, 0},
        // Lines thinner than the one-point inset are judged by their centre
        // line, which must lie strictly inside the box.
        {"a horizontal rule inside", "0 0 0 1 K 10 30 m 60 30 l S", true, true, true, 2},
        {"a vertical rule in the bleed only", "0 0 0 1 K -5 20 m -5 80 l S", false, true, true, 2},
        {"a rule along the trim edge", "0 0 0 1 K 10 0 m 60 0 l S", false, true, true, 2},
        {"a 1.5 pt band inside", "0 0 0 1 k 10 30 50 1.5 re f", true, true, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(PagesFile(c.content, "", {}));
        ASSERT_TRUE(run.WalkFacts(0));
        const BVectorItem* vector = OnlyItem<BVectorItem>(run);
        ASSERT_NE(vector, nullptr);
        EXPECT_EQ(vector->overlapsTrim, c.trim);
        EXPECT_EQ(vector->overlapsBleed, c.bleed);
        EXPECT_EQ(vector->leavesInk, c.leavesInk);
        EXPECT_EQ(vector->pointCount, c.points);
    }
}

TEST(ItemFacts, ShadingIsPlacedAtTheClipBox) {
    const std::string shading = "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceCMYK"
                                " /Coords [0 0 10 0] /Function << /FunctionType 2 /Domain [0 1]"
                                " /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >> >> >>";
    // The clipping path ended by n makes an item of its own, so the shading is the second one.
    // Having no path, the shading takes the clip rectangle for its size and origin.
    WalkRun run(PagesFile("/Saturation ri 20 30 40 50 re W n /Sh0 sh", shading, {}));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_EQ(run.structure.pageItems.size(), 2u);
    const auto* sh = dynamic_cast<const BVectorItem*>(run.structure.pageItems[1].get());
    ASSERT_NE(sh, nullptr);
    EXPECT_TRUE(sh->leavesInk);
    EXPECT_EQ(sh->width, 40);
    EXPECT_EQ(sh->height, 50);
    EXPECT_EQ(sh->placements[0], tsu::Matrix2D(1, 0, 0, 1, 20, 30));
    // Here 2 is Saturation from the ri operator, as a shading takes the intent of the graphics
    // state.
    EXPECT_EQ(sh->renderingIntent, 2);
    // A shading brings its own colours, so the current fill colour is not recorded for it.
    EXPECT_EQ(sh->fillColour, nullptr);
    // A name no resources hold paints nothing.
    WalkRun missing(PagesFile("/Nope sh", "", {}));
    ASSERT_TRUE(missing.WalkFacts(0));
    const BVectorItem* none = OnlyItem<BVectorItem>(missing);
    ASSERT_NE(none, nullptr);
    // An unknown shading name still makes an item, which keeps the item list in step with the
    // content, but that item leaves no ink.
    EXPECT_FALSE(none->leavesInk);
}

// Each round paints twice, giving 100 items, yet only two spaces are made: the Separation and
// DeviceCMYK. The k operator and the Separation's alternate therefore share one record.
TEST(ItemFacts, ColourSpacesAreMadeOncePerElement) {
    std::string content;
    for (int i = 0; i < 50; ++i)
        content += "/CS0 cs 1 scn 0 0 5 5 re f 0 0 0 1 k 0 0 5 5 re f ";
    WalkRun run(PagesFile(content, kGold, {}));
    ASSERT_TRUE(run.WalkFacts(0));
    EXPECT_EQ(run.structure.pageItems.size(), 100u);
    EXPECT_EQ(run.facts->GetSpacesMade(), 2u);
}

} // namespace

} // namespace item_facts_test
