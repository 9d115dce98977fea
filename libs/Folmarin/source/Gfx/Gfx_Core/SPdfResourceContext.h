// SPdfResourceContext: a context that only supplies resources (a Type 3
// glyph procedure's, or resources a caller chose). Its own resources answer
// when they are set or when it has no parent; otherwise the parent's.
#pragma once

#include "Gfx/Gfx_Core/SPdfContext.h"

class SPdfResourceContext : public SPdfContext {
  public:
    static constexpr uint32_t kContextResource = uint32_t(PdfFourCC("reso"));

    SPdfResourceContext(std::shared_ptr<LPdfResources> inResources, SPdfContext* inParent)
        : SPdfContext(inParent), mResources(std::move(inResources)) {}
    SPdfResourceContext(const SPdfResourceContext& inOther) = default;

    std::unique_ptr<SPdfContext> Clone() const override;
    uint32_t GetContextType() const override { return kContextResource; }
    std::shared_ptr<LPdfResources> GetResources() const override;

  private:
    std::shared_ptr<LPdfResources> mResources;
};
