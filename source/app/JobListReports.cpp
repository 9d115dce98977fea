/*
 * Sends queued reports one at a time on a thread owned by the object. post puts a report into the
 * queue and wakes run, which takes it out and calls send without holding the mutex. The mutex
 * guards the queue, both flags and mSession, through which the destructor reaches the session in
 * use.
 */
#include "app/JobListReports.h"

#include "app/DTSoapHelper.h"
#include "utils/log/Logger.h"

#include <exception>
#include <memory>
#include <utility>

// The thread starts in the initializer list and uses the other members at once, so mThread must
// stay the last member declared.
JobListReports::JobListReports(std::function<void()> afterKey)
    : mAfterKey(std::move(afterKey)), mThread([this] { run(); }) {}

JobListReports::~JobListReports() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        for (const Report& report : mQueue)
            for (const ustring& key : report.keys)
                TS_LOG_WARN("JobListReports")
                    << "the job list was not told of job " << key << ": the program quit first";
        mQueue.clear();
        if (mSession != nullptr)
            mSession->CloseSocket();
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void JobListReports::post(Report report) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopping)
            return;
        mQueue.push_back(std::move(report));
    }
    mWake.notify_all();
}

std::size_t JobListReports::pending() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue.size() + (mBusy ? 1 : 0);
}

void JobListReports::run() {
    for (;;) {
        Report report;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mQueue.empty(); });
            if (mStopping)
                return;
            report = std::move(mQueue.front());
            mQueue.pop_front();
            // Set under the same lock as the removal from the queue, so pending never misses the
            // report in between.
            mBusy = true;
        }
        send(report);
        std::lock_guard<std::mutex> lock(mMutex);
        mBusy = false;
    }
}

void JobListReports::send(const Report& report) {
    std::unique_ptr<DTSoapHelper> session;
    try {
        session = openDTSoapSession(report.firstPart, report.secondPart, report.installationId);
        if (!session)
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The destructor may have run its locked part while the session was being opened and
            // found mSession null. The session is then closed here, and the loop below stops
            // before its first key.
            if (mStopping)
                session->CloseSocket();
            mSession = session.get();
        }
        for (const ustring& key : report.keys) {
            {
                std::lock_guard<std::mutex> lock(mMutex);
                if (mStopping)
                    break;
            }
            session->SetInProgress(key, false);
            if (mAfterKey)
                mAfterKey();
        }
    } catch (const std::exception& e) {
        TS_LOG_WARN("JobListReports") << "the job list was not told: " << e.what();
    } catch (...) {
        TS_LOG_WARN("JobListReports") << "the job list was not told";
    }
    {
        // The pointer is withdrawn before the session is destroyed, so the destructor cannot close
        // a dead session.
        std::lock_guard<std::mutex> lock(mMutex);
        mSession = nullptr;
    }
    // The session ends here, on this thread, also when a mark threw.
    session.reset();
}
