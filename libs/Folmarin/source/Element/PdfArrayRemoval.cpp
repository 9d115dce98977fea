#include "Element/PdfArrayRemoval.h"

#include "Element/LPdfArray.h"

#include <utility>

int64_t RemoveFlaggedItems(LPdfArray& ioArray, const std::vector<bool>& inRemove) {
    const int64_t count = ioArray.GetCount();
    // A stable partition through the slots: the kept items move to the
    // front in order, the removed ones to the back, where one RemoveAt
    // releases them.
    std::vector<LPdfElement*> removed;
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        LPdfElement* item = ioArray.GetItemSlot(i);
        if (size_t(i) < inRemove.size() && inRemove[size_t(i)]) {
            removed.push_back(item);
            continue;
        }
        ioArray.GetItemSlot(kept) = item;
        if (item != nullptr)
            item->SetIndexHint(kept);
        ++kept;
    }
    if (removed.empty())
        return 0;
    for (size_t r = 0; r < removed.size(); ++r)
        ioArray.GetItemSlot(kept + int64_t(r)) = removed[r];
    ioArray.RemoveAt(kept, int64_t(removed.size()));
    return int64_t(removed.size());
}
