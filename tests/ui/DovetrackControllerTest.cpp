// The job-list controller against the job-list peer: fetching and the
// change stamp, invalidations and scope switches while a fetch waits on the
// network, the filters, the service calls of the ticket actions and the
// state without a database.
#include "DovetrackTestSupport.h"
#include "gui_test.h"
#include "tickets/ticket_database.h"

#include <QProcess>
#include <QSystemTrayIcon>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace dovetracktest;

class DovetrackController : public DovetrackFixture {};

TEST_F(DovetrackController, FetchTakesTheListOnceAndThenOnlyTheStamp) {
    peer.setJobs({job("K1", "Newjob"), job("K2", "Parked"), job("K3", "Returned")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    EXPECT_EQ(c.jobs().size(), 3u);
    EXPECT_EQ(c.visibleRowCount(), 3);
    EXPECT_EQ(c.storedStamp(), "stamp-1");
    EXPECT_EQ(c.availableTicketCount(), 2);
    EXPECT_EQ(callCount("GetJobTicket"), 3u);

    // A poll with the same stamp reads nothing more.
    const int before = c.completedFetches();
    ASSERT_TRUE(QMetaObject::invokeMethod(&c, "refreshList"));
    ASSERT_TRUE(waitFetches(before + 1));
    EXPECT_EQ(callCount("GetLastUpdate"), 2u);
    EXPECT_EQ(callCount("GetAllJobs"), 1u);
    EXPECT_EQ(c.jobs().size(), 3u);

    // A new stamp brings the new list.
    peer.setJobs({job("K1", "Newjob")});
    peer.setStamp("stamp-2");
    ASSERT_TRUE(QMetaObject::invokeMethod(&c, "refreshList"));
    ASSERT_TRUE(waitFetches(before + 2));
    EXPECT_EQ(c.jobs().size(), 1u);
    EXPECT_EQ(c.storedStamp(), "stamp-2");

    // A failing stamp call keeps the list and the stamp and shows the error.
    peer.script("GetLastUpdate", peers::JobListScript::Fault, {}, 1);
    ASSERT_TRUE(QMetaObject::invokeMethod(&c, "refreshList"));
    ASSERT_TRUE(waitFetches(before + 3));
    EXPECT_EQ(c.jobs().size(), 1u);
    EXPECT_EQ(c.storedStamp(), "stamp-2");
    EXPECT_FALSE(c.errorText().empty());
    // The next fetch clears it.
    ASSERT_TRUE(fetch());
    EXPECT_TRUE(c.errorText().empty());
}

namespace dovetrack_controller_test {

// The ticket tests' reference database (its publisher R1 names
// "Process_R1.icc" for colour and "Gray_R1.icc" for "mono"), opened with
// the roaming folder it makes for itself given back afterwards.
std::shared_ptr<TSDBReader> profileDatabase() {
    const char* roaming = std::getenv("TS_APPDATA_DIR");
    const std::string kept = roaming != nullptr ? roaming : "";
    std::shared_ptr<TSDBReader> reader = tickettest::TicketDatabase::reader();
    if (roaming != nullptr)
        ::setenv("TS_APPDATA_DIR", kept.c_str(), 1);
    else
        ::unsetenv("TS_APPDATA_DIR");
    return reader;
}

peers::JobListJob profileJob(int i, const char* publisher, const char* publication,
                             const char* style) {
    const std::string key = "K" + std::to_string(i);
    return {key,
            "Newjob",
            "Booking " + key,
            "Orvik News",
            "Sports",
            std::string("{\"identifier\":\"T-") + key + "\",\"destinations\":[{\"publisher\":\"" +
                publisher + "\",\"publication\":[\"" + publication +
                "\"],\"section\":[\"S1\"],\"style\":\"" + style + "\"}]}\n"};
}

} // namespace dovetrack_controller_test

// The output profiles are looked up on the service thread, before the list
// is handed over: a reader asked for on the GUI thread answers nothing, yet
// every job arrives with the profile of its publication and style.
TEST_F(DovetrackController, OutputProfilesArriveResolvedFromTheServiceThread) {
    using namespace dovetrack_controller_test;
    const std::shared_ptr<TSDBReader> reader = profileDatabase();
    ASSERT_TRUE(reader) << "the reference database did not open";
    std::atomic<int> onGui{0}, onService{0};
    DovetrackServices services = setDovetrackServices({});
    services.openReader = [&onGui, &onService, reader]() -> std::shared_ptr<TSDBReader> {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++onGui;
            return nullptr;
        }
        ++onService;
        return reader;
    };
    setDovetrackServices(services);
    std::vector<peers::JobListJob> jobs;
    for (int i = 0; i < 40; ++i)
        jobs.push_back(i % 8 == 7 ? profileJob(i, "G1", "GP", "process") // names no profile
                                  : profileJob(i, "R1", "N1_1", i % 2 == 0 ? "process" : "mono"));
    peer.setJobs(jobs);
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    ASSERT_EQ(c.jobs().size(), jobs.size());
    for (size_t i = 0; i < c.jobs().size(); ++i) {
        const DTEntity& job = c.jobs()[i];
        SCOPED_TRACE(job.jobKey().str());
        const bool none = i % 8 == 7, mono = i % 2 == 1;
        EXPECT_EQ(job.outputProfile().str(), none ? "" : mono ? "Gray_R1.icc" : "Process_R1.icc");
        EXPECT_EQ(job.profileOverridable(), none || !mono);
    }
    EXPECT_EQ(onGui.load(), 0);
    EXPECT_GE(onService.load(), 1);
}

// An invalidation while a fetch reads the list: that fetch stores no stamp
// and one more fetch follows, which takes the service's newer view.
TEST_F(DovetrackController, InvalidationDuringAFetchRunsOneMoreFetch) {
    setConfigValue("TIMEOUT", "1"); // the stalled ticket call gives up
    peer.setJobs({job("K1", "Newjob"), job("K2", "Parked")});
    peer.script("GetJobTicket", peers::JobListScript::Stall, {}, 1);
    TSDovetrackController& c = make();
    c.forceRefresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return callCount("GetJobTicket") >= 1; }));
    // The job changes on the service while the list is read.
    peer.setJobs({job("K1", "TessarinInProgress"), job("K2", "Parked")});
    c.forceRefresh();
    EXPECT_EQ(c.storedStamp(), "invalid");
    ASSERT_TRUE(waitFetches(2));
    EXPECT_EQ(callCount("GetAllJobs"), 2u);
    ASSERT_EQ(c.jobs().size(), 2u);
    EXPECT_TRUE(c.jobs()[0].isInProgress());
    EXPECT_EQ(c.storedStamp(), "stamp-1");
}

