// Renderers started ahead of their draw: the draw with the same options
// takes one over and draws exactly what a renderer of its own draws; any
// other draw leaves it alone; one nobody takes is ended by its handle, by a
// newer one beyond the limit, or on request, leaving no process behind.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/StartedRenderers.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace APDFLAPI;
using adaptertest::Scratch;

namespace {

RGBImagePtr PageRGB(const std::string& inPdf, int32_t inResolution) {
    PageBoxRecord box;
    RGBImagePtr image;
    APDFLENGINE::instance()->renderPageRGB(inPdf.c_str(), "", 0, RenderSize{inResolution, -1.0}, {},
                                           {}, {}, {}, RenderPlainFlag, box, image, {});
    return image;
}

Separations Plates(const std::string& inPdf, int32_t inResolution) {
    PageBoxRecord box;
    Separations plates;
    const RenderStatus status = APDFLENGINE::instance()->renderSeparations(
        inPdf.c_str(), "", 0, RenderSize{inResolution, -1.0}, {}, {}, {}, box, plates, {});
    EXPECT_TRUE(status.drawn()) << status.reason;
    // The next draw starts from nothing kept.
    ClearSeparationCache();
    return plates;
}

bool SamePlates(const Separations& inA, const Separations& inB) {
    if (inA.size() != inB.size() || inA.empty())
        return false;
    for (auto a = inA.begin(), b = inB.begin(); a != inA.end(); ++a, ++b)
        if (a->first != b->first || !a->second || !b->second ||
            a->second->width != b->second->width || a->second->height != b->second->height ||
            a->second->pixels != b->second->pixels)
            return false;
    return true;
}

} // namespace

TEST(AdapterStartedRenderer, TheDrawWithItsOptionsTakesItAndDrawsTheSame) {
    adaptertest::RestoreRenderer restore;
    EndStartedRenderers();
    Scratch scratch;
    const std::string pdf = scratch.pdf("spot", adaptertest::SpotPage(true));
    ASSERT_FALSE(pdf.empty());

    const RGBImagePtr own = PageRGB(pdf, 36);
    ASSERT_TRUE(own);
    const uint64_t handle = StartPageRGBAhead({}, {}, {}, RenderSize{36, -1.0}, RenderPlainFlag);
    ASSERT_NE(handle, 0u);
    // Asked again, the waiting one serves.
    EXPECT_EQ(StartPageRGBAhead({}, {}, {}, RenderSize{36, -1.0}, RenderPlainFlag), handle);
    EXPECT_EQ(StartedRendererCount(), 1);
    // Another resolution or mode is another renderer's work.
    const RGBImagePtr other = PageRGB(pdf, 72);
    ASSERT_TRUE(other);
    EXPECT_EQ(StartedRendererCount(), 1);
    const RGBImagePtr taken = PageRGB(pdf, 36);
    EXPECT_EQ(StartedRendererCount(), 0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->width, own->width);
    EXPECT_EQ(taken->height, own->height);
    EXPECT_TRUE(taken->pixels == own->pixels);

    const Separations ownPlates = Plates(pdf, 72);
    ASSERT_NE(StartSeparationsAhead({}, {}, {}, RenderSize{72, -1.0}), 0u);
    // A page image does not take a separation renderer.
    ASSERT_TRUE(PageRGB(pdf, 72));
    EXPECT_EQ(StartedRendererCount(), 1);
    const Separations takenPlates = Plates(pdf, 72);
    EXPECT_EQ(StartedRendererCount(), 0);
    EXPECT_TRUE(SamePlates(takenPlates, ownPlates));
    EXPECT_FALSE(adaptertest::RendererRuns());
}

TEST(AdapterStartedRenderer, OneNobodyTakesLeavesNothingBehind) {
    EndStartedRenderers();
    {
        StartedRendererHandle handle(StartSeparationsAhead({}, {}, {}, RenderSize{50, -1.0}));
        EXPECT_EQ(StartedRendererCount(), 1);
        EXPECT_TRUE(adaptertest::RendererShowsUp());
    }
    EXPECT_EQ(StartedRendererCount(), 0);
    EXPECT_FALSE(adaptertest::RendererRuns());

    // The oldest goes when too many wait.
    const uint64_t first = StartSeparationsAhead({}, {}, {}, RenderSize{50, -1.0});
    for (int32_t resolution : {60, 70})
        ASSERT_NE(StartSeparationsAhead({}, {}, {}, RenderSize{resolution, -1.0}), 0u);
    EXPECT_EQ(StartedRendererCount(), kMaxStartedRenderers);
    EXPECT_NE(StartSeparationsAhead({}, {}, {}, RenderSize{50, -1.0}), first);
    EndStartedRenderers();
    EXPECT_EQ(StartedRendererCount(), 0);
    EXPECT_FALSE(adaptertest::RendererRuns());
    // A budget in megapixels has no resolution to start for.
    EXPECT_EQ(StartSeparationsAhead({}, {}, {}, RenderSize{72, 2.0}), 0u);
}
