// The colour registry as the item handlers drive it: one colour per distinct
// value, counted per use; pattern colours known by their pattern, their
// cells walked with the page's handlers and the run's context.
#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BPageItem.h"
#include "page_walk_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

using analysetest::StreamObject;
using walktest::PagesFile;
using WalkRun = walktest::Run;

// Item handlers that number images as the image handler does: the run's
// counter is incremented, then taken.
class NumberingHandlers : public ItemFactsHandlers {
  public:
    using ItemFactsHandlers::ItemFactsHandlers;
    // The number is the run's counter after its increment, so the first image gets 1. The counter
    // belongs to the context, which a cell's walk shares with its page.
    void AnalyseImageItem(const std::string& inPath, const std::shared_ptr<LPdfImage>&,
                          FM::GraphicState&) override {
        images.emplace_back(inPath, ++GetContext().ImageCounter());
    }
    std::vector<std::pair<std::string, int32_t>> images;
};

// One 8-bit grey sample, so the data is the single byte x. The closing space lets more content
// follow.
const std::string kInlineImage = "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI ";

// A coloured tiling pattern whose cell is inContent.
std::string TilingPattern(const std::string& inContent, const std::string& inResources = "") {
    return StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10"
                        " /YStep 10 /Resources << " +
                            inResources + " >>",
                        inContent);
}

// Keeps the order of the structure's list, which the callers index, and passes over colours
// without a colour space. The pointers are borrowed from the structure.
std::vector<const BColour*> ColoursOf(const BDocumentStructure& inStructure, uint32_t inFamily) {
    std::vector<const BColour*> found;
    for (const auto& colour : inStructure.colours)
        if (colour->colourSpace != nullptr && colour->colourSpace->family == inFamily)
            found.push_back(colour.get());
    return found;
}

