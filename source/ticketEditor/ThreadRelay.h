// Hands calls from any thread to one object's thread: the lookup view
// receives the change notices of the database and of the preferences, which
// come on other threads, through one, and detaches it before it goes.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>

// Posts calls to an object's thread from any thread until detached.
class ThreadRelay {
  public:
    explicit ThreadRelay(QObject* target) : mTarget(target) {}
    void post(std::function<void()> call);
    // After this returns no call is being posted and none will be.
    void detach();

  private:
    std::mutex mMutex;
    QObject* mTarget;
};
