/*
 * Turns a page request into calls on the calling thread's render engine, passing the key's page,
 * resolution and profiles through one stateless service that everyone shares.
 */
#include "pdfInspector/PageRenderService.h"

#include <stdexcept>

namespace {

APDFLAPI::APDFLENGINE& engine() {
    // Looked up anew on every call because each thread has its own engine; a reference kept in the
    // shared service would carry one thread's engine into another.
    APDFLAPI::APDFLENGINE* engine = APDFLAPI::APDFLENGINE::instance();
    if (!engine)
        throw std::runtime_error("the render engine did not start");
    return *engine;
}

class AdapterRenderService final : public PageRenderService {
  public:
    void renderRGB(const PageRenderRequest& inRequest, APDFLAPI::PageBoxRecord& outBox,
                   APDFLAPI::RGBImagePtr& outImage) override {
        const RenderKey& key = inRequest.key;
        // The resolution decides the size (no pixel budget); no watermark.
        engine().renderPageRGB(inRequest.document, inRequest.password, key.page,
                               APDFLAPI::RenderSize{key.resolution, -1.0}, key.profile1,
                               key.profile2, key.profile3, key.displayProfile, key.mode, outBox,
                               outImage, APDFLAPI::WatermarkSettings{});
    }
    void renderSeparations(const PageRenderRequest& inRequest, APDFLAPI::PageBoxRecord& outBox,
                           APDFLAPI::Separations& outPlates) override {
        // The key's display profile and mode are not passed on, so requests differing only in
        // those ask for the same plates.
        const RenderKey& key = inRequest.key;
        const APDFLAPI::RenderStatus status = engine().renderSeparations(
            inRequest.document, inRequest.password, key.page,
            APDFLAPI::RenderSize{key.resolution, -1.0}, key.profile1, key.profile2, key.profile3,
            outBox, outPlates, APDFLAPI::WatermarkSettings{});
        // Plates filled before a failure are dropped, so callers can take an empty result as
        // failure or no ink; outBox is left as the engine set it.
        if (!status.drawn())
            outPlates.clear();
    }
};

} // namespace

std::shared_ptr<PageRenderService> PageRenderService::adapter() {
    // Initialisation of a local static is thread-safe, so first calls from several threads still
    // create one service.
    static const std::shared_ptr<PageRenderService> service =
        std::make_shared<AdapterRenderService>();
    return service;
}
