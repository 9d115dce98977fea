// The PDF renderer and the render worker over a stand-in adapter: which
// renders run in which order, which signals arrive, what the cache keeps,
// and what deletion and shutdown do to a render under way.
#include "pdfInspector/APDFLRenderer.h"
#include "render_test_support.h"
#include "widgets/RenderWorkerStop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace render_worker_test {

using inspectortest::FakeRenderService;
using Answer = FakeRenderService::Answer;

using inspectortest::Recorder;

struct Scene {
    std::shared_ptr<FakeRenderService> fake = std::make_shared<FakeRenderService>();
    // Goes after the renderer, which may signal until it goes.
    Recorder recorder;
    std::unique_ptr<APDFLRenderer> renderer =
        std::make_unique<APDFLRenderer>(UFileSpecCore("/no/such.pdf"), ustring(), fake);

    Scene() { recorder.connect(*renderer); }
    void queue(int inPage, int inMode = 1) {
        renderer->queueRGB(inPage, {}, {}, {}, {}, 144, inMode);
    }
    // Queues the page and waits for the signal it brings.
    bool render(int inPage) {
        const std::size_t before = recorder.signalsSoFar().size();
        queue(inPage);
        return recorder.waitFor(before + 1);
    }
    bool block(int inPage) {
        fake->setAnswer(inPage, Answer::Block);
        queue(inPage);
        return fake->waitEntered(inPage);
    }
    QImage renderNow(int inPage) { return renderer->renderRGB(inPage, {}, {}, {}, {}, 144, 1); }
};

// A signal as "page" with an image, "page!" without one; "@" when it came
// from the calling thread.
std::string describe(const std::vector<Recorder::Signal>& inSignals) {
    std::string text;
    for (const Recorder::Signal& s : inSignals)
        text += (text.empty() ? "" : " ") + std::to_string(s.page) + (s.image ? "" : "!") +
                (s.onCaller ? "@" : "");
    return text;
}

// Each entry of the fake's record separated by blanks.
std::string describe(const std::vector<int>& inCalls) {
    std::string text;
    for (int page : inCalls)
        text += (text.empty() ? "" : " ") + std::to_string(page);
    return text;
}

struct Row {
    const char* name;
    std::function<void(Scene&)> act;
    // The pages the adapter rendered, in order, and the signals.
    const char* renders;
    const char* signals_;
};

} // namespace render_worker_test

using namespace render_worker_test;

TEST(RenderWorker, RequestsSignalsAndCache) {
    const Row rows[] = {
        {"the same page asked for again while it renders: one render, one signal",
         [](Scene& s) {
             ASSERT_TRUE(s.block(0));
             s.queue(0);
             s.queue(0);
             s.fake->release(0);
             ASSERT_TRUE(s.recorder.waitFor(1));
         },
         "0", "0"},
        {"the same page asked for twice while queued: one render, one signal",
         [](Scene& s) {
             ASSERT_TRUE(s.block(9));
             s.queue(0);
             s.queue(0);
             s.fake->release(9);
             ASSERT_TRUE(s.recorder.waitFor(2));
         },
         "9 0", "9 0"},
        {"pages 3, 4, 5 asked for while 2 renders: newest first",
         [](Scene& s) {
             ASSERT_TRUE(s.block(2));
             for (int page : {3, 4, 5})
                 s.queue(page);
             s.fake->release(2);
             ASSERT_TRUE(s.recorder.waitFor(4));
         },
         "2 5 4 3", "2 5 4 3"},
        {"a queued page asked for again moves to the front",
         [](Scene& s) {
             ASSERT_TRUE(s.block(2));
             for (int page : {3, 4, 5, 3})
                 s.queue(page);
             s.fake->release(2);
             ASSERT_TRUE(s.recorder.waitFor(4));
         },
         "2 3 5 4", "2 3 5 4"},
        {"a page rendered before answers at once, on the calling thread",
         [](Scene& s) {
             ASSERT_TRUE(s.render(1));
             s.queue(1);
             EXPECT_EQ(s.recorder.signalsSoFar().size(), 2u);
         },
         "1", "1 1@"},
        {"another mode is another render",
         [](Scene& s) {
             ASSERT_TRUE(s.render(1));
             s.queue(1, 0);
             ASSERT_TRUE(s.recorder.waitFor(2));
         },
         "1 1", "1 1"},
        {"a failure (the adapter throws) is cached like a result",
         [](Scene& s) {
             s.fake->setAnswer(1, Answer::Throw);
             ASSERT_TRUE(s.render(1));
             s.queue(1);
         },
         "1", "1! 1!@"},
        {"a failure (no image) is cached like a result",
         [](Scene& s) {
             s.fake->setAnswer(1, Answer::Null);
             ASSERT_TRUE(s.render(1));
             s.queue(1);
         },
         "1", "1! 1!@"},
        {"a synchronous render of a key still pending answers a null image",
         [](Scene& s) {
             ASSERT_TRUE(s.block(0));
             EXPECT_TRUE(s.renderNow(0).isNull());
             s.fake->release(0);
             ASSERT_TRUE(s.recorder.waitFor(1));
         },
         "0", "0"},
        {"a synchronous render is cached for the queue",
         [](Scene& s) {
             EXPECT_FALSE(s.renderNow(3).isNull());
             s.queue(3);
         },
         "3", "3@"},
        {"deleting the renderer interrupts its render; no signal, its queued requests skipped",
         [](Scene& s) {
             ASSERT_TRUE(s.block(0));
             s.queue(1);
             s.queue(2);
             s.renderer.reset();
             APDFLRenderer::shutdownWorker();
             EXPECT_EQ(s.fake->interrupted(), 1);
         },
         "0", ""},
        {"shutdown discards the queue and interrupts the render, which is not cached as failed",
         [](Scene& s) {
             ASSERT_TRUE(s.block(0));
             s.queue(1);
             s.queue(2);
             APDFLRenderer::shutdownWorker();
             EXPECT_EQ(s.fake->interrupted(), 1);
             s.fake->setAnswer(0, Answer::Image);
             ASSERT_TRUE(s.render(0));
             ASSERT_TRUE(s.render(1));
         },
         "0 0 1", "0 1"},
        {"the cache keeps what its budget holds, least recently used out first",
         [](Scene& s) {
             // Room for two 16 x 16 images and their entries.
             s.renderer->setCacheBudget(2 * (256 + 16 * 48));
             ASSERT_TRUE(s.render(0));
             ASSERT_TRUE(s.render(1));
             s.queue(0);
             ASSERT_TRUE(s.render(2));
             s.queue(0);
             ASSERT_TRUE(s.render(1));
             EXPECT_LE(s.renderer->cachedBytes(), 2u * (256 + 16 * 48));
         },
         "0 1 2 1", "0 1 0@ 2 0@ 1"},
        {"renders under way stay in the cache however small its budget",
         [](Scene& s) {
             s.renderer->setCacheBudget(1);
             ASSERT_TRUE(s.block(5));
             s.renderNow(1);
             s.renderNow(2);
             s.queue(5);
             s.fake->release(5);
             ASSERT_TRUE(s.recorder.waitFor(1));
         },
         "5 1 2", "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            Scene scene;
            row.act(scene);
            // Every render ends before the scene goes: the worker is joined.
            APDFLRenderer::shutdownWorker();
            EXPECT_EQ(describe(scene.fake->calls()), row.renders);
            EXPECT_EQ(describe(scene.recorder.signalsSoFar()), row.signals_);
        }
    }
}

