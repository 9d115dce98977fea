// The page-item collection: runs of stripes become blends, equal items merge
// with their placements in drawing order, sizes fold into placements, equal
// blends share one shading; each collection takes only the new page's
// items; children lists keep live items only.
#include "Analyse/BShading.h"
#include "Analyse/PageItemCollection.h"
#include "item_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

using itemtest::Model;

// Cyan of 10 % plus inStep per stripe; stripes 5 pt apart.
std::vector<BVectorItem*> CyanStripes(Model& ioModel, int inCount, InkValue inStep,
                                      double inSpacing = 5, int32_t inPage = 0) {
    std::vector<BVectorItem*> stripes;
    for (int i = 0; i < inCount; ++i)
        stripes.push_back(
            ioModel.Stripe(ioModel.Cmyk(100000 + InkValue(i) * inStep), i * inSpacing, 0, inPage));
    return stripes;
}

const BPageItem* OnlyBlend(const BDocumentStructure& inStructure) {
    const BPageItem* blend = nullptr;
    for (const auto& item : inStructure.pageItems)
        if (item->shading && item->shading->shadingType == BShading::kBlendType) {
            EXPECT_EQ(blend, nullptr) << "more than one blend";
            blend = item.get();
        }
    return blend;
}

struct StripeCase {
    const char* what;
    int stripes;
    InkValue step;  // cyan step per stripe, ink value
    bool textAfter; // a text run follows the stripes
    size_t items;   // items after the collection
    int blendCount; // stripes in the blend, 0 for none
};

TEST(PageItemCollection, StripeRuns) {
    const StripeCase cases[] = {
        {"12 stripes, 0.05 % steps, then text", 12, 500, true, 2, 12},
        {"12 stripes, 0.1 % steps: the first pair fails", 12, 1000, true, 13, 0},
        {"10 stripes then text", 10, 500, true, 2, 10},
        {"10 stripes ending the list: the last is still pending", 10, 500, false, 10, 0},
        {"11 stripes ending the list", 11, 500, false, 1, 11},
        {"150 identical stripes: cut after 101, merged as equal items", 150, 0, false, 1, 0},
    };
    for (const StripeCase& c : cases) {
        Model m;
        std::vector<BVectorItem*> stripes = CyanStripes(m, c.stripes, c.step);
        std::vector<BColour*> colours;
        for (BVectorItem* s : stripes)
            colours.push_back(s->fillColour);
        if (c.step == 0) // one colour record for all
            for (BVectorItem* s : stripes)
                s->fillColour = colours.front();
        if (c.textAfter)
            m.Text(0, 400, 400);
        m.structure.CollectPageItems();
        EXPECT_EQ(m.structure.pageItems.size(), c.items) << c.what;
        const BPageItem* blend = OnlyBlend(m.structure);
        if (c.blendCount == 0) {
            EXPECT_EQ(blend, nullptr) << c.what;
            EXPECT_TRUE(m.structure.shadings.empty()) << c.what;
            continue;
        }
        ASSERT_NE(blend, nullptr) << c.what;
        const BShading& shading = *blend->shading;
        ASSERT_EQ(shading.colours.size(), 5u) << c.what;
        const int n = c.blendCount;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(shading.colours[size_t(i)], colours[size_t(((n - 1) * i) / 4)]) << c.what;
        EXPECT_EQ(shading.colourSpace, colours.front()->colourSpace) << c.what;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(colours[size_t(i)]->useCount, 0) << c.what << " stripe " << i;
        // The box from the first stripe's corner to the last stripe's far corner.
        ASSERT_EQ(blend->placements.size(), 1u);
        EXPECT_EQ(blend->placements[0], tsu::Matrix2D((n - 1) * 5.0 + 5, 0, 0, 100, 0, 0))
            << c.what;
        EXPECT_EQ(blend->pageIndex, 0);
    }
}

TEST(PageItemCollection, IdenticalStripesMergeIntoOneItemWithAllPlacements) {
    Model m;
    BColour* cyan = m.Cmyk(100000);
    for (int i = 0; i < 150; ++i)
        m.Stripe(cyan, i * 5.0);
    m.structure.CollectPageItems();
    ASSERT_EQ(m.structure.pageItems.size(), 1u);
    const BPageItem& item = *m.structure.pageItems[0];
    ASSERT_EQ(item.placements.size(), 150u);
    for (size_t i = 0; i < 150; ++i)
        EXPECT_EQ(item.placements[i], tsu::Matrix2D(5, 0, 0, 100, double(i) * 5, 0));
    EXPECT_EQ(cyan->useCount, 1); // no blend, no use given back
}

