/*
 * Asks the update service for a newer program version and passes the answer to a display. A start
 * goes through its checks on the calling thread, stores the finished addresses in members and
 * posts one job. The job's first half fetches the reply into members on a worker, and its
 * completion evaluates it, records the time of the check and decides whether to show it. Daily
 * lookups are a chain of delayed calls, each arming the next, which ends when its guard expires.
 * The object must outlive its job, so the destructor cancels it.
 */
#include "updater/SoftwareUpdateLookup.h"

#include "app/JobDispatcher.h"
#include "app/TSApplication.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/ResourceFolders.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/net/FetchURL.h"
#include "utils/thread/Job.h"
#include "widgets/CallLater.h"

#include <boost/thread/thread.hpp>

#include <charconv>
#include <chrono>
#include <exception>
#include <sstream>
#include <utility>

#include <sys/utsname.h>

namespace {

// While a hook is set, start() calls it and returns, so it takes the place of the lookup.
std::function<void(bool)>& hook() {
    static std::function<void(bool)> h;
    return h;
}

// Read when a result is shown, so a display set after the lookup was constructed is still used.
std::function<void(const UpdateResult&)>& display() {
    static std::function<void(const UpdateResult&)> d;
    return d;
}

// Largest reply read: a few lines of text.
constexpr std::uint64_t kMaxReplyBytes = 64 * 1024;

// "major.minor.build" of the running system (the kernel release's first
// three numbers here).
ustring systemVersion() {
    struct utsname names {};
    if (::uname(&names) != 0)
        return "0.0.0";
    unsigned parts[3] = {0, 0, 0};
    const char* p = names.release;
    for (int i = 0; i < 3 && *p != '\0'; ++i) {
        while (*p != '\0' && (*p < '0' || *p > '9'))
            ++p;
        const char* end = p;
        while (*end >= '0' && *end <= '9')
            ++end;
        // Leaves the part at 0 when the run is empty or too large for an unsigned.
        std::from_chars(p, end, parts[i]);
        p = end;
    }
    return ustring(
        (std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]))
            .c_str());
}

// The leading decimal number of a configuration value; 0 when none.
long leadingNumber(const ustring& text) {
    const std::string& s = text.str();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    long value = 0;
    std::from_chars(s.data() + i, s.data() + s.size(), value);
    return value;
}

// A number of the per-user settings (decimal text); 0 when missing.
std::int64_t settingsNumber(const char* name) {
    try {
        UserSettings settings;
        const std::string text = settings.get_string(name, "0").str();
        std::int64_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    } catch (const std::exception&) {
        return 0;
    }
}

int settingsInt(const char* name) {
    const std::int64_t value = settingsNumber(name);
    // Values outside 0 to 2 fall back to 0, the daily interval.
    return value >= 0 && value <= 2 ? static_cast<int>(value) : 0;
}

} // namespace

// Returns the old hook so that a caller can put it back later.
std::function<void(bool)> setSoftwareUpdateHook(std::function<void(bool)> h) {
    return std::exchange(hook(), std::move(h));
}

std::function<void(const UpdateResult&)>
setSoftwareUpdateDisplay(std::function<void(const UpdateResult&)> d) {
    return std::exchange(display(), std::move(d));
}

// Each function looks up the application, dispatcher or display when it is called, not when the
// lookup is built. The lookup can therefore be created before these exist.
SoftwareUpdateLookup::Services SoftwareUpdateLookup::defaultServices() {
    Services services;
    services.now = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    };
    // Each failure ends in an empty text, which start() reports as a missing service user.
    services.userId = []() -> ustring {
        if (theApplication == nullptr)
            return ustring();
        try {
            std::shared_ptr<TSDBReader> reader = theApplication->openDatabaseReader();
            if (!reader)
                return ustring();
            const DBUser user = reader->getUser();
            // One filled part is enough: the other then adds nothing but the joining blank.
            if (user.part1.empty() && user.part2.empty())
                return ustring();
            return user.part1 + " " + user.part2;
        } catch (const std::exception& e) {
            TS_LOG_ERROR("SoftwareUpdateLookup") << "cannot read the service user: " << e.what();
            return ustring();
        }
    };
    services.dispatcher = []() -> worker::JobDispatcher* { return currentJobDispatcher(); };
    services.show = [](const UpdateResult& result) {
        if (display())
            display()(result);
    };
    services.later = [](int milliseconds, std::function<void()> function) {
        callLater(milliseconds, std::move(function));
    };
    return services;
}

