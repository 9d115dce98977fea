#include "pdfInspector/PreviewFinder.h"

#include "pdfInspector/InspectorTabSupport.h"

#include <climits>
#include <unordered_map>
#include <unordered_set>

namespace {

// Items name their colour space, colours, shading and font by position in
// the root's lists, and an item's link resolves to a record exactly when
// its position is that record's. So each match operation finds the
// positions it looks for once, and then reads whole numbers per item
// instead of resolving records: one pass over the lists, one over the items.

// positionInList answers -1 for a record not listed (an empty handle, or a
// record from elsewhere), so that it matches nothing, not every item that
// lacks such a link.

// For each entry of the root's list, whether the predicate holds for it.
template <class Handle, class Predicate>
std::vector<char> tableOf(const umessage& root, const char* list, Predicate&& predicate) {
    std::vector<char> table;
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; i < INT_MAX && root.get_message_ptr(list, i, entry); ++i)
        table.push_back(entry && predicate(Handle(entry)) ? 1 : 0);
    return table;
}

bool marked(const std::vector<char>& table, int position) {
    return position >= 0 && static_cast<std::size_t>(position) < table.size() &&
           table[static_cast<std::size_t>(position)];
}

// The links of an item: positions in the lists, -1 when missing.
const ustring kColourSpace("colourspace");
const ustring kFill("fill");
const ustring kStroke("stroke");
const ustring kShading("shading");
const ustring kFont("font");

int link(const AnalysisPageItem& item, const ustring& key) {
    return wholeNumberOf(*item.record(), key);
}

} // namespace

PreviewFinder::PreviewFinder(AnalysisRecord root, int targetPage, bool jump)
    : mRoot(std::move(root)), mTargetPage(targetPage), mJump(jump) {}

// Adds (index, page) for each item of "pageItems" that the predicate takes.
template <class Match>
static void walk(const AnalysisRecord& root, Match&& match,
                 std::set<std::pair<uint64_t, int>>& hits) {
    if (root.empty())
        return;
    forEachPageItem(*root.record(), [&](uint64_t index, const AnalysisPageItem& item) {
        if (match(item))
            hits.emplace(index, item.page());
    });
}

void PreviewFinder::addItem(const AnalysisPageItem& item) {
    if (mRoot.empty() || item.empty())
        return;
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; mRoot.record()->get_message_ptr("pageItems", i, entry) && entry; ++i) {
        if (entry.get() == item.record()) {
            mHits.emplace(i, item.page());
            return;
        }
    }
}

void PreviewFinder::addItemAt(uint64_t index) {
    std::shared_ptr<umessage> entry;
    if (mRoot.empty() || !mRoot.record()->get_message_ptr("pageItems", index, entry) || !entry)
        return;
    mHits.emplace(index, AnalysisPageItem(entry).page());
}

void PreviewFinder::addColourSpaceItems(const AnalysisColourSpace& space) {
    if (space.empty() || mRoot.empty())
        return;
    const umessage& root = *mRoot.record();
    const int own = positionInList(root, "colourspaces", space);
    const auto inSpace = [&](const auto& record) {
        const AnalysisColourSpace its = record.colourSpace(root);
        return !its.empty() && its == space;
    };
    const std::vector<char> colours = tableOf<AnalysisColour>(root, "colours", inSpace);
    const std::vector<char> shadings = tableOf<AnalysisShading>(root, "shadings", inSpace);
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            return (own >= 0 && link(item, kColourSpace) == own) ||
                   marked(colours, link(item, kFill)) || marked(colours, link(item, kStroke)) ||
                   marked(shadings, link(item, kShading));
        },
        mHits);
}

void PreviewFinder::addColourItems(const AnalysisColour& colour) {
    if (mRoot.empty())
        return;
    const int position = positionInList(*mRoot.record(), "colours", colour);
    if (position < 0)
        return;
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            return link(item, kFill) == position || link(item, kStroke) == position;
        },
        mHits);
}

void PreviewFinder::addPatternItems() {
    if (mRoot.empty())
        return;
    const umessage& root = *mRoot.record();
    const std::vector<char> spaces =
        tableOf<AnalysisColourSpace>(root, "colourspaces", [](const AnalysisColourSpace& space) {
            return space.family() == "Pattern";
        });
    const std::vector<char> colours =
        tableOf<AnalysisColour>(root, "colours", [&](const AnalysisColour& colour) {
            return colour.colourSpace(root).family() == "Pattern";
        });
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            return marked(spaces, link(item, kColourSpace)) || marked(colours, link(item, kFill)) ||
                   marked(colours, link(item, kStroke));
        },
        mHits);
}

void PreviewFinder::addShadingItems(const AnalysisShading& shading) {
    if (mRoot.empty())
        return;
    const int position = positionInList(*mRoot.record(), "shadings", shading);
    if (position < 0)
        return;
    walk(
        mRoot, [&](const AnalysisPageItem& item) { return link(item, kShading) == position; },
        mHits);
}

void PreviewFinder::addFontItems(const AnalysisFont& font) {
    if (mRoot.empty())
        return;
    const int position = positionInList(*mRoot.record(), "fonts", font);
    if (position < 0)
        return;
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            return link(item, kFont) == position && item.isText();
        },
        mHits);
}

