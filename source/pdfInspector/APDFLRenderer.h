// The renderer of a PDF document: every result is cached by its full key
// (bounded in bytes, least recently used out first; renders under way are
// never dropped), and queued RGB renders run on the one render worker of
// the process, newest request first. The worker draws for display: it gives
// way to the renders of a document's run (APDFLAPI/RenderPriority.h), and a
// render stopped for one is drawn again after it.
//
// Locks: the worker's mutex is taken before a renderer's cache mutex, never
// the other way round; queueRGB enqueues only after it has released the
// cache mutex.
#pragma once

#include "pdfInspector/AbstractRenderer.h"
#include "pdfInspector/PageRenderService.h"
#include "pdfInspector/RenderKey.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>

class APDFLRenderer : public AbstractRenderer {
    Q_OBJECT
  public:
    // The cache budget when the preference PreviewCacheMB does not give one.
    static constexpr uint64_t kDefaultCacheBytes = uint64_t(512) << 20;

    // Nothing is rendered yet. The budget comes from the preference
    // PreviewCacheMB (megabytes); the service is the adapter unless given.
    APDFLRenderer(const UFileSpecCore& inDocument, const ustring& inPassword,
                  std::shared_ptr<PageRenderService> inService = nullptr);
    // A render of this renderer under way on the worker is interrupted and
    // its result dropped; its queued requests are skipped.
    ~APDFLRenderer() override;

    void queueRGB(int inPage, const UFileSpecCore& inProfile1, const UFileSpecCore& inProfile2,
                  const UFileSpecCore& inProfile3, const UFileSpecCore& inDisplayProfile,
                  int inResolution, int inMode) override;
    void renderSeparations(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                           const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                           int inResolution, APDFLAPI::Separations& outPlates) override;
    QImage renderRGB(int inPage, const UFileSpecCore& inProfile1, const UFileSpecCore& inProfile2,
                     const UFileSpecCore& inProfile3, const UFileSpecCore& inDisplayProfile,
                     int inResolution, int inMode) override;
    // Plates found in the cache are signalled at once, from the calling
    // thread; others are rendered on the worker like queued RGB renders.
    void queueSeparations(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                          const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                          int inResolution) override;

    // The most the two caches may hold together, in bytes of image data.
    void setCacheBudget(uint64_t inBytes);
    uint64_t cachedBytes() const;
    // Whether a finished result (done or failed) of the key is cached.
    bool isCached(const RenderKey& inKey) const;
    // The finished RGB result of the key (null for a failure) read from the
    // cache in one step, never calling the adapter; false when the key is
    // not there (never asked for, still pending or evicted).
    bool cachedRGB(const RenderKey& inKey, QImage& outImage);

    // Interrupts the worker's render under way, discards the queued requests
    // and joins the worker thread; nothing when there is no worker. A later
    // queued request starts a new worker.
    static void shutdownWorker();
    // The adapter's RGB image as an RGB888 image (a deep copy); null when
    // there is none or its layout does not hold the pixels.
    static QImage toQImage(const APDFLAPI::RGBImagePtr& inImage);

  private:
    friend class RenderWorker;
    enum State { Pending = 1, Done = 2, Failed = 3 };
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    // Which cache an entry of the recency list is in.
    enum Cache { RGB, Plates };
    using Recency = std::list<std::pair<Cache, RenderKey>>;
    struct RGBEntry {
        State state = Pending;
        Rect rect;
        QImage image;
        uint64_t bytes = 0;
        Recency::iterator recent;
    };
    struct PlatesEntry {
        State state = Pending;
        Rect rect;
        APDFLAPI::Separations plates;
        uint64_t bytes = 0;
        Recency::iterator recent;
    };

    const UFileSpecCore mDocument;
    const ustring mPassword;
    const std::shared_ptr<PageRenderService> mService;
    mutable std::mutex mCacheMutex;
    std::map<RenderKey, RGBEntry> mRGB;
    std::map<RenderKey, PlatesEntry> mPlates;
    // Finished entries, the most recently used first; pending ones are not
    // in it, so they are never evicted.
    Recency mRecency;
    uint64_t mBytes = 0;
    uint64_t mBudget = kDefaultCacheBytes;

    static RenderKey platesKey(int inPage, bool inMonochrome, const UFileSpecCore& inProfile1,
                               const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                               int inResolution);
    // Whether the key's entry (RGB or plates by its kind) is still pending.
    bool isPendingLocked(const RenderKey& inKey) const;
    // Under the cache mutex: stores finished plates (failed when there are
    // none) and evicts what the budget has no room for.
    void storePlates(const RenderKey& inKey, const APDFLAPI::PageBoxRecord& inBox,
                     const APDFLAPI::Separations& inPlates);
    // Drops plates that do not hold their pixels.
    static void keepWholePlates(APDFLAPI::Separations& ioPlates);
    static RenderKey rgbKey(int inPage, const UFileSpecCore& inProfile1,
                            const UFileSpecCore& inProfile2, const UFileSpecCore& inProfile3,
                            const UFileSpecCore& inDisplayProfile, int inResolution, int inMode);
    // Under the cache mutex: marks a finished entry as just used.
    void touch(Recency::iterator inRecent);
    // Under the cache mutex: stores a finished RGB result and evicts what
    // the budget has no room for (never this entry).
    void storeRGB(const RenderKey& inKey, const APDFLAPI::PageBoxRecord& inBox,
                  const QImage& inImage);
    // Under the cache mutex: the least recently used finished entries go
    // until the budget holds; the most recently used one always stays.
    void evict();
    // Under the cache mutex: an interrupted or discarded render leaves no
    // entry behind, so that the next request renders again.
    void forgetPending(const RenderKey& inKey);
};