TEST(PageItemCollection, AStepChangeOverOnePointEndsTheRun) {
    for (const bool inY : {false, true}) {
        Model m;
        std::vector<BVectorItem*> stripes;
        for (int i = 0; i < 12; ++i) {
            // Stripe 12 comes 2.5 pt further than the 5 pt step.
            const double at = i * 5.0 + (i == 11 ? 2.5 : 0);
            stripes.push_back(
                m.Stripe(m.Cmyk(100000 + InkValue(i) * 500), inY ? 0 : at, inY ? at : 0));
        }
        const BColour* lastInBlend = stripes[10]->fillColour; // the stripe leaves
        m.structure.CollectPageItems();
        ASSERT_EQ(m.structure.pageItems.size(), 2u) << (inY ? "y" : "x");
        const BPageItem* blend = OnlyBlend(m.structure);
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(blend->shading->colours.back(), lastInBlend);
        // The last stripe stays an item of its own.
        const bool lastKept =
            std::any_of(m.structure.pageItems.begin(), m.structure.pageItems.end(),
                        [&](const auto& item) { return item.get() == stripes[11]; });
        EXPECT_TRUE(lastKept);
    }
}

TEST(PageItemCollection, LabStepsBelowEightBlendWhereRGBStepsDoNot) {
    // Lab a* and b* are signed: a run that crosses 0 is measured across it.
    struct Case {
        uint32_t family;
        int32_t firstA, firstB; // second and third components of stripe 1
        int32_t stepA, stepB;   // per stripe; 79 000 is 7.9 in the distance measure
        bool blend;
    };
    const Case cases[] = {
        {BFamily::Lab, 0, 0, 79000, 0, true},
        {BFamily::Lab, 0, 0, 80000, 0, false},
        {BFamily::Lab, -300000, 0, 50000, 0, true},           // a* -0.3 to +0.25
        {BFamily::Lab, 0, 200000, 0, -40000, true},           // b* +0.2 to -0.24
        {BFamily::Lab, -400000, 400000, 50000, -60000, true}, // both cross
        {BFamily::Lab, -400000, 0, 80000, 0, false},          // too far, also across 0
        {BFamily::DeviceRGB, 0, 0, 79000, 0, false},
        {BFamily::DeviceRGB, 0, 0, 700, 0, true},
    };
    for (const Case& c : cases) {
        Model m;
        BColourSpace* space = m.Space(c.family);
        for (int i = 0; i < 12; ++i)
            m.Stripe(m.Colour(space,
                              InkValueVector::FromThree(50000000, InkValue(c.firstA + i * c.stepA),
                                                        InkValue(c.firstB + i * c.stepB))),
                     i * 5.0);
        m.structure.CollectPageItems();
        EXPECT_EQ(OnlyBlend(m.structure) != nullptr, c.blend)
            << "family " << c.family << " a* " << c.firstA << "+" << c.stepA << " b* " << c.firstB
            << "+" << c.stepB;
    }
}

