// What a finished document leaves behind, through the hooks the application
// installs at start-up: closing a document in state 15 or 19 writes the job
// into "TS Checked Jobs.txt" and, for a user who tracks such jobs, into
// ".TransactionLog" (read back by tests/data/txlog/make_txlog.py); other
// states write nothing. Reporting a finished job to the job list goes
// through one session, key by key, with a refresh of the job list after
// each.
#include "JobListSessionDouble.h"
#include "ScriptedDocumentView.h"
#include "app_fixture.h"
#include "txlog_support.h"

#include "app/TSDocument.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace document_job_record_test {

namespace {

using apptest::DocumentViewScope;

struct Tracking {
    bool uploads = false;
    bool discards = false;
};

// The reference database (user "u-1", credential part "first") with the
// user's tracking flags, in the form the preferences name.
std::string makeDatabase(const apptest::Scratch& scratch, Tracking tracking) {
    return tsdbtest::encodedReferenceDatabase(
        scratch.file("jobs.db"), "UPDATE user SET trackUploads=?, trackDiscards=?, syncTime=?",
        {int64_t(tracking.uploads), int64_t(tracking.discards), ustring("2026-12-01T08:30:05Z")});
}

// The console view with a job list whose refreshes are noted.
class JobListView : public TSApplicationCmdLine {
  public:
    JobListView(std::ostream& err, std::vector<std::string>& events)
        : TSApplicationCmdLine(err), mEvents(events) {}
    void refreshDovetrackWindow() override { mEvents.push_back("refresh"); }

