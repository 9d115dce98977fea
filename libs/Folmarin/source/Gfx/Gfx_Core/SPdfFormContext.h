// SPdfFormContext: the content context of a form XObject's content. It
// shares the form; its resources are the form's own when the form has a
// Resources dictionary, else its parent's; its own matrix is the form's
// Matrix.
#pragma once

#include "Gfx/Gfx_Core/SPdfContext.h"

class LPdfForm;

class SPdfFormContext : public SPdfContext {
  public:
    static constexpr uint32_t kContextForm = uint32_t(PdfFourCC("form"));

    SPdfFormContext(std::shared_ptr<LPdfForm> inForm, SPdfContext* inParent)
        : SPdfContext(inParent), mForm(std::move(inForm)) {}
    SPdfFormContext(const SPdfFormContext& inOther) = default;
    ~SPdfFormContext() override;

    std::unique_ptr<SPdfContext> Clone() const override;
    uint32_t GetContextType() const override { return kContextForm; }
    std::shared_ptr<LPdfResources> GetResources() const override;
    // The form dictionary's StructParents; -1 when it has none.
    int32_t GetStructParents() const override;
    void GetOwnMatrix(tsu::Matrix2D& outMatrix) const override;

    const std::shared_ptr<LPdfForm>& GetForm() const { return mForm; }

  private:
    std::shared_ptr<LPdfForm> mForm;
};
