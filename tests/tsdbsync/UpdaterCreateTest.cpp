// Creating a database for the service user, refreshing the user row from
// the server, and the country list.
#include "FakeServer.h"
#include "UpdaterFixture.h"

#include "tsdb/source/TSDBException.h"

#include <boost/thread/thread.hpp>

#include <chrono>

namespace {

using tsdbsynctest::FakeServerScope;
using tsdbsynctest::serverCountries;
using tsdbsynctest::serverUser;

std::vector<DBCountry> countries(SQLDB& db) {
    std::vector<DBCountry> out;
    db.select(DBCountry::fieldDescriptors(), "country", "", out);
    return out;
}

DBUser storedUser(SQLDB& db) {
    tsu::optional<DBUser> user = db.selectOne<DBUser>("user", "");
    return user ? *user : DBUser();
}

class UpdaterCreate : public tsdbsynctest::UpdaterFixture {
  protected:
    FakeServerScope server;
};

TEST_F(UpdaterCreate, ANewDatabaseHoldsTheUserTheTablesAndTheCountries) {
    server->rows["user"] = {
        {{"USERID", "u-7"}, {"COUNTRY", "FR"}, {"REFRESH_HOURS", "4"}, {"KEY_UTYP", "1"}}};
    server->rows["temp_country"] = serverCountries({"DE", "FR", "GB"});
    // Quotes of either kind are data, never SQL.
    const ServiceCredentials credentials{"first", "it's \"me\"", "pa'ss\"word"};
    std::shared_ptr<TSDBAccess> created =
        TSDBAccess::createNew(spec, options, settings, credentials);
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->updateLocked());
    created.reset();
    ASSERT_TRUE(spec.path.is_file());

    // A fresh access reads what was published.
    auto access = open();
    ASSERT_TRUE(access);
    SQLDB& db = *access->store();
    const DBUser user = storedUser(db);
    EXPECT_EQ(user.userID, ustring("u-7"));
    EXPECT_EQ(user.refreshHours, 4);
    EXPECT_EQ(user.userType, 1);
    EXPECT_EQ(user.part2, ustring("it's \"me\""));
    EXPECT_EQ(user.password, ustring("pa'ss\"word"));
    EXPECT_EQ(user.version, 4);
    EXPECT_EQ(user.syncTime, ustring());
    std::vector<std::pair<std::string, std::string>> choices;
    for (const DBCountry& c : countries(db))
        choices.emplace_back(c.code.c_str(), c.choice.c_str());
    EXPECT_EQ(choices, (decltype(choices){{"DE", ""}, {"FR", "ALL"}, {"GB", ""}}));
    std::set<ustring> tables;
    db.singleColumnQuery("SELECT name FROM sqlite_master WHERE type='table';", tables);
    for (const char* table : {"country", "colour", "publisher", "publication", "section", "size",
                              "style", "mechspec", "selectedPublication", "colourProfile", "user"})
        EXPECT_EQ(tables.count(table), 1u) << table;
    std::set<ustring> selected;
    db.singleColumnQuery("SELECT count(*) FROM selectedPublication;", selected);
    EXPECT_EQ(selected, std::set<ustring>{"0"});
    // The server heard the credentials as given.
    EXPECT_EQ(server->calls().front().password, "pa'ss\"word");
}

TEST_F(UpdaterCreate, ARefusedCreationLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(tsdbsynctest::FakeServer&)> serve;
        int code;
    } cases[] = {
        {"invalid user", [](auto& s) { s.errors["user"] = 1000; }, 4},
        {"invalid password", [](auto& s) { s.errors["user"] = 1001; }, 4},
        {"not approved", [](auto& s) { s.errors["user"] = 1006; }, 4},
        {"no user row", [](auto&) {}, 4},
        {"server down", [](auto& s) { s.errors["user"] = 1002; }, 1002},
        {"two user rows",
         [](auto& s) {
             s.rows["user"] = {serverUser(), serverUser()};
         },
         3},
        {"country list fails",
         [](auto& s) {
             s.rows["user"] = {serverUser()};
             s.errors["temp_country"] = 1002;
         },
         1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->rows.clear();
        server->errors.clear();
        c.serve(*server.server);
        try {
            TSDBAccess::createNew(spec, options, settings, {"first", "second", "pw"});
            ADD_FAILURE() << "created";
        } catch (const TSDBException& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_FALSE(spec.path.exists());
        // No working copy is left for a later open to take as a database.
        auto later = open();
        EXPECT_TRUE(!later || later->store() == nullptr);
    }
}

TEST_F(UpdaterCreate, AnExistingFileIsNeverReplaced) {
    writeShared(4);
    const std::string before = tsdbtest::readFile(spec.path.native_path().c_str());
    server->rows["user"] = {serverUser()};
    EXPECT_FALSE(TSDBAccess::createNew(spec, options, settings, {"first", "second", "pw"}));
    EXPECT_EQ(tsdbtest::readFile(spec.path.native_path().c_str()), before);
    EXPECT_TRUE(server->calls().empty());
}

TEST_F(UpdaterCreate, AFailedCreateDropsTheConnection) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    auto updater = access->createUpdater(settings);
    ASSERT_TRUE(updater);
    server->errors["user"] = 1001;
    try {
        updater->create({"first", "second", "wrong"});
        ADD_FAILURE() << "created";
    } catch (const TSDBException& e) {
        EXPECT_EQ(e.code(), 4);
    }
    EXPECT_EQ(access->store(), nullptr);
    EXPECT_FALSE(updater->create({"first", "second", "pw"}));
}