TEST(PageItemCollection, EqualItemsMergeWithPlacementsInDrawingOrder) {
    Model m;
    BColour* black = m.Cmyk(0, 0, 0, 1000000);
    const double xs[] = {300, 10, 150};
    for (double x : xs) {
        BImageItem* image = m.Add<BImageItem>(0, "pages[0]:0");
        image->pageIndex = 0;
        image->pixelWidth = 64;
        image->pixelHeight = 32;
        const tsu::Matrix2D placed(64, 0, 0, 32, x, 20);
        image->SetMatrix(&placed);
        m.Text(0, x, 600)->fillColour = black;
    }
    m.Text(1, 10, 600)->fillColour = black; // another page: not merged
    m.structure.CollectPageItems();
    ASSERT_EQ(m.structure.pageItems.size(), 3u);
    for (const auto& item : m.structure.pageItems) {
        if (item->pageIndex == 1) {
            EXPECT_EQ(item->placements.size(), 1u);
            continue;
        }
        ASSERT_EQ(item->placements.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(item->placements[i].tx, xs[i]);
    }
}

TEST(PageItemCollection, SizeIsFoldedIntoTheFirstPlacement) {
    Model m;
    BVectorItem* item = m.Add<BVectorItem>();
    item->pageIndex = 0;
    item->width = 2;
    item->height = 3;
    const tsu::Matrix2D placed(1, 0, 0, 1, 10, 20);
    item->SetMatrix(&placed);
    BVectorItem* unplaced = m.Add<BVectorItem>();
    unplaced->pageIndex = 0;
    unplaced->pointCount = 9;
    unplaced->width = 4;
    m.structure.CollectPageItems();
    EXPECT_EQ(item->placements[0], tsu::Matrix2D(2, 0, 0, 3, 10, 20));
    EXPECT_EQ(item->width, 1);
    EXPECT_EQ(item->height, 1);
    EXPECT_EQ(unplaced->width, 4); // no placement: the size stays
}

TEST(PageItemCollection, EqualBlendsShareOneShading) {
    Model m;
    std::vector<BColour*> colours;
    for (int i = 0; i < 12; ++i)
        colours.push_back(m.Cmyk(100000 + InkValue(i) * 500));
    for (int i = 0; i < 12; ++i)
        m.Stripe(colours[size_t(i)], i * 5.0);
    m.Text(0, 500, 500);
    for (int i = 0; i < 12; ++i)
        m.Stripe(colours[size_t(i)], i * 5.0, 300);
    m.Text(0, 500, 600);
    m.structure.CollectPageItems();
    std::vector<const BPageItem*> blends;
    for (const auto& item : m.structure.pageItems)
        if (item->shading)
            blends.push_back(item.get());
    ASSERT_EQ(blends.size(), 2u);
    EXPECT_EQ(blends[0]->shading, blends[1]->shading);
    EXPECT_EQ(m.structure.shadings.size(), 1u);
    EXPECT_EQ(m.structure.shadings[0]->number, 0);
}

// ---- faults mended ------------------------------------------------------------------

// A vector item that counts how often the collection compares it.
struct CountingItem : BVectorItem {
    mutable int comparisons = 0;
    bool IsEqual(const BPageItem& inOther) const override {
        ++comparisons;
        return BVectorItem::IsEqual(inOther);
    }
};

// Children of parents that are equal in every field (one pattern cell walked
// for many fills) share their hash key but belong to different parents: they
// are not compared across parents, and children of one parent still merge.
TEST(PageItemCollection, ChildrenOfEqualParentsAreComparedWithinTheirParentOnly) {
    Model m;
    BColour* cyan = m.Cmyk(kFullInk);
    std::vector<BVectorItem*> parents;
    std::vector<CountingItem*> children;
    for (int i = 0; i < 500; ++i) {
        BVectorItem* parent = m.Stripe(cyan, i * 5.0);
        parents.push_back(parent);
        for (int k = 0; k < (i == 0 ? 2 : 1); ++k) { // the first parent has two
            CountingItem* child = m.Add<CountingItem>();
            child->pageIndex = 0;
            child->fillColour = cyan;
            const tsu::Matrix2D at(1, 0, 0, 1, i * 5.0, k);
            child->SetMatrix(&at);
            child->SetParent(parent);
            children.push_back(child);
        }
    }
    const auto held = m.structure.pageItems; // the merged-away child counts too
    m.structure.CollectPageItems();
    EXPECT_EQ(m.structure.pageItems.size(), 1000u); // the first parent's two became one
    int comparisons = 0;
    for (CountingItem* child : children)
        comparisons += child->comparisons;
    EXPECT_LE(comparisons, 2 * 501); // a self-test each, the one pair of a parent
    ASSERT_EQ(parents[0]->children.size(), 1u);
    EXPECT_EQ(parents[0]->children[0], children[0]);
    for (size_t i = 1; i < parents.size(); ++i) {
        ASSERT_EQ(parents[i]->children.size(), 1u);
        EXPECT_EQ(parents[i]->children[0]->parent, parents[i]);
    }
    EXPECT_EQ(children[0]->placements.size(), 2u);
}

// A page's collection leaves the items of earlier pages alone: they are
// never compared again and keep their order, and the new page's items come
// after them.
TEST(PageItemCollection, CollectsOnlyTheNewPage) {
    Model m;
    std::vector<CountingItem*> first;
    for (int i = 0; i < 200; ++i) {
        CountingItem* item = m.Add<CountingItem>();
        item->pageIndex = 0;
        item->fillColour = m.Cmyk(InkValue(i) * 3000);
        first.push_back(item);
    }
    m.structure.CollectPageItems();
    ASSERT_EQ(m.structure.pageItems.size(), 200u);
    const auto kept = m.structure.pageItems;
    for (CountingItem* item : first)
        item->comparisons = 0;

    for (int i = 0; i < 50; ++i)
        m.Text(1, i, 0);
    m.structure.CollectPageItems();
    int comparisons = 0;
    for (CountingItem* item : first)
        comparisons += item->comparisons;
    EXPECT_EQ(comparisons, 0);
    ASSERT_EQ(m.structure.pageItems.size(), 201u); // 50 equal text runs merged
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), m.structure.pageItems.begin()));
    EXPECT_EQ(m.structure.pageItems.back()->placements.size(), 50u);
    EXPECT_EQ(m.structure.collectedItemCount, 201u);
}

