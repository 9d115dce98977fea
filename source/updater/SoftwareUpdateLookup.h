// The lookup of a newer program version.
//
// start() decides whether a lookup is due (FreqUpdate, LastUpdateCheck in
// the per-user settings; a forced lookup always runs), builds the scrambled
// query for the addresses SOFTWAREUPDATE1 and SOFTWAREUPDATE2 of the
// configuration, and fetches the reply on a worker of the application's job
// dispatcher; the reply is read on the GUI thread when the job completes.
// At most one fetch is in flight; destroying the lookup cancels it.
//
// The result goes to the display (the updates window) when a forced lookup
// ends, or when an automatic one finds a newer version. A forced lookup
// that cannot ask (no address, an address that is not https, no service
// user) shows why.
#pragma once

#include "updater/UpdateReply.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace worker {
class Job;
class JobDispatcher;
} // namespace worker

// What the updates window is given.
struct UpdateResult {
    ustring error;                    // empty, or a string-table key
    std::map<ustring, ustring> table; // the reply's keys
    ustring runningKey;               // the running version key
    int frequency = 0;                // FreqUpdate
};

class SoftwareUpdateLookup {
  public:
    // What the lookup needs of the program; tests replace each.
    struct Services {
        // Seconds since 1970.
        std::function<std::int64_t()> now;
        // The service user's part1 and part2 joined by one blank; empty
        // without a database or user.
        std::function<ustring()> userId;
        // The dispatcher that runs the fetch; null: no lookup.
        std::function<worker::JobDispatcher*()> dispatcher;
        // Shows a result (the updates window).
        std::function<void(const UpdateResult&)> show;
        // Calls the function once from the event loop after the delay in
        // milliseconds (callLater); empty: nothing is armed.
        std::function<void(int, std::function<void()>)> later;
    };
    // The delay between two daily lookups.
    static constexpr int kDailyMilliseconds = 86400000;
    // The program's services.
    static Services defaultServices();

    SoftwareUpdateLookup();
    explicit SoftwareUpdateLookup(Services services);
    ~SoftwareUpdateLookup();
    SoftwareUpdateLookup(const SoftwareUpdateLookup&) = delete;
    SoftwareUpdateLookup& operator=(const SoftwareUpdateLookup&) = delete;

    // force false: the automatic lookup; true: a lookup now, whose result
    // always shows.
    void start(bool force);
    // Whether a fetch is in flight.
    bool busy() const;

    // The automatic lookup now, then again every 24 hours.
    void dailyUpdateCheck();
    // The automatic lookup every 24 hours from now on (the first one a day
    // from now). The armed calls hold a guard: they do nothing once this
    // lookup is gone, or once it was armed anew (one daily chain at most).
    void armDailyUpdateCheck();

  private:
    void fetchReply();
    void handleReply();
    void armDaily(std::weak_ptr<int> guard);

    Services mServices;
    std::weak_ptr<worker::Job> mJob;
    worker::JobDispatcher* mJobDispatcher = nullptr;
    bool mForce = false;
    ustring mPrimaryURL;
    ustring mFallbackURL;
    ustring mRunningKey;
    long mTimeoutSeconds = 30;
    // Written by the fetch job, read on the GUI thread after it finished.
    std::string mReply;
    ustring mError;
    // Held while the daily lookups are armed; replaced by each arming.
    std::shared_ptr<int> mDailyGuard;
};

// Called with the force flag of every start (before the lookup runs);
// answers the previous hook.
std::function<void(bool)> setSoftwareUpdateHook(std::function<void(bool)> hook);
// Where results go when the lookup was made with the default services
// (the updates window sets it); answers the previous display.
std::function<void(const UpdateResult&)>
setSoftwareUpdateDisplay(std::function<void(const UpdateResult&)> display);
