// Whether the preferences name a database, and putting them back when the
// named database is gone.
#include "app_test_support.h"

#include "app/PreferenceStore.h"
#include "ticketHandling/TicketSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Checks when the preferences count as naming a database and what a reset leaves behind. The
// preferences belong to the whole process, so the fixture copies the six values listed here before
// each test and writes them back afterwards. In between, a test writes a full set of values and
// asks the preferences through a short-lived read lock.
const char* const kDatabaseKeys[] = {"DatabaseSpec", "mysql_host",     "mysql_port",
                                     "mysql_user",   "mysql_password", "mysql_db"};

// Sets the database values for one case and restores the process's values
// afterwards.
class DatabasePreferences : public ::testing::Test {
  protected:
    void SetUp() override {
        TSPreferences::ReadLock preferences;
        for (const char* key : kDatabaseKeys)
            mSaved[key] = preferences->value(key).c_str();
    }
    // Runs even after a failed ASSERT in the test body, so a broken case does not leak its values
    // into later tests.
    void TearDown() override {
        for (const auto& [key, value] : mSaved)
            TSPreferences::instance().setValue(key.c_str(), value.c_str());
    }
    // Writes all six keys on each call: a key absent from the map is created empty by operator[],
    // so nothing carries over from the previous case. The map is taken by value, which leaves the
    // caller's table untouched.
    void set(std::map<std::string, std::string> values) {
        for (const char* key : kDatabaseKeys)
            TSPreferences::instance().setValue(key, values[key].c_str());
    }
    // The temporary lock ends with the return statement, so none is held when the next set()
    // writes.
    bool configured() { return TSPreferences::ReadLock()->isDatabaseConfigured(); }

    apptest::Scratch mScratch;
    std::map<std::string, std::string> mSaved;
};

TEST_F(DatabasePreferences, ANamedFileOrCompleteServerValuesCount) {
    const std::string file = mScratch.file("sample.db");
    // The temporary stream closes at the semicolon, so the one-byte file is complete before any
    // case looks at it.
    std::ofstream(file) << "x";
    const std::string folder = mScratch.folder("a-folder");
    const std::string pipe = mScratch.file("pipe.db");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        bool configured;
    };
    // Port and password are missing from the accepted server rows: host, user and database name
    // are enough. In the last row these three still count although DatabaseSpec names a missing
    // file.
    const std::vector<Case> cases = {
        {"nothing", {}, false},
        {"an existing file", {{"DatabaseSpec", file}}, true},
        {"a missing file", {{"DatabaseSpec", file + ".gone"}}, false},
        {"a folder", {{"DatabaseSpec", folder}}, false},
        // Reading either would never end: neither is a database file.
        {"a named pipe", {{"DatabaseSpec", pipe}}, false},
        {"a device", {{"DatabaseSpec", "/dev/zero"}}, false},
        {"server values", {{"mysql_host", "h"}, {"mysql_user", "u"}, {"mysql_db", "d"}}, true},
        {"no user", {{"mysql_host", "h"}, {"mysql_db", "d"}}, false},
        {"no host", {{"mysql_user", "u"}, {"mysql_db", "d"}}, false},
        {"no database name", {{"mysql_host", "h"}, {"mysql_user", "u"}}, false},
        {"a missing file beside server values",
         {{"DatabaseSpec", file + ".gone"},
          {"mysql_host", "h"},
          {"mysql_user", "u"},
          {"mysql_db", "d"}},
         true},
    };
    for (const Case& c : cases) {
        set(c.values);
        EXPECT_EQ(configured(), c.configured) << c.what;
    }
}

TEST_F(DatabasePreferences, ResetGivesTheDefaultsAndAnnouncesEachChange) {
    set({{"DatabaseSpec", "/x/sample.db"},
         {"mysql_host", "h"},
         {"mysql_port", "3306"},
         {"mysql_user", "u"},
         {"mysql_password", "p"},
         {"mysql_db", "d"}});
    std::vector<std::string> announced;
    auto connection = TSPreferences::instance().prefChanged.connect(
        [&](const ustring& key) { announced.push_back(key.c_str()); });
    TSPreferences::instance().resetDatabaseSettings();
    // The slot refers to the local vector, and TearDown writes preferences after that vector is
    // gone, so the connection must end within the test.
    connection.disconnect();
    // One announcement for each of the six keys set above; only the number is checked, not which
    // keys were named.
    EXPECT_EQ(announced.size(), 6u);
    std::map<std::string, std::string> defaults;
    for (const PreferenceDefault& entry : preferenceDefaults())
        defaults[entry.key] = entry.value;
    TSPreferences::ReadLock preferences;
    // at() throws for a key without a default entry, so a missing default fails the test instead
    // of passing as an empty value.
    for (const char* key : kDatabaseKeys)
        EXPECT_EQ(preferences->value(key).c_str(), defaults.at(key)) << key;
    EXPECT_FALSE(preferences->isDatabaseConfigured());
}

} // namespace
