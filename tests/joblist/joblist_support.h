// Helpers of the job-list tests: a job-list peer that the configuration's
// DOVETRACKURL points at for the test's lifetime, and ticket texts.
#pragma once

#include "jobListClient/JobListClient.h"
#include "peers/JobListPeer.h"
#include "ticketHandling/TicketSettings.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace joblisttest {

// A ticket record as JSON text, one destination with the given publication
// and section codes and a key of its own.
inline std::string ticketText(const std::string& publication, const std::string& section = "S1",
                              const std::string& advertiser = "") {
    std::string fields;
    if (!advertiser.empty())
        fields = R"(,"userFields":{"ACNm":{"value":")" + advertiser + R"("}})";
    return R"({"identifier":"T-)" + publication + R"(","destinations":[{"publication":[")" +
           publication + R"("],"section":[")" + section +
           R"("],"style":"process","namedSize":"Half page","width":200.0,"depth":100.0)" + fields +
           "}]}\n";
}

inline std::vector<peers::JobListJob> threeJobs() {
    return {
        {"K1", "Newjob", "Booking 1", "Orvik News", "Sports", ticketText("P1")},
        {"K2", "Parked", "Booking 2", "Orvik News", "Sports", ticketText("P2")},
        {"K3", "Returned", "Booking 3", "Kelvarn Post", "Arts", ticketText("P3")},
    };
}

// The peer with DOVETRACKURL pointing at it; the value goes with it.
class PeerFixture : public ::testing::Test {
  protected:
    explicit PeerFixture(bool tls = false) : mPeer(tls) {}
    void SetUp() override { setConfigValue("DOVETRACKURL", ustring(mPeer.url())); }
    void TearDown() override {
        setConfigValue("DOVETRACKURL", ustring());
        setConfigValue("TIMEOUT", ustring());
        setConfigValue("JOBLISTMAXMB", ustring());
    }
    JobListClient client() { return JobListClient("user 1", "secret-part", "install-7"); }

    peers::JobListPeer mPeer;
};

// Runs a call on a thread of its own and waits for it at most limit (a hang
// guard, not a speed check): false when it did not end in time.
template <class Call, class Rep, class Period>
bool endsWithin(Call&& call, std::chrono::duration<Rep, Period> limit) {
    auto done = std::async(std::launch::async, std::forward<Call>(call));
    return done.wait_for(limit) == std::future_status::ready;
}

} // namespace joblisttest
