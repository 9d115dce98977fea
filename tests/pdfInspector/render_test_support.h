// What the renderer tests share: a stand-in for the adapter and a recorder
// of a renderer's signals.
#pragma once

#include "pdfInspector/AbstractRenderer.h"
#include "pdfInspector/PageRenderService.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace inspectortest {

// Each page answers at once with a 16 × 16 image, with no image, by
// throwing, or blocks until the test releases it or the rendering thread is
// interrupted. It records the pages asked for, in order, and the renders
// ended by an interruption.
class FakeRenderService : public PageRenderService {
  public:
    enum class Answer { Image, Null, Throw, Block };
    static constexpr int kSide = 16;

    void setAnswer(int inPage, Answer inAnswer) {
        boost::lock_guard<boost::mutex> lock(mMutex);
        mAnswers[inPage] = inAnswer;
    }
    void release(int inPage) {
        boost::lock_guard<boost::mutex> lock(mMutex);
        mReleased.insert(inPage);
        mChanged.notify_all();
    }
    // Waits until a render of the page has begun; false after 60 s.
    bool waitEntered(int inPage) {
        boost::unique_lock<boost::mutex> lock(mMutex);
        return mChanged.timed_wait(lock, boost::posix_time::seconds(60),
                                   [&] { return mEntered.count(inPage) != 0; });
    }
    std::vector<int> calls() const {
        boost::lock_guard<boost::mutex> lock(mMutex);
        return mCalls;
    }
    int interrupted() const {
        boost::lock_guard<boost::mutex> lock(mMutex);
        return mInterrupted;
    }

    void renderRGB(const PageRenderRequest& inRequest, APDFLAPI::PageBoxRecord& outBox,
                   APDFLAPI::RGBImagePtr& outImage) override {
        const int page = inRequest.key.page;
        if (!answer(page))
            return;
        outBox = APDFLAPI::PageBoxRecord{0, 0, 8.0 * (page + 1), 8};
        auto image = std::make_shared<APDFLAPI::Image>();
        image->width = image->height = kSide;
        image->channels = 3;
        image->stride = 3 * kSide;
        image->pixels.assign(std::size_t(image->stride) * kSide, uint8_t(page));
        outImage = image;
    }
    void renderSeparations(const PageRenderRequest& inRequest, APDFLAPI::PageBoxRecord& outBox,
                           APDFLAPI::Separations& outPlates) override {
        if (!answer(inRequest.key.page))
            return;
        outBox = APDFLAPI::PageBoxRecord{0, 0, 8, 8};
        auto plate = std::make_shared<APDFLAPI::Image>();
        plate->width = plate->height = kSide;
        plate->channels = 1;
        plate->stride = kSide;
        plate->pixels.assign(kSide * kSide, 200);
        outPlates["Cyan"] = plate;
    }

  private:
    mutable boost::mutex mMutex;
    boost::condition_variable mChanged;
    std::map<int, Answer> mAnswers;
    std::set<int> mReleased;
    std::set<int> mEntered;
    std::vector<int> mCalls;
    int mInterrupted = 0;

    // False: no image. A blocked page that is neither released nor
    // interrupted within 60 s answers with an image, so that a renderer
    // that fails to interrupt it shows in the test's result.
    bool answer(int inPage) {
        boost::unique_lock<boost::mutex> lock(mMutex);
        mCalls.push_back(inPage);
        mEntered.insert(inPage);
        mChanged.notify_all();
        const Answer answer = mAnswers.count(inPage) ? mAnswers[inPage] : Answer::Image;
        if (answer == Answer::Throw)
            throw std::runtime_error("cannot open file");
        if (answer == Answer::Null)
            return false;
        if (answer == Answer::Block) {
            try {
                mChanged.timed_wait(lock, boost::posix_time::seconds(60),
                                    [&] { return mReleased.count(inPage) != 0; });
            } catch (const boost::thread_interrupted&) {
                ++mInterrupted;
                return false;
            }
        }
        return true;
    }
};

// The signals of a renderer, taken on the emitting thread.
class Recorder {
  public:
    struct Signal {
        int page;
        bool image;
        // Emitted on the thread that connected the recorder.
        bool onCaller;
        QImage picture;
        float width, height;
    };
    void connect(AbstractRenderer& inRenderer) {
        const std::thread::id caller = std::this_thread::get_id();
        QObject::connect(
            &inRenderer, &AbstractRenderer::renderingRGBDone, &inRenderer,
            [this, caller](int page, int, QImage image, float, float, float w, float h) {
                std::lock_guard<std::mutex> lock(mMutex);
                mSignals.push_back(
                    {page, !image.isNull(), std::this_thread::get_id() == caller, image, w, h});
                mChanged.notify_all();
            },
            Qt::DirectConnection);
    }
    // Waits for the nth signal; false after 120 s.
    bool waitFor(std::size_t inCount) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(120),
                                 [&] { return mSignals.size() >= inCount; });
    }
    std::vector<Signal> signalsSoFar() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSignals;
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Signal> mSignals;
};

} // namespace inspectortest
