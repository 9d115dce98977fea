#include "APDFLAPI/RenderPriority.h"

#include "APDFLAPI/APDFLAPI_priv.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <condition_variable>

namespace APDFLAPI {

namespace {

struct Demands {
    std::mutex mutex;
    std::condition_variable gone;
    int count = 0;
    int waiting = 0;
};

Demands& TheDemands() {
    // Never destroyed: a thread may still let a demand go at exit.
    static Demands* sDemands = new Demands();
    return *sDemands;
}

thread_local bool tDisplay = false;
thread_local bool tGaveWay = false;
// How many holds of the working-profile lock this thread has.
thread_local int tHolds = 0;

// How long a waiting display thread sleeps before it looks at its
// interruption again.
constexpr std::chrono::milliseconds kWaitSlice{10};

// Waits until no document render is asked for, or the thread is
// interrupted.
void WaitForNoDemand() {
    Demands& demands = TheDemands();
    std::unique_lock<std::mutex> lock(demands.mutex);
    ++demands.waiting;
    while (demands.count > 0 && !boost::this_thread::interruption_requested())
        demands.gone.wait_for(lock, kWaitSlice);
    --demands.waiting;
}

} // namespace

DisplayRenderThread::DisplayRenderThread() : mOuter(tDisplay) {
    tDisplay = true;
}

DisplayRenderThread::~DisplayRenderThread() {
    tDisplay = mOuter;
}

DocumentRenderDemand::DocumentRenderDemand() {
    Demands& demands = TheDemands();
    std::lock_guard<std::mutex> lock(demands.mutex);
    ++demands.count;
}

DocumentRenderDemand::~DocumentRenderDemand() {
    Demands& demands = TheDemands();
    std::lock_guard<std::mutex> lock(demands.mutex);
    if (--demands.count == 0)
        demands.gone.notify_all();
}

int DocumentRenderDemands() {
    Demands& demands = TheDemands();
    std::lock_guard<std::mutex> lock(demands.mutex);
    return demands.count;
}

int DisplayRendersWaiting() {
    Demands& demands = TheDemands();
    std::lock_guard<std::mutex> lock(demands.mutex);
    return demands.waiting;
}

bool DisplayRenderMustGiveWay() {
    if (!tDisplay || DocumentRenderDemands() == 0)
        return false;
    tGaveWay = true;
    return true;
}

bool TakeRenderGaveWay() {
    const bool gaveWay = tGaveWay;
    tGaveWay = false;
    return gaveWay;
}

WorkingProfileHold::WorkingProfileHold() {
    if (!tDisplay) {
        mDemand.emplace();
        mLock = std::unique_lock<std::recursive_mutex>(WorkingProfileLock());
    } else if (tHolds > 0) {
        // Waiting here would keep the lock from the very render waited for.
        mLock = std::unique_lock<std::recursive_mutex>(WorkingProfileLock());
    } else {
        for (;;) {
            WaitForNoDemand();
            mLock = std::unique_lock<std::recursive_mutex>(WorkingProfileLock());
            // A document render asked for while this thread waited for the
            // lock goes first.
            if (DocumentRenderDemands() == 0 || boost::this_thread::interruption_requested())
                break;
            mLock.unlock();
        }
    }
    ++tHolds;
}

WorkingProfileHold::~WorkingProfileHold() {
    --tHolds;
}

} // namespace APDFLAPI
