// The one thread that talks to the job-list service. It owns the service
// client and runs the calls given to it one after another, in the order they
// were posted, so that calls on the client never overlap and the GUI thread
// never waits on the network. The owner may end a call that waits on the
// network (interrupt) and may replace the client; both are thread-safe. An
// interrupt ends the whole running task, however many calls it makes (each
// call after it fails at once); the next task runs with the client open.
#pragma once

#include "jobListClient/JobListClient.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class JobListServiceThread {
  public:
    // A call on the client; the client is null when there is none.
    using Task = std::function<void(JobListClient* client)>;

    JobListServiceThread();
    // Drops the calls not yet started, ends the running one (every call it
    // still makes fails at once) and waits for it.
    ~JobListServiceThread();
    JobListServiceThread(const JobListServiceThread&) = delete;
    JobListServiceThread& operator=(const JobListServiceThread&) = delete;

    // Queues a call. A tag other than 0 names it for interrupt.
    void post(Task task, uint64_t tag = 0);
    // Queues the replacement of the client (null: no client); the calls
    // posted before it still run on the old one.
    void replaceClient(std::unique_ptr<JobListClient> client);
    // Ends the network wait of the call of that tag when it is running now.
    void interrupt(uint64_t tag);
    // Calls queued or running.
    size_t pending() const;

  private:
    struct Item {
        Task task;
        uint64_t tag = 0;
    };
    void run();

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Item> mQueue;
    bool mStopping = false;
    bool mBusy = false;
    uint64_t mRunningTag = 0;
    // Touched by the thread, and under the mutex when it changes or when
    // another thread closes its connection.
    std::unique_ptr<JobListClient> mClient;
    std::thread mThread;
};
