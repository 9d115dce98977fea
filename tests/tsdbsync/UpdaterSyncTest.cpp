// The synchronisation run: its steps and progress per chosen country, the
// selection step, refused credentials, failures and a cancellation midway.
// The change detection and reload steps are the stand-ins of
// ReloadStandIns.cpp.
#include "FakeServer.h"
#include "ReloadStandIns.h"
#include "UpdaterFixture.h"

#include <boost/thread/thread.hpp>

#include <chrono>

namespace {

using tsdbsynctest::FakeServerScope;
using tsdbsynctest::serverCountries;
using tsdbsynctest::serverUser;
using tsdbsynctest::standInCalls;
using Strings = std::vector<std::string>;

// A change stamp; with a country, the stand-in's change detection gives it
// to that country only.
HGDLLRow stamp(const char* publisher, const char* publication, const char* spec = nullptr,
               const char* country = nullptr) {
    HGDLLRow row{{"RID", publisher}, {"NID", publication}, {"LASTVISITED", "1"}};
    if (spec != nullptr)
        row["MECHSPECID"] = spec;
    if (country != nullptr)
        row["COUNTRY"] = country;
    return row;
}

class Sync : public tsdbsynctest::UpdaterFixture {
  protected:
    // The reference data: publisher 1 in DE ("ALL"), 2 in FR, 3 in GB,
    // each with publications p*100+1..4.
    void start(const char* extraSql = "") {
        // No mech spec names a colour profile: the refresh step (tested on
        // its own) then asks the server nothing.
        const std::string sql =
            std::string("UPDATE mechspec SET processProfileID=NULL, grayscaleProfileID=NULL;") +
            extraSql;
        writeShared(4, sql.c_str());
        access = open();
        ASSERT_TRUE(access);
        updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
        updater->setCommentaryCallback(
            [this](const ParamString& s) { comments.push_back(s.text.c_str()); });
        updater->setExceptionCallback([this](const ParamString& t, const ParamString& m) {
            errors.push_back(std::string(t.text.c_str()) + ": " + m.text.c_str());
        });
        updater->setProgressCallback([this](int p) { reports.push_back(p); });
        standInCalls().clear();
        server->rows["user"] = {serverUser()};
        server->rows["temp_country"] = serverCountries({"DE", "FR", "GB"});
        server->rows[""] = {{{"DATE", "Sun, 06 Nov 1994 08:49:37 GMT"}}};
        server->rows["publisher"] = {
            {{"PUBLISHERID", "1"}, {"RCODE", "R1"}, {"COUNTRY", "DE"}, {"NAME", "Renamed R1"}},
            {{"PUBLISHERID", "2"}, {"RCODE", "R2"}, {"COUNTRY", "FR"}, {"NAME", "Renamed R2"}},
        };
    }
    void TearDown() override {
        updater.reset();
        access.reset();
    }

    std::string text(const char* sql) {
        std::set<ustring> values;
        access->store()->singleColumnQuery(sql, values);
        std::string out;
        for (const ustring& v : values)
            out += (out.empty() ? "" : ",") + std::string(v.c_str());
        return out;
    }

