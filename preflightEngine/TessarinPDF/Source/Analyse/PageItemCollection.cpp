#include "Analyse/PageItemCollection.h"

#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/BShading.h"
#include "Analyse/Quad2D.h"
#include "Analyse/RecordHash.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// Largest change of the step between stripes, in points.
constexpr double kMaxStepChange = 1.0;
// Largest colour distance between neighbouring stripes (percent): Lab
// values are in their own units, every other space in percent of full.
constexpr float kMaxLabDistance = 8.0f;
constexpr float kMaxDistance = 0.08f;

bool SameLinearPart(const tsu::Matrix2D& inA, const tsu::Matrix2D& inB) {
    return inA.a == inB.a && inA.b == inB.b && inA.c == inB.c && inA.d == inB.d;
}

} // namespace

PageItemCollector::PageItemCollector(BDocumentStructure& ioStructure, size_t inFirst)
    : mStructure(ioStructure), mCursor(inFirst) {}

PageItemCollector::Key PageItemCollector::KeyOf(const BPageItem& inItem) {
    return {inItem.pageIndex, inItem.HashKey()};
}

bool PageItemCollector::ContinuesStripes(const BPageItem& inPrevious, const BPageItem& inCurrent,
                                         bool& ioAllEqual) {
    const BColour* previousColour = inPrevious.SingleSolidColour();
    const BColour* currentColour = inCurrent.SingleSolidColour();
    // An item whose pattern cell was walked has children: it stays an item.
    if (inPrevious.kind != kItemVector || inCurrent.kind != kItemVector || !previousColour ||
        !currentColour || previousColour->colourSpace != currentColour->colourSpace ||
        inPrevious.placements.empty() || inCurrent.placements.empty() ||
        !inPrevious.children.empty() || !inCurrent.children.empty() ||
        !SameLinearPart(inPrevious.placements.front(), inCurrent.placements.front()))
        return false;

    const tsu::Matrix2D& p = inPrevious.placements.front();
    const tsu::Matrix2D& c = inCurrent.placements.front();
    const double dx = std::fabs(c.tx - p.tx);
    const double dy = std::fabs(c.ty - p.ty);
    bool ok = true;
    if (mPreviousDx != 0 && std::fabs(mPreviousDx - dx) > kMaxStepChange)
        ok = false;
    if (mPreviousDy != 0 && std::fabs(mPreviousDy - dy) > kMaxStepChange)
        ok = false;
    float distance = 0;
    if (ok) {
        distance = currentColour->components.Distance(previousColour->components);
        const bool lab =
            currentColour->colourSpace && currentColour->colourSpace->family == BFamily::Lab;
        ok = lab ? distance < kMaxLabDistance : distance < kMaxDistance;
    }
    if (ok && ioAllEqual)
        ioAllEqual = distance == 0;
    mPreviousDx = dx;
    mPreviousDy = dy;
    return ok;
}

bool PageItemCollector::NextGroup(Group& outGroup, bool& outIsBlend) {
    outIsBlend = false;
    bool allEqual = true;
    mPreviousDx = 0;
    mPreviousDy = 0;
    const std::vector<std::shared_ptr<BPageItem>>& items = mStructure.pageItems;
    bool reachedEnd = true;
    while (mCursor < items.size()) {
        std::shared_ptr<BPageItem> current = items[mCursor++];
        if (!current)
            continue;
        if (!mPending) {
            mPending = std::move(current);
            continue;
        }
        const bool ok = ContinuesStripes(*mPending, *current, allEqual);
        outGroup.push_back(std::move(mPending));
        mPending = std::move(current);
        if (!ok || (allEqual && outGroup.size() > kMaxEqualRun)) {
            reachedEnd = false;
            break;
        }
    }
    if (outGroup.empty()) {
        // Nothing was paired: the pending item, if any, goes alone.
        if (!mPending)
            return false;
        outGroup.push_back(std::move(mPending));
        return true;
    }
    outIsBlend = outGroup.size() >= kMinBlendStripes && !allEqual;
    if (reachedEnd && outIsBlend && mPending)
        outGroup.push_back(std::move(mPending)); // the last stripe
    return true;
}

void PageItemCollector::AddItem(Map& ioMap, const std::shared_ptr<BPageItem>& inItem) {
    BPageItem& item = *inItem;
    if ((item.width != 1.0 || item.height != 1.0) && !item.placements.empty()) {
        tsu::Matrix2D& m = item.placements.front();
        m.a *= item.width;
        m.b *= item.width;
        m.c *= item.height;
        m.d *= item.height;
        item.width = 1.0;
        item.height = 1.0;
    }
    const Key key = KeyOf(item);
    auto range = ioMap.equal_range(key);
    // An item that cannot equal even itself (children, ink analysis, NaN)
    // equals no entry either: no need to look.
    if (item.IsEqual(item)) {
        for (auto it = range.first; it != range.second; ++it) {
            if (item.IsEqual(*it->second)) {
                if (!item.placements.empty())
                    it->second->AddMatrix(&item.placements.front());
                mReleased.push_back(inItem.get());
                return;
            }
        }
    }
    ioMap.emplace_hint(range.first, key, inItem);
}

