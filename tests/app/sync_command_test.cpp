// The database update command: the real program's -sync with its folders
// redirected into a scratch folder and its preferences written beforehand.
// Without the right or a database it stops before opening anything; an old
// schema is upgraded first; a synchronisation that fails ends in -1.
#include "app_test_support.h"

#include "app/PreferenceStore.h"
#include "peers/HGPeer.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "utils/file/UserSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif
#ifndef TS_HG_SAMPLE_DIR
#define TS_HG_SAMPLE_DIR ""
#endif
#ifndef TS_TESSARIN_PROGRAM
#define TS_TESSARIN_PROGRAM ""
#endif

namespace sync_command_test {

namespace {

const std::string kSamples = TS_SAMPLES_DIR;

struct SyncRun {
    int exitCode = -1;
    std::string out, err;
    // The command's own lines of standard error (the log writes there too).
    std::vector<std::string> errors;
};

class SyncCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(std::string(TS_TESSARIN_PROGRAM).empty()) << "the build names no program";
        ASSERT_TRUE(apptest::exists(kSamples + "/sample.db"));
        for (const char* folder : {"common", "appdata", "config", "color", "desktop", "tmp", "db"})
            mScratch.folder(folder);
        mEnv.set("XDG_CONFIG_HOME", mScratch.file("config"));
        mEnv.set("TS_APPDATA_DIR", mScratch.file("appdata"));
        mEnv.set("TS_COMMON_DATA_DIR", mScratch.file("common"));
        UserSettings::set_identity("corvalen", "tessarinpro");
    }

    // Stores the preferences the command reads, as an earlier run would
    // have left them.
    void storePreferences(const std::string& databaseFile, const char* privileges) {
        TSPreferences& preferences = TSPreferences::instance();
        for (const PreferenceDefault& entry : preferenceDefaults())
            preferences.setValue(entry.key, entry.value);
        preferences.setValue("DatabaseSpec", databaseFile.c_str());
        preferences.setValue("private1", privileges);
        savePreferences();
    }

    // A copy of the sample database whose user row has the version.
    std::string sampleDatabase(int version) {
        const std::string path = mScratch.file("db/sample.db");
        std::filesystem::copy_file(kSamples + "/sample.db", path,
                                   std::filesystem::copy_options::overwrite_existing);
        TSDBSpec spec;
        spec.path = UFileSpecCore(path.c_str());
        std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
        EXPECT_TRUE(access);
        if (!access)
            return path;
        EXPECT_TRUE(access->lockUpdate());
        access->store()->exec("UPDATE user SET version=?;", {int64_t(version)});
        EXPECT_TRUE(access->publishUpdate());
        access->unlockUpdate();
        return path;
    }

    SyncRun sync() {
        const std::vector<std::string> argv = {"env",
                                               "LC_ALL=C",
                                               "TMPDIR=" + mScratch.file("tmp"),
                                               "TS_COMMON_DATA_DIR=" + mScratch.file("common"),
                                               "TS_APPDATA_DIR=" + mScratch.file("appdata"),
                                               "XDG_CONFIG_HOME=" + mScratch.file("config"),
                                               "TS_COLOR_DIR=" + mScratch.file("color"),
                                               "TS_DESKTOP_DIR=" + mScratch.file("desktop"),
                                               "bash",
                                               "-c",
                                               "\"$0\" -sync 2>\"$1\"",
                                               TS_TESSARIN_PROGRAM,
                                               mScratch.file("err.txt")};
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::seconds(120);
        const auto result = pdfroundtrip::RunProgram(argv, options);
        EXPECT_FALSE(result.timedOut);
        SyncRun run;
        run.exitCode = result.exitCode;
        run.out = result.output;
        run.err = apptest::readFile(mScratch.file("err.txt"));
        for (const std::string& line : apptest::lines(run.err))
            if (line.rfind("db error: ", 0) == 0)
                run.errors.push_back(line);
        return run;
    }