// A scope switch while the list call hangs: the GUI does not wait, the old
// call is ended, its end is ignored and the new scope is fetched.
TEST_F(DovetrackController, ScopeSwitchDuringAStalledFetch) {
    peer.setJobs({job("K1", "Newjob")});
    peer.script("GetAllJobs", peers::JobListScript::Stall, {}, 1);
    TSDovetrackController& c = make();
    ASSERT_TRUE(c.usersJobsOnly());
    c.forceRefresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return callCount("GetAllJobs") >= 1; }));
    // The scope already active: nothing happens.
    c.setUsersJobsOnly(true);
    EXPECT_TRUE(c.isFetching());
    c.setUsersJobsOnly(false);
    ASSERT_TRUE(waitFetches(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !c.isFetching(); }));
    const auto calls = peer.calls("GetAllJobs");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fields.at("showOnlyMyJobs"), "true");
    EXPECT_EQ(calls[1].fields.at("showOnlyMyJobs"), "false");
    EXPECT_EQ(c.jobs().size(), 1u);
    EXPECT_EQ(c.completedFetches(), 1);
    // The abandoned call's failure is not shown.
    EXPECT_TRUE(c.errorText().empty());
    EXPECT_EQ(c.storedStamp(), "stamp-1");
}

TEST_F(DovetrackController, ProxyPreferenceRebuildsTheClientAndFetches) {
    peer.setJobs({job("K1", "Newjob")});
    int clients = 0;
    DovetrackServices services = setDovetrackServices({});
    const auto make1 = services.makeClient;
    services.makeClient = [&clients, make1] {
        ++clients;
        return make1();
    };
    setDovetrackServices(services);
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    EXPECT_EQ(clients, 1);
    c.preferenceChanged("SyncInterval");
    EXPECT_EQ(clients, 1);
    c.preferenceChanged("ProxyPort");
    EXPECT_EQ(clients, 2);
    EXPECT_EQ(c.storedStamp(), "invalid");
    ASSERT_TRUE(waitFetches(2));
    EXPECT_EQ(callCount("GetAllJobs"), 2u);
}

