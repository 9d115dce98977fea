/*
 * Turns PDF pages into RGB images or separation plates and keeps the results, failures included,
 * in a cache bounded in bytes. A queued call either signals a finished result straight away or
 * leaves a pending entry and hands its key to the process-wide worker, which renders without
 * locks, stores the result and emits the signal. The direct render calls do the same work on the
 * calling thread, under the cache mutex. The pending entry joins the two halves: it must exist
 * before the key is enqueued, and it becomes a finished entry or is removed when the render ends.
 * Locks nest as gate, worker mutex, cache mutex.
 */
#include "pdfInspector/APDFLRenderer.h"

#include "APDFLAPI/RenderPriority.h"
#include "ticketHandling/TicketSettings.h"
#include "widgets/RenderWorkerStop.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace {

// What a finished entry costs beside its pixels, so that failures, which
// hold no image, are bounded too.
constexpr uint64_t kEntryOverhead = 256;

// The text is copied under the preferences' read lock and parsed after it is released. The whole
// text has to be a number: "64" gives 67108864 bytes, while "64MB" stops at the M and falls back
// to the default.
uint64_t budgetFromPreferences() {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForRead();
    const ustring text = preferences.value("PreviewCacheMB");
    preferences.unlockRead();
    uint64_t megabytes = 0;
    const char* end = text.c_str() + text.size();
    const auto [last, error] = std::from_chars(text.c_str(), end, megabytes);
    // Up to 1 TB; anything else (empty, not a number, 0) is the default.
    if (error != std::errc() || last != end || megabytes == 0 || megabytes > (uint64_t(1) << 20))
        return APDFLRenderer::kDefaultCacheBytes;
    // The limit above keeps the shift from overflowing: the largest value, 2^20, becomes 2^40.
    return megabytes << 20;
}

} // namespace

// The one render worker of the process: a queue served newest first by one
// thread, which renders with the worker's mutex released and stores the
// result (worker mutex, then the renderer's cache mutex) before it signals.
class RenderWorker {
  public:
    RenderWorker() : mThread([this] { run(); }) {}
    // A worker still running when it goes (at exit, when nobody shut it
    // down) is stopped and joined first: its thread waits on this mutex.
    ~RenderWorker() { stop(); }

    // Keeps a key in the queue at most once and puts the newest request first: with C, B, A
    // queued, asking for A again gives A, C, B. The caller must have made the pending entry and
    // released its cache mutex, which is locked again in here.
    void enqueue(APDFLRenderer* inRenderer, const RenderKey& inKey) {
        std::lock_guard<std::mutex> lock(mMutex);
        // The request under way has already left the queue, so it is compared separately; its one
        // result answers this call too.
        if (mBusy && mCurrent == inRenderer && mCurrentKey == inKey)
            return;
        {
            // A render that ended since the renderer looked needs no request
            // (worker mutex, then cache mutex: the one order).
            std::lock_guard<std::mutex> cache(inRenderer->mCacheMutex);
            if (!inRenderer->isPendingLocked(inKey))
                return;
        }
        const auto same = [&](const Request& r) {
            return r.renderer == inRenderer && r.key == inKey;
        };
        const auto found = std::find_if(mQueue.begin(), mQueue.end(), same);
        // The second test covers an empty queue, where begin() equals end() and there is no
        // request at the front.
        if (found == mQueue.begin() && found != mQueue.end())
            return;
        if (found != mQueue.end())
            mQueue.erase(found);
        // Order numbers only grow, so the queue stays sorted from highest to lowest; run() relies
        // on that when it puts a request back.
        mQueue.push_front({inRenderer, inKey, ++mLastOrder});
        mWake.notify_one();
    }

