#include "ticketHandling/MetadataDefinition.h"

#include "ticketHandling/BookingQuery.h"
#include "ticketHandling/TicketSettings.h"

#include <openssl/ssl.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class DefinitionCache {
  public:
    // The downloads' threads use the TLS library. Setting it up before the
    // cache exists has its own clean-up at exit run after the cache's
    // destructor has joined them; in the other order a download still under
    // way at exit would lose its thread's TLS state to a library already
    // torn down.
    DefinitionCache() { OPENSSL_init_ssl(0, nullptr); }

    ~DefinitionCache() {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> hold(mLock);
            threads.swap(mThreads);
        }
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    void start(std::function<std::vector<umessage>()> fetch) {
        std::lock_guard<std::mutex> hold(mLock);
        const uint64_t generation = ++mGeneration;
        mPending = true;
        mReady = false;
        mStarted = std::chrono::steady_clock::now();
        mThreads.emplace_back([this, generation, fetch = std::move(fetch)] {
            std::vector<umessage> entries;
            try {
                entries = fetch();
            } catch (...) {
                entries.clear();
            }
            std::lock_guard<std::mutex> hold(mLock);
            if (generation != mGeneration)
                return; // a later download replaced this one
            mResult = std::move(entries);
            mReady = true;
            mChanged.notify_all();
        });
    }

    std::vector<umessage> entries() {
        std::unique_lock<std::mutex> hold(mLock);
        if (mPending) {
            const auto until = mStarted + mDeadline;
            if (mChanged.wait_until(hold, until, [this] { return mReady; }))
                mCached = std::move(mResult);
            else
                mCached.clear(); // past the deadline: the download counts as failed
            mResult.clear();
            mPending = false;
            ++mGeneration; // a late result is dropped
        }
        return mCached;
    }

    void setDeadline(std::chrono::milliseconds deadline) {
        std::lock_guard<std::mutex> hold(mLock);
        mDeadline = deadline;
    }
    std::chrono::milliseconds deadline() {
        std::lock_guard<std::mutex> hold(mLock);
        return mDeadline;
    }

  private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::thread> mThreads;
    uint64_t mGeneration = 0;
    bool mPending = false;
    bool mReady = false;
    std::vector<umessage> mResult;
    std::vector<umessage> mCached;
    std::chrono::steady_clock::time_point mStarted;
    std::chrono::milliseconds mDeadline{120000};
};

DefinitionCache& cache() {
    static DefinitionCache instance;
    return instance;
}

} // namespace

void fetchMetadataDefinition(const ustring& userName, const ustring& password) {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForRead();
    auto proxy = preferences.httpProxyInfo();
    preferences.unlockRead();
    const ustring url = getConfigValue("METADATADEFINITIONURL");
    const ustring caFile = serviceCAFileSetting();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(cache().deadline());
    const int timeout = std::max<int>(1, static_cast<int>(seconds.count()));
    cache().start([proxy, url, userName, password, timeout, caFile] {
        return fetchJsonArray(proxy, url, userName, password, timeout, caFile);
    });
}

std::vector<umessage> metadataDefinitionEntries() {
    return cache().entries();
}

void setMetadataDefinitionDeadline(std::chrono::milliseconds deadline) {
    cache().setDeadline(deadline);
}

void startMetadataDefinitionFetch(std::function<std::vector<umessage>()> fetch) {
    cache().start(std::move(fetch));
}