void PreviewFinder::addTextItems(const AnalysisFont& font, double size, int paint,
                                 const AnalysisColour& colour) {
    if (mRoot.empty() || paint < Filled || paint > Clipping)
        return;
    const umessage& root = *mRoot.record();
    const int fontPosition = positionInList(root, "fonts", font);
    // Filled and stroked rows name their colour; the others have none.
    const bool coloured = paint == Filled || paint == Stroked;
    const int colourPosition = coloured ? positionInList(root, "colours", colour) : -1;
    if (fontPosition < 0 || (coloured && colourPosition < 0) || (!coloured && !colour.empty()))
        return;
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            if (link(item, kFont) != fontPosition || !item.isText() || item.textSize() != size)
                return false;
            const int mode = item.renderMode();
            switch (paint) {
            case Filled:
                return renderModeFills(mode) && link(item, kFill) == colourPosition;
            case Stroked:
                return renderModeStrokes(mode) && link(item, kStroke) == colourPosition;
            case Invisible:
                return mode == 3;
            default:
                return renderModeClips(mode);
            }
        },
        mHits);
}

namespace {

// The records at these positions of the root's list.
std::unordered_set<const umessage*> recordsAt(const umessage& root, const char* list,
                                              const std::set<uint64_t>& positions) {
    std::unordered_set<const umessage*> records;
    for (const uint64_t position : positions) {
        std::shared_ptr<umessage> entry;
        if (root.get_message_ptr(list, position, entry) && entry)
            records.insert(entry.get());
    }
    return records;
}

// For each entry of the root's list, whether it is the first place of one
// of these records: an item's link names a record by its first place, as
// positionInList finds it.
std::vector<char> firstPlaces(const umessage& root, const char* list,
                              const std::unordered_set<const umessage*>& records) {
    std::vector<char> table;
    std::unordered_set<const umessage*> seen;
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; i < INT_MAX && root.get_message_ptr(list, i, entry); ++i)
        table.push_back(entry && records.count(entry.get()) && seen.insert(entry.get()).second);
    return table;
}

} // namespace

void PreviewFinder::addItemsUsing(const std::set<uint64_t>& fonts,
                                  const std::set<uint64_t>& colourSpaces,
                                  const std::set<uint64_t>& colours) {
    if (mRoot.empty() || (fonts.empty() && colourSpaces.empty() && colours.empty()))
        return;
    const umessage& root = *mRoot.record();
    const auto fontRecords = recordsAt(root, "fonts", fonts);
    const auto spaceRecords = recordsAt(root, "colourspaces", colourSpaces);
    const auto colourRecords = recordsAt(root, "colours", colours);
    const std::vector<char> fontTable = firstPlaces(root, "fonts", fontRecords);
    const std::vector<char> ownSpaces = firstPlaces(root, "colourspaces", spaceRecords);
    const std::vector<char> colourTable = firstPlaces(root, "colours", colourRecords);
    // Colours and shadings in one of the spaces.
    const auto inSpace = [&](const auto& record) {
        const AnalysisColourSpace its = record.colourSpace(root);
        return !its.empty() && spaceRecords.count(its.record()) != 0;
    };
    std::vector<char> spaceColours;
    std::vector<char> spaceShadings;
    if (!spaceRecords.empty()) {
        spaceColours = tableOf<AnalysisColour>(root, "colours", inSpace);
        spaceShadings = tableOf<AnalysisShading>(root, "shadings", inSpace);
    }
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            const int fill = link(item, kFill);
            const int stroke = link(item, kStroke);
            return (marked(fontTable, link(item, kFont)) && item.isText()) ||
                   marked(colourTable, fill) || marked(colourTable, stroke) ||
                   marked(ownSpaces, link(item, kColourSpace)) || marked(spaceColours, fill) ||
                   marked(spaceColours, stroke) || marked(spaceShadings, link(item, kShading));
        },
        mHits);
}

void PreviewFinder::finish() {
    if (mFinished)
        return;
    mFinished = true;
    if (mRoot.empty())
        return;
    const umessage& root = *mRoot.record();

    if (mJump && !mHits.empty()) {
        bool onTarget = false;
        for (const auto& hit : mHits)
            if (hit.second == mTargetPage || hit.second < 0) {
                onTarget = true;
                break;
            }
        if (!onTarget)
            mTargetPage = mHits.begin()->second;
    }

    uint64_t itemCount = 0;
    root.value_count("pageItems", itemCount);
    // The outermost enclosing item of each item already walked: chains that
    // share their upper part are followed once.
    std::unordered_map<const umessage*, AnalysisPageItem> outermost;
    for (const auto& hit : mHits) {
        std::shared_ptr<umessage> entry;
        if (!root.get_message_ptr("pageItems", hit.first, entry) || !entry)
            continue;
        mPages.insert(hit.second);
        if (hit.second != mTargetPage && hit.second >= 0)
            continue;
        // Follow "parent" to the outermost item: never twice through one
        // item (a damaged record may loop) and never more steps than there
        // are items.
        AnalysisPageItem top(entry);
        std::vector<const umessage*> way;
        std::unordered_set<const umessage*> seen;
        for (uint64_t steps = 0;; ++steps) {
            auto known = outermost.find(top.record());
            if (known != outermost.end()) {
                top = known->second;
                break;
            }
            way.push_back(top.record());
            seen.insert(top.record());
            AnalysisPageItem parent = top.parent(root);
            if (parent.empty() || seen.count(parent.record()) || steps >= itemCount)
                break;
            top = std::move(parent);
        }
        for (const umessage* passed : way)
            outermost.emplace(passed, top);
        const uint64_t count = top.placementCount();
        for (uint64_t i = 0; i < count; ++i) {
            tsu::Matrix2D placement;
            if (top.placement(i, placement))
                mPlacements.push_back(placement);
        }
    }
}
