// What the renderers ask of the PDF library adapter: a page as 8-bit RGB
// and a page's separations. The adapter is the one real service; tests put
// a stand-in in its place. Both calls may throw; a call made on a thread
// that is interrupted ends early (the adapter kills its renderer) with no
// image.
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "pdfInspector/RenderKey.h"

#include <memory>

struct PageRenderRequest {
    UFileSpecCore document;
    ustring password;
    RenderKey key;
};

class PageRenderService {
  public:
    virtual ~PageRenderService() = default;
    // The page in the key's mode through the key's profiles; outImage stays
    // null when the page cannot be drawn.
    virtual void renderRGB(const PageRenderRequest& inRequest, APDFLAPI::PageBoxRecord& outBox,
                           APDFLAPI::RGBImagePtr& outImage) = 0;
    // One plate per colourant with ink on the page; none when the render
    // failed.
    virtual void renderSeparations(const PageRenderRequest& inRequest,
                                   APDFLAPI::PageBoxRecord& outBox,
                                   APDFLAPI::Separations& outPlates) = 0;

    // The adapter: each calling thread renders with its own engine.
    static std::shared_ptr<PageRenderService> adapter();
};