    // The renderer is going: its render under way is interrupted and its
    // result dropped, its queued requests go.
    void forget(APDFLRenderer* inRenderer) {
        // The worker touches a renderer only while it holds this mutex, so once this returns the
        // renderer can be destroyed. A store and its signal already in progress are waited for,
        // the render itself is not.
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBusy && mCurrent == inRenderer) {
            // With no current renderer, run() neither stores nor signals the result, whatever the
            // render returns.
            mCurrent = nullptr;
            interruptLocked();
        }
        std::erase_if(mQueue, [&](const Request& r) { return r.renderer == inRenderer; });
    }

    // Discards the queue, interrupts the render under way and joins the
    // thread. Discarded and interrupted renders leave no pending entry.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
            // A pending entry left behind would make renderRGB() keep returning a null image for a
            // render that nobody is doing.
            for (const Request& request : mQueue) {
                std::lock_guard<std::mutex> cache(request.renderer->mCacheMutex);
                request.renderer->forgetPending(request.key);
            }
            mQueue.clear();
            if (mBusy)
                interruptLocked();
            mWake.notify_all();
        }
        // Joined with the mutex released, because the thread needs it to leave run(). The
        // joinable() test lets stop() run twice, as it does when shutdownWorker() stops the worker
        // and then destroys it.
        if (mThread.joinable())
            mThread.join();
    }

  private:
    struct Request {
        // Not owned; forget() removes the requests of a renderer before that renderer goes.
        APDFLRenderer* renderer;
        RenderKey key;
        // When it was asked for: the queue runs from the highest down.
        uint64_t order;
    };
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Request> mQueue;
    uint64_t mLastOrder = 0;
    // The request under way; its renderer is null once the renderer went.
    bool mBusy = false;
    APDFLRenderer* mCurrent = nullptr;
    RenderKey mCurrentKey;
    // Tells a stopped render from a failed one: without a result, the first leaves no cache entry
    // and the second is stored as Failed.
    bool mInterrupted = false;
    bool mStopping = false;
    // Started last, when everything it reads is built.
    boost::thread mThread;

    // Call with mMutex held and a render under way. Boost only records the request here; it is
    // thrown on the worker thread at its next interruption point, so the flag is what run() goes
    // by afterwards.
    void interruptLocked() {
        mInterrupted = true;
        mThread.interrupt();
    }

    // Takes the front request under the mutex, renders it with the mutex released, then locks
    // again to decide its fate: put back in the queue, dropped because its renderer went,
    // forgotten, or stored and signalled.
    void run() {
        // The previews give way to the renders of a document's run: a render
        // stopped for one is drawn again once it is done.
        const APDFLAPI::DisplayRenderThread display;
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            // A std::condition_variable is not a Boost interruption point, so stop() has to set
            // mStopping and notify to end this wait.
            mWake.wait(lock, [&] { return mStopping || !mQueue.empty(); });
            if (mStopping)
                return;
            const Request request = mQueue.front();
            mQueue.pop_front();
            // Set before the mutex is released, so that enqueue(), forget() and stop() can
            // recognise the render while it runs.
            mBusy = true;
            mCurrent = request.renderer;
            mCurrentKey = request.key;
            mInterrupted = false;
            const PageRenderRequest job{request.renderer->mDocument, request.renderer->mPassword,
                                        request.key};
            // The worker's own share keeps the service alive if the renderer is destroyed during
            // the render.
            const std::shared_ptr<PageRenderService> service = request.renderer->mService;
            lock.unlock();

            // Kind 0 marks an RGB key; platesKey() sets 1 or 4.
            const bool plates = request.key.kind != 0;
            APDFLAPI::PageBoxRecord box;
            APDFLAPI::RGBImagePtr pixels;
            APDFLAPI::Separations separations;
            try {
                if (plates)
                    service->renderSeparations(job, box, separations);
                else
                    service->renderRGB(job, box, pixels);
            } catch (...) {
                // An adapter failure or an interruption: no image.
                pixels.reset();
                // Plates filled in before the failure are thrown away, so a partial set is never
                // cached.
                separations.clear();
            }
            const bool gaveWay = APDFLAPI::TakeRenderGaveWay();
            const QImage image = APDFLRenderer::toQImage(pixels);
            // Converted here, with no lock held: the GUI thread then draws it
            // as it is.
            const QImage display = AbstractRenderer::displayImage(image);
            // Must come before the emptiness test below, so that a set of only broken plates
            // counts as no result, and before storePlates(), which dereferences each plate.
            APDFLRenderer::keepWholePlates(separations);
            const bool nothing = plates ? separations.empty() : image.isNull();

            lock.lock();
            // An interruption asked for this render is spent with it.
            try {
                // An interruption that came too late to stop the render is thrown and swallowed
                // here; left standing, it would hit the next request instead. Interruptions are
                // sent under the mutex now held, so no further one can slip in.
                boost::this_thread::interruption_point();
            } catch (const boost::thread_interrupted&) {
            }
            // Put back only if the renderer still exists and nobody interrupted the render. After
            // stop() has emptied the queue, a request inserted here would never be served.
            if (gaveWay && nothing && mCurrent && !mInterrupted && !mStopping) {
                // Drawn again when its turn comes, after what was asked for
                // since; still pending meanwhile.
                const auto later =
                    std::find_if(mQueue.begin(), mQueue.end(),
                                 [&](const Request& r) { return r.order < request.order; });
                // The request keeps its old order number: if it is 5 and the queue now holds 8, 7,
                // 3, it goes in before 3, giving 8, 7, 5, 3.
                mQueue.insert(later, request);
            } else if (APDFLRenderer* renderer = mCurrent) {
                // The worker mutex stays held as well, so the renderer's destructor waits in
                // forget() until the result is stored and signalled.
                std::lock_guard<std::mutex> cache(renderer->mCacheMutex);
                if (mInterrupted && nothing) {
                    renderer->forgetPending(request.key);
                } else if (plates) {
                    renderer->storePlates(request.key, box, separations);
                    // Emitted with both mutexes held. Receivers need a queued connection, as
                    // APDFPreview uses: a slot run directly here would deadlock if it called back
                    // into the renderer.
                    emit renderer->renderingSeparationsDone(request.key.page, separations);
                } else {
                    renderer->storeRGB(request.key, box, image);
                    emit renderer->renderingRGBDone(request.key.page, request.key.mode, image,
                                                    float(box.x), float(box.y), float(box.width),
                                                    float(box.height), display);
                }
            }
            mBusy = false;
            mCurrent = nullptr;
            mInterrupted = false;
        }
    }
};

