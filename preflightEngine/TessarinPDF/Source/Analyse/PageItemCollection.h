// The page-item collection: after each page the structure's new items (those
// the walk appended since the last collection) are merged and their blends
// collected, and the result is merged into the kept list.
//
// - Equal items (BPageItem::IsEqual) of the page become one item with one
//   placement per occurrence, in drawing order. Only items of one page can
//   be equal (the page index is compared), so earlier pages are never
//   collected again.
// - A run of at least 10 thin vector items whose solid colours change in
//   small steps (a blend exported as stripes) becomes one vector item whose
//   shading is a blend shading of five of the stripes' colours.
// - The kept list is ordered by page index, then by hash key, then by the
//   parent's creation (entries with equal keys in collection order). Pages are walked in order, so
//   a page's items normally go to the end of the list: a collection costs about n log n in the
//   page's items, independent of the pages before it.
// - Children lists hold live items only: an item merged away leaves its
//   parent's children (the survivor, which has the same parent, stays), and
//   so do the stripes of a blend.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class BDocumentStructure;
class BPageItem;

class PageItemCollector {
  public:
    // Collection key: page index, hash key, then the parent's serial (0
    // without a parent). Items of different parents never merge, so
    // children of equal parents (one pattern cell walked for many fills)
    // need not be compared with each other: the serial keeps them apart.
    struct Key {
        int32_t page = -1;
        uint32_t hash = 0;
        uint64_t parent = 0;
        auto operator<=>(const Key&) const = default;
    };
    // The collection map: entries in the order they were added; Collected
    // orders them by key. A flat sequence sorted once per page instead of a
    // tree of nodes: no allocation per item.
    struct Entry {
        Key key;
        uint32_t order; // drawing order among the page's entries
        bool blend;
        std::shared_ptr<BPageItem> item;
    };
    using Map = std::vector<Entry>;
    using Collection = std::vector<std::pair<Key, std::shared_ptr<BPageItem>>>;
    using Group = std::vector<std::shared_ptr<BPageItem>>;

    // A run of identical stripes is cut after this many items: it is no
    // blend, and cutting bounds the group.
    static constexpr size_t kMaxEqualRun = 100;
    static constexpr size_t kMinBlendStripes = 10;

    // Collects the structure's page items from position inFirst on.
    PageItemCollector(BDocumentStructure& ioStructure, size_t inFirst);

    // The next group of items: one item, or a run of stripes (isBlend) when
    // it has at least 10 items whose colours are not all equal. False when
    // nothing is left.
    bool NextGroup(Group& outGroup, bool& outIsBlend);
    // Folds the size into the first placement and adds the item to the map.
    void AddItem(Map& ioMap, const std::shared_ptr<BPageItem>& inItem);
    // Replaces the stripes by one vector item with a blend shading.
    void AddBlendItem(Map& ioMap, const Group& inGroup);
    // The map's items in key order after the merge: an item equal to an
    // earlier one of its key gives that one its first placement (in drawing
    // order) and leaves. Among equal keys the items stand in the order of a
    // multimap into which each item was inserted before the entries of its
    // key and each blend after them: the items newest first, then the blends.
    void Collected(Map& ioMap, Collection& outItems);

    // Items that leave the list (merged away, or stripes of a blend).
    std::vector<BPageItem*>& Released() { return mReleased; }

    static Key KeyOf(const BPageItem& inItem);

  private:
    // Whether (inPrevious, inCurrent) continue a run of stripes.
    bool ContinuesStripes(const BPageItem& inPrevious, const BPageItem& inCurrent,
                          bool& ioAllEqual);

    BDocumentStructure& mStructure;
    size_t mCursor;
    std::shared_ptr<BPageItem> mPending;
    double mPreviousDx = 0;
    double mPreviousDy = 0;
    // Working storage of this thread's collections, kept from page to page.
    std::vector<BPageItem*>& mReleased;
    std::vector<size_t>& mSurvivors; // of one key, while collecting
};
