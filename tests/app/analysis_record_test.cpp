// The structure-record handles, read over the records of
// tests/data/inspector/make_records.py: each accessor's stored, absent and
// mistyped value, and links that are dangling, cyclic or too wide for an int.
#include "app/AnalysisRecord.h"

#include <gtest/gtest.h>

#include "inspector_records.h"

#include <cmath>
#include <limits>

namespace analysis_record_test {

using namespace umessage_details;

using inspector_records::labelled;
using inspector_records::loadRecords;

// Checks the typed handles on structure records against two record files that are loaded once for
// the suite. A test finds a record by its label in a named list, calls the accessors and, for
// links, turns the record reached back into its label with labelOf. Absent, mistyped and
// out-of-range values are expected to give a default or an empty handle, not a failure. The text
// that labelOf returns lives in one buffer per thread which the next call overwrites, so two of
// its results must not be held at once.
const char* labelOf(const AnalysisRecord& record) {
    static thread_local std::string text;
    text = record.empty() ? "(none)" : record.record()->string_value("label").str();
    return text.c_str();
}

// The loaded records are shared by the tests of the suite, so no test may change them; one that
// needs other values builds its own record.
class AnalysisRecordTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        structure = new umessage(loadRecords("structure.json"));
        links = new umessage(loadRecords("links.json"));
    }
    static void TearDownTestSuite() {
        delete structure;
        delete links;
    }
    // The default argument is evaluated at each call, so it picks up the pointer set by
    // SetUpTestSuite, not the null it starts with.
    AnalysisColourSpace space(const char* label, const umessage* root = structure) {
        return labelled<AnalysisColourSpace>(*root, "colourspaces", label);
    }
    AnalysisColour colour(const char* label, const umessage* root = structure) {
        return labelled<AnalysisColour>(*root, "colours", label);
    }
    AnalysisPageItem item(const char* label) {
        return labelled<AnalysisPageItem>(*structure, "pageItems", label);
    }
    static umessage* structure;
    static umessage* links;
};
umessage* AnalysisRecordTest::structure = nullptr;
umessage* AnalysisRecordTest::links = nullptr;

// Each row lists all eight integer accessors. The image-bare row shows the defaults: 0 for the
// first five, -1 for the ink weight and kNoResolution for both resolutions.
TEST_F(AnalysisRecordTest, IntegersToleratedTypesAndDefaults) {
    struct Case {
        const char* item;
        int page, renderMode, bpc, width, height, inkWeight, dpiX, dpiY;
    };
    constexpr int kNone = AnalysisPageItem::kNoResolution;
    const Case cases[] = {
        {"image", 2, 0, 8, 640, 480, 287, 300, kNone},
        {"image-bare", 0, 0, 0, 0, 0, -1, kNone, kNone},
        // Doubles truncated toward zero, also in the second position.
        {"image-named", 0, 0, 0, 640, 480, -1, 299, 150},
        {"text", 1, 3, 0, 0, 0, -1, kNone, kNone},
        // 64-bit values outside int and infinite doubles read as missing
        // (4294967299 narrowed would be 3).
        {"vector", 0, 0, 0, 0, 0, -1, kNone, kNone},
    };
    for (const Case& c : cases) {
        const AnalysisPageItem i = item(c.item);
        EXPECT_EQ(i.page(), c.page) << c.item;
        EXPECT_EQ(i.renderMode(), c.renderMode) << c.item;
        EXPECT_EQ(i.bitsPerComponent(), c.bpc) << c.item;
        EXPECT_EQ(i.pixelWidth(), c.width) << c.item;
        EXPECT_EQ(i.pixelHeight(), c.height) << c.item;
        EXPECT_EQ(i.inkWeight(), c.inkWeight) << c.item;
        EXPECT_EQ(i.horizontalResolution(), c.dpiX) << c.item;
        EXPECT_EQ(i.verticalResolution(), c.dpiY) << c.item;
    }

    struct PatternCase {
        const char* colour;
        int type, paintType;
    };
    // Type and paint type are read alike: a number is accepted, while the pattern-string row and a
    // plain colour such as cmyk-black give -1 for both.
    const PatternCase patterns[] = {{"pattern-double", 2, 1},
                                    {"pattern-string", -1, -1},
                                    {"cmyk-black", -1, -1},
                                    {"tiling-uncoloured", 1, 2}};
    for (const PatternCase& c : patterns) {
        EXPECT_EQ(colour(c.colour).patternType(), c.type) << c.colour;
        EXPECT_EQ(colour(c.colour).patternPaintType(), c.paintType) << c.colour;
    }
}

