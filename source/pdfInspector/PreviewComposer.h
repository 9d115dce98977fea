// The preview's composer: one thread per preview that puts the plates and
// ink views together off the GUI thread, newest order first. Only the
// preview's own files include this.
#pragma once

#include "pdfInspector/APDFPreview.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// One thread per preview, waiting for the newest order; an order given
// while another runs replaces any order still waiting.
class APDFPreview::Composer {
  public:
    explicit Composer(APDFPreview* inPreview) : mPreview(inPreview), mThread([this] { run(); }) {}
    // A composition under way is cancelled, not waited for.
    ~Composer() {
        mCancel.store(true);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    void order(int inGeneration, Job inJob) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mJob = std::move(inJob);
            mGeneration = inGeneration;
        }
        mWake.notify_all();
    }

  private:
    void run() {
        for (;;) {
            Job job;
            int generation = 0;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [this] { return mQuit || mJob; });
                if (mQuit)
                    return;
                job = std::move(mJob);
                mJob = nullptr;
                generation = mGeneration;
            }
            const QImage image = job(mCancel);
            if (mCancel.load())
                return;
            // Made ready for the screen here, off the GUI thread.
            const QImage display = AbstractRenderer::displayImage(image);
            // The preview outlives this thread (its destructor joins it);
            // a result queued to a preview deleted later is dropped with it.
            APDFPreview* preview = mPreview;
            QMetaObject::invokeMethod(
                preview,
                [preview, generation, image, display] {
                    preview->composedMainThread(generation, image, display);
                },
                Qt::QueuedConnection);
        }
    }

    APDFPreview* mPreview;
    std::atomic<bool> mCancel{false};
    std::mutex mMutex;
    std::condition_variable mWake;
    Job mJob;
    int mGeneration = 0;
    bool mQuit = false;
    std::thread mThread;
};