namespace {

// The process's worker and the gate that guards the pointer; the gate is
// taken before the worker's mutex, and the worker thread never takes it.
std::mutex gWorkerGate;
std::unique_ptr<RenderWorker> gWorker;

} // namespace

// The preference is read once, here; afterwards the budget changes only through setCacheBudget().
APDFLRenderer::APDFLRenderer(const UFileSpecCore& inDocument, const ustring& inPassword,
                             std::shared_ptr<PageRenderService> inService)
    : mDocument(inDocument), mPassword(inPassword),
      mService(inService ? std::move(inService) : PageRenderService::adapter()),
      mBudget(budgetFromPreferences()) {}

APDFLRenderer::~APDFLRenderer() {
    // Holding the gate keeps shutdownWorker() from destroying the worker during the call to
    // forget().
    std::lock_guard<std::mutex> gate(gWorkerGate);
    if (gWorker)
        gWorker->forget(this);
}

// The final 0 is the kind that sends the key to the RGB cache. APDFPreview::getSoftProofPreview()
// builds the same key by hand, so a change in the layout has to be made there too.
RenderKey APDFLRenderer::rgbKey(int inPage, const UFileSpecCore& inProfile1,
                                const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                                const UFileSpecCore& inDisplayProfile, int inResolution,
                                int inMode) {
    return RenderKey{inPage,     inResolution,     inProfile1, inProfile2,
                     inProfile3, inDisplayProfile, inMode,     0};
}

void APDFLRenderer::queueRGB(int inPage, const UFileSpecCore& inProfile1,
                             const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                             const UFileSpecCore& inDisplayProfile, int inResolution, int inMode) {
    const RenderKey key =
        rgbKey(inPage, inProfile1, inProfile2, inProfile3, inDisplayProfile, inResolution, inMode);
    bool hit = false;
    bool inserted = false;
    QImage image;
    Rect rect;
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        const auto found = mRGB.find(key);
        // A stored failure is a hit as well: its null image is signalled again, and the page is
        // not rendered anew until the entry is evicted or replaced.
        if (found != mRGB.end() && found->second.state != Pending) {
            touch(found->second.recent);
            hit = true;
            image = found->second.image;
            rect = found->second.rect;
        } else if (found == mRGB.end()) {
            // Inserted before the key is enqueued, because enqueue() ignores keys that are not
            // pending.
            mRGB.emplace(key, RGBEntry{});
            inserted = true;
        }
        // A key still pending is asked for again: its request moves to the
        // front of the queue (the page now shown renders first); the render
        // reports once.
    }
    if (hit) {
        // Signalled after the cache mutex is released, so a directly connected slot may call the
        // renderer again.
        emit renderingRGBDone(inPage, inMode, image, float(rect.x), float(rect.y),
                              float(rect.width), float(rect.height));
        return;
    }
    // Enqueued with the cache mutex released: the worker takes its own mutex
    // first and this renderer's cache mutex second.
    try {
        std::lock_guard<std::mutex> gate(gWorkerGate);
        if (!gWorker) {
            gWorker = std::make_unique<RenderWorker>();
            setRenderWorkerStop(&APDFLRenderer::shutdownWorker);
        }
        gWorker->enqueue(this, key);
    } catch (...) {
        // Only the call that created the entry removes it; a pending entry found here belongs to
        // an earlier request that may still be queued or rendering.
        if (inserted) {
            std::lock_guard<std::mutex> lock(mCacheMutex);
            forgetPending(key);
        }
        throw;
    }
}

