// Hands calls from any thread to one object's thread: a window hears of
// changes and progress that come on other threads (the database's and the
// preferences' change notices, a job's progress) through one, and detaches
// it before it goes.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>

// Posts calls to an object's thread from any thread until detached. The
// object makes it with itself as the target, the senders hold it (by
// shared_ptr, so that it outlives the object), and the object detaches it
// first thing as it goes. A call runs on the target's thread from its event
// loop; one posted before the detach but not yet run when the target is
// destroyed is dropped with the target's pending events.
class ThreadRelay {
  public:
    explicit ThreadRelay(QObject* target) : mTarget(target) {}
    // Queues the call for the target's thread; nothing once detached.
    void post(std::function<void()> call);
    // After this returns no call is being posted and none will be.
    void detach();

  private:
    std::mutex mMutex;
    QObject* mTarget;
};
