// LPdfGfxClipEditState: the clip sub-state of an edit state. It keeps a list
// of clip values with the index of the first one not yet accepted, copies
// and exchanges them; it takes no operator and writes nothing (clipping
// paths are written with their paths by the graphics accessor).
#pragma once

#include "Gfx/Gfx_State/LPdfGfxStateParamBase.h"

class LPdfGfxClipEditState : public LPdfGfxStateParamBase {
  public:
    static constexpr uint32_t kDirtyClip = 0x100;

    LPdfGfxClipEditState(LPdfGfxEditState* inOwner, const LPdfGfxClipEditState* inSource);

    void AcceptChanges() override { mStart = int64_t(mClips.size()); }
    void Reset() override;
    void ExchangeWithCache(FMStreamCache& ioCache) override;
    void ExchangeDirtyWithCache(FMStreamCache& ioCache) override;
    LPdfGfxStateParamBase* GetSibling(LPdfGfxEditState& inComposite) const override;
    LPdfGfxStateParamBase* GetCounterpart(const LPdfGfxSubStateSource& inSource) const override;
    void CopyFrom(LPdfGfxEditState& inComposite) override;
    void MergeDirtyBits(LPdfGfxStateParamBase& inOther) override;

    const std::vector<int64_t>& GetClips() const { return mClips; }
    int64_t GetStart() const { return mStart; }

  protected:
    void SetStateOperatorFromCacheSelf(const SPdfGfxOpHeader&, FMStreamCache&) override {}

  private:
    std::vector<int64_t> mClips;
    int64_t mStart = 0;
};