// Plates depend on neither a display profile nor a mode, so those fields are constant. The kind
// differs for monochrome, so both plate sets of a page can be cached side by side.
RenderKey APDFLRenderer::platesKey(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                                   const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                                   int inResolution) {
    return RenderKey{inPage,     inResolution,    inProfile1, inProfile2,
                     inProfile3, UFileSpecCore(), 1,          inMonochrome ? 1 : 4};
}

// Also false for a missing entry, so enqueue() drops a request whose entry was finished, evicted
// or forgotten in the meantime.
bool APDFLRenderer::isPendingLocked(const RenderKey& inKey) const {
    if (inKey.kind == 0) {
        const auto entry = mRGB.find(inKey);
        return entry != mRGB.end() && entry->second.state == Pending;
    }
    const auto entry = mPlates.find(inKey);
    return entry != mPlates.end() && entry->second.state == Pending;
}

void APDFLRenderer::queueSeparations(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                                     const UFileSpecCore& inProfile2,
                                     const UFileSpecCore& inProfile3, int inResolution) {
    const RenderKey key =
        platesKey(inPage, inMonochrome, inProfile1, inProfile2, inProfile3, inResolution);
    bool hit = false;
    bool inserted = false;
    APDFLAPI::Separations plates;
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        const auto found = mPlates.find(key);
        if (found != mPlates.end() && found->second.state != Pending) {
            touch(found->second.recent);
            hit = true;
            // Copied out under the mutex, since the worker may evict the entry as soon as it is
            // released.
            plates = found->second.plates;
        } else if (found == mPlates.end()) {
            mPlates.emplace(key, PlatesEntry{});
            inserted = true;
        }
    }
    if (hit) {
        emit renderingSeparationsDone(inPage, plates);
        return;
    }
    try {
        std::lock_guard<std::mutex> gate(gWorkerGate);
        if (!gWorker) {
            gWorker = std::make_unique<RenderWorker>();
            setRenderWorkerStop(&APDFLRenderer::shutdownWorker);
        }
        gWorker->enqueue(this, key);
    } catch (...) {
        if (inserted) {
            std::lock_guard<std::mutex> lock(mCacheMutex);
            forgetPending(key);
        }
        throw;
    }
}

// Renders on the calling thread and holds the cache mutex throughout, so other calls on this
// renderer, and the worker storing a result for it, wait until it ends. A pending entry seen here
// therefore belongs to a queued request; it is not waited for, and the caller gets a null image.
QImage APDFLRenderer::renderRGB(int inPage, const UFileSpecCore& inProfile1,
                                const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                                const UFileSpecCore& inDisplayProfile, int inResolution,
                                int inMode) {
    const RenderKey key =
        rgbKey(inPage, inProfile1, inProfile2, inProfile3, inDisplayProfile, inResolution, inMode);
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto found = mRGB.find(key);
    if (found != mRGB.end()) {
        if (found->second.state == Pending)
            return QImage();
        touch(found->second.recent);
        return found->second.image;
    }
    mRGB.emplace(key, RGBEntry{});
    APDFLAPI::PageBoxRecord box;
    APDFLAPI::RGBImagePtr pixels;
    try {
        mService->renderRGB(PageRenderRequest{mDocument, mPassword, key}, box, pixels);
    } catch (...) {
        pixels.reset();
    }
    const QImage image = toQImage(pixels);
    // An empty result during an interruption is not kept as a failure, so the next call renders
    // again. interruption_requested() only looks: the request stays standing for the calling
    // thread.
    if (image.isNull() && boost::this_thread::interruption_requested())
        forgetPending(key);
    else
        storeRGB(key, box, image);
    return image;
}

