// SPdfTilingPatternContext: the content context of a tiling pattern's cell.
// It borrows the pattern, which must outlive it. Its kind tells coloured
// ('cTil', PaintType 1) from uncoloured ('uTil') patterns.
#pragma once

#include "Gfx/Gfx_Core/SPdfContext.h"

class LPdfTilingPattern;

class SPdfTilingPatternContext : public SPdfContext {
  public:
    static constexpr uint32_t kContextColoredTiling = uint32_t(PdfFourCC("cTil"));
    static constexpr uint32_t kContextUncoloredTiling = uint32_t(PdfFourCC("uTil"));

    SPdfTilingPatternContext(LPdfTilingPattern* inPattern, SPdfContext* inParent)
        : SPdfContext(inParent), mPattern(inPattern) {}
    SPdfTilingPatternContext(const SPdfTilingPatternContext& inOther) = default;

    std::unique_ptr<SPdfContext> Clone() const override;
    uint32_t GetContextType() const override;
    // The pattern's own resources and matrix.
    std::shared_ptr<LPdfResources> GetResources() const override;
    void GetOwnMatrix(tsu::Matrix2D& outMatrix) const override;

    LPdfTilingPattern* GetPattern() const { return mPattern; }

  private:
    LPdfTilingPattern* mPattern;
};
