#include "Resource/Patterns/SPdfTilingPatternContext.h"

#include "Resource/Patterns/LPdfPattern.h"

std::unique_ptr<SPdfContext> SPdfTilingPatternContext::Clone() const {
    return std::make_unique<SPdfTilingPatternContext>(*this);
}

uint32_t SPdfTilingPatternContext::GetContextType() const {
    return mPattern != nullptr && mPattern->GetPaintType() == 1 ? kContextColoredTiling
                                                                : kContextUncoloredTiling;
}