TEST_F(DovetrackController, WithoutDatabaseNothingReachesTheService) {
    withDatabase = false;
    peer.setJobs({job("K1", "TessarinInProgress")});
    TSDovetrackController& c = make();
    EXPECT_FALSE(c.hasClient());
    ASSERT_TRUE(fetch());
    EXPECT_TRUE(c.jobs().empty());
    c.resetJobStatus("K1");
    c.createLayout({"K1"});
    c.updateLayout({"K1"});
    QTest::qWait(50);
    EXPECT_TRUE(peer.calls().empty());
    EXPECT_TRUE(layouts.empty());
    EXPECT_TRUE(documents.empty());
    EXPECT_EQ(c.trayIcon(), nullptr);
}

// The day filter: the ceiling of the days from now, taken in 64 bits.
TEST_F(DovetrackController, DayFilterAndHideSent) {
    UDateTime now;
    now.set_now();
    const double hour = 3600.0, day = 24 * hour;
    struct Case {
        const char* key;
        const char* status;
        double offset; // seconds from now; NaN: no date
        bool in7Days;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"A", "Newjob", 7 * day + hour, false}, // day count 8
        {"B", "Newjob", -0.5 * hour, true},     // day count 0
        {"C", "Parked", none, false},           // no date
        {"D", "Returned", 3 * day, true},
        {"E", "Sent", 6 * day, true},
        {"F", "TessarinInProgress", -1.5 * day, false},
        {"G", "Newjob", 7 * day - hour, true},
    };
    std::vector<peers::JobListJob> jobs;
    for (const Case& k : cases) {
        TicketFields f;
        if (!std::isnan(k.offset))
            f.pubDate = isoFromNow(k.offset, now);
        jobs.push_back(job(k.key, k.status, f));
    }
    peer.setJobs(jobs);
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    ASSERT_EQ(c.jobs().size(), std::size(cases));
    const auto visibleKeys = [&] {
        std::string keys;
        for (int row = 0; row < c.visibleRowCount(); ++row)
            keys += c.entityAt(row)->jobKey().str();
        return keys;
    };
    EXPECT_EQ(visibleKeys(), "ABCDEFG");
    c.setFilterDays(7);
    c.rebuildVisibleRows(now);
    std::string expected;
    for (const Case& k : cases)
        if (k.in7Days)
            expected += k.key;
    EXPECT_EQ(visibleKeys(), expected);
    c.setHideSent(true);
    c.rebuildVisibleRows(now);
    EXPECT_EQ(visibleKeys(), "BG");
    c.setFilterDays(-1);
    EXPECT_EQ(visibleKeys(), "ABCFG");
    // The tray counts every waiting job whatever the filters.
    EXPECT_EQ(c.availableTicketCount(), 4);
    c.setHideSent(false);

    // Undated and far dates neither wrap nor pass a day filter.
    UDateTime undated, far, early;
    far.set_time(UDateTime::kLastTime);
    early.set_time(UDateTime::kFirstTime);
    EXPECT_LT(TSDovetrackController::dayCount(undated, now), 0);
    EXPECT_GT(TSDovetrackController::dayCount(far, early), 365);
    EXPECT_LT(TSDovetrackController::dayCount(early, far), 0);
}