// Probes the edge of the int range: INT_MIN still fits and comes back unchanged, while the value
// one below it, -2147483649, reads as missing and gives 0 instead of wrapping round to 2147483647.
TEST_F(AnalysisRecordTest, NonFiniteAndWideNumbersBuiltInPlace) {
    // NaN has no JSON form; the record is built here.
    umessage record;
    record.append<double>("page", type_double, std::numeric_limits<double>::quiet_NaN(), true);
    record.append<double>("textSize", type_double, std::numeric_limits<double>::quiet_NaN(), true);
    record.append<int64_t>("renderMode", type_int64, int64_t(INT_MIN), true);
    // The cast comes before the subtraction because INT_MIN - 1 would overflow in int.
    record.append<int64_t>("bpc", type_int64, int64_t(INT_MIN) - 1, true);
    // A handle shares ownership of its record, so the local one is copied into a shared pointer
    // first.
    const AnalysisPageItem i(std::make_shared<umessage>(record));
    EXPECT_EQ(i.page(), 0);
    EXPECT_EQ(i.textSize(), 0.0);
    EXPECT_EQ(i.renderMode(), INT_MIN);
    EXPECT_EQ(i.bitsPerComponent(), 0);
}

TEST_F(AnalysisRecordTest, TextsBoolsAndSizes) {
    // A stored name wins, as "Logo" does; without one the display name is "#" and a number, which
    // is 0 when the record has none.
    EXPECT_EQ(item("image").displayName().str(), "#7");
    EXPECT_EQ(item("image-bare").displayName().str(), "#0");
    EXPECT_EQ(item("image-named").displayName().str(), "Logo");
    EXPECT_TRUE(item("image").isMask());
    EXPECT_TRUE(item("image").overprint());
    EXPECT_FALSE(item("image-named").overprint());
    EXPECT_TRUE(colour("gold-half").overprint());
    EXPECT_EQ(colour("gold-half").name().str(), "Gold");

    // The size does not depend on the item's kind: placed and upper are not text but still give
    // one. It is read as a double, so 4294967299.0 comes back whole where an int accessor would
    // treat it as missing.
    const struct {
        const char* item;
        bool text, image;
        double size;
    } types[] = {{"text", true, false, 12.0},
                 {"image", false, true, 0.0},
                 {"vector", false, false, 0.0},
                 {"placed", false, false, 4294967299.0},
                 {"upper", false, false, 9.5}};
    for (const auto& c : types) {
        EXPECT_EQ(item(c.item).isText(), c.text) << c.item;
        EXPECT_EQ(item(c.item).isImage(), c.image) << c.item;
        EXPECT_EQ(item(c.item).textSize(), c.size) << c.item;
    }

    const AnalysisFont subset = labelled<AnalysisFont>(*structure, "fonts", "subset");
    const AnalysisFont bare = labelled<AnalysisFont>(*structure, "fonts", "bare");
    EXPECT_EQ(subset.printerName().str(), "Minion");
    EXPECT_EQ(subset.type().str(), "Type1");
    EXPECT_TRUE(subset.isEmbedded() && subset.isSubset());
    EXPECT_FALSE(bare.isEmbedded() || bare.isSubset());
    EXPECT_TRUE(space("cmyk").used());
    EXPECT_FALSE(space("rgb").used());
    EXPECT_EQ(space("icc-rgb").iccName().str(), "sRGB");
    EXPECT_EQ(space("sep-gold").spot().str(), "Gold");

    const auto shading = [&](const char* label) {
        return labelled<AnalysisShading>(*structure, "shadings", label);
    };
    EXPECT_EQ(shading("axial-3").shadingType(), 2);
    EXPECT_EQ(shading("type-double").shadingType(), 3);
    EXPECT_EQ(shading("axial-3").stopCount(), 3u);
    EXPECT_EQ(shading("no-stops").stopCount(), 0u);
    // Three stops have the indexes 0 to 2, so 3 is the first one past the end and must give an
    // empty handle.
    EXPECT_TRUE(shading("axial-3").stop(3).empty());
    // The std::string on the right makes this a comparison of contents; two char pointers would be
    // compared by address.
    EXPECT_EQ(labelOf(shading("axial-3").colourSpace(*structure)), std::string("rgb"));
}

