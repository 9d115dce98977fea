// LPdfGfxClipEditState: copying and exchanging the clip list.
#include "Gfx/Gfx_State/LPdfGfxClipEditState.h"

#include "Gfx/Gfx_State/LPdfGfxEditState.h"

// Carries a list of clip values, and the index of the first one not yet accepted, between edit
// states and the cache. List and index belong together: copying, exchange and reset handle both,
// and a single dirty bit stands for the pair. A null source gives an empty list.
LPdfGfxClipEditState::LPdfGfxClipEditState(LPdfGfxEditState* inOwner,
                                           const LPdfGfxClipEditState* inSource)
    : LPdfGfxStateParamBase(inOwner) {
    if (inSource != nullptr) {
        mClips = inSource->mClips;
        mStart = inSource->mStart;
    }
}

void LPdfGfxClipEditState::Reset() {
    mClips.clear();
    mStart = 0;
}

// Reading and writing share this code, so the order of list and index is the same both ways.
void LPdfGfxClipEditState::ExchangeWithCache(FMStreamCache& ioCache) {
    Exchange(ioCache, mClips);
    Exchange(ioCache, mStart);
}

void LPdfGfxClipEditState::ExchangeDirtyWithCache(FMStreamCache& ioCache) {
    if ((Dirty() & kDirtyClip) != 0)
        ExchangeWithCache(ioCache);
}

LPdfGfxStateParamBase* LPdfGfxClipEditState::GetSibling(LPdfGfxEditState& inComposite) const {
    return inComposite.GetClipEditState();
}

LPdfGfxStateParamBase*
LPdfGfxClipEditState::GetCounterpart(const LPdfGfxSubStateSource& inSource) const {
    return inSource.GetSubState(LPdfGfxSubStateSource::kClip);
}

void LPdfGfxClipEditState::CopyFrom(LPdfGfxEditState& inComposite) {
    mClips = inComposite.GetClipEditState()->mClips;
    mStart = inComposite.GetClipEditState()->mStart;
}

void LPdfGfxClipEditState::MergeDirtyBits(LPdfGfxStateParamBase& inOther) {
    LPdfGfxStateParamBase::MergeDirtyBits(inOther);
    // The start index is taken over whatever the dirty bits say, provided the other state has an
    // owner.
    if (inOther.GetOwner() != nullptr)
        mStart = inOther.GetOwner()->GetClipEditState()->mStart;
}