// Works like renderRGB(), under the cache mutex throughout. outPlates is left as passed in when
// the key is pending or the render was interrupted, and becomes empty when the render failed.
void APDFLRenderer::renderSeparations(int inPage, bool inMonochrome,
                                      const UFileSpecCore& inProfile1,
                                      const UFileSpecCore& inProfile2,
                                      const UFileSpecCore& inProfile3, int inResolution,
                                      APDFLAPI::Separations& outPlates) {
    const RenderKey key =
        platesKey(inPage, inMonochrome, inProfile1, inProfile2, inProfile3, inResolution);
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto found = mPlates.find(key);
    if (found != mPlates.end()) {
        if (found->second.state != Pending) {
            touch(found->second.recent);
            outPlates = found->second.plates;
        }
        return;
    }
    mPlates.emplace(key, PlatesEntry{});
    APDFLAPI::PageBoxRecord box;
    APDFLAPI::Separations plates;
    try {
        mService->renderSeparations(PageRenderRequest{mDocument, mPassword, key}, box, plates);
    } catch (...) {
        plates.clear();
    }
    keepWholePlates(plates);
    if (plates.empty() && boost::this_thread::interruption_requested()) {
        forgetPending(key);
        return;
    }
    storePlates(key, box, plates);
    // Moved only after storePlates() has copied the plates into the cache.
    outPlates = std::move(plates);
}

// The sign checks come first, so the casts to unsigned cannot wrap. A plate 100 wide and 10 high
// with a stride of 104 needs 1040 bytes; with 1039 it is dropped.
void APDFLRenderer::keepWholePlates(APDFLAPI::Separations& ioPlates) {
    std::erase_if(ioPlates, [](const auto& plate) {
        const APDFLAPI::GrayImagePtr& p = plate.second;
        return !p || p->width <= 0 || p->height <= 0 || p->stride < p->width ||
               p->pixels.size() < uint64_t(p->stride) * uint64_t(p->height);
    });
}

// The plates must have passed keepWholePlates(), because their pointers are used unchecked. A key
// without an entry gets a new one, which starts as Pending and so has no old bytes to take off.
void APDFLRenderer::storePlates(const RenderKey& inKey, const APDFLAPI::PageBoxRecord& inBox,
                                const APDFLAPI::Separations& inPlates) {
    PlatesEntry& entry = mPlates[inKey];
    // A finished entry is already counted and listed; without this step its bytes would count
    // twice and its old list node would remain.
    if (entry.state != Pending) {
        mBytes -= entry.bytes;
        mRecency.erase(entry.recent);
    }
    entry.state = inPlates.empty() ? Failed : Done;
    entry.rect = Rect{inBox.x, inBox.y, inBox.width, inBox.height};
    entry.bytes = kEntryOverhead;
    for (const auto& plate : inPlates)
        entry.bytes += uint64_t(plate.second->stride) * uint64_t(plate.second->height);
    entry.plates = inPlates;
    mBytes += entry.bytes;
    mRecency.emplace_front(Plates, inKey);
    entry.recent = mRecency.begin();
    evict();
}

// A smaller budget takes effect at once; with 0, only the most recently used entry remains.
void APDFLRenderer::setCacheBudget(uint64_t inBytes) {
    std::lock_guard<std::mutex> lock(mCacheMutex);
    mBudget = inBytes;
    evict();
}

// Includes the fixed overhead of each finished entry; pending entries count as nothing.
uint64_t APDFLRenderer::cachedBytes() const {
    std::lock_guard<std::mutex> lock(mCacheMutex);
    return mBytes;
}

// Does not mark the entry as used, so asking leaves the eviction order alone.
bool APDFLRenderer::isCached(const RenderKey& inKey) const {
    std::lock_guard<std::mutex> lock(mCacheMutex);
    if (inKey.kind == 0) {
        const auto found = mRGB.find(inKey);
        return found != mRGB.end() && found->second.state != Pending;
    }
    const auto found = mPlates.find(inKey);
    return found != mPlates.end() && found->second.state != Pending;
}