// A link is an index into one of the root's lists, so the root passed in must be the one the
// record came from; rows over links therefore pass *links. Indexes from 0 to length - 1 resolve,
// anything else gives an empty handle. Fractions are cut toward zero, so 2.9 means entry 2,
// whereas 4294967299.0 must not be narrowed to entry 3.
TEST_F(AnalysisRecordTest, IndexesResolveOnlyInsideTheirList) {
    const umessage& root = *structure;
    const struct {
        const char* name;
        // Colours, fonts, shadings and the other handles fit one table as plain AnalysisRecord,
        // which is all that labelOf needs.
        AnalysisRecord got;
        const char* expected;
    } cases[] = {
        {"fill = length of colours", item("image").fill(root), "(none)"},
        {"stroke = -1", item("image").stroke(root), "(none)"},
        {"fill", item("text").fill(root), "cmyk-black"},
        {"stroke", item("text").stroke(root), "grey-0"},
        {"parent", item("text").parent(root), "image"},
        {"parent too wide for int", item("vector").parent(root), "(none)"},
        {"fill = -inf", item("vector").fill(root), "(none)"},
        {"font", item("text").font(root), "embedded"},
        {"font = -1", item("upper").font(root), "(none)"},
        {"shading", item("text").shading(root), "axial-3"},
        {"shading = 0.9", item("placed").shading(root), "axial-3"},
        {"item colour space", item("image").colourSpace(root), "cmyk"},
        {"colour's space", colour("rgb").colourSpace(root), "rgb"},
        {"colour's space too wide", colour("space-wide").colourSpace(root), "(none)"},
        {"colour's space too wide (links)", colour("wide-space", links).colourSpace(*links),
         "(none)"},
        {"base by index", space("icc-rgb").baseSpace(root), "rgb"},
        {"base = 2.9", space("base-double").baseSpace(root), "grey"},
        {"base as a string", space("base-string").baseSpace(root), "(none)"},
        {"alt", space("sep-gold").altSpace(root), "cmyk"},
        {"default", space("grey-with-default").defaultSpace(root), "rgb"},
        {"no default", space("rgb").defaultSpace(root), "(none)"},
        {"base too wide", space("indexed-wide", links).baseSpace(*links), "(none)"},
        {"alt too wide", space("sep-wide", links).altSpace(*links), "(none)"},
        {"base -1", space("indexed-negative", links).baseSpace(*links), "(none)"},
        {"base past the end", space("indexed-past", links).baseSpace(*links), "(none)"},
        {"base infinite", space("indexed-inf", links).baseSpace(*links), "(none)"},
        {"base 4294967299.0", space("indexed-huge", links).baseSpace(*links), "(none)"},
        {"list index", sharedMessageAt(root, "pageItems", 1), "image-bare"},
        {"list index past the end", sharedMessageAt(root, "pageItems", 1000), "(none)"},
        {"list of another type", sharedMessageAt(root, "missing", 0), "(none)"},
    };
    // One labelOf call per row: its shared buffer is compared before the next row overwrites it.
    for (const auto& c : cases)
        EXPECT_STREQ(labelOf(c.got), c.expected) << c.name;
}

