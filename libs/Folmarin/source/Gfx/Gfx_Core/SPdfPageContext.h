// SPdfPageContext: the content context of a page's content. It borrows the
// page, which must outlive it; its resources are the page's.
#pragma once

#include "Gfx/Gfx_Core/SPdfContext.h"

class LPdfPage;

class SPdfPageContext : public SPdfContext {
  public:
    static constexpr uint32_t kContextPage = uint32_t(PdfFourCC("page"));

    SPdfPageContext(LPdfPage* inPage, SPdfContext* inParent)
        : SPdfContext(inParent), mPage(inPage) {}
    SPdfPageContext(const SPdfPageContext& inOther) = default;

    std::unique_ptr<SPdfContext> Clone() const override;
    uint32_t GetContextType() const override { return kContextPage; }
    std::shared_ptr<LPdfResources> GetResources() const override;
    int32_t GetStructParents() const override;

    LPdfPage* GetPage() const { return mPage; }

  private:
    LPdfPage* mPage;
};