// A hit counts as a use and moves the entry to the front. Plates keys always miss here.
bool APDFLRenderer::cachedRGB(const RenderKey& inKey, QImage& outImage) {
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto found = inKey.kind == 0 ? mRGB.find(inKey) : mRGB.end();
    if (found == mRGB.end() || found->second.state == Pending)
        return false;
    touch(found->second.recent);
    outImage = found->second.image;
    return true;
}

// splice() relinks the node without copying it, so the iterator kept in the cache entry stays
// valid.
void APDFLRenderer::touch(Recency::iterator inRecent) {
    mRecency.splice(mRecency.begin(), mRecency, inRecent);
}

void APDFLRenderer::storeRGB(const RenderKey& inKey, const APDFLAPI::PageBoxRecord& inBox,
                             const QImage& inImage) {
    RGBEntry& entry = mRGB[inKey];
    if (entry.state != Pending) {
        // Stored already (cannot happen while requests are merged): replace.
        mBytes -= entry.bytes;
        mRecency.erase(entry.recent);
    }
    entry.state = inImage.isNull() ? Failed : Done;
    entry.rect = Rect{inBox.x, inBox.y, inBox.width, inBox.height};
    entry.image = inImage;
    // The size includes Qt's padding of each line to 4 bytes: an RGB888 image of 101 by 10 takes
    // 304 bytes a line, so 3040 plus 256 makes 3296. A failure counts 256.
    entry.bytes = kEntryOverhead + uint64_t(inImage.sizeInBytes());
    mBytes += entry.bytes;
    mRecency.emplace_front(RGB, inKey);
    entry.recent = mRecency.begin();
    // Runs last, when this entry is already at the front of the list and so is the one that stays.
    evict();
}

// With a budget of 1000 and entries of 600, 300 and 300 bytes, the total of 1200 loses the last
// entry and stops at 900.
void APDFLRenderer::evict() {
    // The most recent entry stays even when it alone is over the budget.
    while (mBytes > mBudget && mRecency.size() > 1) {
        // A copy, because pop_back() destroys the node. The lookups below need no check: each
        // listed key has a finished entry in its map.
        const auto [cache, key] = mRecency.back();
        mRecency.pop_back();
        if (cache == RGB) {
            const auto found = mRGB.find(key);
            mBytes -= found->second.bytes;
            mRGB.erase(found);
        } else {
            const auto found = mPlates.find(key);
            mBytes -= found->second.bytes;
            mPlates.erase(found);
        }
    }
}

// Finished results are left alone. A pending entry has no bytes counted and no place in the
// recency list, so erasing it from the map is enough.
void APDFLRenderer::forgetPending(const RenderKey& inKey) {
    const auto found = mRGB.find(inKey);
    if (found != mRGB.end() && found->second.state == Pending)
        mRGB.erase(found);
    if (inKey.kind != 0) {
        const auto plates = mPlates.find(inKey);
        if (plates != mPlates.end() && plates->second.state == Pending)
            mPlates.erase(plates);
    }
}

// The gate is held during the join, so no caller can start a second worker before this one has
// ended. Callers must not hold a cache mutex, which the worker may need in order to finish.
void APDFLRenderer::shutdownWorker() {
    std::lock_guard<std::mutex> gate(gWorkerGate);
    if (!gWorker)
        return;
    gWorker->stop();
    gWorker.reset();
}

// The layout is checked before any pixel is read; widening the width to 64 bits keeps the
// multiplication by 3 from overflowing.
QImage APDFLRenderer::toQImage(const APDFLAPI::RGBImagePtr& inImage) {
    if (!inImage || inImage->width <= 0 || inImage->height <= 0 || inImage->channels != 3 ||
        inImage->stride < int64_t(inImage->width) * 3 ||
        inImage->pixels.size() < uint64_t(inImage->stride) * uint64_t(inImage->height))
        return QImage();
    QImage image(inImage->width, inImage->height, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    // Copied line by line, because the source stride and Qt's padded line length can differ; only
    // the width times 3 pixel bytes are taken from each row.
    for (int32_t y = 0; y < inImage->height; ++y)
        std::memcpy(image.scanLine(y), inImage->row(y), std::size_t(inImage->width) * 3);
    return image;
}
