// A database made and synchronised end to end against the HG test peer, over
// plain HTTP and over TLS: the local tables and the mech specs' check
// settings equal what tests/data/hg/make_hg_sample.py expects of each
// scenario; the server's second revision reloads only what changed; an
// unchanged server costs only the stamp queries; progress, cancellation, an
// untrusted certificate and the password's absence from logs and traces.
#include "PeerFixture.h"
#include "check_catalogue.h"
#include "settings_json.h"

#include "log_sink_guard.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb/source/sync/HGDLLTCPQuery.h"
#include "tsdb/source/sync/MechSpecSettings.h"
#include "utils/net/ServiceTrust.h"
#include "utils/record/umessage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using tsdbsynctest::kHGSample;
using tsdbsynctest::kSampleUser;
using Ordinals = std::vector<int>;
using Rows = std::vector<std::vector<std::string>>;

// A local value as the sample's expected rows write it: NULL as the empty
// text, a whole real number without its ".0".
std::string expectedForm(std::string text) {
    if (text.size() > 2 && text.ends_with(".0") &&
        text.find_first_not_of("-0123456789", 0) == text.size() - 2)
        text.resize(text.size() - 2);
    return text;
}

// The rows of a local table in the given columns, sorted.
Rows localRows(SQLDB& db, const std::string& table, const std::vector<std::string>& columns) {
    Rows rows;
    std::unique_ptr<SQLDB::select_statement> statement = db.selectStatement(ustring(table), "");
    while (statement->step()) {
        std::map<std::string, std::string> values;
        for (int32_t i = 0; i < statement->columnCount(); ++i)
            values[statement->columnName(i).str()] = expectedForm(statement->columnText(i).str());
        std::vector<std::string> row;
        for (const std::string& column : columns) {
            const auto found = values.find(column);
            row.push_back(found == values.end() ? "<no column " + column + ">" : found->second);
        }
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

class SyncEndToEnd : public tsdbsynctest::UpdaterRunFixture,
                     public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        UpdaterRunFixture::SetUp();
        if (GetParam())
            startPeer(true);
        // The check catalogue the expected settings were made with.
        std::string error;
        const auto catalogue =
            tsdbsynctest::catalogueFromTable(std::string(kHGSample) + "/catalogue.tsv", &error);
        ASSERT_TRUE(catalogue) << error;
        previousCatalogue = mechSpecCheckCatalogue();
        setMechSpecCheckCatalogue(catalogue);
    }
    void TearDown() override {
        setMechSpecCheckCatalogue(previousCatalogue);
        UpdaterRunFixture::TearDown();
    }

    // A new database at path name (in the shared folder) for the sample user.
    void create(const std::string& name = "tessarin") {
        updater.reset();
        access.reset();
        spec.path = UFileSpecCore(scratch.file("shared/" + name + ".db").c_str());
        access = TSDBAccess::createNew(spec, options, settings, kSampleUser);
        ASSERT_TRUE(access);
    }
    std::vector<peers::HGRequest> newRequests(int ordinal) const {
        std::vector<peers::HGRequest> out;
        const auto all = peer->requests();
        for (std::size_t i = asked; i < all.size(); ++i)
            if (all[i].ordinal == ordinal)
                out.push_back(all[i]);
        return out;
    }

    // The scenario's choices, made through the selection operations.
    void choose(const std::string& scenario) {
        startUpdater();
        if (scenario == "all") {
            updater->setCountryChoices(
                {{"GB", "", "ALL"}, {"DE", "", "ALL"}, {"AT", "", "ALL"}, {"FR", "", "ALL"}});
        } else if (scenario == "none") {
            updater->setCountryChoices({{"GB", "", ""}});
        } else {
            updater->setCountryChoices({{"GB", "", "ALL"}});
            std::vector<DBPublisherPublication> list;
            updater->getCountryPublications("DE", list);
            for (DBPublisherPublication& p : list)
                p.include = p.publicationID == 1002 || p.publicationID == 1006;
            ASSERT_EQ(updater->setPublicationSelection("DE", list), ustring("SELECTED"));
        }
    }
    // One synchronisation run with a new updater, committed.
    void syncOnce() {
        startUpdater();
        EXPECT_TRUE(updater->sync(dataSpec(), false));
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_TRUE(updater->commit());
    }

    // Every expected table and the mech specs' settings of the scenario;
    // the columns named in leftOut are not compared.
    void expectScenario(const std::string& scenario, const std::set<std::string>& leftOut = {}) {
        const fs::path folder = fs::path(kHGSample) / "expected" / scenario;
        SQLDB& db = *access->store();
        for (const char* table : {"publisher", "publication", "section", "colour", "mechspec",
                                  "size", "style", "colourProfile", "country", "user"}) {
            SCOPED_TRACE(table);
            peers::HGTable expected;
            std::string error;
            ASSERT_TRUE(expected.load((folder / (std::string(table) + ".tsv")).string(), &error))
                << error;
            for (std::size_t c = expected.columns.size(); c-- > 0;) {
                if (leftOut.count(expected.columns[c]) == 0)
                    continue;
                expected.columns.erase(expected.columns.begin() + std::ptrdiff_t(c));
                for (auto& row : expected.rows)
                    if (c < row.size())
                        row.erase(row.begin() + std::ptrdiff_t(c));
            }
            Rows want = expected.rows;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(localRows(db, table, expected.columns), want);
        }
        std::ifstream in(folder / "mechspec_settings.json");
        ASSERT_TRUE(in) << "missing " << (folder / "mechspec_settings.json");
        const nlohmann::json want = nlohmann::json::parse(in);
        std::vector<DBMechSpec> specs;
        db.select(DBMechSpec::fieldDescriptors(), "mechspec", "", specs);
        EXPECT_EQ(specs.size(), want.size());
        TSDBReader reader(access);
        for (const DBMechSpec& spec : specs) {
            SCOPED_TRACE("mech spec " + std::to_string(spec.mechSpecID));
            const std::shared_ptr<umessage> settings = reader.getMechSpecSettings(spec);
            ASSERT_TRUE(settings);
            const std::string id = std::to_string(spec.mechSpecID);
            ASSERT_TRUE(want.contains(id));
            // As the sample writes them: "P" always a list, without the
            // colour profiles the reader adds.
            const nlohmann::json got = tsdbsynctest::settingsJson(
                *settings, {"Setting_ProcessProfile", "Setting_GrayscaleProfile"}, {"P"});
            EXPECT_EQ(got, want[id]) << "got " << got.dump(1) << "\nwant " << want[id].dump(1);
        }
    }

    std::shared_ptr<const MechSpecCheckCatalogue> previousCatalogue;
};

