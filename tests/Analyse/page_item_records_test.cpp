// Page items, fonts, shadings and quads as records: equality of items as the
// collection uses it, the keys that pre-select candidates, the font type
// table, shading equality, the quad geometry of item boxes and the ink values
// images keep.
#include "Analyse/BFont.h"
#include "Analyse/BShading.h"
#include "Analyse/Quad2D.h"
#include "item_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace {

using itemtest::Model;

// ---- item equality ------------------------------------------------------------

struct EqualityCase {
    const char* what;
    // The function gets both items because the NaN row has to change both; the other rows change b
    // and leave a as it was built.
    std::function<void(Model&, BPageItem& a, BPageItem& b)> change;
    bool equal;
};

// The two runs start at different x positions, 10 and 50, so the rows that expect equality also
// show that position is left out. The NaN row expects inequality although both widths hold the
// same value, because NaN compares unequal to itself.
TEST(PageItemEquality, TextRunsAsTheCollectionSeesThem) {
    const EqualityCase cases[] = {
        {"same page, font, size, colours; other position",
         [](Model&, BPageItem&, BPageItem& b) {
             const tsu::Matrix2D m(1, 0, 0, 1, 300, 400);
             b.SetMatrix(&m);
         },
         true},
        {"other page", [](Model&, BPageItem&, BPageItem& b) { b.pageIndex = 1; }, false},
        {"parent is a form's group item",
         [](Model& m, BPageItem&, BPageItem& b) {
             // The group gets a kind of its own, and a stays without this parent, so the two runs
             // differ in their parent alone.
             BPageItem* group = m.Add<BPageItem>();
             group->kind = kItemTransparencyGroup;
             b.SetParent(group);
         },
         false},
        {"other size",
         [](Model&, BPageItem&, BPageItem& b) { static_cast<BTextRunItem&>(b).textSize = 13; },
         false},
        {"other fill colour",
         [](Model& m, BPageItem&, BPageItem& b) { b.fillColour = m.Cmyk(0, 0, 0, 1000000); },
         false},
        {"NaN line width on both",
         [](Model&, BPageItem& a, BPageItem& b) { a.lineWidth = b.lineWidth = std::nan(""); },
         false},
        {"width and height differ (not compared)",
         [](Model&, BPageItem&, BPageItem& b) {
             b.width = 7;
             b.height = 9;
         },
         true},
    };
    for (const EqualityCase& c : cases) {
        // A new model for each row keeps the changes of one row out of the next.
        Model m;
        BColour* black = m.Cmyk(0, 0, 0, 1000000);
        BTextRunItem* a = m.Text(0, 10, 10);
        BTextRunItem* b = m.Text(0, 50, 10);
        // Both runs start with one shared colour record. The row for another fill colour then
        // gives b a second record made from the same four ink values and still expects the runs to
        // differ: for items, equal inks in two records are not enough.
        a->fillColour = b->fillColour = black;
        c.change(m, *a, *b);
        EXPECT_EQ(a->IsEqual(*b), c.equal) << c.what;
        // Equal items must have equal keys, or a search that picks candidates by key would miss a
        // match. Nothing is asked of the keys of unequal items, since two different items may
        // share a key by chance.
        if (c.equal)
            EXPECT_EQ(a->HashKey(), b->HashKey()) << c.what;
    }
}

TEST(PageItemEquality, ItemsWithChildrenEqualNothingNotEvenThemselves) {
    Model m;
    BPageItem* group = m.Add<BPageItem>();
    BVectorItem* child = m.Add<BVectorItem>();
    child->SetParent(group);
    // Linking through SetParent also enters the child in the parent's list, and that list is what
    // the next check depends on.
    ASSERT_EQ(group->children.size(), 1u);
    // Comparing the group with itself rules out a shortcut by address: an item with children has
    // to be refused before identity could count. The child has a parent but no children of its
    // own, so it still equals itself.
    EXPECT_FALSE(group->IsEqual(*group));
    EXPECT_TRUE(child->IsEqual(*child));
}

