// Colour-space lists with indexed look-ups.
#include "Analyse/ColourSpaceList.h"

#include <limits>

namespace {
// Links are interned before their users; the PDF library bounds how deep
// spaces nest, and this bound keeps a damaged record graph from recursing
// without end.
constexpr int kMaxInternDepth = 16;
} // namespace

void ColourSpaceList::Clear() {
    mEntries.clear();
    mIndexed = 0;
    mByHash.clear();
    mByName.clear();
}

void ColourSpaceList::Append(std::shared_ptr<BColourSpace> inRecord) {
    mEntries.push_back(std::move(inRecord));
}

BColourSpace* ColourSpaceList::Create(uint32_t inFamily) {
    auto record = NewColourSpaceRecord();
    record->SetFamily(inFamily);
    BColourSpace* raw = record.get();
    Append(std::move(record));
    return raw;
}

void ColourSpaceList::IndexPending() {
    for (; mIndexed < mEntries.size(); ++mIndexed) {
        const BColourSpace& record = *mEntries[mIndexed];
        const auto position = static_cast<uint32_t>(mIndexed);
        mByHash.emplace(record.EqualityHash(), position);
        mByName.try_emplace(record.colourantName.str(), position); // keeps the first
    }
}

BColourSpace* ColourSpaceList::FindByName(const ustring& inName) {
    IndexPending();
    auto it = mByName.find(inName.str());
    return it == mByName.end() ? nullptr : mEntries[it->second].get();
}

BColourSpace* ColourSpaceList::FindEqual(const BColourSpace& inRecord) {
    IndexPending();
    // Equal records share a bucket; of those the earliest in the list wins,
    // as in a scan from the front.
    uint32_t best = std::numeric_limits<uint32_t>::max();
    auto [first, last] = mByHash.equal_range(inRecord.EqualityHash());
    for (auto it = first; it != last; ++it) {
        if (it->second >= best)
            continue;
        ++mComparisons;
        if (mEntries[it->second]->IsEqual(inRecord))
            best = it->second;
    }
    return best == std::numeric_limits<uint32_t>::max() ? nullptr : mEntries[best].get();
}

BColourSpace* ColourSpaceList::Intern(const BColourSpace& inRecord) {
    return InternAtDepth(inRecord, 0);
}

BColourSpace* ColourSpaceList::InternAtDepth(const BColourSpace& inRecord, int inDepth) {
    auto internLink = [&](const BColourSpace* inLink) -> BColourSpace* {
        if (inLink == nullptr || inDepth >= kMaxInternDepth)
            return nullptr;
        if (BColourSpace* found = FindEqual(*inLink))
            return found;
        return InternAtDepth(*inLink, inDepth + 1);
    };
    BColourSpace* base = internLink(inRecord.base);
    BColourSpace* alternate = internLink(inRecord.alternate);
    // The default link is interned too, so that no entry of this list keeps
    // pointing into a list that is emptied later (the pending spot spaces).
    BColourSpace* defaultSpace = internLink(inRecord.defaultSpace);
    if (BColourSpace* found = FindEqual(inRecord)) {
        found->alternate = alternate;
        found->base = base;
        return found;
    }
    auto record = NewColourSpaceRecord();
    record->Assign(inRecord);
    record->alternate = alternate;
    record->base = base;
    record->defaultSpace = defaultSpace;
    BColourSpace* raw = record.get();
    Append(std::move(record));
    return raw;
}

BColourSpace* ColourSpaceList::AddSpot(BColourSpace* inAlternate,
                                       const InkValueVector& inAltInkValues,
                                       const ustring& inColourantName) {
    if (BColourSpace* found = FindByName(inColourantName))
        return found;
    auto record = NewColourSpaceRecord();
    record->SetFamily(BFamily::Separation);
    record->alternate = inAlternate;
    record->colourantName = inColourantName;
    record->alternateInkValues = inAltInkValues;
    BColourSpace* raw = record.get();
    Append(std::move(record));
    return raw;
}
