// LPdfGfxCTMEditState: cm, its commit and exchange.
#include "Gfx/Gfx_State/LPdfGfxCTMEditState.h"

#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Gfx/Gfx_State/LPdfGfxEditState.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/PdfGfxOperator.h"

namespace {
// Tracks the transformation matrix of an edit state and writes it as cm. An operator read from the
// cache goes through Concat, which sets the pending matrix and derives the current one from it and
// the base; AcceptChanges then makes the current matrix the new base. The commits write the
// pending matrix alone, because cm adds to what is already in force. The current matrix is derived
// data and must be recomputed whenever base or pending change.
void WriteCM(LPdfLexer& outLexer, const tsu::Matrix2D& inMatrix) {
    for (double v : {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.tx, inMatrix.ty}) {
        outLexer.PutDouble(v);
        outLexer.PutChar(' ');
    }
    outLexer.PutString("cm");
    outLexer.PutChar('\n');
}
} // namespace

bool LPdfGfxCTMEditState::CommitSelf(LPdfLexer& outLexer, bool /*inInline*/) {
    if ((Dirty() & kDirtyCTM) != 0)
        WriteCM(outLexer, mPending);
    return true;
}

// At most one cm is written: the output state's matrix takes precedence over the input's, and the
// two are not combined.
bool LPdfGfxCTMEditState::CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                             LPdfGfxEditState& inOutput) {
    if ((inOutput.GetDirty() & kDirtyCTM) != 0)
        WriteCM(outLexer, inOutput.GetCTMEditState()->mPending);
    else if ((inInput.GetDirty() & kDirtyCTM) != 0)
        WriteCM(outLexer, inInput.GetCTMEditState()->mPending);
    return true;
}

void LPdfGfxCTMEditState::AcceptChanges() {
    mBase = mCurrent;
    // With an identity pending matrix, base and current agree, and the same cm is not applied
    // twice.
    mPending = tsu::Matrix2D();
}

void LPdfGfxCTMEditState::Reset() {
    mPending = mBase = mCurrent = tsu::Matrix2D();
}

// Two calls without AcceptChanges between them do not add up: scales of 2 and then 3 on an
// identity base give 3, with AcceptChanges between them 6.
void LPdfGfxCTMEditState::Concat(const tsu::Matrix2D& inMatrix) {
    mPending = inMatrix;
    mCurrent = mBase.multiply(mPending);
}

void LPdfGfxCTMEditState::SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                                        FMStreamCache& ioCache) {
    if (inHeader.mOperator != PdfGfxOperatorCode("cm")) {
        InvalidOperator();
        return;
    }
    double v[6];
    for (double& value : v)
        value = ioCache.ReadNumber();
    Concat(tsu::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void LPdfGfxCTMEditState::ExchangeWithCache(FMStreamCache& ioCache) {
    Exchange(ioCache, mPending);
    Exchange(ioCache, mBase);
    // The current matrix is not stored, so it is rebuilt after reading.
    if (ioCache.GetTransferMode() == FMStreamCache::kTransferRead)
        mCurrent = mBase.multiply(mPending);
}

// One dirty bit covers the whole matrix state.
void LPdfGfxCTMEditState::ExchangeDirtyWithCache(FMStreamCache& ioCache) {
    if ((Dirty() & kDirtyCTM) != 0)
        ExchangeWithCache(ioCache);
}

LPdfGfxStateParamBase* LPdfGfxCTMEditState::GetSibling(LPdfGfxEditState& inComposite) const {
    return inComposite.GetCTMEditState();
}

LPdfGfxStateParamBase*
LPdfGfxCTMEditState::GetCounterpart(const LPdfGfxSubStateSource& inSource) const {
    return inSource.GetSubState(LPdfGfxSubStateSource::kCTM);
}

void LPdfGfxCTMEditState::CopyFrom(LPdfGfxEditState& inComposite) {
    const LPdfGfxCTMEditState* other = inComposite.GetCTMEditState();
    mPending = other->mPending;
    mBase = other->mBase;
    mCurrent = other->mCurrent;
}

// Without an owner there is no matrix to take, and this state stays as it is.
void LPdfGfxCTMEditState::MergeDirtyBits(LPdfGfxStateParamBase& inOther) {
    LPdfGfxEditState* owner = inOther.GetOwner();
    if (owner == nullptr)
        return;
    mCurrent = mBase = owner->GetCTMEditState()->mCurrent;
    mPending = tsu::Matrix2D();
}
