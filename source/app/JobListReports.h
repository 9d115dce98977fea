// The reports of finished jobs to the job-list service, made one after
// another on a thread of their own so that the thread that finishes a
// document never waits on the network.
//
// Each report opens a session of its own (openDTSoapSession) with the
// service user's credential parts and the installation identifier, marks
// its keys finished in order, calls afterKey after each key, and ends the
// session. A failure (the session cannot be opened, a mark throws) is
// logged; the keys after it in that report are not sent.
//
// The destructor drops the reports not yet begun (logged), ends the one
// under way (its session's CloseSocket: the call waiting on the network
// fails and no further key is sent) and joins the thread, so it returns
// without waiting for a service time-out.
#pragma once

#include "utils/string/ustring.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class DTSoapHelper;

class JobListReports {
  public:
    struct Report {
        ustring firstPart;
        ustring secondPart;
        ustring installationId;
        std::vector<ustring> keys;
    };

    // afterKey runs on the reports' thread after each key sent.
    explicit JobListReports(std::function<void()> afterKey);
    ~JobListReports();
    JobListReports(const JobListReports&) = delete;
    JobListReports& operator=(const JobListReports&) = delete;

    // Queues a report (any thread).
    void post(Report report);
    // Reports queued or under way.
    std::size_t pending() const;

  private:
    void run();
    void send(const Report& report);

    std::function<void()> mAfterKey;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Report> mQueue;
    bool mStopping = false;
    bool mBusy = false;
    // The session of the report under way, for the destructor's close;
    // under the mutex.
    DTSoapHelper* mSession = nullptr;
    std::thread mThread;
};
