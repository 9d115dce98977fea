// SPdfImageContext: the context of an image being processed (its samples
// converted, its colour space checked). It shares the image and answers it
// to GetImage; everything else comes from the parent, and colour spaces are
// accepted without asking the parent.
#pragma once

#include "Gfx/Gfx_Core/SPdfContext.h"

class SPdfImageContext : public SPdfContext {
  public:
    static constexpr uint32_t kContextImage = uint32_t(PdfFourCC("imag"));

    SPdfImageContext(std::shared_ptr<LPdfImage> inImage, SPdfContext* inParent)
        : SPdfContext(inParent), mImage(std::move(inImage)) {}
    SPdfImageContext(const SPdfImageContext& inOther) = default;
    ~SPdfImageContext() override;

    std::unique_ptr<SPdfContext> Clone() const override;
    uint32_t GetContextType() const override { return kContextImage; }
    bool ValidateColorSpace(int32_t, const void*, void*) const override { return true; }
    LPdfImage* GetImage() const override { return mImage.get(); }

    const std::shared_ptr<LPdfImage>& GetSharedImage() const { return mImage; }

  private:
    std::shared_ptr<LPdfImage> mImage;
};
