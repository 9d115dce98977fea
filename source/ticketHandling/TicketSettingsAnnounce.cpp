// The announcements of changed preferences: queued per key, sent in
// batches through the announcer or on the thread that releases the write
// lock.

#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/TicketSettingsInternal.h"

#include "utils/log/Logger.h"

#include <exception>
#include <utility>

namespace {

TSPreferences::Announcer& announcer() {
    static TSPreferences::Announcer a;
    return a;
}
std::mutex& announcerLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

// ---- Announcements ---------------------------------------------------------

TSPreferences::Announcer TSPreferences::setAnnouncer(Announcer a) {
    std::lock_guard<std::mutex> hold(announcerLock());
    return std::exchange(announcer(), std::move(a));
}

void TSPreferences::prefChanged_(const ustring& key) {
    if (!isGlobal())
        return; // working copies never announce
    Announcer post;
    {
        std::lock_guard<std::mutex> hold(announcerLock());
        post = announcer();
    }
    {
        std::lock_guard<std::mutex> hold(mQueueMutex);
        if (mEmittingChanges.count(key) != 0)
            return;
        if (post && mPendingChanges.empty() && !mJobPosted) {
            mJobPosted = true;
            post([this] { emitQueuedChanges(); });
        }
        mPendingChanges.insert(key);
    }
    // Without an announcer a change made outside the write lock goes out at
    // once; one made under it when the lock is released.
    if (!post && !preferencesinternal::holdsWrite(this))
        emitQueuedChanges();
}

void TSPreferences::announceAfterRelease() {
    if (!isGlobal())
        return;
    {
        std::lock_guard<std::mutex> hold(announcerLock());
        if (announcer())
            return;
    }
    emitQueuedChanges();
}

void TSPreferences::emitQueuedChanges() {
    std::unique_lock<std::mutex> hold(mQueueMutex);
    mJobPosted = false;
    // One loop at a time: a change made by a handler joins the next batch
    // of the loop that runs.
    if (!mEmittingChanges.empty())
        return;
    while (!mPendingChanges.empty()) {
        std::swap(mPendingChanges, mEmittingChanges);
        const std::set<ustring> batch = mEmittingChanges;
        hold.unlock();
        for (const ustring& key : batch) {
            try {
                prefChanged(key);
            } catch (const std::exception& e) {
                TS_LOG_ERROR("TSPreferences::emitQueuedChanges")
                    << "a handler of " << key << " failed: " << e.what();
            } catch (...) {
                TS_LOG_ERROR("TSPreferences::emitQueuedChanges")
                    << "a handler of " << key << " failed";
            }
        }
        hold.lock();
        mEmittingChanges.clear();
    }
}