TEST(RenderWorker, PlatesAreCachedAndFailuresToo) {
    Scene scene;
    APDFLAPI::Separations plates;
    scene.renderer->renderSeparations(0, false, {}, {}, {}, 144, plates);
    ASSERT_EQ(plates.size(), 1u);
    EXPECT_EQ(plates.begin()->first, "Cyan");
    plates.clear();
    scene.renderer->renderSeparations(0, false, {}, {}, {}, 144, plates);
    EXPECT_EQ(plates.size(), 1u);
    // Monochrome is another key; a failure is kept.
    scene.fake->setAnswer(1, Answer::Throw);
    for (int i = 0; i < 2; ++i) {
        plates.clear();
        scene.renderer->renderSeparations(1, true, {}, {}, {}, 144, plates);
        EXPECT_TRUE(plates.empty());
    }
    EXPECT_EQ(describe(scene.fake->calls()), "0 1");
}

// The application object stops the worker through the GUI library's hook,
// which the renderer registers when it starts the worker.
TEST(RenderWorker, TheApplicationsStopReachesTheWorker) {
    Scene scene;
    ASSERT_TRUE(scene.block(0));
    stopRenderWorker();
    EXPECT_EQ(scene.fake->interrupted(), 1);
}

// Renderers queued, rendered synchronously, deleted and the worker shut
// down at random while the worker stores results: no deadlock, and under
// ThreadSanitizer no race or lock-order inversion. Every cache stays within
// its budget throughout; at the end each renderer still there is asked for
// new pages three times each while the worker is held, and each page is
// signalled once.
TEST(RenderWorker, StressAgainstTheWorker) {
    auto fake = std::make_shared<FakeRenderService>();
    constexpr uint64_t kBudget = 4 * (256 + 16 * 48);
    std::mt19937 random(7);
    std::vector<std::unique_ptr<APDFLRenderer>> renderers;
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int step = 0; step < 4000; ++step) {
        const unsigned what = random() % 100;
        if (renderers.empty() || what < 5) {
            renderers.push_back(
                std::make_unique<APDFLRenderer>(UFileSpecCore("/no/such.pdf"), ustring(), fake));
            recorders.push_back(std::make_unique<Recorder>());
            recorders.back()->connect(*renderers.back());
            renderers.back()->setCacheBudget(kBudget);
            continue;
        }
        const std::size_t which = random() % renderers.size();
        APDFLRenderer& renderer = *renderers[which];
        const int page = int(random() % 12);
        if (what < 65) {
            renderer.queueRGB(page, {}, {}, {}, {}, 144, 1);
        } else if (what < 75) {
            renderer.queueSeparations(page, what % 2 == 0, {}, {}, {}, 144);
        } else if (what < 90) {
            renderer.renderRGB(page, {}, {}, {}, {}, 144, int(random() % 3));
        } else if (what < 97) {
            renderers.erase(renderers.begin() + long(which));
            recorders.erase(recorders.begin() + long(which));
        } else {
            APDFLRenderer::shutdownWorker();
        }
        for (const auto& r : renderers)
            ASSERT_LE(r->cachedBytes(), kBudget) << "step " << step;
    }
    ASSERT_FALSE(renderers.empty());

    // Pages 100 to 104 wait for the test: the first one asked for holds the
    // worker while the rest are asked for again and again.
    const std::vector<int> held = {100, 101, 102, 103, 104};
    for (int page : held)
        fake->setAnswer(page, Answer::Block);
    std::vector<std::size_t> before;
    for (const auto& r : recorders)
        before.push_back(r->signalsSoFar().size());
    for (int round = 0; round < 3; ++round)
        for (const auto& r : renderers)
            for (int page : held)
                r->queueRGB(page, {}, {}, {}, {}, 144, 1);
    for (int page : held)
        fake->release(page);
    // The signals of the held pages since; a request of the random steps
    // still queued may signal a page below 100 meanwhile.
    const auto heldSignals = [&](std::size_t i) {
        std::map<int, int> perPage;
        const auto got = recorders[i]->signalsSoFar();
        for (std::size_t k = before[i]; k < got.size(); ++k)
            if (got[k].page >= 100)
                ++perPage[got[k].page];
        return perPage;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (std::size_t i = 0; i < recorders.size(); ++i)
        while (heldSignals(i).size() < held.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Joined: nothing more can come.
    APDFLRenderer::shutdownWorker();
    for (std::size_t i = 0; i < recorders.size(); ++i) {
        const std::map<int, int> perPage = heldSignals(i);
        EXPECT_EQ(perPage, (std::map<int, int>{{100, 1}, {101, 1}, {102, 1}, {103, 1}, {104, 1}}))
            << "renderer " << i;
        EXPECT_LE(renderers[i]->cachedBytes(), kBudget) << "renderer " << i;
    }
    renderers.clear();
}

// A worker nobody shut down is stopped when the process ends: its render
// under way is interrupted and its thread joined before the worker's mutex
// and condition go with it.
TEST(RenderWorkerDeathTest, AWorkerLeftRunningIsStoppedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Says on standard error that a render ended by an interruption.
    struct Telling : PageRenderService {
        std::shared_ptr<FakeRenderService> fake = std::make_shared<FakeRenderService>();
        void renderRGB(const PageRenderRequest& inRequest, APDFLAPI::PageBoxRecord& outBox,
                       APDFLAPI::RGBImagePtr& outImage) override {
            fake->renderRGB(inRequest, outBox, outImage);
            if (fake->interrupted() > 0) {
                std::fputs("render interrupted at exit\n", stderr);
                std::fflush(stderr);
            }
        }
        void renderSeparations(const PageRenderRequest&, APDFLAPI::PageBoxRecord&,
                               APDFLAPI::Separations&) override {}
    };
    EXPECT_EXIT(
        {
            auto telling = std::make_shared<Telling>();
            telling->fake->setAnswer(0, Answer::Block);
            // Kept to the end on purpose, as a window left open at exit; held
            // in a static, as the program holds its windows, so that the leak
            // check at exit finds it held whatever the stack still has.
            static APDFLRenderer* leftOpen = nullptr;
            leftOpen = new APDFLRenderer(UFileSpecCore("/no/such.pdf"), ustring(), telling);
            leftOpen->queueRGB(0, {}, {}, {}, {}, 144, 1);
            if (!telling->fake->waitEntered(0))
                std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "render interrupted at exit");
}

// Plates asked for through the queue render on the worker; asked for again
// they come from the cache at once, on the calling thread; a failure is
// cached too.
TEST(RenderWorker, QueuedPlatesRenderOnTheWorkerAndAreCached) {
    Scene scene;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::size_t, bool>> got; // plates, on the caller
    QObject::connect(
        scene.renderer.get(), &AbstractRenderer::renderingSeparationsDone, scene.renderer.get(),
        [&](int, APDFLAPI::Separations plates) {
            std::lock_guard<std::mutex> lock(mutex);
            got.emplace_back(plates.size(), std::this_thread::get_id() == caller);
            changed.notify_all();
        },
        Qt::DirectConnection);
    const auto waitFor = [&](std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return got.size() >= count; });
    };
    scene.fake->setAnswer(1, Answer::Throw);
    for (int page : {0, 0, 1, 1}) {
        const std::size_t before = got.size();
        scene.renderer->queueSeparations(page, false, {}, {}, {}, 144);
        ASSERT_TRUE(waitFor(before + 1));
    }
    APDFLRenderer::shutdownWorker();
    const std::vector<std::pair<std::size_t, bool>> expected = {
        {1, false}, {1, true}, {0, false}, {0, true}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(describe(scene.fake->calls()), "0 1");
}
