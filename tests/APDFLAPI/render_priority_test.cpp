// Renders drawn for display give way to a document run's renders: a display
// render waits while one is asked for, one under way is stopped (and says it
// gave way), an interrupted display thread stops waiting, and separations
// started ahead for a run count as asked for until taken or ended.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RenderPriority.h"
#include "APDFLAPI/StartedRenderers.h"
#include "render_fixtures.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

using namespace APDFLAPI;
using adaptertest::Scratch;

namespace {

bool WaitUntil(const std::function<bool()>& inDone) {
    for (int i = 0; i < 6000; ++i) {
        if (inDone())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool Exists(const std::string& inPath) {
    return bool(std::ifstream(inPath));
}

// What a render drawn on a display thread came to.
struct DisplayResult {
    bool drawn = false;
    bool gaveWay = false;
};

// Draws page 0 of the file on a display thread: RGB or separations.
boost::thread DrawForDisplay(const std::string& inPdf, bool inSeparations,
                             DisplayResult& outResult) {
    return boost::thread([inPdf, inSeparations, &outResult] {
        const DisplayRenderThread display;
        PageBoxRecord box;
        if (inSeparations) {
            Separations plates;
            outResult.drawn = APDFLENGINE::instance()
                                  ->renderSeparations(inPdf.c_str(), "", 0, RenderSize{72, -1.0},
                                                      {}, {}, {}, box, plates, {})
                                  .drawn();
        } else {
            RGBImagePtr image;
            APDFLENGINE::instance()->renderPageRGB(inPdf.c_str(), "", 0, RenderSize{72, -1.0}, {},
                                                   {}, {}, {}, RenderPlain, box, image, {});
            outResult.drawn = image != nullptr;
        }
        outResult.gaveWay = TakeRenderGaveWay();
    });
}

} // namespace

// While a document render is asked for, a display render does not start its
// renderer; it draws once the demand is gone.
TEST(RenderPriority, DisplayRenderWaitsWhileADocumentRenderIsAskedFor) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    scratch.write("page.pdf", adaptertest::OnePage("0 0 1 0 k 0 0 100 100 re f"));
    const std::string ran = scratch.file("ran");
    scratch.write("gs.sh", "#!/bin/sh\ntouch '" + ran + "'\nexec /usr/bin/gs \"$@\"\n", true);
    SetRendererProgram(scratch.file("gs.sh"));
    ClearSeparationCache();

    for (bool separations : {false, true}) {
        std::remove(ran.c_str());
        DisplayResult result;
        std::optional<DocumentRenderDemand> demand(std::in_place);
        boost::thread display = DrawForDisplay(scratch.file("page.pdf"), separations, result);
        ASSERT_TRUE(WaitUntil([] { return DisplayRendersWaiting() == 1; }));
        EXPECT_FALSE(Exists(ran)) << "a display renderer started during a document render";
        demand.reset();
        display.join();
        EXPECT_TRUE(Exists(ran));
        EXPECT_TRUE(result.drawn) << separations;
        EXPECT_FALSE(result.gaveWay);
    }
    ClearSeparationCache();
}

// A display render under way when a document render asks for the lock is
// stopped at once (its renderer would run for ten minutes), says it gave
// way, and the document render gets the lock.
TEST(RenderPriority, DisplayRenderUnderWayGivesWayToADocumentRender) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    scratch.write("page.pdf", adaptertest::OnePage("0 0 1 0 k 0 0 100 100 re f"));
    const std::string started = scratch.file("started");
    scratch.write("slow.sh", adaptertest::SlowRenderer(600000, started), true);
    SetRendererProgram(scratch.file("slow.sh"));
    ClearSeparationCache();

    for (bool separations : {false, true}) {
        std::remove(started.c_str());
        DisplayResult result;
        boost::thread display = DrawForDisplay(scratch.file("page.pdf"), separations, result);
        ASSERT_TRUE(WaitUntil([&] { return Exists(started); })) << "the renderer never started";
        {
            // This thread draws for a document: it waits for the lock.
            const WorkingProfileHold hold;
            EXPECT_EQ(DocumentRenderDemands(), 1);
        }
        display.join();
        EXPECT_FALSE(result.drawn) << separations;
        EXPECT_TRUE(result.gaveWay) << separations;
        EXPECT_FALSE(adaptertest::RendererRuns()) << "the display renderer still runs";
    }
    EXPECT_EQ(DocumentRenderDemands(), 0);
    ClearSeparationCache();
}

// An interrupted display thread (its preview went) stops waiting; what it
// drew is a cancellation, not a render that gave way.
TEST(RenderPriority, InterruptedDisplayThreadStopsWaiting) {
    Scratch scratch;
    scratch.write("page.pdf", adaptertest::OnePage("0 0 1 0 k 0 0 100 100 re f"));
    const DocumentRenderDemand demand;
    DisplayResult result;
    boost::thread display = DrawForDisplay(scratch.file("page.pdf"), false, result);
    ASSERT_TRUE(WaitUntil([] { return DisplayRendersWaiting() == 1; }));
    display.interrupt();
    display.join();
    EXPECT_FALSE(result.drawn);
    EXPECT_FALSE(result.gaveWay);
}

// Separations started ahead for a run count as a document render from the
// start until taken or ended; a page started ahead (a thumbnail, perhaps
// never taken) does not.
TEST(RenderPriority, SeparationsStartedAheadAskForTheLock) {
    Scratch scratch;
    scratch.write("page.pdf", adaptertest::OnePage("0 0 1 0 k 0 0 100 100 re f"));
    EndStartedRenderers();
    ClearSeparationCache();
    const RenderSize size{72, -1.0};

    const uint64_t page = StartPageRGBAhead({}, {}, {}, size, RenderPlain);
    ASSERT_NE(page, 0u);
    EXPECT_EQ(DocumentRenderDemands(), 0);
    EndStartedRenderer(page);

    const uint64_t ended = StartSeparationsAhead({}, {}, {}, size);
    ASSERT_NE(ended, 0u);
    EXPECT_EQ(DocumentRenderDemands(), 1);
    EndStartedRenderer(ended);
    EXPECT_EQ(DocumentRenderDemands(), 0);

    const uint64_t taken = StartSeparationsAhead({}, {}, {}, size);
    ASSERT_NE(taken, 0u);
    EXPECT_EQ(DocumentRenderDemands(), 1);
    PageBoxRecord box;
    Separations plates;
    EXPECT_TRUE(APDFLENGINE::instance()
                    ->renderSeparations(scratch.file("page.pdf").c_str(), "", 0, size, {}, {}, {},
                                        box, plates, {})
                    .drawn());
    EXPECT_EQ(StartedRendererCount(), 0) << "the render did not take the renderer";
    EXPECT_EQ(DocumentRenderDemands(), 0);
    ClearSeparationCache();
}