SoftwareUpdateLookup::SoftwareUpdateLookup() : SoftwareUpdateLookup(defaultServices()) {}

SoftwareUpdateLookup::SoftwareUpdateLookup(Services services) : mServices(std::move(services)) {}

// Both halves of the job hold a plain pointer to this object, so the job has to be gone before the
// members are destroyed.
SoftwareUpdateLookup::~SoftwareUpdateLookup() {
    // A queued fetch is removed, a running one interrupted and waited for;
    // its completion does not run.
    if (std::shared_ptr<worker::Job> job = mJob.lock()) {
        // An exception leaving a destructor would end the program, so a failed cancel is logged
        // here.
        try {
            if (mJobDispatcher != nullptr)
                mJobDispatcher->cancel(job);
        } catch (const std::exception& e) {
            TS_LOG_ERROR("SoftwareUpdateLookup") << "cannot cancel the lookup: " << e.what();
        }
    }
}

// The lookup holds the job weakly, so it counts as busy for as long as something else, such as the
// dispatcher, still owns the job.
bool SoftwareUpdateLookup::busy() const {
    return !mJob.expired();
}

void SoftwareUpdateLookup::dailyUpdateCheck() {
    start(false);
    armDailyUpdateCheck();
}

void SoftwareUpdateLookup::armDailyUpdateCheck() {
    // The old guard has no other owner, so replacing it expires the weak copies in calls armed
    // earlier. Those calls then do nothing and two chains cannot run side by side.
    mDailyGuard = std::make_shared<int>(0);
    armDaily(mDailyGuard);
}

void SoftwareUpdateLookup::armDaily(std::weak_ptr<int> guard) {
    if (!mServices.later)
        return;
    // The guard must be tested before any member is touched, because the plain this pointer may be
    // dangling by the time the call runs.
    mServices.later(kDailyMilliseconds, [this, guard] {
        // Gone, or armed anew since: this chain ends here.
        if (guard.expired())
            return;
        start(false);
        armDaily(guard);
    });
}

void SoftwareUpdateLookup::start(bool force) {
    if (hook()) {
        hook()(force);
        return;
    }
    // Logs the reason in both modes but shows it for a forced start alone, so an automatic lookup
    // fails quietly. The time of the last check is not changed, which leaves the lookup due.
    const auto cannotAsk = [&](const char* why) {
        TS_LOG_INFO("SoftwareUpdateLookup::start") << "no update lookup: " << why;
        if (force && mServices.show)
            mServices.show(
                UpdateResult{why, {}, update::runningVersionKey(), settingsInt("FreqUpdate")});
    };
    // 1. Automatic lookups wait for their interval.
    if (!force && !update::lookupDue(settingsInt("FreqUpdate"), settingsNumber("LastUpdateCheck"),
                                     mServices.now()))
        return;
    // 2. One fetch at a time; a forced start makes the running one show.
    if (busy()) {
        // handleReply() reads this flag when the fetch ends, so raising it now makes a fetch begun
        // automatically show its result. An automatic start leaves the flag as it is and cannot
        // silence a forced one.
        if (force)
            mForce = true;
        return;
    }
    mForce = force;
    // 3. The addresses.
    const ustring primary = getConfigValue("SOFTWAREUPDATE1");
    const ustring fallback = getConfigValue("SOFTWAREUPDATE2");
    if (primary.empty())
        return cannotAsk(update::kNoUpdateAddress);
    // The fallback is optional, but one that is set and not allowed stops the whole lookup even
    // when the primary address is fine.
    if (!update::isAllowedAddress(primary) ||
        (!fallback.empty() && !update::isAllowedAddress(fallback)))
        return cannotAsk(update::kInsecureUpdateAddress);
    // 4. The service user.
    update::Query query;
    query.uid = mServices.userId ? mServices.userId() : ustring();
    if (query.uid.empty())
        return cannotAsk(update::kNoServiceUser);
    worker::JobDispatcher* dispatcher = mServices.dispatcher ? mServices.dispatcher() : nullptr;
    if (dispatcher == nullptr)
        return;
    // 5. The query.
    mRunningKey = update::runningVersionKey();
    query.curVer = mRunningKey;
    query.osver = systemVersion();
    query.locale = ui_language_code();
    mPrimaryURL = update::queryURL(primary, query);
    mFallbackURL = fallback.empty() ? ustring() : update::queryURL(fallback, query);
    // A missing, zero, negative or over-long value gives 30 seconds: "45" is used as it is, "7200"
    // becomes 30.
    const long timeout = leadingNumber(getConfigValue("TIMEOUT"));
    mTimeoutSeconds = timeout > 0 && timeout <= 3600 ? timeout : 30;
    // The user's identity stays out of the log, in plain and scrambled form.
    TS_LOG_INFO("SoftwareUpdateLookup::start")
        << "productID= " << query.productID << "\ncurVer= " << query.curVer << "\nos= " << query.os
        << "\nosver= " << query.osver << "\narch= " << query.arch << "\nlocale= " << query.locale
        << "\nupdate lookup1: " << update::loggableURL(primary, query) << "\nupdate lookup2: "
        << (fallback.empty() ? ustring() : update::loggableURL(fallback, query));
    // 6. The fetch, on a worker.
    auto job =
        std::make_shared<worker::LambdaJob>([this] { fetchReply(); }, [this] { handleReply(); });
    // Stored before posting, so busy() and the destructor know the job from the moment the
    // dispatcher has it.
    mJob = job;
    mJobDispatcher = dispatcher;
    dispatcher->post(job);
}

