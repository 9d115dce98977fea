// A job-list session of our own for the document tests: every session opened,
// key reported and session ended becomes a line of a event list the test owns
// ("open first||install-7", "SetInProgress K1 false", "close"). A key named
// in failOnKey makes SetInProgress throw; failOnOpen makes opening throw.
#pragma once

#include "main/DTSoapHelper.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace apptest {

class JobListSessionDouble : public DTSoapHelper {
  public:
    JobListSessionDouble(std::vector<std::string>& events, std::string failOnKey)
        : mEvents(events), mFailOnKey(std::move(failOnKey)) {}
    ~JobListSessionDouble() override { mEvents.push_back("close"); }
    void SetInProgress(const ustring& jobKey, bool inProgress) override {
        mEvents.push_back("SetInProgress " + jobKey.str() + (inProgress ? " true" : " false"));
        if (jobKey.str() == mFailOnKey)
            throw std::runtime_error("job list unreachable");
    }

  private:
    std::vector<std::string>& mEvents;
    std::string mFailOnKey;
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
    bool failOnOpen = false;

  private:
    DTSoapSessionFactory maker() {
        return [this](const ustring& first, const ustring& second,
                      const ustring& installation) -> std::unique_ptr<DTSoapHelper> {
            events.push_back("open " + first.str() + "|" + second.str() + "|" + installation.str());
            if (failOnOpen)
                throw std::runtime_error("no job-list service");
            return std::make_unique<JobListSessionDouble>(events, failOnKey);
        };
    }
    DTSoapSessionFactory mPrevious;
};

} // namespace apptest