// The collected list is in (page, key) order and the same in every run.
TEST(PageItemCollection, TwoRunsGiveOneList) {
    auto run = [](int inPadding) {
        Model m;
        std::vector<std::unique_ptr<char[]>> padding;
        std::vector<std::string> order;
        for (int page = 0; page < 3; ++page) {
            for (int i = 0; i < 30; ++i) {
                padding.push_back(std::make_unique<char[]>(size_t(inPadding + 16 * (i % 5))));
                BVectorItem* item = m.Stripe(m.Cmyk(0, InkValue(i) * 9000), i * 17.0, 0, page);
                item->pointCount = uint32_t(i);
            }
            m.structure.CollectPageItems();
        }
        PageItemCollector::Key previous{-1, 0};
        for (const auto& item : m.structure.pageItems) {
            const PageItemCollector::Key key = PageItemCollector::KeyOf(*item);
            EXPECT_LE(previous, key);
            previous = key;
            order.push_back(std::to_string(item->pageIndex) + ":" +
                            std::to_string(static_cast<BVectorItem&>(*item).pointCount));
        }
        return order;
    };
    const std::vector<std::string> once = run(8);
    EXPECT_EQ(once.size(), 90u);
    EXPECT_EQ(once, run(40));
}

// A page collected after a later one is merged into the kept list in key
// order, kept items before new ones.
TEST(PageItemCollection, AnEarlierPageIsMergedIntoKeyOrder) {
    Model m;
    for (const int32_t page : {2, 0, 1}) {
        for (int i = 0; i < 20; ++i)
            m.Stripe(m.Cmyk(0, InkValue(i) * 9000), i * 17.0, 0, page)->pointCount = uint32_t(i);
        m.structure.CollectPageItems();
    }
    ASSERT_EQ(m.structure.pageItems.size(), 60u);
    for (size_t i = 1; i < m.structure.pageItems.size(); ++i)
        EXPECT_LE(PageItemCollector::KeyOf(*m.structure.pageItems[i - 1]),
                  PageItemCollector::KeyOf(*m.structure.pageItems[i]));
    EXPECT_EQ(m.structure.pageItems.front()->pageIndex, 0);
    EXPECT_EQ(m.structure.pageItems.back()->pageIndex, 2);
}

// Items merged away and blend stripes leave their parent's children; what
// stays there is alive (the sanitizer build catches a dangling one).
TEST(PageItemCollection, ChildrenListsHoldLiveItemsOnly) {
    Model m;
    BPageItem* group = m.Add<BPageItem>();
    group->kind = kItemTransparencyGroup;
    group->pageIndex = 0;
    BColour* black = m.Cmyk(0, 0, 0, 1000000);
    for (int i = 0; i < 3; ++i) {
        BTextRunItem* text = m.Text(0, i * 50.0);
        text->fillColour = black;
        text->SetParent(group);
    }
    for (int i = 0; i < 12; ++i)
        m.Stripe(m.Cmyk(100000 + InkValue(i) * 500), i * 5.0)->SetParent(group);
    BVectorItem* last = m.Add<BVectorItem>();
    last->pageIndex = 0;
    last->pointCount = 3;
    last->SetParent(group);
    ASSERT_EQ(group->children.size(), 16u);

    m.structure.CollectPageItems();
    // The group, one text run with three placements, the blend, the last item.
    EXPECT_EQ(m.structure.pageItems.size(), 4u);
    std::set<const BPageItem*> live;
    for (const auto& item : m.structure.pageItems)
        live.insert(item.get());
    ASSERT_EQ(group->children.size(), 2u);
    for (const BPageItem* child : group->children) {
        EXPECT_TRUE(live.count(child));
        EXPECT_EQ(child->parent, group);
    }
}

TEST(PageItemCollection, ItemsThatCannotMergeAreNotCompared) {
    Model m;
    std::vector<CountingItem*> items;
    for (int i = 0; i < 500; ++i) {
        CountingItem* item = m.Add<CountingItem>();
        item->pageIndex = 0;
        item->lineWidth = std::nan(""); // equals nothing, one key for all
        items.push_back(item);
    }
    m.structure.CollectPageItems();
    EXPECT_EQ(m.structure.pageItems.size(), 500u);
    int comparisons = 0;
    for (CountingItem* item : items)
        comparisons += item->comparisons;
    EXPECT_LE(comparisons, 500); // one self-test each, no pairs
}

} // namespace