// Runs on the worker. It reads the addresses and the timeout that start() set before posting and
// leaves its result in mReply or mError, which handleReply() reads afterwards.
void SoftwareUpdateLookup::fetchReply() {
    mReply.clear();
    mError = ustring();
    FetchURLOptions options;
    options.protocols = "http,https";
    options.connect_timeout_seconds = mTimeoutSeconds;
    options.stall_timeout_seconds = mTimeoutSeconds;
    options.max_redirects = 3;
    options.max_body_bytes = kMaxReplyBytes;
    options.require_success_status = true;
    // Lets an interruption of the worker thread stop a transfer that is under way, not just the
    // step between two addresses.
    options.cancelled = [] { return boost::this_thread::interruption_requested(); };
    ustring firstError;
    bool first = true;
    for (const ustring& url : {mPrimaryURL, mFallbackURL}) {
        if (boost::this_thread::interruption_requested())
            break;
        // A fresh buffer for each address, so a partial body from a failed primary is not mixed
        // into the fallback's reply.
        std::ostringstream body;
        ustring error;
        // An absent fallback also lands here. Its "timeout" is not reported, because the first
        // address's outcome is the one kept.
        if (url.empty() || !update::isAllowedAddress(url)) {
            error = "timeout";
        } else if (!FetchURL(url, body, options)) {
            error = "timeout";
        }
        if (error.empty() && !body.str().empty()) {
            mReply = body.str();
            return;
        }
        if (first)
            firstError = error;
        first = false;
    }
    mError = firstError;
    // Reached with no error when the primary answered with an empty body and the fallback brought
    // nothing either. Without this text, evaluate() would take the empty reply for a successful
    // fetch.
    if (mError.empty() && mReply.empty())
        mError = "kNetworkErrorOccured"; // answered, but with nothing
}

void SoftwareUpdateLookup::handleReply() {
    const update::Outcome outcome = update::evaluate(mError, mReply, mRunningKey);
    for (const auto& [key, value] : outcome.table)
        TS_LOG_DEBUG("SoftwareUpdateLookup::handleReply") << key << " = " << value;
    // Only a complete reply moves the time of the last check, so after a failure the next
    // automatic start tries again without waiting out the interval. If the time cannot be saved,
    // the result is still shown.
    if (outcome.complete) {
        try {
            UserSettings settings;
            settings.set_string("LastUpdateCheck", std::to_string(mServices.now()).c_str());
        } catch (const std::exception& e) {
            TS_LOG_ERROR("SoftwareUpdateLookup") << e.what();
        }
    }
    if (!update::shouldShow(mForce, outcome) || !mServices.show)
        return;
    mServices.show(
        UpdateResult{outcome.error, outcome.table, mRunningKey, settingsInt("FreqUpdate")});
}