  private:
    std::vector<std::string>& mEvents;
};

TSApplication* startWithView(apptest::AppWorld& world, TSApplicationCmdLine* view) {
    world.view = view;
    return createApplicationController(*view, std::make_unique<apptest::FakeFactory>());
}

ustring dataFolder() {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.lockForRead();
    const ustring folder = preferences.dataFolder();
    preferences.unlockRead();
    return folder;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         tab = line.find('\t', start)) {
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return out;
}

// The values of one item code in the decoded records, in record order.
std::vector<std::string> itemValues(const std::string& records, const std::string& code) {
    const std::string open = "<q" + code + ">", close = "</q" + code + ">";
    std::vector<std::string> values;
    for (std::size_t at = records.find(open); at != std::string::npos;
         at = records.find(open, at + 1)) {
        const std::size_t from = at + open.size();
        values.push_back(records.substr(from, records.find(close, from) - from));
    }
    return values;
}

// ---- the job transaction log at close ---------------------------------------------

TEST(DocumentJobRecord, ClosingWritesTheTransactionLogAsTheUserTracks) {
    struct Case {
        const char* name;
        int state;
        Tracking tracking;
        bool textLines;
        const char* disc; // DISC of the records; null: no records
    };
    const Case cases[] = {
        {"sent, uploads tracked", kStateDone, {true, false}, true, "0"},
        {"sent, uploads not tracked", kStateDone, {false, true}, true, nullptr},
        {"discarded, discards tracked", kStateReady, {false, true}, true, "1"},
        {"discarded, discards not tracked", kStateReady, {true, false}, true, nullptr},
        {"faults", kStateFaults, {true, true}, false, nullptr},
        {"sending", kStateUploading, {true, true}, false, nullptr},
        {"checking", kStateChecking, {true, true}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::AppWorld world;
        TSPreferences::instance().setValue("DatabaseSpec",
                                           makeDatabase(world.scratch, c.tracking).c_str());
        setJobRecorder({});
        world.start(); // installs the transaction-log recorder
        const std::string data = dataFolder().str();
        ASSERT_FALSE(data.empty());

        DocumentViewScope views;
        auto* document = new TSDocument(nullptr);
        document->inputFile = UFileSpecCore(world.scratch.write("Spring ad.pdf", "%PDF").c_str());
        txlogtest::Job job;
        job.op = "Operator One";
        job.destinations = {txlogtest::dest("P1"), txlogtest::dest("P2"), txlogtest::dest("P3")};
        document->ticket = txlogtest::ticketOf(job);
        document->setState(c.state);
        const std::string outputName = document->firstOutputFileName().str();
        ASSERT_FALSE(outputName.empty());
        delete views.last; // the window closes and takes its document

        const std::string textLog = data + "/TS Checked Jobs.txt";
        const std::string binaryLog = data + "/.TransactionLog";
        ASSERT_EQ(apptest::exists(textLog), c.textLines);
        if (c.textLines) {
            const std::vector<std::string> lines = apptest::lines(apptest::readFile(textLog));
            ASSERT_EQ(lines.size(), 3u);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::vector<std::string> f = fields(lines[i]);
                ASSERT_EQ(f.size(), 18u) << lines[i];
                EXPECT_EQ(f[1], outputName);
                EXPECT_EQ(f[5], "P" + std::to_string(i + 1));
                EXPECT_EQ(f[14], "Operator One");
                EXPECT_EQ(f[16], c.state == kStateReady ? "1" : "0");
            }
        }
        ASSERT_EQ(apptest::exists(binaryLog), c.disc != nullptr);
        if (c.disc == nullptr)
            continue;
        const std::string records = txlogtest::script({"records", binaryLog});
        EXPECT_EQ(itemValues(records, "BUMP"), (std::vector<std::string>{"0", "1", "2"}));
        EXPECT_EQ(itemValues(records, "USER"), (std::vector<std::string>(3, "u-1")));
        EXPECT_EQ(itemValues(records, "PUBC"), (std::vector<std::string>{"P1", "P2", "P3"}));
        EXPECT_EQ(itemValues(records, "DISC"), (std::vector<std::string>(3, c.disc)));
        EXPECT_EQ(itemValues(records, "FNAM"), (std::vector<std::string>(3, outputName)));
        EXPECT_NE(records.find("\"header\": 3"), std::string::npos) << records;
        EXPECT_EQ(apptest::readFile(world.scratch.file("roaming/VAV Preferences")).size(), 68u);
    }
}

// ---- the job-list report -----------------------------------------------------------

TEST(DocumentJobRecord, JobDoneReportsEveryKeyInOneSessionAndRefreshesTheList) {
    const std::vector<std::string> everyKey = {"open first||install-7",
                                               "SetInProgress K1 false",
                                               "refresh",
                                               "SetInProgress K4 false",
                                               "refresh",
                                               "SetInProgress K5 false",
                                               "refresh",
                                               "close"};
    struct Case {
        const char* name;
        bool done;
        bool withDatabase;
        bool withSessions;
        const char* destinations;
        std::vector<std::string> events;
    };
    const char* keyed = R"([{"dtkey":["K1","K2"]},{"identifier":"x"},{"dtkey":[""]},)"
                        R"({"dtkey":["K4"]},{"dtkey":["K5"]}])";
    const Case cases[] = {
        {"done", true, true, true, keyed, everyKey},
        {"not done", false, true, true, keyed, {}},
        {"no database", true, false, true, keyed, {}},
        {"no job-list service", true, true, false, keyed, {}},
        {"no keys",
         true,
         true,
         true,
         R"([{"identifier":"x"}])",
         {"open first||install-7", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::AppWorld world;
        if (c.withDatabase)
            TSPreferences::instance().setValue("DatabaseSpec",
                                               makeDatabase(world.scratch, {}).c_str());
        std::vector<std::string> events; // the sessions' and the view's in one order
        TSApplication* application = startWithView(world, new JobListView(world.errors, events));
        application->setInstallationId("install-7");
        std::optional<apptest::JobListSessions> sessions;
        if (c.withSessions)
            sessions.emplace(events);
        DocumentViewScope views;
        TSDocument document(nullptr);
        umessage ticket;
        std::istringstream in(std::string(R"({"destinations":)") + c.destinations + "}");
        ustring error;
        ASSERT_TRUE(ticket.read(in, error)) << error.str();
        document.ticket = WTicketT(std::make_shared<umessage>(ticket));

        document.reportJobDone(c.done);

        ASSERT_TRUE(apptest::jobReportsSent(*application));
        EXPECT_EQ(events, c.events);
    }
}

// A stalled job-list service holds neither the document that reports its
// job done nor the program's end: the report runs on its own thread, and
// when the application goes the call under way is ended and the keys after
// it are not sent.
TEST(DocumentJobRecord, AStalledServiceHoldsNeitherTheDocumentNorTheQuit) {
    using Clock = std::chrono::steady_clock;
    apptest::AppWorld world;
    TSPreferences::instance().setValue("DatabaseSpec", makeDatabase(world.scratch, {}).c_str());
    std::vector<std::string> events;
    TSApplication* application = startWithView(world, new JobListView(world.errors, events));
    application->setInstallationId("install-7");
    apptest::JobListSessions sessions(events);
    sessions.stallOnKey = "K1";
    DocumentViewScope views;
    TSDocument document(nullptr);
    umessage ticket;
    std::istringstream in(R"({"destinations":[{"dtkey":["K1"]},{"dtkey":["K2"]}]})");
    ustring error;
    ASSERT_TRUE(ticket.read(in, error)) << error.str();
    document.ticket = WTicketT(std::make_shared<umessage>(ticket));

    Clock::time_point start = Clock::now();
    document.reportJobDone(true);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(application->pendingJobReports(), 1u);
    // The stalled call has begun.
    for (int i = 0; i < 10000 && sessions.stalls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(sessions.stalls.load(), 1);

    start = Clock::now();
    delete world.view; // the application goes with its view
    world.view = nullptr;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(events, (std::vector<std::string>{"open first||install-7", "SetInProgress K1 false",
                                                "CloseSocket", "close"}));
}

} // namespace

} // namespace document_job_record_test
