// LPdfGfxGenEditState: the ExtGState dictionaries applied, the copies of
// their entries made from them when asked for, and q/Q frames that keep of
// the names and dictionaries only the way back. A gs and a q thus cost the
// same however many names, dictionaries and entries came before them.
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_Core/UPdfGfxResourceUtils.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Copies inSource's entries into ioInto (filled in bulk by the caller); the
// copies share what the values refer to instead of copying it.
void CopyEntries(const LPdfDict& inSource, LPdfDict& ioInto) {
    for (int64_t i = 0; i < inSource.GetCount(); ++i) {
        StPdfElement value;
        if (!inSource.FetchElementAt(i, value, false) || value.IsEmpty())
            continue;
        LPdfCloneMap shared;
        UPdfGfxResourceUtils::MapDirectRefsToThemselves(value, shared);
        if (value.isRef())
            shared[value.getRef()] = value.getRef();
        if (LPdfElement* copy = value->NewClone(value->GetDocServices(), &ioInto, &ioInto, &shared))
            ioInto.AssignElementWithKey(std::string(inSource.KeyAt(i).view()), copy, true);
    }
}

// The entries of inBase, then of the dictionaries applied from inFrom on;
// empty when there is neither and inEvenEmpty is not set.
TPdfElement<LPdfDict> NewEntries(const TPdfElement<LPdfDict>& inBase,
                                 const std::vector<TPdfElement<LPdfDict>>& inApplied, size_t inFrom,
                                 bool inEvenEmpty, LPdfDocServices* inDoc) {
    if (inBase.IsEmpty() && inFrom >= inApplied.size() && !inEvenEmpty)
        return {};
    LPdfDocServices* doc = !inBase.IsEmpty()           ? inBase->GetDocServices()
                           : inFrom < inApplied.size() ? inApplied[inFrom]->GetDocServices()
                                                       : inDoc;
    StPdfElement made(new LPdfDict(doc, nullptr, nullptr));
    TPdfElement<LPdfDict> entries = made.getDict();
    // A dictionary applied more than once counts where it was applied last:
    // its earlier applications give the same entries, and the entries of
    // the dictionaries between them give way to its own where keys meet.
    std::vector<size_t> last;
    std::unordered_set<const LPdfDict*> seen;
    for (size_t i = inApplied.size(); i > inFrom; --i) {
        if (seen.insert(inApplied[i - 1].get()).second)
            last.push_back(i - 1);
    }
    if (!inBase.IsEmpty())
        CopyEntries(*inBase, *entries);
    for (auto it = last.rbegin(); it != last.rend(); ++it)
        CopyEntries(*inApplied[*it], *entries);
    return entries;
}

} // namespace

// ---- the entries --------------------------------------------------------------------------------

TPdfElement<LPdfDict> LPdfGfxGenEditState::GetAccumulatedExtGState() const {
    MakeEntries();
    return mAccumulatedExtGState;
}

TPdfElement<LPdfDict> LPdfGfxGenEditState::GetPendingExtGState() const {
    MakeEntries();
    return mPendingExtGState;
}

void LPdfGfxGenEditState::MakeEntries() const {
    if (mEntriesMade)
        return;
    const size_t from = size_t(std::clamp<int64_t>(mPendingFrom, 0, int64_t(mApplied.size())));
    TPdfElement<LPdfDict> accumulated = NewEntries(mAccumulatedBase, mApplied, 0, false, nullptr);
    // Once anything was applied the pending entries are a dictionary, empty
    // after a Reset.
    TPdfElement<LPdfDict> pending =
        NewEntries(mPendingBase, mApplied, from, !accumulated.IsEmpty(),
                   accumulated.IsEmpty() ? nullptr : accumulated->GetDocServices());
    mAccumulatedExtGState = accumulated;
    mPendingExtGState = pending;
    mEntriesMade = true;
}

