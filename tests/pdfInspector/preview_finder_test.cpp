// The finder that turns a selection into the page to show and the outlines
// to draw, over the "finder" analysis of tests/data/inspector/make_tab_records.py.
#include "pdfInspector/PreviewFinder.h"

#include "tab_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace preview_finder_test {

using tab_records::entry;

class PreviewFinderTest : public ::testing::Test {
  protected:
    void SetUp() override { root = tab_records::structure("finder"); }

    AnalysisColour colour(const char* label) const {
        return entry<AnalysisColour>(*root, "colours", label);
    }
    // "x,y wxh" of each placement: the unit square's corner and size.
    static std::vector<std::string> boxes(const PreviewFinder& finder) {
        std::vector<std::string> out;
        for (const auto& m : finder.placements()) {
            char text[96];
            std::snprintf(text, sizeof text, "%g,%g %gx%g%s", m.tx, m.ty, m.a, m.d,
                          m.b != 0 || m.c != 0 ? " rotated" : "");
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> hitLabels(const PreviewFinder& finder) const {
        std::vector<std::string> out;
        for (const auto& hit : finder.hits()) {
            std::shared_ptr<umessage> item;
            root->get_message_ptr("pageItems", hit.first, item);
            out.push_back(item ? item->string_value("label").str() : "?");
        }
        return out;
    }

    // The record at the list's position; an empty handle past the end.
    template <class Handle> Handle entryAt(const char* list, uint64_t index) const {
        std::shared_ptr<umessage> found;
        root->get_message_ptr(list, index, found);
        return Handle(found);
    }

    std::shared_ptr<const umessage> root;
};

struct PageCase {
    const char* colour;
    int shown;
    bool jump;
    int target;
    std::set<int> pages;
    std::vector<std::string> boxes;
};

// Which page the preview moves to and what it outlines there.
TEST_F(PreviewFinderTest, PagesAndPlacements) {
    const PageCase cases[] = {
        {"page-5", 2, true, 5, {5}, {"500,500 10x10"}},
        {"page-5", 2, false, 2, {5}, {}},
        {"pages-2-5", 2, true, 2, {2, 5}, {"200,200 20x20"}},
        {"pages-2-5", 0, true, 2, {2, 5}, {"200,200 20x20"}},
        {"pages-2-5", 5, true, 5, {2, 5}, {"300,300 30x30"}},
        // A negative page lies on every page: outlined, never a page change.
        {"every-page", 3, true, 3, {-1}, {"1,1 1x1"}},
        {"unused", 2, true, 2, {}, {}},
    };
    for (const PageCase& c : cases) {
        PreviewFinder finder(AnalysisRecord(root), c.shown, c.jump);
        finder.addColourItems(colour(c.colour));
        finder.finish();
        const std::string what = std::string(c.colour) + " shown " + std::to_string(c.shown);
        EXPECT_EQ(finder.targetPage(), c.target) << what;
        EXPECT_EQ(finder.pages(), c.pages) << what;
        EXPECT_EQ(boxes(finder), c.boxes) << what;
        // A second finish changes nothing.
        finder.finish();
        EXPECT_EQ(finder.targetPage(), c.target) << what;
        EXPECT_EQ(boxes(finder), c.boxes) << what;
    }
}

struct MatchCase {
    const char* what;
    std::function<void(PreviewFinder&, const umessage&)> add;
    std::vector<std::string> hits;
    std::vector<std::string> boxes; // on page 2
};

TEST_F(PreviewFinderTest, MatchOperations) {
    const auto font = [](const umessage& r) { return entry<AnalysisFont>(r, "fonts", "font"); };
    const MatchCase cases[] = {
        // Text in a form in a form: the outermost form's outline, once per hit.
        {"font",
         [&](PreviewFinder& f, const umessage& r) { f.addFontItems(font(r)); },
         {"text-in-form", "text-in-form-2"},
         {"0,0 100x100", "0,0 100x100"}},
        {"text 9 filled without colour",
         [&](PreviewFinder& f, const umessage& r) {
             f.addTextItems(font(r), 9, PreviewFinder::Filled, AnalysisColour());
         },
         {},
         {}},
        {"text 9 invisible with a colour",
         [&](PreviewFinder& f, const umessage& r) {
             f.addTextItems(font(r), 9, PreviewFinder::Invisible,
                            entry<AnalysisColour>(r, "colours", "page-5"));
         },
         {},
         {}},
        {"text 9 invisible",
         [&](PreviewFinder& f, const umessage& r) {
             f.addTextItems(font(r), 9, PreviewFinder::Invisible, AnalysisColour());
         },
         {},
         {}},
        {"text 9 clipping (mode 0 text does not clip)",
         [&](PreviewFinder& f, const umessage& r) {
             f.addTextItems(font(r), 9, PreviewFinder::Clipping, AnalysisColour());
         },
         {},
         {}},
        // Fill and stroke of one item: one hit.
        {"fill and stroke",
         [&](PreviewFinder& f, const umessage& r) {
             f.addColourItems(entry<AnalysisColour>(r, "colours", "fill-and-stroke"));
         },
         {"fill-and-stroke"},
         {"60,60 6x6"}},
        // An identity placement stored empty outlines nothing.
        {"pattern colour",
         [&](PreviewFinder& f, const umessage& r) {
             f.addColourItems(entry<AnalysisColour>(r, "colours", "tile"));
         },
         {"identity", "tiled"},
         {"2,2 2x2", "3,3 3x3"}},
        {"pattern items",
         [&](PreviewFinder& f, const umessage&) { f.addPatternItems(); },
         {"identity", "tiled"},
         {"2,2 2x2", "3,3 3x3"}},
        // The shading's colour space counts as the item's.
        {"colour space pattern",
         [&](PreviewFinder& f, const umessage& r) {
             f.addColourSpaceItems(entry<AnalysisColourSpace>(r, "colourspaces", "pattern"));
         },
         {"identity", "tiled"},
         {"2,2 2x2", "3,3 3x3"}},
        {"colour space cmyk, shading included",
         [&](PreviewFinder& f, const umessage& r) {
             f.addColourSpaceItems(entry<AnalysisColourSpace>(r, "colourspaces", "cmyk"));
         },
         {"page-5", "page-2", "page-5-too", "fill-and-stroke", "loop-a", "loop-b", "own-parent",
          "every-page"},
         {"200,200 20x20", "60,60 6x6", "80,80 8x8", "80,80 8x8", "90,90 9x9", "1,1 1x1"}},
        // A parent chain that loops stops before it comes back: both items
        // of the loop outline the last one reached from the first.
        {"parent loop",
         [&](PreviewFinder& f, const umessage& r) {
             f.addColourItems(entry<AnalysisColour>(r, "colours", "loop"));
         },
         {"loop-a", "loop-b"},
         {"80,80 8x8", "80,80 8x8"}},
        {"own parent",
         [&](PreviewFinder& f, const umessage& r) {
             f.addShadingItems(entry<AnalysisShading>(r, "shadings", "axial"));
         },
         {"own-parent"},
         {"90,90 9x9"}},
        {"item",
         [&](PreviewFinder& f, const umessage& r) {
             f.addItem(entry<AnalysisPageItem>(r, "pageItems", "inner-form"));
         },
         {"inner-form"},
         {"0,0 100x100"}},
        {"item at index",
         [&](PreviewFinder& f, const umessage& r) {
             f.addItemAt(tab_records::indexOf(r, "pageItems", "page-2"));
             f.addItemAt(100000);
         },
         {"page-2"},
         {"200,200 20x20"}},
        // Records that could not be resolved (empty handles) match nothing,
        // not every item that lacks that kind of record.
        {"empty records",
         [&](PreviewFinder& f, const umessage&) {
             f.addItem(AnalysisPageItem());
             f.addColourItems(AnalysisColour());
             f.addColourSpaceItems(AnalysisColourSpace());
             f.addShadingItems(AnalysisShading());
             f.addFontItems(AnalysisFont());
             f.addTextItems(AnalysisFont(), 9, PreviewFinder::Invisible, AnalysisColour());
         },
         {},
         {}},
        // A record equal to a listed one but not that record.
        {"copy of a record",
         [&](PreviewFinder& f, const umessage& r) {
             auto copy = std::make_shared<umessage>();
             r.get_message_at("colours", tab_records::indexOf(r, "colours", "pages-2-5"), *copy);
             f.addColourItems(AnalysisColour(copy));
         },
         {},
         {}},
    };
    for (const MatchCase& c : cases) {
        PreviewFinder finder(AnalysisRecord(root), 2, false);
        c.add(finder, *root);
        finder.finish();
        EXPECT_EQ(hitLabels(finder), c.hits) << c.what;
        EXPECT_EQ(boxes(finder), c.boxes) << c.what;
    }
}

// Positions of fonts, colour spaces and colours given together find what
// the records at those positions find one call each, including the
// shadings and colours of a space and nothing for a position past the end.
TEST_F(PreviewFinderTest, PositionsTogetherFindWhatEachRecordFinds) {
    const auto at = [&](const char* list, const char* label) {
        return static_cast<uint64_t>(tab_records::indexOf(*root, list, label));
    };
    struct Case {
        const char* what;
        std::set<uint64_t> fonts, spaces, colours;
    };
    const Case cases[] = {
        {"one of each",
         {at("fonts", "font")},
         {at("colourspaces", "pattern")},
         {at("colours", "fill-and-stroke")}},
        {"colours only", {}, {}, {at("colours", "loop"), at("colours", "pages-2-5")}},
        {"a space with shadings and colours in it", {}, {at("colourspaces", "cmyk")}, {}},
        {"every colour and space",
         {},
         {at("colourspaces", "cmyk"), at("colourspaces", "pattern")},
         {at("colours", "page-5"), at("colours", "tile"), at("colours", "every-page")}},
        {"past the end", {100000}, {100000}, {100000}},
    };
    for (const Case& c : cases) {
        PreviewFinder together(AnalysisRecord(root), 2, true);
        together.addItemsUsing(c.fonts, c.spaces, c.colours);
        together.finish();
        PreviewFinder oneByOne(AnalysisRecord(root), 2, true);
        for (const uint64_t i : c.fonts)
            oneByOne.addFontItems(entryAt<AnalysisFont>("fonts", i));
        for (const uint64_t i : c.spaces)
            oneByOne.addColourSpaceItems(entryAt<AnalysisColourSpace>("colourspaces", i));
        for (const uint64_t i : c.colours)
            oneByOne.addColourItems(entryAt<AnalysisColour>("colours", i));
        oneByOne.finish();
        EXPECT_EQ(together.hits(), oneByOne.hits()) << c.what;
        EXPECT_EQ(together.targetPage(), oneByOne.targetPage()) << c.what;
        EXPECT_EQ(boxes(together), boxes(oneByOne)) << c.what;
        if (std::string(c.what) != "past the end")
            EXPECT_FALSE(together.hits().empty()) << c.what;
    }
}

// A finder without a structure finds nothing and keeps its page.
TEST_F(PreviewFinderTest, NoStructure) {
    PreviewFinder finder(AnalysisRecord(), 3, true);
    finder.addColourItems(colour("page-5"));
    finder.addPatternItems();
    finder.addItemAt(0);
    finder.finish();
    EXPECT_EQ(finder.targetPage(), 3);
    EXPECT_TRUE(finder.pages().empty());
    EXPECT_TRUE(finder.placements().empty());
}

} // namespace preview_finder_test