void PageItemCollector::AddBlendItem(Map& ioMap, const Group& inGroup) {
    const BPageItem& first = *inGroup.front();
    const BPageItem& last = *inGroup.back();
    const Quad2D box = Quad2D::unionBox(
        Quad2D::fromRectAndMatrix(first.placements.front(), first.width, first.height),
        Quad2D::fromRectAndMatrix(last.placements.front(), last.width, last.height));
    const tsu::Matrix2D matrix = box.toMatrix(1, 1);

    BShading blend(-1);
    blend.shadingType = BShading::kBlendType;
    blend.colourSpace = first.SingleSolidColour()->colourSpace;
    for (const auto& stripe : inGroup) {
        BColour* colour = stripe->SingleSolidColour();
        if (colour && colour->useCount > 0)
            --colour->useCount; // stripes no longer count as uses
    }
    const size_t n = inGroup.size();
    for (size_t i = 0; i <= 4; ++i)
        blend.AddColour(inGroup[((n - 1) * i) / 4]->SingleSolidColour());

    auto item = std::make_shared<BVectorItem>();
    item->shading = mStructure.FindOrAddBlendShading(blend);
    item->SetMatrix(&matrix);
    item->pageIndex = first.pageIndex;
    for (const auto& stripe : inGroup)
        mReleased.push_back(stripe.get());
    ioMap.emplace(KeyOf(*item), std::move(item)); // after the entries of its key
}

// ---- the structure's side -------------------------------------------------------

namespace {

// Items that leave the list leave their parents' children too; a parent
// that lost several is rewritten once.
void DropReleasedChildren(const std::vector<BPageItem*>& inReleased) {
    if (inReleased.empty())
        return;
    const std::unordered_set<const BPageItem*> released(inReleased.begin(), inReleased.end());
    std::unordered_set<BPageItem*> parents;
    for (const BPageItem* item : inReleased)
        if (item->parent && !released.count(item->parent))
            parents.insert(item->parent);
    for (BPageItem* parent : parents)
        std::erase_if(parent->children,
                      [&](const BPageItem* child) { return released.count(child) != 0; });
}

// One blend shading's look-up value: its type and its colours' equality
// hashes, so equal shadings (BShading::IsEqual) hash equal.
uint64_t BlendHash(const BShading& inShading) {
    RecordHash h;
    h.Add(uint32_t(inShading.shadingType));
    for (const BColour* colour : inShading.colours)
        h.Add(colour ? colour->EqualityHash() : 0);
    h.Add(inShading.colours.size());
    return h.Value();
}

} // namespace

void BDocumentStructure::CollectPageItems() {
    const size_t first = std::min(collectedItemCount, pageItems.size());
    PageItemCollector collector(*this, first);
    PageItemCollector::Map map;
    PageItemCollector::Group group;
    bool isBlend = false;
    while (collector.NextGroup(group, isBlend)) {
        if (isBlend)
            collector.AddBlendItem(map, group);
        else
            for (const auto& item : group)
                collector.AddItem(map, item);
        group.clear();
    }

    // The page's collected items, in key order, with their keys.
    std::vector<std::pair<PageItemCollector::Key, std::shared_ptr<BPageItem>>> fresh(
        std::make_move_iterator(map.begin()), std::make_move_iterator(map.end()));
    map.clear();
    DropReleasedChildren(collector.Released());
    pageItems.resize(first); // releases what was merged away

    // Merge into the kept list. Pages come in order, so the page's items
    // normally follow every kept item and are only appended; otherwise the
    // kept items from the insertion point on are merged with them.
    const auto keyLess = [](const auto& inA, const auto& inB) { return inA.first < inB.first; };
    size_t insertAt = first;
    if (!fresh.empty()) {
        const PageItemCollector::Key firstKey = fresh.front().first;
        insertAt = std::upper_bound(pageItems.begin(), pageItems.end(), firstKey,
                                    [](const PageItemCollector::Key& inKey, const auto& inItem) {
                                        return inKey < PageItemCollector::KeyOf(*inItem);
                                    }) -
                   pageItems.begin();
    }
    std::vector<std::pair<PageItemCollector::Key, std::shared_ptr<BPageItem>>> tail;
    tail.reserve(first - insertAt);
    for (size_t i = insertAt; i < first; ++i)
        tail.emplace_back(PageItemCollector::KeyOf(*pageItems[i]), std::move(pageItems[i]));
    pageItems.resize(insertAt);
    pageItems.reserve(insertAt + tail.size() + fresh.size());
    std::vector<std::pair<PageItemCollector::Key, std::shared_ptr<BPageItem>>> merged;
    merged.reserve(tail.size() + fresh.size());
    std::merge(std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()),
               std::back_inserter(merged), keyLess);
    for (auto& entry : merged)
        pageItems.push_back(std::move(entry.second));
    collectedItemCount = pageItems.size();
}

BShading* BDocumentStructure::FindOrAddBlendShading(const BShading& inShading) {
    const uint64_t hash = BlendHash(inShading);
    auto range = blendShadingIndex.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        BShading* candidate = shadings[size_t(it->second)].get();
        if (candidate->IsEqual(inShading))
            return candidate;
    }
    auto shading = std::make_shared<BShading>(int32_t(shadings.size()));
    shading->Assign(inShading);
    shadings.push_back(shading);
    blendShadingIndex.emplace(hash, shading->number);
    return shading.get();
}
