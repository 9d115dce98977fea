// A job-list session of our own for the document tests: every session opened,
// key reported and session ended becomes a line of a event list the test owns
// ("open first||install-7", "SetInProgress K1 false", "close"). A key named
// in failOnKey makes SetInProgress throw; failOnOpen makes opening throw. A
// key named in stallOnKey makes SetInProgress wait, as a stalled service
// does, until CloseSocket (at most stallLimit), then throw; CloseSocket is
// noted as "CloseSocket". The events are written on the thread that makes
// the calls: read them once it has ended.
#pragma once

#include "app/DTSoapHelper.h"
#include "app/TSApplication.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

class JobListSessionDouble : public DTSoapHelper {
  public:
    JobListSessionDouble(std::vector<std::string>& events, std::string failOnKey,
                         std::string stallOnKey = {}, std::atomic<int>* stalls = nullptr,
                         std::chrono::milliseconds stallLimit = std::chrono::seconds(3))
        : mEvents(events), mFailOnKey(std::move(failOnKey)), mStallOnKey(std::move(stallOnKey)),
          mStalls(stalls), mStallLimit(stallLimit) {}
    ~JobListSessionDouble() override { note("close"); }
    void SetInProgress(const ustring& jobKey, bool inProgress) override {
        note("SetInProgress " + jobKey.str() + (inProgress ? " true" : " false"));
        if (jobKey.str() == mFailOnKey)
            throw std::runtime_error("job list unreachable");
        if (jobKey.str() == mStallOnKey) {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mStalls != nullptr)
                ++*mStalls;
            mWake.wait_for(lock, mStallLimit, [this] { return mClosed; });
            throw std::runtime_error("job list call ended");
        }
    }
    void CloseSocket() override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mClosed = true;
            mEvents.push_back("CloseSocket");
        }
        mWake.notify_all();
    }

  private:
    void note(std::string event) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(std::move(event));
    }

    std::vector<std::string>& mEvents;
    std::string mFailOnKey;
    std::string mStallOnKey;
    std::atomic<int>* mStalls;
    std::chrono::milliseconds mStallLimit;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mClosed = false;
};

// Installs the double's maker for its life, then puts the previous one back.
class JobListSessions {
  public:
    explicit JobListSessions(std::vector<std::string>& events)
        : events(events), mPrevious(setDTSoapSessionFactory(maker())) {}
    ~JobListSessions() { setDTSoapSessionFactory(std::move(mPrevious)); }
    JobListSessions(const JobListSessions&) = delete;
    JobListSessions& operator=(const JobListSessions&) = delete;

    std::vector<std::string>& events;
    std::string failOnKey;
    std::string stallOnKey;
    // Calls that began to stall.
    std::atomic<int> stalls{0};
    bool failOnOpen = false;

  private:
    DTSoapSessionFactory maker() {
        return [this](const ustring& first, const ustring& second,
                      const ustring& installation) -> std::unique_ptr<DTSoapHelper> {
            events.push_back("open " + first.str() + "|" + second.str() + "|" + installation.str());
            if (failOnOpen)
                throw std::runtime_error("no job-list service");
            return std::make_unique<JobListSessionDouble>(events, failOnKey, stallOnKey, &stalls);
        };
    }
    DTSoapSessionFactory mPrevious;
};

// Waits (at most ten seconds) until the application's job-list reports are
// all sent; whether they are.
inline bool jobReportsSent(const TSApplication& application) {
    for (int i = 0; i < 10000 && application.pendingJobReports() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return application.pendingJobReports() == 0;
}

} // namespace apptest