void LPdfGfxGenEditState::ExchangeEntries(FMStreamCache& ioCache) {
    if (ioCache.GetTransferMode() != FMStreamCache::kTransferRead) {
        MakeEntries();
        Exchange(ioCache, mAccumulatedExtGState);
        Exchange(ioCache, mPendingExtGState);
        return;
    }
    TPdfElement<LPdfDict> accumulated;
    TPdfElement<LPdfDict> pending;
    Exchange(ioCache, accumulated);
    Exchange(ioCache, pending);
    KeepSourcesForFrame();
    mAccumulatedBase = accumulated;
    mPendingBase = pending;
    mApplied.clear();
    mPendingFrom = 0;
    mAccumulatedExtGState = accumulated;
    mPendingExtGState = pending;
    mEntriesMade = true;
}

// ---- q/Q frames ---------------------------------------------------------------------------------

void LPdfGfxGenEditState::ExchangeFrameWithCache(FMStreamCache& ioCache) {
    const bool reading = ioCache.GetTransferMode() == FMStreamCache::kTransferRead;
    // The frame's mark: the number of names, of dictionaries applied and of
    // undo records, and where the pending entries began, at its start.
    int64_t mark[5] = {int64_t(mExtGStateNames.size()), int64_t(mApplied.size()), mPendingFrom,
                       int64_t(mFrameUndo.size()), int64_t(mFrameValues.size())};
    ExchangeValues(ioCache, false);
    ioCache.TransferBlock(mark, sizeof(mark));
    if (!reading) {
        // The shared values are kept, not copied.
        mFrameValues.push_back({mDashArray, mHalftoneName, mSubHalftoneName});
        ++mOpenFrames;
        return;
    }
    if (mark[4] >= 0 && uint64_t(mark[4]) < mFrameValues.size()) {
        const SFrameValues& values = mFrameValues[size_t(mark[4])];
        mDashArray = values.mDashArray;
        mHalftoneName = values.mHalftoneName;
        mSubHalftoneName = values.mSubHalftoneName;
        mFrameValues.resize(size_t(mark[4]));
    }
    const size_t undoTo = size_t(std::clamp<int64_t>(mark[3], 0, int64_t(mFrameUndo.size())));
    while (mFrameUndo.size() > undoTo) {
        SFrameUndo undo = std::move(mFrameUndo.back());
        mFrameUndo.pop_back();
        UndoFrameChange(undo);
    }
    // Inside the frame the names and the dictionaries applied only grew (or
    // were replaced, which is undone above).
    if (mark[0] >= 0 && uint64_t(mark[0]) < mExtGStateNames.size())
        mExtGStateNames.resize(size_t(mark[0]));
    if (mark[1] >= 0 && uint64_t(mark[1]) < mApplied.size()) {
        mApplied.resize(size_t(mark[1]));
        mEntriesMade = false;
    }
    if (mPendingFrom != mark[2]) {
        mPendingFrom = std::clamp<int64_t>(mark[2], 0, int64_t(mApplied.size()));
        mEntriesMade = false;
    }
    if (mOpenFrames > 0)
        --mOpenFrames;
    if (mOpenFrames == 0) {
        mFrameUndo.clear();
        mFrameValues.clear();
    }
}

void LPdfGfxGenEditState::KeepNamesForFrame() {
    if (mOpenFrames <= 0)
        return;
    // Moved out: the caller replaces the names right after.
    mFrameUndo.push_back({SFrameUndo::kNames, std::move(mExtGStateNames), {}, {}, {}});
    mExtGStateNames.clear();
}

void LPdfGfxGenEditState::KeepSourcesForFrame() {
    if (mOpenFrames <= 0)
        return;
    // Moved out: the caller replaces the dictionaries applied right after.
    mFrameUndo.push_back(
        {SFrameUndo::kSources, {}, mAccumulatedBase, mPendingBase, std::move(mApplied)});
    mApplied.clear();
}

void LPdfGfxGenEditState::UndoFrameChange(SFrameUndo& ioUndo) {
    switch (ioUndo.mKind) {
    case SFrameUndo::kNames:
        mExtGStateNames = std::move(ioUndo.mNames);
        return;
    case SFrameUndo::kSources:
        mAccumulatedBase = ioUndo.mAccumulatedBase;
        mPendingBase = ioUndo.mPendingBase;
        mApplied = std::move(ioUndo.mApplied);
        mEntriesMade = false;
        return;
    case SFrameUndo::kPendingBase:
        mPendingBase = ioUndo.mPendingBase;
        mEntriesMade = false;
        return;
    }
}
