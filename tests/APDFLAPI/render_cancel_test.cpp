// A render started from a worker thread ends when the thread is interrupted
// (its job cancelled): the renderer is killed at once and the render's
// temporary folder removed.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RenderProcess.h"
#include "render_fixtures.h"

#include "utils/thread/JobDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

using namespace APDFLAPI;
using adaptertest::Scratch;

namespace {

// The delay of the slow renderer: long enough that only a kill ends it
// within the test.
constexpr int kDelay = 600000;

// Render folders in the process's temporary folder.
int RenderFolders() {
    UFileSpecCore temporary;
    if (!UFileSpecCore::temporary_folder(temporary))
        return -1;
    int count = 0;
    for (const UFileSpecCore& child : temporary.children())
        count += child.name().starts_with("render");
    return count;
}

bool WaitForFile(const std::string& inPath) {
    for (int i = 0; i < 3000; ++i) {
        if (std::ifstream(inPath))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(AdapterRenderCancel, InterruptedWorkerEndsItsRender) {
    adaptertest::RestoreRenderer restore;
    Scratch scratch;
    scratch.write("page.pdf", adaptertest::OnePage("0 0 1 0 k 0 0 100 100 re f"));
    const std::string pdf = scratch.file("page.pdf");
    const std::string started = scratch.file("started");
    scratch.write("slow.sh", adaptertest::SlowRenderer(kDelay, started), true);
    SetRendererProgram(scratch.file("slow.sh"));
    ClearSeparationCache();

    for (bool separations : {true, false}) {
        std::remove(started.c_str());
        RenderStatus status;
        bool image = true;
        worker::JobDispatcher pool(1);
        auto job = std::make_shared<worker::LambdaJob>(
            [&] {
                PageBoxRecord box;
                if (separations) {
                    Separations plates;
                    status = APDFLENGINE::instance()->renderSeparations(
                        pdf.c_str(), "", 0, RenderSize{72, -1.0}, {}, {}, {}, box, plates, {});
                } else {
                    RGBImagePtr rgb;
                    APDFLENGINE::instance()->renderPageRGB(pdf.c_str(), "", 0, RenderSize{72, -1.0},
                                                           {}, {}, {}, {}, RenderPlain, box, rgb,
                                                           {});
                    image = rgb != nullptr;
                }
            },
            nullptr);
        pool.post(job);
        ASSERT_TRUE(WaitForFile(started)) << "the renderer never started";
        pool.cancel(job); // returns when the job's run has ended
        if (separations) {
            EXPECT_EQ(status.outcome, RenderStatus::Cancelled) << status.reason;
            EXPECT_EQ(status.reason, "cancelled");
        } else {
            EXPECT_FALSE(image);
        }
        EXPECT_FALSE(adaptertest::RendererRuns()) << "the renderer still runs";
        EXPECT_EQ(RenderFolders(), 0);
    }
}
