// LPdfGfxGenEditState: q/Q frames that keep of the ExtGState names and
// dictionaries only the way back, so that a q costs the same however many
// names and entries the content has applied before it.
#include "Element/PdfElements.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxGenEditState.h"

#include <algorithm>

void LPdfGfxGenEditState::ExchangeFrameWithCache(FMStreamCache& ioCache) {
    const bool reading = ioCache.GetTransferMode() == FMStreamCache::kTransferRead;
    // The frame's mark: the number of names and of undo records at its start.
    int64_t mark[2] = {int64_t(mExtGStateNames.size()), int64_t(mFrameUndo.size())};
    ExchangeValues(ioCache, false);
    ioCache.TransferBlock(mark, sizeof(mark));
    if (!reading) {
        ++mOpenFrames;
        return;
    }
    const size_t undoTo = size_t(std::clamp<int64_t>(mark[1], 0, int64_t(mFrameUndo.size())));
    while (mFrameUndo.size() > undoTo) {
        SFrameUndo undo = std::move(mFrameUndo.back());
        mFrameUndo.pop_back();
        UndoFrameChange(undo);
    }
    // Inside the frame the names only grew (or were replaced, undone above).
    if (mark[0] >= 0 && uint64_t(mark[0]) < mExtGStateNames.size())
        mExtGStateNames.resize(size_t(mark[0]));
    if (mOpenFrames > 0)
        --mOpenFrames;
    if (mOpenFrames == 0)
        mFrameUndo.clear();
}

void LPdfGfxGenEditState::KeepNamesForFrame() {
    if (mOpenFrames <= 0)
        return;
    // Moved out: the caller replaces the names right after.
    mFrameUndo.push_back({SFrameUndo::kNames, std::move(mExtGStateNames), {}, {}, {}});
    mExtGStateNames.clear();
}

void LPdfGfxGenEditState::KeepDictsForFrame() {
    if (mOpenFrames <= 0)
        return;
    mFrameUndo.push_back({SFrameUndo::kAccumulated, {}, mAccumulatedExtGState, {}, {}});
    mFrameUndo.push_back({SFrameUndo::kPending, {}, mPendingExtGState, {}, {}});
}

void LPdfGfxGenEditState::UndoFrameChange(SFrameUndo& ioUndo) {
    switch (ioUndo.mKind) {
    case SFrameUndo::kNames:
        mExtGStateNames = std::move(ioUndo.mNames);
        return;
    case SFrameUndo::kAccumulated:
        mAccumulatedExtGState = ioUndo.mDict;
        return;
    case SFrameUndo::kPending:
        mPendingExtGState = ioUndo.mDict;
        return;
    case SFrameUndo::kAccumulatedEntry:
    case SFrameUndo::kPendingEntry:
        break;
    }
    TPdfElement<LPdfDict>& dict =
        ioUndo.mKind == SFrameUndo::kAccumulatedEntry ? mAccumulatedExtGState : mPendingExtGState;
    if (dict.IsEmpty())
        return;
    if (ioUndo.mValue.IsEmpty()) {
        dict->RemoveKey(ioUndo.mKey);
        return;
    }
    // The old value was let go when it was replaced (the undo record's
    // handle kept it alive): it comes back under the dictionary.
    LPdfElement* old = ioUndo.mValue.get();
    LPdfDict* into = dict.get();
    old->SetHolder(into->GetHolder() != nullptr ? into->GetHolder() : into);
    into->AssignElementWithKey(ioUndo.mKey, old, true);
}