// Handles compare by the identity of their record, not by its contents, and two empty handles are
// equal. A change to comparison by contents would make the copy below equal to its source.
TEST_F(AnalysisRecordTest, EmbeddedBaseAndIdentityOfHandles) {
    const umessage& root = *structure;
    // An embedded base is a record of its own whose base is again an index.
    const AnalysisColourSpace embedded = space("indexed-embedded").baseSpace(root);
    ASSERT_FALSE(embedded.empty());
    EXPECT_EQ(embedded.family().str(), "ICCBased");
    EXPECT_EQ(embedded.iccName().str(), "Coated");
    // The embedded record's own index is looked up in the root's list, just like that of a listed
    // colour space.
    EXPECT_EQ(embedded.baseSpace(root), space("cmyk"));

    // The same colour reached by its row and by an item's index is one
    // record; an equal record elsewhere is not.
    EXPECT_EQ(item("text").fill(root), sharedMessageAt(root, "colours", 0));
    EXPECT_EQ(AnalysisRecord(item("text").fill(root)), AnalysisRecord(colour("cmyk-black")));
    const AnalysisColourSpace copy(std::make_shared<umessage>(*space("rgb").record()));
    EXPECT_NE(copy, space("rgb"));
    EXPECT_EQ(AnalysisRecord(), AnalysisRecord());

    // A handle keeps its record after the structure is gone.
    AnalysisColour kept;
    {
        // This second load dies at the end of the block. The name can be read afterwards only
        // because the handle is a co-owner of its record; a plain pointer into root2 would dangle.
        const umessage root2 = loadRecords("structure.json");
        kept = labelled<AnalysisColour>(root2, "colours", "gold-half");
    }
    EXPECT_EQ(kept.name().str(), "Gold");
}

// A false result means that the caller gets no matrix for that index, whether the entry is empty,
// malformed or past the end. Entries with three to five numbers are filled up to a full matrix,
// with the last two columns of the expected value holding the translation.
TEST_F(AnalysisRecordTest, Placements) {
    const AnalysisPageItem text = item("text");
    const struct {
        uint64_t index;
        bool present;
        tsu::Matrix2D matrix;
    } cases[] = {
        {0, true, {1, 0, 0, 1, 10, 20}}, // three numbers: translation only
        {1, true, {2, 0, 0, 3, 10, 20}}, // four: scale and translation
        {2, true, {1, 2, 3, 4, 5, 6}},   // six
        {3, false, {}},                  // stored empty: the identity
        {4, false, {}},                  // one number
        {5, false, {}},                  // an infinite number
        {6, true, {1, 0, 0, 2, 3, 4}},   // five: scale and translation
        {7, false, {}},                  // past the end
    };
    // The count covers the stored entries that placement rejects as well, so a caller has to test
    // the result for each index; 7 is the first index past the end.
    EXPECT_EQ(text.placementCount(), 7u);
    for (const auto& c : cases) {
        // Starts with nines, which no row expects, so a call that returns true without filling the
        // matrix would show up.
        tsu::Matrix2D m(9, 9, 9, 9, 9, 9);
        EXPECT_EQ(text.placement(c.index, m), c.present) << c.index;
        if (c.present)
            EXPECT_EQ(m, c.matrix) << c.index;
    }
    tsu::Matrix2D m;
    // An item that gives no matrix still counts as placed once, and placement then returns false.
    // A loop over the count therefore visits such an item exactly once, and the same holds for an
    // empty handle.
    EXPECT_EQ(item("image").placementCount(), 1u);
    EXPECT_FALSE(item("image").placement(0, m));
    EXPECT_EQ(AnalysisPageItem().placementCount(), 1u);
    EXPECT_FALSE(AnalysisPageItem().placement(0, m));
}

// An empty handle gives the same defaults as a record without values, so links can be followed one
// after another without testing for empty at each step.
TEST_F(AnalysisRecordTest, EmptyHandlesAnswerDefaults) {
    const AnalysisPageItem none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.displayName().str(), "#0");
    EXPECT_EQ(none.horizontalResolution(), AnalysisPageItem::kNoResolution);
    EXPECT_EQ(none.inkWeight(), -1);
    EXPECT_TRUE(none.fill(*structure).empty());
    EXPECT_TRUE(AnalysisColourSpace().baseSpace(*structure).empty());
    EXPECT_EQ(AnalysisColour().patternType(), -1);
    EXPECT_TRUE(AnalysisColour().values().empty());
}

} // namespace analysis_record_test