TEST_F(DovetrackController, TrayTextCountsWaitingJobs) {
    std::vector<peers::JobListJob> jobs;
    for (int i = 0; i < 10; ++i)
        jobs.push_back(job("K" + std::to_string(i), i < 3 ? "Newjob" : "Returned"));
    peer.setJobs(jobs);
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    EXPECT_EQ(c.trayText(), "3 tickets available");
    for (auto& j : jobs)
        if (j.status == "Newjob")
            j.status = "TessarinInProgress";
    peer.setJobs(jobs);
    peer.setStamp("stamp-2");
    ASSERT_TRUE(fetch());
    EXPECT_TRUE(c.trayText().isEmpty());
    // Offscreen there is no tray: no icon is made.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        EXPECT_EQ(c.trayIcon(), nullptr);
}

// Reset and the layout marks go to the service on its thread, in key
// order, and a fetch follows; a failed call shows in the error text.
TEST_F(DovetrackController, ActionsReachTheServiceInKeyOrder) {
    peer.setJobs({job("K3", "Newjob"), job("K1", "Newjob"), job("K2", "TessarinInProgress")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());

    c.createLayout({"K3", "K1"});
    ASSERT_TRUE(waitFetches(2));
    EXPECT_EQ(layouts, (std::vector<std::string>{"create T-K3 T-K1"}));
    const auto marks = peer.calls("SetInProgress");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].fields.at("id"), "K1");
    EXPECT_EQ(marks[1].fields.at("id"), "K3");
    EXPECT_EQ(marks[0].fields.at("isComplete"), "false");
    EXPECT_EQ(callCount("GetAllJobs"), 2u);
    EXPECT_TRUE(c.errorText().empty());

    c.resetJobStatus("K2");
    ASSERT_TRUE(waitFetches(3));
    ASSERT_EQ(callCount("Reset"), 1u);
    EXPECT_EQ(peer.calls("Reset")[0].fields.at("id"), "K2");
    EXPECT_TRUE(c.errorText().empty());

    peer.script("Reset", peers::JobListScript::Fault, {}, 1);
    c.resetJobStatus("K2");
    ASSERT_TRUE(waitFetches(4));
    EXPECT_NE(c.errorText().str().find("Reset Status failed for job K2"), std::string::npos);

    peer.script("SetInProgress", peers::JobListScript::Http500Plain, {}, 1);
    c.updateLayout({"K1"});
    ASSERT_TRUE(waitFetches(5));
    EXPECT_NE(c.errorText().str().find("K1"), std::string::npos);
}