class UserRecord : public tsdbsynctest::UpdaterFixture {
  protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        reopen();
    }
    // A fresh database (stamped, at version 3) and updater.
    void reopen() {
        updater.reset();
        access.reset();
        writeShared(4, "UPDATE user SET syncTime='2020-01-01T00:00:00Z', version=3;");
        access = open();
        ASSERT_TRUE(access);
        updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
    }
    FakeServerScope server;
    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<TSDBUpdater> updater;
};

TEST_F(UserRecord, ServerChangesAreStampedAndOnlyRealOnesPublished) {
    struct Case {
        const char* what;
        std::vector<HGDLLRow> rows;
        bool setSyncDate;
        const char* date;
        int refreshHours;
        const char* syncTime;
        TSDBUpdater::State state;
    } cases[] = {
        {"unchanged, stored stamp kept",
         {serverUser()},
         false,
         nullptr,
         6,
         "2020-01-01T00:00:00Z",
         TSDBUpdater::kUnchanged},
        {"server date stored",
         {serverUser()},
         true,
         "Sun, 06 Nov 1994 08:49:37 GMT  ",
         6,
         "1994-11-06T08:49:37Z",
         TSDBUpdater::kUnchanged},
        {"no date from the server", {serverUser()}, true, nullptr, 6, "", TSDBUpdater::kUnchanged},
        {"refresh hours changed",
         {serverUser("12")},
         false,
         nullptr,
         12,
         "2020-01-01T00:00:00Z",
         TSDBUpdater::kUpdated},
        {"no row: the stored one is stamped",
         {},
         false,
         nullptr,
         6,
         "2020-01-01T00:00:00Z",
         TSDBUpdater::kUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        server->rows.clear();
        server->rows["user"] = c.rows;
        if (c.date != nullptr)
            server->rows[""] = {{{"DATE", c.date}}};
        EXPECT_TRUE(updater->getAndUpdateUserRecord(*access->store(), c.setSyncDate));
        const DBUser user = storedUser(*access->store());
        EXPECT_EQ(user.refreshHours, c.refreshHours);
        EXPECT_EQ(user.syncTime, ustring(c.syncTime));
        EXPECT_EQ(user.version, 4);
        EXPECT_EQ(user.part1, ustring("first"));
        EXPECT_EQ(user.password, ustring("secret"));
        EXPECT_EQ(updater->user().refreshHours, c.refreshHours);
        EXPECT_EQ(updater->state(), c.state);
        EXPECT_FALSE(access->store()->inTransaction());
    }
}

TEST_F(UserRecord, AFailedRefreshKeepsTheStoredRow) {
    struct Case {
        const char* what;
        std::function<void(tsdbsynctest::FakeServer&)> serve;
        bool result;
        int code; // of the exception, 0: none
        const char* sql = "";
    } cases[] = {
        {"rejected", [](auto& s) { s.errors["user"] = 1001; }, false, 0},
        {"the new row is refused by the table",
         [](auto& s) { s.rows["user"] = {serverUser("12")}; }, false, 2,
         "CREATE TRIGGER refuse BEFORE INSERT ON user BEGIN SELECT RAISE(ABORT, 'refused'); END;"},
        {"several user rows",
         [](auto& s) {
             s.rows["user"] = {serverUser("1"), serverUser("2")};
         },
         false, 3},
        {"the date fails after the user row came",
         [](auto& s) {
             s.rows["user"] = {serverUser("12")};
             s.errors[""] = 1002;
         },
         false, 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        server->rows.clear();
        server->errors.clear();
        c.serve(*server.server);
        access->store()->exec(c.sql);
        const DBUser before = storedUser(*access->store());
        try {
            EXPECT_EQ(updater->getAndUpdateUserRecord(*access->store(), true), c.result);
            EXPECT_EQ(c.code, 0);
        } catch (const TSDBException& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        const DBUser after = storedUser(*access->store());
        EXPECT_EQ(after.refreshHours, before.refreshHours);
        EXPECT_EQ(after.version, 3);
        EXPECT_EQ(after.syncTime, before.syncTime);
        EXPECT_FALSE(access->store()->inTransaction());
        EXPECT_EQ(updater->state(), TSDBUpdater::kUnchanged);
    }
}

class CountryList : public UserRecord {};

TEST_F(CountryList, ChoicesFollowTheirCodesAndFailuresKeepTheOldList) {
    // Stored: DE "ALL", FR and GB without a choice; FR chosen now.
    access->store()->exec("UPDATE country SET choice='SELECTED' WHERE code='FR';");
    server->rows["temp_country"] = serverCountries({"FR", "DE", "IT"});
    updater->synchroniseCountryList();
    std::vector<std::pair<std::string, std::string>> choices;
    for (const DBCountry& c : countries(*access->store()))
        choices.emplace_back(c.code.c_str(), c.choice.c_str());
    EXPECT_EQ(choices, (decltype(choices){{"FR", "SELECTED"}, {"DE", "ALL"}, {"IT", ""}}));

    server->errors["temp_country"] = 1002;
    EXPECT_THROW(updater->synchroniseCountryList(access->store()), HGDLL_exception);
    EXPECT_EQ(countries(*access->store()).size(), 3u);
    EXPECT_FALSE(access->store()->inTransaction());

    // A cancellation during the query leaves the list and no transaction.
    server->errors.clear();
    server->stallWhen = [](const std::string& table, const auto&) {
        return table == "temp_country";
    };
    boost::thread worker([&] {
        try {
            updater->synchroniseCountryList();
        } catch (const boost::thread_interrupted&) {
        }
    });
    while (!server->stalled)
        boost::this_thread::sleep(boost::posix_time::milliseconds(5));
    worker.interrupt();
    worker.join();
    EXPECT_EQ(countries(*access->store()).size(), 3u);
    EXPECT_FALSE(access->store()->inTransaction());
}

} // namespace
