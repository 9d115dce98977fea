// White pages without plates, drawn without the renderer: for the tools and
// tests that look at the inspector's tabs, not at its pixels. The page box
// is width x height points, the image the given size in pixels.
#pragma once

#include "pdfInspector/PageRenderService.h"

#include <cstddef>
#include <memory>

class BlankPages : public PageRenderService {
  public:
    BlankPages(double width = 100, double height = 50, int imageWidth = 100, int imageHeight = 50)
        : mWidth(width), mHeight(height), mImageWidth(imageWidth), mImageHeight(imageHeight) {}

    void renderRGB(const PageRenderRequest&, APDFLAPI::PageBoxRecord& outBox,
                   APDFLAPI::RGBImagePtr& outImage) override {
        outBox = APDFLAPI::PageBoxRecord{0, 0, mWidth, mHeight};
        auto image = std::make_shared<APDFLAPI::Image>();
        image->width = mImageWidth;
        image->height = mImageHeight;
        image->channels = 3;
        image->stride = 3 * mImageWidth;
        image->pixels.assign(static_cast<std::size_t>(image->stride) * mImageHeight, 255);
        outImage = image;
    }
    void renderSeparations(const PageRenderRequest&, APDFLAPI::PageBoxRecord& outBox,
                           APDFLAPI::Separations&) override {
        outBox = APDFLAPI::PageBoxRecord{0, 0, mWidth, mHeight};
    }

  private:
    double mWidth, mHeight;
    int mImageWidth, mImageHeight;
};
