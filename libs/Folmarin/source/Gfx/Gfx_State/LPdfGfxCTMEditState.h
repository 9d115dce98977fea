// LPdfGfxCTMEditState: the current transformation matrix of an edit state.
// cm replaces the pending matrix; the current matrix is the base matrix (the
// current matrix at the last AcceptChanges) followed by the pending one. The
// accessor writes cm operators through as they are read, so a CTM commit
// happens only when a dirty word holding 0x80 is merged or read back.
#pragma once

#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"

class LPdfGfxCTMEditState : public LPdfGfxStateParamBase {
  public:
    static constexpr uint32_t kDirtyCTM = 0x80;

    explicit LPdfGfxCTMEditState(LPdfGfxEditState* inOwner) : LPdfGfxStateParamBase(inOwner) {}

    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    using LPdfPersistent::CommitSelf;
    void AcceptChanges() override;
    void Reset() override;
    void ExchangeWithCache(FMStreamCache& ioCache) override;
    void ExchangeDirtyWithCache(FMStreamCache& ioCache) override;
    LPdfGfxStateParamBase* GetSibling(LPdfGfxEditState& inComposite) const override;
    LPdfGfxStateParamBase* GetCounterpart(const LPdfGfxSubStateSource& inSource) const override;
    void CopyFrom(LPdfGfxEditState& inComposite) override;
    // Takes the other's current matrix as base and current; no dirty bits.
    void MergeDirtyBits(LPdfGfxStateParamBase& inOther) override;

    static bool CommitStateToLexer(LPdfLexer& outLexer, LPdfGfxEditState& inInput,
                                   LPdfGfxEditState& inOutput);

    const tsu::Matrix2D& GetCurrentMatrix() const { return mCurrent; }
    const tsu::Matrix2D& GetPendingMatrix() const { return mPending; }
    // Applies a cm with the matrix m.
    void Concat(const tsu::Matrix2D& inMatrix);

  protected:
    void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader& inHeader,
                                       FMStreamCache& ioCache) override;

  private:
    tsu::Matrix2D mPending;
    tsu::Matrix2D mBase;
    tsu::Matrix2D mCurrent;
};