TEST_P(SyncEndToEnd, EveryScenarioLeavesTheExpectedTables) {
    for (const char* scenario : {"all", "selected", "delta", "none"}) {
        SCOPED_TRACE(scenario);
        // A peer per scenario: one serves a limited number of connections.
        startPeer(GetParam());
        create(scenario);
        choose(scenario);
        syncOnce();
        if (std::string(scenario) == "delta") {
            // Revision 2: publishers 101 (GB) and 106 (DE) restamped, 1013
            // of 101 gone, 1041 of 106 new (DE takes only its selection).
            peer->setRevision(2);
            syncOnce();
            std::vector<std::vector<std::string>> reloaded;
            for (const peers::HGRequest& r : newRequests(8))
                reloaded.push_back(r.parameters);
            EXPECT_EQ(reloaded,
                      (std::vector<std::vector<std::string>>{{"1", "101~"}, {"1", "106~"}}));
            EXPECT_EQ(column(*access->store(),
                             "SELECT count(*) FROM publication WHERE publicationID=1013;"),
                      "0");
        }
        expectScenario(scenario);
        // What was published is what a fresh access reads.
        updater.reset();
        access.reset();
        access = open();
        ASSERT_TRUE(access);
        expectScenario(scenario);
    }
}

// A server that sends country, publisher, publication and mech spec rows
// twice does not block this or any later run at the unique indexes, nor
// make a country twice: the first of each row is kept.
TEST_P(SyncEndToEnd, RowsTheServerRepeatsAreKeptOnce) {
    for (const int ordinal : {2, 8, 9, 12})
        peer->setHook(ordinal, 0, peers::HGHook::RepeatedRows);
    create("repeated");
    choose("all");
    syncOnce();
    expectScenario("all");
}

TEST_P(SyncEndToEnd, AnUnchangedServerCostsOnlyTheStampQueries) {
    create();
    syncOnce();
    syncOnce();
    EXPECT_EQ(newOrdinals(), (Ordinals{1, 24, 2, 6, 25}));
    EXPECT_EQ(reports, (std::vector<int>{1, 2, 3, 4, 100}));
}

TEST_P(SyncEndToEnd, ProgressStaysBelowTheEndWithSeveralUpdatedCountries) {
    create();
    choose("all");
    syncOnce();
    EXPECT_EQ(newRequests(8).size(), 4u); // every country had updates
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back(), 100);
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_LE(reports[i], 99) << i;
        if (i > 0)
            EXPECT_LE(reports[i - 1], reports[i]) << i;
    }
}