TEST(ColourRegistry, SolidColours) {
    struct Case {
        const char* name;
        std::string content;
        int pages;
        // The CMYK colours expected, in list order: components, overprint,
        // use count, name.
        std::vector<std::tuple<InkValueVector, bool, int32_t, std::string>> colours;
    };
    const InkValueVector magenta = InkValueVector::FromFour(0, kFullInk, 0, 0);
    // A colour is told apart by its value and its overprint. A component of -.2 is cut to 0, so
    // that row gives plain magenta. In the overprint row items 0 and 1 paint the same ink, and
    // each gives a colour of its own, named by its item.
    const std::vector<Case> cases = {
        {"the same colour on two pages: one colour named by its first use",
         "0 1 0 0 k 0 0 10 10 re f",
         2,
         {{magenta, false, 2, "pages[0]:0"}}},
        {"overprint on and off: two colours",
         "0 1 0 0 k 0 0 10 10 re f /op gs 0 0 10 10 re f",
         1,
         {{magenta, false, 1, "pages[0]:0"}, {magenta, true, 1, "pages[0]:1"}}},
        {"a negative component is no ink",
         "-.2 1 0 0 k 0 0 10 10 re f",
         1,
         {{magenta, false, 1, "pages[0]:0"}}},
        {"fill and stroke: one use each",
         "0 1 0 0 k 0 1 0 0 K 0 0 10 10 re B",
         1,
         {{magenta, false, 2, "pages[0]:0"}}},
        {"a clip-only path uses no colour", "0 1 0 0 k 0 0 10 10 re W n", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(PagesFile(c.content, "/ExtGState << /op << /op true >> >>", {}, c.pages));
        for (int page = 0; page < c.pages; ++page)
            ASSERT_TRUE(run.WalkFacts(page));
        const std::vector<const BColour*> cmyk = ColoursOf(run.structure, BFamily::DeviceCMYK);
        ASSERT_EQ(cmyk.size(), c.colours.size());
        for (size_t i = 0; i < cmyk.size(); ++i) {
            const auto& [components, overprint, uses, name] = c.colours[i];
            EXPECT_EQ(cmyk[i]->components, components);
            EXPECT_EQ(cmyk[i]->overprint, overprint);
            EXPECT_EQ(cmyk[i]->useCount, uses);
            EXPECT_EQ(cmyk[i]->name.str(), name);
        }
        // Each painting item links its colour, with the colour's overprint.
        for (const auto& item : run.structure.pageItems) {
            // The list is empty only in the clip case, where no item may have a fill colour; in
            // the other cases each item must have one.
            EXPECT_EQ(item->fillColour != nullptr, !cmyk.empty());
            if (item->fillColour != nullptr) {
                EXPECT_NE(std::find(cmyk.begin(), cmyk.end(), item->fillColour), cmyk.end());
                EXPECT_EQ(item->fillOverprint, item->fillColour->overprint);
            }
        }
    }
}

TEST(ColourRegistry, LabKeepsItsUnits) {
    WalkRun run(PagesFile("/Lab cs 50 -20 20 sc 0 0 10 10 re f",
                          "/ColorSpace << /Lab [/Lab << /WhitePoint [.95 1 1.09]"
                          " /Range [-100 100 -100 100] >>] >>",
                          {}));
    ASSERT_TRUE(run.WalkFacts(0));
    const std::vector<const BColour*> lab = ColoursOf(run.structure, BFamily::Lab);
    ASSERT_EQ(lab.size(), 1u);
    ASSERT_EQ(lab[0]->components.Size(), 3u);
    // Values are stored in millionths, so an L of 50 becomes 50 000 000. Unlike a negative ink,
    // the -20 is not cut to zero: it is kept, and SignedInkValue reads it back.
    EXPECT_EQ(lab[0]->components[0], 50'000'000u);
    EXPECT_EQ(SignedInkValue(lab[0]->components[1]), -20'000'000);
}

TEST(ColourRegistry, TilingPatternCellIsWalkedAtEveryUse) {
    WalkRun run(PagesFile("/Pattern cs /P0 scn 0 0 10 10 re f 20 20 10 10 re f",
                          "/Pattern << /P0 4 0 R >>", {TilingPattern("0 1 0 0 k 0 0 5 5 re f")}));
    ASSERT_TRUE(run.WalkFacts(0));
    const std::vector<const BColour*> patterns = ColoursOf(run.structure, BFamily::Pattern);
    ASSERT_EQ(patterns.size(), 1u);
    // The pattern is set once but two fills paint with it, so uses are counted by painting and not
    // by scn.
    EXPECT_EQ(patterns[0]->useCount, 2);
    EXPECT_EQ(patterns[0]->patternType, 1);
    EXPECT_EQ(patterns[0]->patternPaintType, 1);
    EXPECT_FALSE(patterns[0]->patternIdentity.empty());
    // The cell's item is appended before the fill's (an item is appended
    // when its analysis ends) and is the fill's child.
    ASSERT_EQ(run.structure.pageItems.size(), 4u);
    // Items come as cell, fill, cell, fill, so the pairs are 0 with 1 and 2 with 3. Inside a cell
    // the path starts from the pattern's name, which gives P0:0 instead of a page path.
    for (size_t i : {0u, 2u}) {
        const BPageItem& cell = *run.structure.pageItems[i];
        const BPageItem& fill = *run.structure.pageItems[i + 1];
        EXPECT_EQ(cell.parent, &fill);
        ASSERT_NE(cell.fillColour, nullptr);
        EXPECT_EQ(cell.fillColour->name.str(), "P0:0");
        EXPECT_EQ(fill.fillColour, patterns[0]);
        EXPECT_TRUE(fill.leavesInk);
    }
    EXPECT_EQ(ColoursOf(run.structure, BFamily::DeviceCMYK)[0]->useCount, 2);
    // Both walks of the cell must undo what they pushed: no item is still open, and one graphics
    // state is left.
    EXPECT_EQ(run.context.GetItemDepth(), 0u);
    EXPECT_EQ(run.statesLeft, 1u);
}

TEST(ColourRegistry, ImageInACellAndTheNextPageImageGetDifferentNumbers) {
    WalkRun run(PagesFile("/Pattern cs /P0 scn 0 0 10 10 re f " + kInlineImage,
                          "/Pattern << /P0 4 0 R >>", {TilingPattern(kInlineImage)}));
    NumberingHandlers handlers(run.context, 0, run.structure);
    ASSERT_TRUE(run.WalkWith(0, handlers));
    // The cell is walked while the fill, item 0, is being analysed, so its image is numbered
    // before the page's own image, item 1. Both land in one list because the cell is walked with
    // the page's handlers.
    const std::vector<std::pair<std::string, int32_t>> expected = {{"P0:0", 1}, {"pages[0]:1", 2}};
    EXPECT_EQ(handlers.images, expected);
}

TEST(ColourRegistry, APatternPaintingWithItselfIsSkipped) {
    struct Case {
        const char* name;
        std::vector<std::string> objects; // from object 4
        uint64_t skipped;
    };
    const std::string self = "/Pattern cs /P0 scn 0 0 5 5 re f";
    // Object 4 is P0 in each row. In the second row P0 paints with P1, and P1 with P0 again: that
    // return to P0 is what is skipped, so the count is 1 for the longer loop too.
    const std::vector<Case> cases = {
        {"directly", {TilingPattern(self, "/Pattern << /P0 4 0 R >>")}, 1},
        {"through another pattern",
         {TilingPattern("/Pattern cs /P1 scn 0 0 5 5 re f", "/Pattern << /P1 5 0 R >>"),
          TilingPattern(self, "/Pattern << /P0 4 0 R >>")},
         1},
        {"through a form",
         {TilingPattern("/Fm0 Do", "/XObject << /Fm0 5 0 R >>"),
          StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Pattern "
                       "<< /P0 4 0 R >> >>",
                       self)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRun run(
            PagesFile("/Pattern cs /P0 scn 0 0 10 10 re f", "/Pattern << /P0 4 0 R >>", c.objects));
        // Painting with itself is no page error: the walk must finish, and the skip count and the
        // flag tell of it.
        ASSERT_TRUE(run.WalkFacts(0));
        EXPECT_EQ(run.context.GetSkippedReferences(), c.skipped);
        EXPECT_TRUE(run.structure.unknownObjects);
        // A skipped reference must leave the chain of forms and the state stack as they were
        // before it.
        EXPECT_EQ(run.context.GetFormChain().GetDepth(), 0u);
        EXPECT_EQ(run.statesLeft, 1u);
    }
}

TEST(ColourRegistry, CellCommandsCountAgainstThePageBound) {
    std::string cell;
    for (int i = 0; i < 40; ++i)
        cell += "0 0 1 1 re f ";
    const std::string page = "/Pattern cs /P0 scn 0 0 10 10 re f";
    WalkRun run(PagesFile(page, "/Pattern << /P0 4 0 R >>", {TilingPattern(cell)}));
    ASSERT_TRUE(run.WalkFacts(0));
    // 4 commands of the page, 80 of the cell.
    EXPECT_EQ(run.context.GetCommandsWalked(), 84u);
    WalkRun bounded(PagesFile(page, "/Pattern << /P0 4 0 R >>", {TilingPattern(cell)}));
    // The page's own 4 commands stay below 50, so the refusal can come only from the 80 of the
    // cell.
    bounded.context.SetCommandBound(50);
    bool refused = false;
    try {
        bounded.WalkFacts(0);
    } catch (const std::length_error&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
}

TEST(ColourRegistry, LookUpsCompareOnlyCandidates) {
    // 2 000 distinct colours, each painted twice: a scan of the list would
    // compare about n²/2 times.
    std::string content;
    // The step is 0.0005 and to_string writes six decimals, so i = 1 gives 0.000500 and no two
    // values fall together.
    for (int i = 0; i < 2000; ++i)
        content += "0 0 0 " + std::to_string(i / 2000.0) + " k 0 0 1 1 re f ";
    // Doubling the content gives 4 000 paints, the second half finding colours that are already
    // there.
    content += content;
    WalkRun run(PagesFile(content, "", {}));
    ASSERT_TRUE(run.WalkFacts(0));
    ASSERT_EQ(ColoursOf(run.structure, BFamily::DeviceCMYK).size(), 2000u);
    // That is at most one comparison per paint. A scan would need 0 + 1 + ... + 1999 = 1 999 000
    // in the first half alone.
    EXPECT_LE(run.structure.ColourComparisons(), 4000u);
}

} // namespace
