// Creating a database for the service user, refreshing the user row from
// the server, and the country list, against the HG test peer.
#include "PeerFixture.h"

#include "log_sink_guard.h"
#include "tsdb/source/TSDBException.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <sstream>

namespace {

using peers::HGHook;
using tsdbsynctest::kSampleUser;
using Choices = std::vector<std::pair<std::string, std::string>>;

// The empty condition selects all rows. No order is asked for, so they come as the store yields
// them, which choicesOf then compares position by position.
std::vector<DBCountry> countries(SQLDB& db) {
    std::vector<DBCountry> out;
    db.select(DBCountry::fieldDescriptors(), "country", "", out);
    return out;
}

// An empty user table gives a default DBUser, so a lost row shows up as failed field checks
// instead of a dereferenced empty optional.
DBUser storedUser(SQLDB& db) {
    tsu::optional<DBUser> user = db.selectOne<DBUser>("user", "");
    return user ? *user : DBUser();
}

// Pairs of code and choice in row order, so comparing them checks the order of the list as well as
// its content.
Choices choicesOf(SQLDB& db) {
    Choices out;
    for (const DBCountry& c : countries(db))
        out.emplace_back(c.code.c_str(), c.choice.c_str());
    return out;
}

class UpdaterCreate : public tsdbsynctest::PeerFixture {};

TEST_F(UpdaterCreate, ANewDatabaseHoldsTheUserTheTablesAndTheCountries) {
    // Quotes of either kind in the credentials are data, never SQL.
    const ServiceCredentials credentials{"o'brien", "GB \"east\"", "pa'ss\"word"};
    std::shared_ptr<TSDBAccess> created =
        TSDBAccess::createNew(spec, options, settings, credentials);
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->updateLocked());
    // The creating access goes first, so that the checks below read the file it left and not its
    // open connection.
    created.reset();
    ASSERT_TRUE(spec.path.is_file());

    // A fresh access reads what was published.
    auto access = open();
    ASSERT_TRUE(access);
    SQLDB& db = *access->store();
    const DBUser user = storedUser(db);
    EXPECT_EQ(user.userID, ustring("U-4711"));
    EXPECT_EQ(user.countryCode, ustring("GB"));
    EXPECT_EQ(user.refreshHours, 2);
    EXPECT_EQ(user.userType, 5);
    EXPECT_EQ(user.part1, ustring("o'brien"));
    EXPECT_EQ(user.part2, ustring("GB \"east\""));
    EXPECT_EQ(user.password, ustring("pa'ss\"word"));
    EXPECT_EQ(user.version, 4);
    // The server's date is the answer to ordinal 24, which a creation does not ask for, so a new
    // database has no stamp yet.
    EXPECT_EQ(user.syncTime, ustring());
    // The user's own country, GB, starts with the choice "ALL" and the others with none, in the
    // order in which the server lists them.
    EXPECT_EQ(choicesOf(db), (Choices{{"GB", "ALL"}, {"DE", ""}, {"AT", ""}, {"FR", ""}}));
    std::set<ustring> tables;
    db.singleColumnQuery("SELECT name FROM sqlite_master WHERE type='table';", tables);
    for (const char* table : {"country", "colour", "publisher", "publication", "section", "size",
                              "style", "mechspec", "selectedPublication", "colourProfile", "user"})
        EXPECT_EQ(tables.count(table), 1u) << table;
    EXPECT_EQ(column(db, "SELECT count(*) FROM selectedPublication;"), "0");
    // Creation asks for the user and the countries only, with the
    // credentials as given.
    EXPECT_EQ(ordinals(), (std::vector<int>{1, 2}));
    EXPECT_EQ(peer->requests().front().password, "pa'ss\"word");
    EXPECT_EQ(peer->requests().front().part2, "GB \"east\"");
}