TEST(PageItemEquality, ImagesCompareScaleButNotTranslation) {
    struct Case {
        const char* what;
        // This matrix goes to the second image; the first one is scaled by 2 and 3 with no
        // translation.
        tsu::Matrix2D second;
        bool inkAnalysis;
        bool equal;
    };
    const Case cases[] = {
        {"other translation", {2, 0, 0, 3, 100, 200}, false, true},
        {"other scale", {4, 0, 0, 3, 0, 0}, false, false},
        {"ink analysis set", {2, 0, 0, 3, 0, 0}, true, false},
    };
    for (const Case& c : cases) {
        Model m;
        BImageItem* a = m.Add<BImageItem>(0, "pages[0]:0");
        BImageItem* b = m.Add<BImageItem>(1, "pages[0]:1");
        // Page, pixel size and filter are made the same for both images, so that the matrix or the
        // ink flag alone decides the result.
        for (BImageItem* image : {a, b}) {
            image->pageIndex = 0;
            image->pixelWidth = 40;
            image->pixelHeight = 30;
            image->AddFilterName("FlateDecode");
        }
        const tsu::Matrix2D first(2, 0, 0, 3, 0, 0);
        a->SetMatrix(&first);
        b->SetMatrix(&c.second);
        // The flag is set on one image only. In the third row both matrices are the same, so the
        // flag by itself must make the images unequal.
        a->inkAnalysis = c.inkAnalysis;
        EXPECT_EQ(a->IsEqual(*b), c.equal) << c.what;
        if (c.equal)
            EXPECT_EQ(a->HashKey(), b->HashKey()) << c.what;
    }
}

// ---- keys ---------------------------------------------------------------------

// Every field the base equality compares takes part in the key: changing
// any one of them gives another key.
TEST(PageItemKeys, EveryComparedFieldChangesTheKey) {
    Model m;
    BColour* cyan = m.Cmyk(1000000);
    BColour* magenta = m.Cmyk(0, 1000000);
    BShading shading(0), otherShading(1);
    BPageItem parent, otherParent;
    // The parents need different contents, because keys do not depend on addresses: two default
    // parents would give the same key and the last change would go unnoticed.
    otherParent.pageIndex = 3;
    // Each entry changes one field to a value that differs from what make() or the default sets,
    // so an unequal key can be traced to that field. A new compared field needs its own entry
    // here.
    const std::function<void(BPageItem&)> changes[] = {
        [&](BPageItem& i) { i.kind = kItemTransparencyGroup; },
        [&](BPageItem& i) { i.fillColour = magenta; },
        [&](BPageItem& i) { i.strokeColour = magenta; },
        [&](BPageItem& i) { i.shading = &otherShading; },
        [&](BPageItem& i) { i.fillOverprint = true; },
        [&](BPageItem& i) { i.strokeOverprint = true; },
        [&](BPageItem& i) { i.overprintMode = 1; },
        [&](BPageItem& i) { i.renderingIntent = 2; },
        [&](BPageItem& i) { i.lineWidth = 0.5; },
        [&](BPageItem& i) { i.flatness = 1; },
        [&](BPageItem& i) { i.customHalftone = true; },
        [&](BPageItem& i) { i.customTransfer = true; },
        [&](BPageItem& i) { i.transparency = true; },
        [&](BPageItem& i) { i.pageIndex = 1; },
        [&](BPageItem& i) { i.whiteOverprint = true; },
        [&](BPageItem& i) { i.greyOverprint = true; },
        [&](BPageItem& i) { i.blackKnockout = true; },
        [&](BPageItem& i) { i.overprintGreyValue = 0.25; },
        [&](BPageItem& i) { i.overlapsTrim = false; },
        [&](BPageItem& i) { i.overlapsBleed = false; },
        [&](BPageItem& i) { i.leavesInk = true; },
        [&](BPageItem& i) { i.referenceXObject = true; },
        [&](BPageItem& i) { i.parent = &otherParent; },
    };
    auto make = [&] {
        auto item = std::make_unique<BPageItem>();
        item->pageIndex = 0;
        item->fillColour = cyan;
        item->strokeColour = cyan;
        item->shading = &shading;
        // The field is written directly because SetParent would also enter the item in the
        // parent's children.
        item->parent = &parent;
        return item;
    };
    const uint32_t base = make()->HashKey();
    // The set starts with the unchanged key, so a change that falls back to it does not add an
    // entry.
    std::set<uint32_t> keys{base};
    for (size_t i = 0; i < std::size(changes); ++i) {
        auto item = make();
        changes[i](*item);
        EXPECT_NE(item->HashKey(), base) << "change " << i;
        // The comparison partner is another fresh item, which shows that the field takes part in
        // equality as well as in the key.
        EXPECT_FALSE(item->IsEqual(*make())) << "change " << i;
        keys.insert(item->HashKey());
    }
    // All 23 changes must differ from each other too, giving 24 keys with the base. This catches
    // fields that are mixed in without regard to their place: magenta as fill and magenta as
    // stroke would then give one key.
    EXPECT_EQ(keys.size(), std::size(changes) + 1);
}

