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

namespace {

// Working storage of the collections on this thread, kept from page to page
// so that collecting a page allocates nothing once the largest page has
// been seen: in a heap full of released items every fresh allocation is
// slow, and its cost grows with the heap.
struct CollectScratch {
    PageItemCollector::Map map;
    PageItemCollector::Group group;
    PageItemCollector::Collection fresh;
    PageItemCollector::Collection tail;
    std::vector<BPageItem*> released;
    std::vector<size_t> survivors;
    std::vector<BPageItem*> parents;
};

CollectScratch& Scratch() {
    static thread_local CollectScratch scratch;
    return scratch;
}

} // namespace

PageItemCollector::PageItemCollector(BDocumentStructure& ioStructure, size_t inFirst)
    : mStructure(ioStructure), mCursor(inFirst), mReleased(Scratch().released),
      mSurvivors(Scratch().survivors) {
    mReleased.clear();
}

PageItemCollector::Key PageItemCollector::KeyOf(const BPageItem& inItem) {
    return {inItem.pageIndex, inItem.HashKey(), inItem.parent ? inItem.parent->serial : 0};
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
        // Lab a* and b* are signed: read as unsigned, a step across 0 would
        // look like a jump over the whole range.
        const InkSign sign = currentColour->colourSpace
                                 ? currentColour->colourSpace->ComponentSign()
                                 : InkSign::Unsigned;
        distance = currentColour->components.Distance(previousColour->components, sign);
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
    ioMap.push_back({KeyOf(item), uint32_t(ioMap.size()), false, inItem});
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
    ioMap.push_back({KeyOf(*item), uint32_t(ioMap.size()), true, std::move(item)});
}

void PageItemCollector::Collected(Map& ioMap, Collection& outItems) {
    std::sort(ioMap.begin(), ioMap.end(), [](const Entry& inA, const Entry& inB) {
        return inA.key != inB.key ? inA.key < inB.key : inA.order < inB.order;
    });
    outItems.clear();
    for (size_t begin = 0, end = 0; begin < ioMap.size(); begin = end) {
        end = begin + 1;
        while (end < ioMap.size() && ioMap[end].key == ioMap[begin].key)
            ++end;
        // Items of one key in drawing order: each is compared with the ones
        // kept before it. An item that cannot equal even itself (children,
        // ink analysis, NaN) equals none of them: no need to look.
        mSurvivors.clear();
        for (size_t i = begin; i < end; ++i) {
            Entry& entry = ioMap[i];
            if (entry.blend)
                continue;
            BPageItem& item = *entry.item;
            bool merged = false;
            if (item.IsEqual(item)) {
                for (auto s = mSurvivors.rbegin(); s != mSurvivors.rend() && !merged; ++s) {
                    BPageItem& kept = *ioMap[*s].item;
                    if (item.IsEqual(kept)) {
                        if (!item.placements.empty())
                            kept.AddMatrix(&item.placements.front());
                        mReleased.push_back(&item);
                        merged = true;
                    }
                }
            }
            if (!merged)
                mSurvivors.push_back(i);
        }
        for (auto s = mSurvivors.rbegin(); s != mSurvivors.rend(); ++s)
            outItems.emplace_back(ioMap[*s].key, std::move(ioMap[*s].item));
        for (size_t i = begin; i < end; ++i)
            if (ioMap[i].blend)
                outItems.emplace_back(ioMap[i].key, std::move(ioMap[i].item));
    }
    ioMap.clear();
}

// ---- the structure's side -------------------------------------------------------

namespace {

// Items that leave the list leave their parents' children too; a parent
// that lost several is rewritten once. Sorts ioReleased.
void DropReleasedChildren(std::vector<BPageItem*>& ioReleased, std::vector<BPageItem*>& ioParents) {
    if (ioReleased.empty())
        return;
    std::sort(ioReleased.begin(), ioReleased.end());
    const auto released = [&](const BPageItem* inItem) {
        return std::binary_search(ioReleased.begin(), ioReleased.end(), inItem);
    };
    ioParents.clear();
    for (const BPageItem* item : ioReleased)
        if (item->parent && !released(item->parent))
            ioParents.push_back(item->parent);
    std::sort(ioParents.begin(), ioParents.end());
    ioParents.erase(std::unique(ioParents.begin(), ioParents.end()), ioParents.end());
    for (BPageItem* parent : ioParents)
        std::erase_if(parent->children, released);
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
    CollectScratch& scratch = Scratch();
    scratch.map.clear();
    scratch.group.clear();
    scratch.fresh.clear();
    scratch.tail.clear();
    PageItemCollector collector(*this, first);
    PageItemCollector::Map& map = scratch.map;
    PageItemCollector::Group& group = scratch.group;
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
    PageItemCollector::Collection& fresh = scratch.fresh;
    collector.Collected(map, fresh);
    DropReleasedChildren(collector.Released(), scratch.parents);
    collector.Released().clear();
    pageItems.resize(first); // releases what was merged away

    // Merge into the kept list. Pages come in order, so the page's items
    // normally follow every kept item and are only appended; otherwise the
    // kept items from the insertion point on are merged with them.
    size_t insertAt = first;
    if (!fresh.empty()) {
        const PageItemCollector::Key firstKey = fresh.front().first;
        insertAt = std::upper_bound(pageItems.begin(), pageItems.end(), firstKey,
                                    [](const PageItemCollector::Key& inKey, const auto& inItem) {
                                        return inKey < PageItemCollector::KeyOf(*inItem);
                                    }) -
                   pageItems.begin();
    }
    if (insertAt == first) {
        for (auto& entry : fresh)
            pageItems.push_back(std::move(entry.second));
    } else {
        PageItemCollector::Collection& tail = scratch.tail;
        for (size_t i = insertAt; i < first; ++i)
            tail.emplace_back(PageItemCollector::KeyOf(*pageItems[i]), std::move(pageItems[i]));
        pageItems.resize(insertAt);
        // Stable: kept items before new ones of the same key.
        size_t t = 0, f = 0;
        while (t < tail.size() || f < fresh.size()) {
            if (f == fresh.size() || (t < tail.size() && !(fresh[f].first < tail[t].first)))
                pageItems.push_back(std::move(tail[t++].second));
            else
                pageItems.push_back(std::move(fresh[f++].second));
        }
        tail.clear();
    }
    fresh.clear();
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