// The refusals with code 4 come from the credentials alone and need no hook. The hooked cases stop
// the creation at the user query (ordinal 1) or only at the country query (ordinal 2), when the
// user has already been accepted.
TEST_F(UpdaterCreate, ARefusedCreationLeavesNothingBehind) {
    struct Case {
        const char* what;
        ServiceCredentials credentials;
        int hookOrdinal; // 0: none
        HGHook hook;
        const char* hookText;
        int code;
    } cases[] = {
        {"invalid user", {"nobody", "GB", "s3cret pass"}, 0, HGHook::None, "", 4},
        {"invalid password", {"sample", "GB", "wrong"}, 0, HGHook::None, "", 4},
        {"not approved", {"waiting", "DE", "later"}, 0, HGHook::None, "", 4},
        {"no user row", {"ghost", "GB", "no row"}, 0, HGHook::None, "", 4},
        {"server down", kSampleUser, 1, HGHook::ErrorReply, "Q1002", 1002},
        {"two user rows", kSampleUser, 1, HGHook::RepeatedRows, "", 3},
        {"country list fails", kSampleUser, 2, HGHook::ErrorReply, "Q1002", 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One peer serves all the cases, so old hooks must go: the repeated user rows of the sixth
        // case would otherwise end the seventh with code 3 before its country query was reached.
        peer->clearHooks();
        if (c.hookOrdinal != 0)
            peer->setHook(c.hookOrdinal, 0, c.hook, c.hookText);
        try {
            TSDBAccess::createNew(spec, options, settings, c.credentials);
            ADD_FAILURE() << "created";
        } catch (const TSDBException& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_FALSE(spec.path.exists());
        // No working copy is left for a later open to take as a database.
        auto later = open();
        // Opening may give no access at all or one without a store; either shows that there was
        // nothing to open.
        EXPECT_TRUE(!later || later->store() == nullptr);
    }
}

// An existing file makes createNew return null instead of throwing. The empty request list shows
// that this is decided before the server is asked, and the bytes are compared to show that the
// file was not touched.
TEST_F(UpdaterCreate, AnExistingFileIsNeverReplaced) {
    writeShared(4);
    const std::string before = tsdbtest::readFile(spec.path.native_path().c_str());
    EXPECT_FALSE(TSDBAccess::createNew(spec, options, settings, kSampleUser));
    EXPECT_EQ(tsdbtest::readFile(spec.path.native_path().c_str()), before);
    EXPECT_TRUE(peer->requests().empty());
}

// Here create() runs on an updater whose database is already open. After the refusal the access
// has no store, and a second create() returns false even with valid credentials, without throwing.
TEST_F(UpdaterCreate, AFailedCreateDropsTheConnection) {
    writeShared(4);
    auto access = open();
    ASSERT_TRUE(access);
    auto updater = access->createUpdater(settings);
    ASSERT_TRUE(updater);
    try {
        updater->create({"sample", "GB", "wrong"});
        ADD_FAILURE() << "created";
    } catch (const TSDBException& e) {
        EXPECT_EQ(e.code(), 4);
    }
    EXPECT_EQ(access->store(), nullptr);
    EXPECT_FALSE(updater->create(kSampleUser));
}

// A creation cancelled while it waits on the server is logged as a cancel,
// not as an unknown failure, and leaves no database behind.
TEST_F(UpdaterCreate, ACancelledCreationIsLoggedAsOne) {
    peer->setHook(1, 0, HGHook::Stall, "60000"); // the user query waits for the cancel
    std::ostringstream log;
    testsupport::LogSinkGuard logSink(&log);
    bool interrupted = false;
    boost::thread worker([&] {
        try {
            TSDBAccess::createNew(spec, options, settings, kSampleUser);
        } catch (const boost::thread_interrupted&) {
            // boost::thread_interrupted does not derive from std::exception, so it needs its own
            // handler, and the one below sees only other failures.
            interrupted = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a cancel: " << e.what();
        }
    });
    // The interrupt must meet a creation that is already waiting for its reply, so the user query
    // has to reach the peer first.
    ASSERT_TRUE(waitForRequests(1));
    worker.interrupt();
    worker.join();
    // Done after the join, so the worker's lines are all in the log and nothing more is captured
    // while it is read.
    logSink.restore();
    EXPECT_TRUE(interrupted);
    std::vector<std::string> creationLines; // what create() logged above its debug lines
    std::istringstream lines(log.str());
    for (std::string line; std::getline(lines, line);)
        if (line.find(":TSDBUpdater::create:") != std::string::npos &&
            line.find("[DEBUG]") == std::string::npos)
            creationLines.push_back(line.substr(line.find("[", 1)));
    ASSERT_EQ(creationLines.size(), 1u) << log.str();
    EXPECT_EQ(creationLines[0].rfind("[INFO]", 0), 0u) << creationLines[0];
    EXPECT_NE(creationLines[0].find("] the creation was cancelled"), std::string::npos)
        << creationLines[0];
    EXPECT_FALSE(spec.path.exists());
}

class UserRecord : public tsdbsynctest::PeerFixture {
  protected:
    void SetUp() override {
        PeerFixture::SetUp();
        reopen();
    }
    // A fresh database whose user row is the sample user's (stamped, at
    // version 3, with the sample's credentials), changed by extraSql, and an
    // updater on it.
    void reopen(const std::string& extraSql = "") {
        // The updater and then the access are released before the shared file is written anew, so
        // neither still holds the previous database.
        updater.reset();
        access.reset();
        const std::string sql =
            "UPDATE user SET userID='U-4711', countryCode='GB', refreshHours=2, trackUploads=1, "
            "trackDiscards=0, userType=5, part1='sample', part2='GB', password='s3cret pass', "
            "syncTime='2020-01-01T00:00:00Z', version=3;" +
            extraSql;
        writeShared(4, sql.c_str());
        access = open();
        ASSERT_TRUE(access);
        updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
        peer->clearHooks();
    }
    // Declared before the updater, so that it is destroyed after it.
    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<TSDBUpdater> updater;
};

// The state becomes kUpdated only when the server's user data differs from the stored row: 12
// hours against the server's 2 does it, a new sync date alone does not. The version goes from 3 to
// 4 in all the cases, even when the server sends no user row.
TEST_F(UserRecord, ServerChangesAreStampedAndOnlyRealOnesPublished) {
    struct Case {
        const char* what;
        const char* extraSql;
        bool setSyncDate;
        bool dateWithoutValue;
        int refreshHours;
        const char* syncTime;
        TSDBUpdater::State state;
    } cases[] = {
        {"unchanged, stored stamp kept", "", false, false, 2, "2020-01-01T00:00:00Z",
         TSDBUpdater::kUnchanged},
        {"server date stored", "", true, false, 2, "2026-12-15T08:30:00Z", TSDBUpdater::kUnchanged},
        {"no date from the server", "", true, true, 2, "", TSDBUpdater::kUnchanged},
        {"refresh hours changed", "UPDATE user SET refreshHours=12;", false, false, 2,
         "2020-01-01T00:00:00Z", TSDBUpdater::kUpdated},
        {"no row: the stored one is stamped",
         "UPDATE user SET part1='ghost', password='no row', refreshHours=7;", false, false, 7,
         "2020-01-01T00:00:00Z", TSDBUpdater::kUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen(c.extraSql);
        // Read after reopen, because a case may change the credentials; the refresh must keep the
        // stored ones, whatever they are.
        const DBUser before = storedUser(*access->store());
        if (c.dateWithoutValue)
            peer->setHook(24, 0, HGHook::MissingColumns);
        EXPECT_TRUE(updater->getAndUpdateUserRecord(*access->store(), c.setSyncDate));
        const DBUser user = storedUser(*access->store());
        EXPECT_EQ(user.refreshHours, c.refreshHours);
        EXPECT_EQ(user.syncTime, ustring(c.syncTime));
        EXPECT_EQ(user.version, 4);
        EXPECT_EQ(user.part1, before.part1);
        EXPECT_EQ(user.password, before.password);
        // The updater's own copy of the user must agree with the row it has just stored.
        EXPECT_EQ(updater->user().refreshHours, c.refreshHours);
        EXPECT_EQ(updater->state(), c.state);
        EXPECT_FALSE(access->store()->inTransaction());
    }
}

// A rejected user makes the refresh return false, while the other failures throw. The trigger
// refuses only an INSERT, so the fixture's UPDATE statements still work and the failure comes when
// the new row is written.
TEST_F(UserRecord, AFailedRefreshKeepsTheStoredRow) {
    struct Case {
        const char* what;
        const char* extraSql;
        int hookOrdinal;
        HGHook hook;
        const char* hookText;
        bool result;
        int code; // of the exception, 0: none
    } cases[] = {
        {"rejected", "UPDATE user SET password='wrong';", 0, HGHook::None, "", false, 0},
        {"the new row is refused by the table",
         "CREATE TRIGGER refuse BEFORE INSERT ON user BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         0, HGHook::None, "", false, 2},
        {"several user rows", "", 1, HGHook::RepeatedRows, "", false, 3},
        {"the date fails after the user row came", "", 24, HGHook::ErrorReply, "Q1002", false,
         1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored row differs from the server's, so a lost refresh shows.
        reopen(std::string("UPDATE user SET refreshHours=12;") + c.extraSql);
        if (c.hookOrdinal != 0)
            peer->setHook(c.hookOrdinal, 0, c.hook, c.hookText);
        const DBUser before = storedUser(*access->store());
        try {
            // The date is asked for as well, since the last case fails at that query, after a good
            // user row has arrived.
            EXPECT_EQ(updater->getAndUpdateUserRecord(*access->store(), true), c.result);
            // Reached only when nothing was thrown, so a case that expects an exception code fails
            // here.
            EXPECT_EQ(c.code, 0);
        } catch (const TSDBException& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        const DBUser after = storedUser(*access->store());
        // The server's value is 2, so 12 together with version 3 shows that no part of the refresh
        // was kept.
        EXPECT_EQ(after.refreshHours, 12);
        EXPECT_EQ(after.version, 3);
        EXPECT_EQ(after.syncTime, before.syncTime);
        EXPECT_FALSE(access->store()->inTransaction());
        EXPECT_EQ(updater->state(), TSDBUpdater::kUnchanged);
    }
}

class CountryList : public UserRecord {};

TEST_F(CountryList, ChoicesFollowTheirCodesAndFailuresKeepTheOldList) {
    // Stored: DE "ALL", FR "SELECTED", GB without a choice; the server lists
    // GB, DE, AT and FR.
    access->store()->exec("UPDATE country SET choice='SELECTED' WHERE code='FR';");
    updater->synchroniseCountryList();
    // The list takes the server's order, and the choices move with their codes: DE keeps "ALL", FR
    // keeps "SELECTED", and AT, which was not stored before, starts without one.
    EXPECT_EQ(choicesOf(*access->store()),
              (Choices{{"GB", ""}, {"DE", "ALL"}, {"AT", ""}, {"FR", "SELECTED"}}));
    // The country query carries the stored user ID as its only parameter.
    EXPECT_EQ(peer->requests().back().parameters, std::vector<std::string>{"U-4711"});

    peer->setHook(2, 0, HGHook::ErrorReply, "Q1002");
    EXPECT_THROW(updater->synchroniseCountryList(access->store()), HGDLL_exception);
    EXPECT_EQ(countries(*access->store()).size(), 4u);
    EXPECT_FALSE(access->store()->inTransaction());

    // A cancellation during the query leaves the list and no transaction.
    access->store()->exec("DELETE FROM country WHERE code='AT';");
    peer->clearHooks();
    peer->setHook(2, 0, HGHook::Stall, "2000");
    boost::thread worker([&] {
        try {
            updater->synchroniseCountryList();
        } catch (const boost::thread_interrupted&) {
        }
    });
    // The first query was the successful one and the second got the error reply, so a count of
    // three means that the stalled one has arrived.
    ASSERT_TRUE(waitForRequests(2, 3)); // the third country query is stalling
    worker.interrupt();
    worker.join();
    // AT was deleted beforehand for this check: a refreshed list would have four countries again,
    // so three shows that the cancelled run changed nothing.
    EXPECT_EQ(countries(*access->store()).size(), 3u);
    EXPECT_FALSE(access->store()->inTransaction());
}

} // namespace