// Distinct items of one page spread over distinct keys: keys made from the
// low address bits of colour records put a whole page into one key.
TEST(PageItemKeys, DistinctItemsOfOnePageSpreadOverKeys) {
    Model m;
    std::set<uint32_t> keys;
    for (int i = 0; i < 1000; ++i) {
        BVectorItem* item = m.Add<BVectorItem>();
        item->pageIndex = 0;
        // The ink value runs from 0 to 999000 in steps of 1000. The items differ in this colour
        // and in nothing else that is set here.
        item->fillColour = m.Cmyk(InkValue(i * 1000));
        item->pointCount = 4;
        keys.insert(item->HashKey());
    }
    // Up to two of the 1000 keys may be lost to chance collisions, which are rare among 32-bit
    // values; a key that ignores the colour would leave a single entry.
    EXPECT_GE(keys.size(), 998u);
}

// The same items built twice, at other addresses, get the same keys.
TEST(PageItemKeys, KeysDoNotDependOnAddresses) {
    auto keysOf = [](int inPadding) {
        Model m;
        std::vector<std::unique_ptr<char[]>> padding;
        std::vector<std::unique_ptr<BFont>> fonts;
        std::vector<uint32_t> keys;
        for (int i = 0; i < 20; ++i) {
            // The blocks stay allocated until the end and their sizes depend on the argument, so
            // the two runs tend to place their records at different addresses. With 8 the sizes go
            // from 8 to 920 bytes, with 72 from 72 to 984.
            padding.push_back(std::make_unique<char[]>(size_t(inPadding + i * 48)));
            fonts.push_back(std::make_unique<BFont>(i));
            BTextRunItem* text = m.Text(0);
            text->font = fonts.back().get();
            text->fillColour = m.Cmyk(InkValue(i * 5000));
            BVectorItem* vector = m.Stripe(m.Cmyk(0, InkValue(i * 5000)), i);
            keys.push_back(text->HashKey());
            keys.push_back(vector->HashKey());
        }
        return keys;
    };
    // The keys are compared one by one in the order the items were made, 40 from each call.
    EXPECT_EQ(keysOf(8), keysOf(72));
}

TEST(PageItemKeys, VectorItemsWithOtherPointCountsHaveOtherKeys) {
    BVectorItem four, five;
    four.pointCount = 4;
    five.pointCount = 5;
    EXPECT_NE(four.HashKey(), five.HashKey());
    EXPECT_FALSE(four.IsEqual(five));
}

// ---- fonts, shadings, quads, annotations ---------------------------------------

TEST(FontRecord, TypeTable) {
    struct Case {
        const char* name;
        int32_t type;
        const char* typeName;
    };
    const Case cases[] = {
        {"Type1", 0, "Type1"},
        {"MMType1", 1, "MMType1"},
        {"Type3", 2, "Type3"},
        {"TrueType", 3, "TrueType"},
        {"CIDFontType0", 4, "CIDFontType0"},
        {"CIDFontType2", 5, "CIDFontType2"},
        {"OpenType", 6, "OpenType"},
        {"Type0", -1, "undefined"},
        {"truetype", -1, "undefined"},
        {"", -1, "undefined"},
    };
    // Names must match in full and in case: "truetype" and the empty name give -1, and so does
    // "Type0", which has no entry of its own.
    for (const Case& c : cases) {
        BFont font(0);
        font.SetTypeFromName(c.name);
        EXPECT_EQ(font.type, c.type) << c.name;
        EXPECT_STREQ(font.TypeName().c_str(), c.typeName) << c.name;
    }
    BFont outside(0);
    // 7 is one past the last type in the table, so the lookup has to check the upper end as well
    // as -1.
    outside.type = 7;
    EXPECT_STREQ(outside.TypeName().c_str(), "undefined");
}

TEST(ShadingRecord, EqualityComparesTypeAndColoursInOrder) {
    Model m;
    BColour* cyan = m.Cmyk(1000000);
    BColour* cyanAgain = m.Cmyk(1000000); // another record, equal colour
    BColour* magenta = m.Cmyk(0, 1000000);
    auto shading = [](int32_t inType, std::initializer_list<BColour*> inColours) {
        BShading s(0);
        s.shadingType = inType;
        for (BColour* c : inColours)
            s.AddColour(c);
        return s;
    };
    const BShading base = shading(2, {cyan, magenta});
    // Colours in a shading are compared by their values, so a second record with the same cyan
    // still matches.
    EXPECT_TRUE(base.IsEqual(shading(2, {cyanAgain, magenta})));
    EXPECT_FALSE(base.IsEqual(shading(2, {magenta, cyan})));
    EXPECT_FALSE(base.IsEqual(shading(3, {cyan, magenta})));
    // A shorter list that agrees as far as it goes must not pass as equal.
    EXPECT_FALSE(base.IsEqual(shading(2, {cyan})));
    BShading copy(5);
    copy.Assign(base);
    // Assign takes over type and colours but leaves the target its own number, and the next check
    // shows that equality ignores the number.
    EXPECT_EQ(copy.number, 5);
    EXPECT_TRUE(copy.IsEqual(base));
}