    apptest::Scratch mScratch;
    apptest::EnvGuard mEnv;
};

TEST_F(SyncCommand, RefusalsEndInMinusOneWithTheirLine) {
    // Without the synchronisation right: the database is not even opened.
    storePreferences(sampleDatabase(4), "0");
    const std::string workingCopies = mScratch.file("appdata/Corvalen");
    std::filesystem::remove_all(workingCopies);
    SyncRun run = sync();
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.errors, std::vector<std::string>{"db error: not allowed to sync"});
    EXPECT_FALSE(apptest::exists(workingCopies + "/db"));

    // With the right but no database selected.
    storePreferences(mScratch.file("db/none.db"), "16");
    run = sync();
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.errors, std::vector<std::string>{
                              "db error: cannot open database, make sure a database is selected."});
}

TEST_F(SyncCommand, AnOldSchemaIsUpgradedFirstAndAFailedRunEndsInMinusOne) {
    // No server is configured: the synchronisation fails after the upgrade.
    const std::string database = sampleDatabase(3);
    storePreferences(database, "-1");
    const SyncRun run = sync();
    EXPECT_NE(run.out.find("Updating database schema...\n"), std::string::npos) << run.out;
    ASSERT_EQ(run.errors.size(), 1u) << run.err;
    EXPECT_EQ(
        run.errors[0].rfind("db error: An error occurred trying to synchronise the database - ", 0),
        0u)
        << run.errors[0];
    EXPECT_EQ(run.exitCode, 255);

    // The upgrade was committed on its own: the shared file is at version 4.
    TSDBSpec spec;
    spec.path = UFileSpecCore(database.c_str());
    std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
    ASSERT_TRUE(access);
    EXPECT_FALSE(access->needsUpdate());
}

// Against the HG test peer: a database created for the sample user is
// brought up to date and committed; the same database with the server
// refusing the user ends in -1 with the server's error.
TEST_F(SyncCommand, SynchronisesFromTheServerAndReportsARefusal) {
    const std::string sample = TS_HG_SAMPLE_DIR;
    ASSERT_TRUE(apptest::exists(sample + "/scenarios.json")) << "the HG sample set is missing";
    peers::HGPeer peer(sample, false);
    ServerConnectionSettings settings;
    settings.syncURL = ustring(peer.syncURL());
    settings.imageURL = ustring(peer.imageURL());
    settings.retryWaitSeconds = 0.05;
    const std::string database = mScratch.file("db/server.db");
    TSDBSpec spec;
    spec.path = UFileSpecCore(database.c_str());
    ASSERT_TRUE(TSDBAccess::createNew(spec, settings, {"sample", "GB", "s3cret pass"}));
    mScratch.write("appdata/Tessarin_config.txt", "SYNCURL " + peer.syncURL() + "\nIMAGEURL " +
                                                      peer.imageURL() + "\nTIMEOUT 20\n");
    storePreferences(database, "16");

    const std::string before = apptest::readFile(database);
    SyncRun run = sync();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_NE(apptest::readFile(database), before) << "the synchronisation was not committed";
    {
        std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
        ASSERT_TRUE(access);
        std::set<ustring> publications;
        access->store()->singleColumnQuery("SELECT publicationID FROM publication;", publications);
        EXPECT_FALSE(publications.empty());
    }

    // The server no longer knows the password: the run fails.
    {
        std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
        ASSERT_TRUE(access);
        ASSERT_TRUE(access->lockUpdate());
        access->store()->exec("UPDATE user SET password=?;", {ustring("wrong")});
        ASSERT_TRUE(access->publishUpdate());
        access->unlockUpdate();
    }
    run = sync();
    EXPECT_EQ(run.exitCode, 255);
    ASSERT_EQ(run.errors.size(), 1u) << run.err;
    EXPECT_EQ(
        run.errors[0].rfind("db error: An error occurred trying to synchronise the database - ", 0),
        0u)
        << run.errors[0];
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos);
}

} // namespace

} // namespace sync_command_test