TEST_P(SyncEndToEnd, ACancelEndsTheRunWithinASecond) {
    struct Case {
        const char* what;
        const char* database;
        peers::HGHook hook;
        const char* text;
        double retryWait;
    } cases[] = {
        {"during a stalled reply", "stall", peers::HGHook::Stall, "3000", 0.05},
        {"during a retry wait", "retry", peers::HGHook::Http500, "", 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.retryWaitSeconds = c.retryWait;
        peer->clearHooks();
        create(c.database);
        choose("all");
        // The second country's (DE's) publisher reload fails to arrive.
        startUpdater();
        // The peer counts the attempts of an ordinal over its whole life.
        const Ordinals all = ordinals();
        const auto before = std::size_t(std::count(all.begin(), all.end(), 8));
        peer->setHook(8, int(before) + 2, c.hook, c.text);
        bool result = true;
        boost::thread worker([&] { result = updater->sync(dataSpec(), false); });
        ASSERT_TRUE(waitForRequests(8, before + 2));
        boost::this_thread::sleep(boost::posix_time::milliseconds(300));
        const auto cancelled = std::chrono::steady_clock::now();
        worker.interrupt();
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
        EXPECT_FALSE(result);
        ASSERT_FALSE(comments.empty());
        EXPECT_EQ(comments.back(), "Update cancelled");
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(updater->state(), TSDBUpdater::kFailed);
        EXPECT_FALSE(access->updateLocked());
        SQLDB& db = *access->store();
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(column(db, "SELECT name FROM sqlite_temp_master;"), "");
        // GB's reload is kept, DE's undone, AT and FR never started.
        EXPECT_EQ(column(db, "SELECT DISTINCT countryCode FROM publisher;"), "GB");
        EXPECT_EQ(column(db, "SELECT count(*) FROM publication WHERE publisherID IN (SELECT "
                             "publisherID FROM publisher);"),
                  column(db, "SELECT count(*) FROM publication;"));
        EXPECT_NE(column(db, "SELECT count(*) FROM publication;"), "0");
        updater.reset();
        // A later updater may take the permission.
        EXPECT_TRUE(access->createUpdater(settings));
        // The next run, on the copy the cancelled one left (as a retry
        // opens it), keeps GB's complete reload and brings the rest: the
        // same tables as a run never cancelled. (The publications' include
        // flag is the selection's own mark, set on the rows a selection
        // pass finds: GB's rows got it from the second run's pass.)
        access.reset();
        access = open();
        ASSERT_TRUE(access);
        syncOnce();
        expectScenario("all", {"include"});
    }
}

INSTANTIATE_TEST_SUITE_P(Transport, SyncEndToEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TLS" : "Plain"; });

class SyncSafety : public tsdbsynctest::PeerFixture {};

TEST_F(SyncSafety, AnUntrustedCertificateSendsNothing) {
    startPeer(true);
    std::shared_ptr<TSDBAccess> access =
        TSDBAccess::createNew(spec, options, settings, kSampleUser);
    ASSERT_TRUE(access);
    const std::size_t sent = peer->httpRequests().size();
    const std::string stamp = column(*access->store(), "SELECT syncTime FROM user;");

    setExtraTrustedCertificates("");
    std::vector<std::string> errors;
    auto updater = access->createUpdater(settings);
    ASSERT_TRUE(updater);
    updater->setExceptionCallback(
        [&](const ParamString&, const ParamString& m) { errors.push_back(m.text.str()); });
    EXPECT_FALSE(updater->sync(dataSpec(), false));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(peer->httpRequests().size(), sent);
    EXPECT_EQ(column(*access->store(), "SELECT syncTime FROM user;"), stamp);
    updater.reset();
    access.reset();

    // Nor does a creation.
    spec.path = UFileSpecCore(scratch.file("shared/other.db").c_str());
    EXPECT_THROW(TSDBAccess::createNew(spec, options, settings, kSampleUser), TSDBException);
    EXPECT_EQ(peer->httpRequests().size(), sent);
    EXPECT_FALSE(spec.path.exists());
}

TEST_F(SyncSafety, NoLogOrTraceHoldsThePassword) {
    const fs::path desktop = fs::path(scratch.path()) / "desktop";
    ::setenv("TS_DESKTOP_DIR", desktop.c_str(), 1);
    HGDLLHTTPQuery::setTrace(true);
    std::ostringstream log;
    {
        testsupport::LogSinkGuard capture(&log);
        std::shared_ptr<TSDBAccess> access =
            TSDBAccess::createNew(spec, options, settings, kSampleUser);
        ASSERT_TRUE(access);
        auto updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
        EXPECT_TRUE(updater->sync(dataSpec(), false));
        updater.reset();
        // A refused password is not written either.
        access->store()->exec("UPDATE user SET password='s3cret pasX';");
        updater = access->createUpdater(settings);
        EXPECT_FALSE(updater->sync(dataSpec(), false));
    }
    HGDLLHTTPQuery::setTrace(false);
    ::unsetenv("TS_DESKTOP_DIR");
    EXPECT_NE(log.str().find("Ordinal 8"), std::string::npos); // the log was captured
    EXPECT_EQ(log.str().find("s3cret"), std::string::npos);
    std::size_t traces = 0;
    for (const auto& entry : fs::directory_iterator(desktop / "TS_TRACE")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << entry.path();
        ++traces;
    }
    EXPECT_GE(traces, 12u);
}

} // namespace