TEST(Quad, BoxGeometry) {
    const Quad2D quad = Quad2D::fromRectAndMatrix(tsu::Matrix2D(), 10, 20);
    // The rectangle starts at the upper edge, y 20, and has a negative height that leads down to
    // 0.
    EXPECT_EQ(quad.boundingRect(), tsu::Rect2D(0, 20, 10, -20));
    // toMatrix gives the matrix that maps a box of the stated size onto the quad; a 1 by 1 box
    // needs the scales 10 and 20.
    EXPECT_EQ(quad.toMatrix(1, 1), tsu::Matrix2D(10, 0, 0, 20, 0, 0));

    const Quad2D moved = Quad2D::fromRectAndMatrix(tsu::Matrix2D(2, 0, 0, 1, 30, -5), 10, 20);
    EXPECT_EQ(moved.p0, tsu::Point2D(30, -5));
    EXPECT_EQ(moved.p1, tsu::Point2D(30, 15));
    // The corner (10, 20) becomes 2 * 10 + 30 = 50 and 20 - 5 = 15. The points run from the origin
    // corner up, across and down again.
    EXPECT_EQ(moved.p2, tsu::Point2D(50, 15));
    EXPECT_EQ(moved.p3, tsu::Point2D(50, -5));
    const Quad2D both = Quad2D::unionBox(quad, moved);
    // The union covers x from 0 to 50 and y from -5 to 20, hence 50 by 25 from (0, -5). For a 2 by
    // 5 box the scales are divided to 25 and 5.
    EXPECT_EQ(both.toMatrix(1, 1), tsu::Matrix2D(50, 0, 0, 25, 0, -5));
    EXPECT_EQ(both.toMatrix(2, 5), tsu::Matrix2D(25, 0, 0, 5, 0, -5));
}

TEST(AnnotationSubtypes, GWG2005Table) {
    for (const char* bad : {"FileAttachment", "Sound", "Movie", "Widget", "Screen", "PrinterMark",
                            "TrapNet", "WaterMark", "3D"})
        EXPECT_TRUE(IsGWG2005InvalidAnnotationSubtype(bad)) << bad;
    // The lookup takes whole names in exact case: "widget" and "3", the start of "3D", are not in
    // the table.
    for (const char* good : {"Link", "widget", "Text", "", "3"})
        EXPECT_FALSE(IsGWG2005InvalidAnnotationSubtype(good)) << good;
}

// ---- image ink values -----------------------------------------------------------

TEST(ImageInkValues, SaturateAndNeverWrap) {
    const double inf = std::numeric_limits<double>::infinity();
    BImageItem image(3, "pages[0]:2");
    // Values are scaled by a million into an unsigned 32-bit number. NaN and negative values
    // become 0, and what is too large stops at the maximum: 5000.0 would need 5000000000, above
    // 4294967295.
    image.SetProcessHue({0.5, -0.25, std::nan(""), inf, -inf, 5000.0, 1.0});
    ASSERT_TRUE(image.processHue.has_value());
    const InkValueVector& hue = *image.processHue;
    ASSERT_EQ(hue.Size(), 7u);
    EXPECT_EQ(hue[0], 500000u);
    EXPECT_EQ(hue[1], 0u);
    EXPECT_EQ(hue[2], 0u);
    EXPECT_EQ(hue[3], std::numeric_limits<InkValue>::max());
    EXPECT_EQ(hue[4], 0u);
    EXPECT_EQ(hue[5], std::numeric_limits<InkValue>::max()); // above 4294.97
    EXPECT_EQ(hue[6], kFullInk);

    image.SetPlateMaxima({0.1, 0.2});
    ASSERT_TRUE(image.plateMaxima.has_value());
    EXPECT_EQ(image.plateMaxima->Size(), 2u);
    // An empty list clears the value that was set before, so "no maxima" and "a list of none" are
    // the same state.
    image.SetPlateMaxima({});
    EXPECT_FALSE(image.plateMaxima.has_value());
    EXPECT_EQ(image.numberLabel(), ustring("#3"));
}

} // namespace
