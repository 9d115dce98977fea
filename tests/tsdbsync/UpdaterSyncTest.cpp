// The synchronisation run against the HG test peer: its server requests and
// progress per chosen country, refused credentials and a server error ending
// the run, and the live synchronisation of a few publications. (The whole
// tables, the second revision, cancellation and transports are in
// SyncEndToEndTest.cpp.)
#include "PeerFixture.h"

#include <algorithm>

namespace updater_sync_test {

namespace {

using peers::HGHook;
using tsdbsynctest::kSampleUser;
using Strings = std::vector<std::string>;
using Ordinals = std::vector<int>;

class Sync : public tsdbsynctest::UpdaterRunFixture {
  protected:
    void SetUp() override {
        UpdaterRunFixture::SetUp();
        // A new database: the user, GB chosen whole, no data yet.
        access = TSDBAccess::createNew(spec, options, settings, kSampleUser);
        ASSERT_TRUE(access);
        startUpdater();
    }
    std::string count(const char* table) {
        return column(*access->store(), (std::string("SELECT count(*) FROM ") + table).c_str());
    }
};

TEST_F(Sync, RequestsAndProgressFollowTheChosenCountries) {
    struct Case {
        const char* what;
        std::vector<DBCountry> choices;
        std::vector<int> reports;
        Ordinals ordinals;
    } cases[] = {
        // GB: the change stamps, the seven reloads, the profiles.
        {"one country with updates",
         {},
         {1, 2, 3, 4, 17, 30, 44, 57, 71, 84, 98, 100},
         {1, 24, 2, 6, 8, 11, 9, 10, 12, 13, 14, 25}},
        {"one country without updates", {}, {1, 2, 3, 4, 100}, {1, 24, 2, 6, 25}},
        // The selection step empties every table; no spec names a profile.
        {"no country chosen", {{"GB", "", ""}}, {1, 2, 3, 100}, {1, 24, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startUpdater();
        updater->setCountryChoices(c.choices);
        EXPECT_TRUE(updater->sync(dataSpec(), false));
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(newOrdinals(), c.ordinals);
        ASSERT_FALSE(comments.empty());
        EXPECT_EQ(comments.front(), "Checking for updates");
        EXPECT_EQ(comments.back(), "Database is up to date");
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(updater->state(), TSDBUpdater::kUpdated);
        EXPECT_EQ(updater->syncTime(), ustring("2026-12-15T08:30:00Z"));
        EXPECT_FALSE(access->store()->inTransaction());
        EXPECT_TRUE(updater->commit());
    }
    for (const char* table :
         {"publication", "publisher", "section", "colour", "mechspec", "size", "style"})
        EXPECT_EQ(count(table), "0") << table;
}

TEST_F(Sync, RefusedCredentialsAreAFailureNotAnUpToDateDatabase) {
    access->store()->exec("UPDATE user SET password='wrong';");
    startUpdater();
    EXPECT_FALSE(updater->sync(dataSpec(), false));
    EXPECT_EQ(comments, Strings{"Checking for updates"});
    EXPECT_EQ(errors,
              Strings{"An error occurred trying to synchronise the database: Wrong password."});
    EXPECT_EQ(reports, (std::vector<int>{1, 100}));
    EXPECT_EQ(newOrdinals(), Ordinals{1});
    EXPECT_EQ(updater->state(), TSDBUpdater::kFailed);
    EXPECT_FALSE(access->updateLocked());
    EXPECT_FALSE(updater->commit());
}

TEST_F(Sync, AServerErrorEndsTheRun) {
    peer->setHook(2, 0, HGHook::ErrorReply, "Q1002");
    EXPECT_FALSE(updater->sync(dataSpec(), false));
    EXPECT_EQ(errors, Strings{"An error occurred trying to synchronise the database: The "
                              "service failed on purpose."});
    EXPECT_EQ(newOrdinals(), (Ordinals{1, 24, 2}));
    EXPECT_EQ(updater->state(), TSDBUpdater::kFailed);
    EXPECT_FALSE(access->updateLocked());
    EXPECT_FALSE(access->store()->inTransaction());
    EXPECT_EQ(count("country"), "4");
}

TEST_F(Sync, APublicationWithoutMechSpecsSkipsTheirReloadsButNotTheirReports) {
    // 1042's only section names no mech spec.
    DBPublisherPublication wanted;
    wanted.publicationID = 1042;
    wanted.countryCode = "GB";
    EXPECT_TRUE(updater->syncPublications(dataSpec(), {wanted}));
    EXPECT_EQ(newOrdinals(), (Ordinals{1, 2, 6, 8, 11, 9, 10}));
    EXPECT_EQ(reports, (std::vector<int>{1, 2, 3, 4, 17, 30, 44, 57, 71, 84, 98, 100}));
    EXPECT_EQ(column(*access->store(), "SELECT publicationID FROM publication;"), "1042");
    EXPECT_EQ(count("mechspec"), "0");
}

TEST_F(Sync, SyncPublicationsTakesOnlyTheCountriesAsked) {
    // DE is not chosen; its publication 1006 (publisher 106) is asked for.
    DBPublisherPublication wanted;
    wanted.publicationID = 1006;
    wanted.countryCode = "DE";
    EXPECT_TRUE(updater->syncPublications(dataSpec(), {wanted}));
    // No server date: the user row keeps its stamp.
    EXPECT_EQ(newOrdinals(), (Ordinals{1, 2, 6, 8, 11, 9, 10, 12, 13, 14, 25}));
    const auto requests = peer->requests();
    const auto stamps = std::find_if(requests.begin(), requests.end(),
                                     [](const peers::HGRequest& r) { return r.ordinal == 6; });
    ASSERT_NE(stamps, requests.end());
    EXPECT_EQ(stamps->parameters.front(), "DE");
    const auto publishers = std::find_if(requests.begin(), requests.end(),
                                         [](const peers::HGRequest& r) { return r.ordinal == 8; });
    EXPECT_EQ(publishers->parameters, (Strings{"1", "106~"}));
    EXPECT_EQ(column(*access->store(), "SELECT publicationID FROM publication;"), "1006");
    EXPECT_EQ(updater->syncTime(), ustring());
    EXPECT_EQ(column(*access->store(), "SELECT name FROM sqlite_temp_master;"), "");
    EXPECT_EQ(comments.front(), "Checking for updates");
    EXPECT_EQ(comments.back(), "Database is up to date");
}

TEST_F(Sync, EveryCountryLosesWhatTheServerNoLongerListsWhetherOrNotOneReloads) {
    // GB (publisher 101) and DE (publisher 102) taken whole and loaded; then
    // local publications the server never listed: a number each, one with a
    // text ID and one without an ID (which stays: "NOT IN" a non-empty list
    // is not true for it). With no country reloading, every deletion reads
    // the publications as the selection step left them; with every stamp
    // changed, a country after a reload reads the table itself.
    struct Case {
        const char* what;
        const char* setup;
    } cases[] = {
        {"no country reloads", ""},
        {"every country reloads", "UPDATE publisher SET lastModified = 0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startUpdater();
        updater->setCountryChoices({{"GB", "", "ALL"}, {"DE", "", "ALL"}});
        ASSERT_TRUE(updater->sync(dataSpec(), false));
        ASSERT_TRUE(updater->commit());
        SQLDB& db = *access->store();
        const std::string listed = column(db, "SELECT group_concat(publicationID) FROM (SELECT "
                                              "publicationID FROM publication ORDER BY 1);");
        ASSERT_NE(listed, "");
        db.exec(ustring(c.setup));
        db.exec("INSERT INTO publication (publicationID, publisherID, include) VALUES (990001, "
                "101, 1), (990002, 102, 1), ('x', 102, 1), (NULL, 102, 1);");
        startUpdater();
        ASSERT_TRUE(updater->sync(dataSpec(), false));
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_TRUE(updater->commit());
        EXPECT_EQ(column(db, "SELECT group_concat(publicationID) FROM (SELECT publicationID FROM "
                             "publication WHERE publicationID IS NOT NULL ORDER BY 1);"),
                  listed);
        EXPECT_EQ(count("publication WHERE publicationID IS NULL"), "1");
        db.exec("DELETE FROM publication WHERE publicationID IS NULL;");
    }
}

} // namespace

} // namespace updater_sync_test
