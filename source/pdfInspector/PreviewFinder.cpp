#include "pdfInspector/PreviewFinder.h"

#include "pdfInspector/InspectorTabSupport.h"

#include <unordered_map>
#include <unordered_set>

namespace {

bool fills(int mode) {
    return mode == 0 || mode == 2 || mode == 4 || mode == 6;
}
bool strokes(int mode) {
    return mode == 1 || mode == 2 || mode == 5 || mode == 6;
}

// Whether a record is this very one; an empty handle is never the same as
// anything, so an item without a fill colour does not "match" a selection
// whose record could not be resolved.
bool same(const AnalysisRecord& a, const AnalysisRecord& b) {
    return !a.empty() && a == b;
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
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            return same(item.colourSpace(root), space) ||
                   same(item.fill(root).colourSpace(root), space) ||
                   same(item.stroke(root).colourSpace(root), space) ||
                   same(item.shading(root).colourSpace(root), space);
        },
        mHits);
}

void PreviewFinder::addColourItems(const AnalysisColour& colour) {
    if (colour.empty() || mRoot.empty())
        return;
    const umessage& root = *mRoot.record();
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            return same(item.fill(root), colour) || same(item.stroke(root), colour);
        },
        mHits);
}

void PreviewFinder::addPatternItems() {
    if (mRoot.empty())
        return;
    const umessage& root = *mRoot.record();
    auto pattern = [](const AnalysisColourSpace& space) { return space.family() == "Pattern"; };
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            return pattern(item.colourSpace(root)) || pattern(item.fill(root).colourSpace(root)) ||
                   pattern(item.stroke(root).colourSpace(root));
        },
        mHits);
}

void PreviewFinder::addShadingItems(const AnalysisShading& shading) {
    if (shading.empty() || mRoot.empty())
        return;
    const umessage& root = *mRoot.record();
    walk(
        mRoot, [&](const AnalysisPageItem& item) { return same(item.shading(root), shading); },
        mHits);
}

void PreviewFinder::addFontItems(const AnalysisFont& font) {
    if (font.empty() || mRoot.empty())
        return;
    const umessage& root = *mRoot.record();
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) { return item.isText() && same(item.font(root), font); },
        mHits);
}

void PreviewFinder::addTextItems(const AnalysisFont& font, double size, int paint,
                                 const AnalysisColour& colour) {
    if (font.empty() || mRoot.empty())
        return;
    // Filled and stroked rows name their colour; the others have none.
    const bool coloured = paint == Filled || paint == Stroked;
    if (coloured == colour.empty() || paint < Filled || paint > Clipping)
        return;
    const umessage& root = *mRoot.record();
    walk(
        mRoot,
        [&](const AnalysisPageItem& item) {
            if (!item.isText() || item.textSize() != size || !same(item.font(root), font))
                return false;
            const int mode = item.renderMode();
            switch (paint) {
            case Filled:
                return fills(mode) && same(item.fill(root), colour);
            case Stroked:
                return strokes(mode) && same(item.stroke(root), colour);
            case Invisible:
                return mode == 3;
            default:
                return mode >= 4 && mode <= 7;
            }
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
