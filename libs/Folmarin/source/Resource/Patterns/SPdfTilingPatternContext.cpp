/*
 * Answers for a tiling pattern's cell by asking the borrowed pattern for its kind, resources and
 * matrix. Without a pattern the context counts as uncoloured, uses the base class's resources and
 * has the identity matrix. A clone borrows the same pattern.
 */
#include "Resource/Patterns/SPdfTilingPatternContext.h"

#include "Resource/Patterns/LPdfPattern.h"

std::unique_ptr<SPdfContext> SPdfTilingPatternContext::Clone() const {
    return std::make_unique<SPdfTilingPatternContext>(*this);
}

uint32_t SPdfTilingPatternContext::GetContextType() const {
    return mPattern != nullptr && mPattern->GetPaintType() == 1 ? kContextColoredTiling
                                                                : kContextUncoloredTiling;
}

std::shared_ptr<LPdfResources> SPdfTilingPatternContext::GetResources() const {
    return mPattern != nullptr ? mPattern->GetResources() : SPdfContext::GetResources();
}

void SPdfTilingPatternContext::GetOwnMatrix(tsu::Matrix2D& outMatrix) const {
    outMatrix = mPattern != nullptr ? mPattern->GetMatrix() : tsu::Matrix2D();
}