    FakeServerScope server;
    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<TSDBUpdater> updater;
    Strings comments, errors;
    std::vector<int> reports;
};

const Strings kFullReload = {"insertPublishers", "insertColours",   "insertPublications",
                             "insertSections",   "insertMechSpecs", "insertSizes",
                             "insertStyles"};

TEST_F(Sync, StepsAndProgressFollowTheChosenCountries) {
    struct Case {
        const char* what;
        const char* extraSql;
        std::vector<HGDLLRow> stamps;
        std::vector<int> reports;
        Strings steps;
    } cases[] = {
        {"no country chosen", "UPDATE country SET choice='';", {}, {1, 2, 3, 100}, {}},
        {"one country with updates",
         "",
         {stamp("1", "101", "11")},
         {1, 2, 3, 4, 17, 30, 44, 57, 71, 84, 98, 100},
         {"determineUpdates DE", "insertPublishers", "insertColours", "insertPublications",
          "insertSections", "insertMechSpecs", "insertSizes", "insertStyles"}},
        {"one country without updates", "", {}, {1, 2, 3, 4, 100}, {"determineUpdates DE"}},
        {"updates without mech specs",
         "",
         {stamp("1", "101")},
         {1, 2, 3, 4, 17, 30, 44, 57, 71, 84, 98, 100},
         {"determineUpdates DE", "insertPublishers", "insertColours", "insertPublications",
          "insertSections"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        comments.clear();
        reports.clear();
        start(c.extraSql);
        server->rows["temp_this_country_publication_updates"] = c.stamps;
        EXPECT_TRUE(updater->sync(UFileSpecCore(scratch.path().c_str()), false));
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(standInCalls(), c.steps);
        EXPECT_EQ(comments, (Strings{"Checking for updates", "Database is up to date"}));
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
        EXPECT_EQ(updater->state(), TSDBUpdater::kUpdated);
        EXPECT_EQ(updater->syncTime(), ustring("1994-11-06T08:49:37Z"));
        EXPECT_FALSE(access->store()->inTransaction());
    }
    // With no country chosen the selection step emptied the reference data.
    TearDown();
    start("UPDATE country SET choice='';");
    EXPECT_TRUE(updater->sync(UFileSpecCore(scratch.path().c_str()), false));
    for (const char* table :
         {"publication", "publisher", "section", "colour", "mechspec", "size", "style"})
        EXPECT_EQ(text((std::string("SELECT count(*) FROM ") + table + ";").c_str()), "0") << table;
    EXPECT_TRUE(updater->commit());
}

TEST_F(Sync, TheSelectionKeepsWhatIsChosenAndProgressStaysBelowTheEnd) {
    // DE whole, FR by selection (publication 201 only), GB not at all; all
    // three have updates.
    start("UPDATE country SET choice='SELECTED' WHERE code='FR';"
          "UPDATE country SET choice='ALL' WHERE code='GB';"
          "INSERT INTO selectedPublication VALUES (2,'R2',201,'N2_1',1,'FR');");
    server->rows["temp_this_country_publication_updates"] = {stamp("1", "101", "11")};
    EXPECT_TRUE(updater->sync(UFileSpecCore(scratch.path().c_str()), false));
    EXPECT_EQ(text("SELECT publicationID FROM publication;"),
              "101,102,103,104,201,301,302,303,304");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_LE(reports[i], 99) << i;
        if (i > 0)
            EXPECT_LE(reports[i - 1], reports[i]) << i;
    }
    EXPECT_EQ(reports[reports.size() - 2], 98);

    // GB dropped: its publisher goes with its colours, specs, sizes, styles.
    TearDown();
    reports.clear();
    start("UPDATE country SET choice='' WHERE code='DE';");
    server->rows["temp_this_country_publication_updates"] = {};
    EXPECT_TRUE(updater->sync(UFileSpecCore(scratch.path().c_str()), false));
    EXPECT_EQ(text("SELECT DISTINCT publisherID FROM publisher;"), "");
    EXPECT_EQ(text("SELECT count(*) FROM mechspec;"), "0");
}

TEST_F(Sync, RefusedCredentialsAreAFailureNotAnUpToDateDatabase) {
    start();
    server->errors["user"] = 1001;
    EXPECT_FALSE(updater->sync(UFileSpecCore(scratch.path().c_str()), false));
    EXPECT_EQ(comments, Strings{"Checking for updates"});
    EXPECT_EQ(errors, Strings{"An error occurred trying to synchronise the database: refused "
                              "by the test server"});
    EXPECT_TRUE(standInCalls().empty());
    EXPECT_EQ(reports, (std::vector<int>{1, 100}));
    EXPECT_EQ(server->tables(), Strings{"user"});
    EXPECT_EQ(updater->state(), TSDBUpdater::kFailed);
    EXPECT_FALSE(access->updateLocked());
    EXPECT_FALSE(updater->commit());
}

TEST_F(Sync, AServerErrorEndsTheRun) {
    start();
    server->errors["temp_country"] = 1002;
    EXPECT_FALSE(updater->sync(UFileSpecCore(scratch.path().c_str()), false));
    EXPECT_EQ(errors, Strings{"An error occurred trying to synchronise the database: refused "
                              "by the test server"});
    EXPECT_EQ(updater->state(), TSDBUpdater::kFailed);
    EXPECT_FALSE(access->updateLocked());
    EXPECT_FALSE(access->store()->inTransaction());
    EXPECT_EQ(text("SELECT count(*) FROM country;"), "3");
}

TEST_F(Sync, ACancelMidwayKeepsTheCountriesBefore) {
    start("UPDATE country SET choice='ALL' WHERE code='FR';");
    server->rows["temp_this_country_publication_updates"] = {stamp("1", "101", "11", "DE"),
                                                             stamp("2", "201", "21", "FR")};
    // The second country's publisher reload stalls after its old rows went.
    std::atomic<int> publisherQueries{0};
    server->stallWhen = [&](const std::string& table, const auto&) {
        return table == "publisher" && ++publisherQueries == 2;
    };
    bool result = true;
    boost::thread worker(
        [&] { result = updater->sync(UFileSpecCore(scratch.path().c_str()), false); });
    while (!server->stalled)
        boost::this_thread::sleep(boost::posix_time::milliseconds(5));
    const auto asked = std::chrono::steady_clock::now();
    worker.interrupt();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_FALSE(result);
    EXPECT_EQ(comments, (Strings{"Checking for updates", "Update cancelled"}));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(updater->state(), TSDBUpdater::kFailed);
    EXPECT_FALSE(access->updateLocked());
    EXPECT_FALSE(access->store()->inTransaction());
    // DE's reload is committed, FR's is undone.
    EXPECT_EQ(text("SELECT name FROM publisher WHERE publisherID=1;"), "Renamed R1");
    EXPECT_EQ(text("SELECT name FROM publisher WHERE publisherID=2;"), "Publisher R2");
    EXPECT_EQ(text("SELECT name FROM sqlite_temp_master;"), "");
}

TEST_F(Sync, SyncPublicationsTakesOnlyTheCountriesAsked) {
    start();
    server->rows["temp_this_country_publication_updates"] = {stamp("2", "201")};
    DBPublisherPublication wanted;
    wanted.publicationID = 201;
    wanted.countryCode = "FR";
    EXPECT_TRUE(updater->syncPublications(UFileSpecCore(scratch.path().c_str()), {wanted}));
    EXPECT_EQ(standInCalls().front(), "determineUpdates FR");
    EXPECT_EQ(std::count(standInCalls().begin(), standInCalls().end(), "determineUpdates DE"), 0);
    // No server date: the stored stamp stays.
    const Strings tables = server->tables();
    EXPECT_EQ(std::count(tables.begin(), tables.end(), ""), 0);
    EXPECT_EQ(text("SELECT name FROM sqlite_temp_master;"), "");
    EXPECT_EQ(comments, (Strings{"Checking for updates", "Database is up to date"}));
}

} // namespace