TEST_F(DovetrackController, LayoutWithATicketThatCannotBeUsedOpensDocuments) {
    peer.setJobs({job("K1", "Newjob"), job("K2", "Newjob")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    badTicket = "T-K2";
    c.createLayout({"K1", "K2"});
    EXPECT_TRUE(layouts.empty());
    EXPECT_EQ(documents, (std::vector<std::string>{" check T-K1 T-K2"}));
    QTest::qWait(50);
    EXPECT_EQ(callCount("SetInProgress"), 0u);

    // No layout application: the failure passes on and nothing is marked.
    badTicket = "(none)";
    layoutRunning = false;
    try {
        c.createLayout({"K1"});
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "no layout process");
    }
    QTest::qWait(50);
    EXPECT_EQ(callCount("SetInProgress"), 0u);
}

TEST_F(DovetrackController, SharedKeyGivesBothTickets) {
    // The service hands out one ticket per key: both jobs carry it.
    peer.setJobs({job("K1", "Newjob"), job("K2", "Newjob"), job("K1", "Parked")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    c.openTickets({"K1"}, false);
    EXPECT_EQ(documents, (std::vector<std::string>{" plain T-K1 T-K1"}));
}

// The ticket check of the program itself without a database: nothing can
// be exported, so Use Ticket opens documents that check their tickets.
TEST_F(DovetrackController, ProgramTicketCheckWithoutDatabaseRefuses) {
    DovetrackServices services = setDovetrackServices({});
    services.validateTickets = nullptr;
    setDovetrackServices(services);
    peer.setJobs({job("K1", "Newjob")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    EXPECT_FALSE(c.validateTickets({c.jobs()[0].ticketCopy()}));
    c.openTickets({"K1"}, true);
    EXPECT_EQ(documents, (std::vector<std::string>{" check T-K1"}));
}

// With a tray (trayer on the virtual display) the icon shows while jobs
// wait, with the count as its tool tip, and hides when none waits.
class XvfbDovetrackTray : public DovetrackFixture {};

TEST_F(XvfbDovetrackTray, IconFollowsWaitingJobs) {
    QProcess tray;
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
    ASSERT_TRUE(tray.waitForStarted(5000)) << "trayer is needed (scripts/setup)";
    ASSERT_TRUE(testsupport::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    peer.setJobs({job("K1", "Newjob"), job("K2", "Parked"), job("K3", "Sent")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    ASSERT_NE(c.trayIcon(), nullptr);
    EXPECT_TRUE(c.trayIcon()->isVisible());
    EXPECT_EQ(c.trayIcon()->toolTip(), "2 tickets available");
    peer.setJobs({job("K1", "Newjob"), job("K2", "Sent"), job("K3", "Sent")});
    peer.setStamp("stamp-2");
    ASSERT_TRUE(fetch());
    EXPECT_EQ(c.trayIcon()->toolTip(), "1 ticket available");
    peer.setJobs({job("K1", "TessarinInProgress")});
    peer.setStamp("stamp-3");
    ASSERT_TRUE(fetch());
    EXPECT_FALSE(c.trayIcon()->isVisible());
    controller.reset();
    tray.terminate();
    tray.waitForFinished(5000);
}

// At start a window left open opens at once, before any fetch; the first
// fetch follows after the start delay.
TEST_F(DovetrackController, StartOpensTheSavedWindowThenFetches) {
    UserSettings().set_bool("DovetrackIsVisible", true);
    UserSettings().set_int("DovetrackFilterDays", 14);
    DovetrackServices services = setDovetrackServices({});
    services.startDelay = 200;
    setDovetrackServices(services);
    peer.setJobs({job("K1", "Newjob")});
    TSDovetrackController& c = make();
    ASSERT_NE(c.window(), nullptr);
    EXPECT_EQ(c.filterDays(), 14);
    EXPECT_TRUE(peer.calls().empty());
    EXPECT_FALSE(c.isFetching());
    ASSERT_TRUE(waitFetches(1));
    EXPECT_EQ(c.jobs().size(), 1u);
    EXPECT_EQ(callCount("GetLastUpdate"), 1u);
}

// An action while a fetch hangs on the network: the GUI does not wait; the
// reset is queued behind the fetch and reaches the service after it.
TEST_F(DovetrackController, ActionsQueueBehindAHangingFetch) {
    setConfigValue("TIMEOUT", "1"); // the stalled stamp call gives up
    peer.setJobs({job("K1", "TessarinInProgress")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    peer.script("GetLastUpdate", peers::JobListScript::Stall, {}, 1);
    c.forceRefresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return callCount("GetLastUpdate") >= 2; }));
    c.resetJobStatus("K1");
    // Returned while the service thread still waits for the stamp.
    EXPECT_EQ(callCount("Reset"), 0u);
    EXPECT_TRUE(c.isFetching());
    ASSERT_TRUE(testsupport::waitUntil([&] { return callCount("Reset") == 1; }));
    // The reset's invalidation runs one more fetch after the hanging one.
    ASSERT_TRUE(waitFetches(3));
    EXPECT_EQ(c.storedStamp(), "stamp-1");
}

// Quitting while a layout's jobs are marked against a stalled service: the
// one close at quit ends the whole marking, not only the mark under way, so
// the GUI waits for none of the time-outs of the keys left.
TEST_F(DovetrackController, QuitDuringAStalledMarkingEndsAtOnce) {
    setConfigValue("TIMEOUT", "2");
    peer.setJobs({job("K1", "Newjob"), job("K2", "Newjob"), job("K3", "Newjob")});
    TSDovetrackController& c = make();
    ASSERT_TRUE(fetch());
    peer.script("SetInProgress", peers::JobListScript::Stall);
    c.createLayout({"K1", "K2", "K3"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return callCount("SetInProgress") >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    controller.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(callCount("SetInProgress"), 1u);
}
