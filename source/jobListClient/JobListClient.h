// The client of the job-list web service: one object holds the service
// user's credentials, the installation identifier and a SOAP proxy, and
// fetches the job list with every job's ticket, reads the list's change
// stamp, resets a job and reports a job in progress or finished.
//
// Calls on one client must not overlap (they share the proxy's context);
// CloseSocket is the one call another thread may make while a call waits on
// the network: it ends that call, which then fails; a GetJobs in progress
// asks for no further ticket and fails. The close holds: every call started
// afterwards fails at once without connecting, until the owner lets calls
// run again with Reopen (a caller that makes several calls in a row, such as
// marking several jobs, is thus ended by one close, not one call per close).
//
// Every exchange is bounded: connecting, sending and each wait for data by
// the configuration value TIMEOUT (seconds, 120 when missing or unreadable),
// a reply by 64 MiB, its nesting by 32 levels and a job array by
// 100001 jobs. A job's ticket above kMaxTicketBytes (16 MiB, as a ticket
// file) is not read: its job is left out. A whole GetJobs keeps at most the
// configuration value JOBLISTMAXMB (MiB of ticket text, 256 when missing or
// unreadable): past it the fetch fails and keeps nothing. A reply's body
// must be well-formed UTF-8, checked as it arrives
// (jobListClient/ReplyTextGuard.h): a call whose reply is not fails with
// SOAP_UTF_ERROR (a job list fails, a ticket leaves its job out); the HTTP
// header and the chunk framing are not checked. With the preference UseProxy
// on, calls go through the preferences' HTTP proxy. Credentials are never
// logged.
#pragma once

#include "app/DTSoapHelper.h"
#include "jobListClient/DTEntity.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TessarinSoapProxy;

class JobListClient : public DTSoapHelper {
  public:
    static constexpr int kDefaultTimeoutSeconds = 120;
    static constexpr std::uint64_t kDefaultFetchLimitMiB = 256;

    JobListClient(const ustring& firstPart, const ustring& secondPart, const ustring& tessarinID);
    ~JobListClient() override;
    JobListClient(const JobListClient&) = delete;
    JobListClient& operator=(const JobListClient&) = delete;

    // Fills the list with the jobs whose tickets could be read, in the
    // service's order; true when the job list itself was read.
    bool GetJobs(DTEntityList& list, bool showOnlyMyJobs);
    // The change stamp; empty when the service sent none. Throws
    // std::runtime_error with the status code as its text when the call fails.
    ustring GetLastUpdate();
    // Asks the service to reset the job's status; true when the call succeeded.
    bool Reset(const ustring& id);
    // Reports the job in progress (a layout is made from it) or finished;
    // true when the call succeeded.
    bool ReportProgress(const ustring& id, bool inProgress);
    void SetInProgress(const ustring& jobKey, bool inProgress) override {
        ReportProgress(jobKey, inProgress);
    }
    // Ends a call that waits on the network and refuses the calls after it
    // until Reopen (from any thread).
    void CloseSocket() override;
    // Lets calls run again after CloseSocket (the owner, between calls).
    void Reopen();
    // Whether CloseSocket was called and no Reopen followed.
    bool isClosed() const;

    // The status code of the last call (0: success).
    int lastError() const { return mLastError; }
    // What failed in the last call, in words for the user (which service
    // address, and why); empty after a success.
    const ustring& lastErrorText() const { return mLastErrorText; }
    // The endpoint the calls go to (blank-separated URLs are tried in turn).
    const char* endpoint() const;

  private:
    struct Connection;
    std::unique_ptr<TessarinSoapProxy> mProxy;
    ustring mEndpoint;
    ustring mFirstPart;
    ustring mSecondPart;
    ustring mTessarinID;
    std::string mProxyHost;
    std::string mProxyUser;
    std::string mProxyPassword;
    std::unique_ptr<Connection> mConnection;
    int mLastError = 0;
    ustring mLastErrorText;

    int finish(int code);
    int replyCode(int code);
    int fail(int code, ustring text);
    ustring describe(int code) const;
};

// Installs the job-list client as the maker of DTSoapHelper sessions.
void installJobListSessions();
