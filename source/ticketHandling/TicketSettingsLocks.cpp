// The preferences' reader/writer lock and which lock each thread holds,
// so that a thread asking for a lock it cannot get while holding another
// is refused instead of waiting for itself.

#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/TicketSettingsInternal.h"

#include <stdexcept>

namespace {

// Which lock each thread holds on which preferences object.
struct HeldLocks {
    const TSPreferences* object = nullptr;
    int reads = 0;
    bool write = false;
};
// Thread-local, so a thread reads and changes its own record without mLockMutex.
thread_local HeldLocks tHeld;

bool holdsRead(const TSPreferences* object) {
    return tHeld.object == object && tHeld.reads > 0;
}

} // namespace

namespace preferencesinternal {

bool holdsWrite(const TSPreferences* object) {
    return tHeld.object == object && tHeld.write;
}

// mLocked is decided once, so the destructor releases exactly what this constructor took. In
// nested scopes the outer one locks and the inner one does nothing.
WriteLockUnlessHeld::WriteLockUnlessHeld(TSPreferences& preferences)
    : mPreferences(preferences),
      mLocked(&preferences == &TSPreferences::instance() && !holdsWrite(&preferences)) {
    if (mLocked)
        mPreferences.lockForWrite();
}

WriteLockUnlessHeld::~WriteLockUnlessHeld() noexcept(false) {
    if (mLocked)
        mPreferences.unlockWrite();
}

} // namespace preferencesinternal

// Reads nest: the wait looks at mWriter alone, so a thread that already reads is not stopped by a
// writer still waiting. Two calls need two unlockRead calls.
void TSPreferences::lockForRead() {
    if (preferencesinternal::holdsWrite(this))
        throw std::logic_error("TSPreferences: read lock asked for while holding the write lock");
    std::unique_lock<std::mutex> hold(mLockMutex);
    mLockChanged.wait(hold, [this] { return !mWriter; });
    ++mReaders;
    tHeld.object = this;
    ++tHeld.reads;
}

void TSPreferences::unlockRead() {
    std::unique_lock<std::mutex> hold(mLockMutex);
    // Writers wait for zero readers, so going from 2 to 1 wakes nobody and going from 1 to 0 wakes
    // the waiters.
    if (mReaders > 0 && --mReaders == 0)
        mLockChanged.notify_all();
    if (tHeld.object == this && tHeld.reads > 0)
        --tHeld.reads;
}

void TSPreferences::lockForWrite() {
    if (holdsRead(this))
        throw std::logic_error("TSPreferences: write lock asked for while holding a read lock");
    if (preferencesinternal::holdsWrite(this))
        throw std::logic_error("TSPreferences: write lock asked for twice");
    std::unique_lock<std::mutex> hold(mLockMutex);
    mLockChanged.wait(hold, [this] { return !mWriter && mReaders == 0; });
    mWriter = true;
    tHeld.object = this;
    tHeld.write = true;
}

void TSPreferences::unlockWrite() {
    {
        // The inner block frees the mutex and clears this thread's record before the announcement,
        // so code run by announceAfterRelease on this thread can ask for a lock without being
        // refused as a holder.
        std::unique_lock<std::mutex> hold(mLockMutex);
        mWriter = false;
        if (tHeld.object == this)
            tHeld.write = false;
    }
    mLockChanged.notify_all();
    announceAfterRelease();
}
