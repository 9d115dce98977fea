// The preferences object: stored forms, text views, announcements, the lock
// and its order against the configuration cache.
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"

#include "ticket_test_support.h"
#include "unprivileged_files.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/file/UserSettings.h"
#include "utils/secret/SecretStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace preferences_test {

using tickettest::DataFolder;

// The global preferences redirected to a scratch settings store, an
// announcer whose queue the test drains, and every entry put back after.
class PreferencesWorld {
  public:
    // Saves the entries before the store moves to the scratch folder. It neither resets nor loads
    // them, so a test starts from what the global object already held. The two identity names
    // reappear as folder names in valuesFile().
    PreferencesWorld() {
        mSaved.copyAll(TSPreferences::instance()); // a working copy: announces nothing
        UserSettings::set_store_root(UFileSpecCore(ustring(mData.path() + "/settings")));
        UserSettings::set_identity("corvalen", "tessarinpro");
        // setAnnouncer() hands back the announcer it replaces, which is kept for the destructor.
        // The lambda captures this, so it must be uninstalled before mQueue is destroyed.
        mPrevious = TSPreferences::setAnnouncer(
            [this](std::function<void()> emit) { mQueue.push_back(std::move(emit)); });
        // Changes reach announced only when an announcement job emits the signal, so with the
        // queue in place a test sees them after drain().
        mConnection = TSPreferences::instance().prefChanged.connect(
            [this](const ustring& key) { announced.push_back(key.str()); });
    }
    // The order matters. Disconnecting first keeps the restoring copyAll() from adding to
    // announced, and with no announcer set its changes cannot land in the queue that is about to
    // be destroyed. The previous announcer returns only after the entries are back.
    ~PreferencesWorld() {
        mConnection.disconnect();
        TSPreferences::setAnnouncer(nullptr);
        TSPreferences::instance().copyAll(mSaved);
        TSPreferences::setAnnouncer(std::move(mPrevious));
        TSPreferences::setSecretStore(nullptr);
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
        clearConfigValues();
    }
    // Runs the queued announcement jobs, as the GUI thread's drain would.
    int drain() {
        // The queue is looked at again after each job, so jobs that a handler queues while
        // draining run in this same call and are counted too.
        int jobs = 0;
        while (!mQueue.empty()) {
            // The job leaves the queue before it runs, because running it may append to the same
            // queue.
            auto job = std::move(mQueue.front());
            mQueue.pop_front();
            job();
            ++jobs;
        }
        return jobs;
    }
    std::string valuesFile() const {
        return mData.path() + "/settings/corvalen/tessarinpro/values";
    }
    // A file that cannot be opened gives an empty string rather than an error.
    std::string valuesText() const {
        std::ifstream in(valuesFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Although static, it needs a living PreferencesWorld: only then does a new UserSettings write
    // into the scratch store. Tests call it ahead of loadAll() to prepare what is loaded.
    static void store(const char* name, const char* text) {
        UserSettings settings;
        settings.set_string(name, text);
    }

    // Declared first and so destroyed last, after the members that may still refer to the scratch
    // folder's settings.
    DataFolder mData;
    std::vector<std::string> announced;

  private:
    TSPreferences mSaved;
    TSPreferences::Announcer mPrevious;
    std::deque<std::function<void()>> mQueue;
    boost::signals2::scoped_connection mConnection;
};

// Follows each value from stored text through loading to its view, and then from memory back to
// stored text.
TEST(Preferences, StoredFormsLoadAndSave) {
    PreferencesWorld world;
    // This marker must be present, or loadAll() succeeds without taking over a single value, as
    // the next test shows.
    PreferencesWorld::store("TessarinPrefs", "1");
    // Loading cuts numbers to their width instead of rejecting them: 70000 - 65536 = 4464, and
    // 99999999999 less 23 times 2^32 leaves 1215752191. Leading blanks and trailing letters are
    // skipped, and text without digits counts as 0. Since 0.125 is exact in binary, the view 0.13
    // shows that halves round up; trailing zeros are dropped.
    const struct {
        const char* key;
        const char* stored;
        const char* view; // value(key) after loading
    } cases[] = {
        {"ProxyPort", "70000", "4464"}, // the low 16 bits
        {"TSServicePort", "-19215", "-19215"},
        {"RedisPort", "x", "0"},
        {"SyncInterval", "0.125", "0.13"},
        {"SessionTimeout", "3.0", "3"},
        {"LiveSync", "TRUE", "false"}, // only the exact text "true" is true
        {"KeepCopyOnSend", "true", "true"},
        {"UploadSegSizeMax", "  42kb", "42"},
        {"mysql_port", "99999999999", "1215752191"}, // the low 32 bits
        {"OperatorName", "Anna", "Anna"},
    };
    for (const auto& c : cases)
        PreferencesWorld::store(c.key, c.stored);
    {
        // The inner scope releases the write lock before the read lock below is requested. Asking
        // for one kind while holding the other throws.
        TSPreferences::WriteLock preferences;
        ASSERT_TRUE(preferences->loadAll());
    }
    {
        TSPreferences::ReadLock preferences;
        for (const auto& c : cases)
            EXPECT_EQ(preferences->value(c.key).str(), c.view) << c.key;
        // Missing values read as their defaults.
        EXPECT_EQ(preferences->value("UserUnits").str(), "mm");
        EXPECT_TRUE(world.announced.empty()); // loading announces nothing
    }
    {
        // Assigning value directly bypasses the parsing, so memory holds the full 0.125 and any
        // rounding seen afterwards comes from saving.
        TSPreferences::WriteLock preferences;
        preferences->SyncInterval.value = 0.125;
        preferences->SessionTimeout.value = 3.0;
    }
    // The temporary ReadLock lives until the end of the full expression, so the lock is held
    // throughout saveAll().
    ASSERT_TRUE(TSPreferences::ReadLock()->saveAll());
    // Reads the stored text itself, not the entries' views. The port that was cut to 4464 on
    // loading is also saved as 4464, so the original 70000 is gone.
    UserSettings settings;
    EXPECT_EQ(settings.get_string("SyncInterval", "").str(), "0.13");
    EXPECT_EQ(settings.get_string("SessionTimeout", "").str(), "3");
    EXPECT_EQ(settings.get_string("ProxyPort", "").str(), "4464");
    EXPECT_EQ(settings.get_string("TSServicePort", "").str(), "-19215");
    EXPECT_EQ(settings.get_string("TessarinPrefs", "").str(), "1");
}

// A store without the marker is not a failure: loadAll() answers true, ignores the stored "pt" and
// leaves the unit at "mm".
TEST(Preferences, WithoutTheMarkerNothingLoads) {
    PreferencesWorld world;
    PreferencesWorld::store("UserUnits", "pt");
    TSPreferences::WriteLock preferences;
    ASSERT_TRUE(preferences->loadAll());
    EXPECT_EQ(preferences->UserUnits.value.str(), "mm");
}

TEST(Preferences, TextViewsFollowTheKinds) {
    PreferencesWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    // setValue() parses differently from loading. "TRUE" and "yes" count as true here, while a
    // stored "TRUE" loads as false, and a port out of range becomes 0 where loading would keep its
    // low 16 bits. "2,5" stops at the comma, and an unknown key keeps its text as given.
    const struct {
        const char* key;
        const char* text;
        const char* view;
    } cases[] = {
        {"LiveSync", "TRUE", "true"},     {"LiveSync", "yes", "true"},  {"LiveSync", "on", "false"},
        {"ProxyPort", "65535", "65535"},  {"ProxyPort", "70000", "0"},  {"ProxyPort", "-1", "0"},
        {"SyncInterval", "0.25", "0.25"}, {"SyncInterval", "2,5", "2"}, {"private1", "384", "384"},
        {"NotAnEntry", "kept", "kept"},
    };
    for (const auto& c : cases) {
        preferences.setValue(c.key, c.text);
        EXPECT_EQ(TSPreferences::read(c.key).str(), c.view) << c.key << " " << c.text;
    }
    // 65535 sets all 16 bits; taken as a signed number it would come out as -1.
    preferences.setValue("ProxyPort", "65535");
    preferences.setValue("UseProxy", "true");
    TSPreferences::ReadLock lock;
    EXPECT_EQ(lock->httpProxyInfo()->port, 65535); // read unsigned
}

TEST(Preferences, ChangesAreAnnouncedOncePerBatchInKeyOrder) {
    PreferencesWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    // Three changes of one key must collapse into a single announcement.
    for (const char* folder : {"/tmp/a", "/tmp/b", "/tmp/c"})
        preferences.setValue("AcceptFolder", folder);
    preferences.setValue("UseProxy", "true");
    preferences.setValue("ProxyAddress", "proxy.invalid");
    EXPECT_TRUE(world.announced.empty()); // not within the changing call
    EXPECT_EQ(world.drain(), 1);          // one job for the burst
    // Sorted by key, not by time of change: UseProxy was set before ProxyAddress but comes after
    // it.
    EXPECT_EQ(world.announced,
              (std::vector<std::string>{"AcceptFolder", "ProxyAddress", "UseProxy"}));

    // A handler that changes the key being announced queues nothing; one
    // that changes another key has it announced in the next batch.
    world.announced.clear();
    // Declared after world and therefore disconnected before world's destructor puts the entries
    // back, so the handler cannot change them again.
    boost::signals2::scoped_connection rechange =
        preferences.prefChanged.connect([&](const ustring& key) {
            if (key == "UseProxy") {
                // Sets the opposite of the value being announced, so this is a real change. If it
                // were queued, the handler would be called for its own change again.
                preferences.setValue("UseProxy", "true");
                preferences.setValue("ProxyPort", "3128");
            }
        });
    preferences.setValue("UseProxy", "false");
    // One call delivers both batches, since drain() goes on until the queue is empty: first
    // UseProxy, then the ProxyPort change its handler made.
    world.drain();
    EXPECT_EQ(world.announced, (std::vector<std::string>{"UseProxy", "ProxyPort"}));
}

TEST(Preferences, WithoutAnAnnouncerChangesGoOutAfterTheWriteLockIsReleased) {
    PreferencesWorld world;
    // With no announcer to take the job, the changes are emitted directly once the write lock is
    // released.
    TSPreferences::setAnnouncer(nullptr);
    TSPreferences& preferences = TSPreferences::instance();
    std::vector<std::string> seen;
    boost::signals2::scoped_connection reader =
        preferences.prefChanged.connect([&](const ustring& key) {
            // The lock is free again: a read lock is granted on this thread.
            TSPreferences::ReadLock lock;
            // Recording the value along with the key shows that handlers already see the new
            // state, not only that something changed.
            seen.push_back(key.str() + "=" + lock->value(key).str());
        });
    {
        // The end of this scope releases the lock and thereby sends the announcements, which is
        // why seen is checked on both sides of the brace.
        TSPreferences::WriteLock lock;
        // setAndNotify() records the change for announcement; assigning value alone does not.
        lock->UserUnits.setAndNotify("pt");
        lock->setValue("OperatorName", "Bo"); // the holder's own setValue
        EXPECT_TRUE(seen.empty());
    }
    // Again in key order: OperatorName was set last but is announced first.
    EXPECT_EQ(seen, (std::vector<std::string>{"OperatorName=Bo", "UserUnits=pt"}));
}

// A thread that waited for a lock it blocks itself would hang forever, so such a request throws at
// once. Only reads may nest; a second write request is refused as well.
TEST(Preferences, AskingForTheOtherLockKindIsALogicError) {
    PreferencesWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    {
        TSPreferences::ReadLock lock;
        EXPECT_THROW(preferences.lockForWrite(), std::logic_error);
        TSPreferences::ReadLock second; // reads nest
    }
    {
        TSPreferences::WriteLock lock;
        EXPECT_THROW(preferences.lockForRead(), std::logic_error);
        EXPECT_THROW(preferences.lockForWrite(), std::logic_error);
    }
    // A refused request must leave the lock's bookkeeping as it was, otherwise this request would
    // throw or block.
    TSPreferences::WriteLock again; // nothing stayed held
}

TEST(Preferences, WorkingCopiesAnnounceNothingAndCopyBackTheDifferences) {
    PreferencesWorld world;
    TSPreferences copy;
    {
        TSPreferences::ReadLock lock;
        // The source is read under its own lock; the copy belongs to this test alone and needs
        // none.
        copy.copyAll(*lock);
    }
    copy.setValue("UserUnits", "in");
    copy.setValue("ProxyPort", "8080");
    copy.setValue("DatabaseSpec", (world.mData.path() + "/db/x.tsdb").c_str());
    world.drain();
    EXPECT_TRUE(world.announced.empty());

    int loads = 0;
    // The loader returns its own call count, so the value of LOADS tells how often the
    // configuration cache has been filled.
    const ConfigLoader previous = setConfigLoader([&loads] {
        return std::map<ustring, ustring>{{"LOADS", ustring(std::to_string(++loads).c_str())}};
    });
    // Empties the cache so that the next read must go through the counting loader and give "1".
    resetConfigCache();
    EXPECT_EQ(getConfigValue("LOADS").str(), "1");
    {
        TSPreferences::WriteLock lock;
        lock->copyAll(copy);
    }
    EXPECT_EQ(getConfigValue("LOADS").str(), "2"); // the cache was reset
    // The loader refers to the local variable loads, so it must be replaced before this test
    // returns.
    setConfigLoader(previous);
    world.drain();
    // Every entry was copied back, but only the three that differed are announced.
    EXPECT_EQ(world.announced,
              (std::vector<std::string>{"DatabaseSpec", "ProxyPort", "UserUnits"}));
}

TEST(Preferences, ResettingTheDatabaseAnnouncesWhatChanged) {
    PreferencesWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("DatabaseSpec", "/tmp/x.tsdb");
    preferences.setValue("mysql_host", "h");
    preferences.setValue("mysql_port", "3306");
    // Delivers and forgets the announcements of the setup, so that what follows comes from the
    // reset alone.
    world.drain();
    world.announced.clear();
    preferences.resetDatabaseSettings();
    world.drain();
    EXPECT_EQ(world.announced,
              (std::vector<std::string>{"DatabaseSpec", "mysql_host", "mysql_port"}));
    EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), "");
}

TEST(Preferences, ProfileNamesFallBackToTheConfiguredDefault) {
    PreferencesWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    overrideConfigValue("UNRELATED", "x"); // a loaded cache without DEFAULTSETTING
    // Each row holds the stored name, the name after resolving ":Default", and the name after also
    // checking that the profile exists. "Nowhere" passes the second step unchanged and is replaced
    // only in the third.
    const struct {
        const char* stored;
        const char* effective;
        const char* fixed;
    } cases[] = {
        {":Default", "Default", "Default"},
        {"Nowhere", "Nowhere", "Default"}, // in neither folder
        {"GWG2015_MagazineAds_CMYK", "GWG2015_MagazineAds_CMYK", "GWG2015_MagazineAds_CMYK"},
    };
    for (const auto& c : cases) {
        preferences.setValue("LocalProfileName", c.stored);
        // This lock ends with each round, before the next setValue() changes the entry.
        TSPreferences::ReadLock lock;
        EXPECT_EQ(lock->LocalProfileName.effectiveName().str(), c.effective) << c.stored;
        EXPECT_EQ(lock->LocalProfileNameFixed().str(), c.fixed) << c.stored;
        EXPECT_EQ(lock->value("LocalProfileName").str(), c.stored); // the entry keeps it
    }
    overrideConfigValue("DEFAULTSETTING", "House");
    // The last row left a real profile name in the entry, so ":Default" has to be stored again for
    // the configured "House" to apply.
    preferences.setValue("LocalProfileName", ":Default");
    EXPECT_EQ(TSPreferences::ReadLock()->LocalProfileName.effectiveName().str(), "House");
}

TEST(Preferences, ListingMasksPasswordsAndSkipsPrivateEntries) {
    PreferencesWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    // All three share one value, so a single search of the listing covers them.
    for (const char* key : {"mysql_password", "hgdll_password", "ProxyPassword"})
        preferences.setValue(key, "s3cret-value");
    preferences.setValue("SyncInterval", "3");
    std::ostringstream out;
    TSPreferences::ReadLock()->printAll(out);
    const std::string text = out.str();
    EXPECT_EQ(text.find("s3cret-value"), std::string::npos) << text;
    // The mask has eight stars for a password of twelve characters, so it does not give away the
    // length.
    EXPECT_NE(text.find("mysql_password ********\n"), std::string::npos);
    EXPECT_NE(text.find("SyncInterval 3\n"), std::string::npos);
    // The listing prints a boolean as 1, while value() gives "true" for the same entry.
    EXPECT_NE(text.find("LiveSync 1\n"), std::string::npos);
    for (const char* hidden : {"BuildNumber", "private1", "private2"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
}

// A keyring in memory that can be told to refuse.
class MemoryKeyring : public SecretStore {
  public:
    // A missing name leaves value untouched. Lookups work even while refuse is set.
    bool lookup(const ustring& name, ustring& value) override {
        auto found = kept.find(name.str());
        if (found == kept.end())
            return false;
        value = found->second.c_str();
        return true;
    }
    // A refused store keeps nothing, so kept holds only what was confirmed.
    bool store(const ustring& name, const ustring& value) override {
        if (refuse)
            return false;
        kept[name.str()] = value.str();
        return true;
    }
    // The entry is erased even while refusing; only the answer changes.
    bool remove(const ustring& name) override {
        kept.erase(name.str());
        return !refuse;
    }
    std::map<std::string, std::string> kept;
    bool refuse = false;
};

// Loading moves a password out of the settings file only after the keyring has accepted it, so at
// every stage at least one of the two holds it.
TEST(Preferences, PasswordsMoveToTheKeyringOnceItConfirms) {
    PreferencesWorld world;
    PreferencesWorld::store("TessarinPrefs", "1");
    PreferencesWorld::store("ProxyPassword", "old-proxy");
    auto keyring = std::make_shared<MemoryKeyring>();
    keyring->refuse = true;
    TSPreferences::setSecretStore(keyring);
    ASSERT_TRUE(TSPreferences::WriteLock()->loadAll());
    // A keyring that did not confirm: the password stays in the file.
    EXPECT_NE(world.valuesText().find("old-proxy"), std::string::npos);
    EXPECT_EQ(TSPreferences::read("ProxyPassword").str(), "old-proxy");

    keyring->refuse = false;
    // The same load is repeated with a willing keyring: now the password appears there and
    // vanishes from the file.
    ASSERT_TRUE(TSPreferences::WriteLock()->loadAll());
    EXPECT_EQ(keyring->kept["ProxyPassword"], "old-proxy");
    EXPECT_EQ(world.valuesText().find("old-proxy"), std::string::npos);

    // A password set later goes to the keyring on saving and never shows up in the file.
    TSPreferences::instance().setValue("mysql_password", "db-pass");
    ASSERT_TRUE(TSPreferences::ReadLock()->saveAll());
    EXPECT_EQ(keyring->kept["mysql_password"], "db-pass");
    EXPECT_EQ(world.valuesText().find("db-pass"), std::string::npos);

    // Without a keyring the settings file holds them, readable by the user
    // alone.
    TSPreferences::setSecretStore(nullptr);
    ASSERT_TRUE(TSPreferences::ReadLock()->saveAll());
    EXPECT_NE(world.valuesText().find("db-pass"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(world.valuesFile().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the nine permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A save that fails answers false and says why: the error of the write, or
// of the opening.
TEST(Preferences, AFailedSaveAnswersFalseWithTheReason) {
    struct Case {
        const char* what;
        bool unwritableFolder; // else the values file is a folder
        std::string reason;    // after the key's folder
    };
    // The two failures are worded differently. An unwritable folder gives the folder's path
    // followed by the system's text; a values path that is a folder gives "cannot open registry:
    // ", the path ending in /values, and then the system's text.
    const Case cases[] = {
        {"a key folder that cannot be written", true,
         ": " + std::generic_category().message(EACCES)},
        {"values that cannot be read", false,
         "/values: " + std::generic_category().message(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferencesWorld world;
        // This first save must succeed: it creates the key folder and the values file that the
        // next steps spoil.
        ASSERT_TRUE(TSPreferences::ReadLock()->saveAll());
        const std::string folder = world.mData.path() + "/settings/corvalen/tessarinpro";
        if (c.unwritableFolder) {
            // The scratch folder changes hands so that the user who runs the save owns it and is
            // stopped by mode 0500 alone.
            ASSERT_TRUE(testsupport::giveToUnprivilegedUser(world.mData.path()));
            ::chmod(folder.c_str(), 0500);
        } else {
            std::filesystem::remove(folder + "/values");
            std::filesystem::create_directory(folder + "/values");
        }
        TSPreferences::instance().setValue("UserUnits", "pt");
        // Starts as true, so the later check fails unless the save really ran and answered false.
        bool saved = true;
        ustring failure;
        const auto save = [&] { saved = TSPreferences::ReadLock()->saveAll(&failure); };
        // Root writes anywhere: the folder's modes count for an ordinary user.
        const bool ran = c.unwritableFolder ? testsupport::runUnprivileged(save) : (save(), true);
        ::chmod(folder.c_str(), 0700);
        // Tested only after the folder's mode is back at 0700, so that skipping does not leave it
        // unwritable.
        if (!ran)
            GTEST_SKIP() << "running as root, and the file-system identity of an ordinary user "
                            "cannot be taken: a folder that cannot be written cannot be made";
        EXPECT_FALSE(saved);
        // The folder or file, and the system's reason.
        EXPECT_EQ(failure.str(),
                  (c.unwritableFolder ? "" : "cannot open registry: ") + folder + c.reason);
    }
}

// The reader thread goes from the configuration to the preferences lock, while the main thread
// goes from the write lock to the configuration. If each held its first lock while waiting for the
// second, both would stop; a failure therefore shows as a test that never ends.
TEST(Preferences, LoadingAndCopyingNeverDeadlockWithConfigurationReads) {
    PreferencesWorld world;
    // Otherwise thousands of rounds would pile up jobs in a queue that nobody drains here.
    TSPreferences::setAnnouncer(nullptr);
    // The configuration loader reads the data folder under the preferences
    // lock, as the program's does.
    std::atomic<int> loads{0};
    const ConfigLoader previous = setConfigLoader([&loads] {
        ++loads;
        std::map<ustring, ustring> values;
        values["DATA"] = TSPreferences::readDataFolder();
        return values;
    });
    TSPreferences copy;
    copy.setValue("DatabaseSpec", "/tmp/elsewhere/x.tsdb");
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            getConfigValue("DATA");
            ++reads;
        }
    });
    for (int round = 0; round < 10000; ++round) {
        TSPreferences::WriteLock lock;
        if (round % 2 == 0)
            lock->loadAll();
        else
            lock->copyAll(copy);
        // Clears the entry without announcing it, so the next copyAll(copy) again finds a
        // different DatabaseSpec.
        lock->DatabaseSpec.value = ustring();
    }
    // The reader has read at least once beside the reloads before it stops.
    while (reads == 0)
        std::this_thread::yield();
    stop = true;
    reader.join();
    // Only after the join, since the reader could otherwise still be inside the loader, which
    // refers to loads.
    setConfigLoader(previous);
    // The configuration was loaded through the loader that takes the
    // preferences lock, so the two locks were really taken in both orders.
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

} // namespace preferences_test

namespace privileges_test {

TEST(Privileges, MasksAndBoxes) {
    using privileges::Boxes;
    // maskOf() starts from 0x7FFFFFFF and clears bits, so bits above the ninth stay set. The last
    // box works in reverse: checked, it clears 256. With choosing off, the bits 2 and 4 go too
    // although their boxes are checked, hence ~7.
    const struct {
        const char* name;
        Boxes boxes;
        long mask;
    } cases[] = {
        {"every box", {true, true, true, true, true, true, true, true, true}, 0x7FFFFFFF & ~256L},
        {"no box",
         {false, false, false, false, false, false, false, false, false},
         0x7FFFFFFF & ~255L},
        {"choosing off clears editing and deleting",
         {false, true, true, true, true, true, true, true, false},
         0x7FFFFFFF & ~7L},
        {"syncing off clears the content",
         {true, true, true, true, false, true, true, true, false},
         0x7FFFFFFF & ~(16L | 32L)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(privileges::maskOf(c.boxes), c.mask) << c.name;
    // The default -1 shows the first eight boxes and forbids direct export.
    EXPECT_EQ(privileges::boxesOf(-1),
              (Boxes{true, true, true, true, true, true, true, true, false}));
    // A dependent box shows checked only with its parent.
    EXPECT_EQ(privileges::boxesOf(2 | 4 | 32),
              (Boxes{false, false, false, false, false, false, false, false, true}));
    EXPECT_TRUE(privileges::isReadableLockText(""));
    EXPECT_FALSE(privileges::isReadableLockText("ABC"));
    EXPECT_FALSE(privileges::isReadableLockText("AZ"));
}

// Each privilege's constant is its bit of the stored mask private1 (the
// value a settings file or the lock dialog writes) and edits its own box of
// the lock dialog, the dependent ones together with their parent's bit.
TEST(Privileges, EachPrivilegeIsItsBitOfTheStoredMask) {
    preferences_test::PreferencesWorld world;
    // box is an index, but parent is a mask value: 16 in the canChangeDBContent row means bit 4
    // and therefore box 4.
    const struct {
        const char* name;
        long bit;
        const char* stored;
        std::size_t box;
        long parent;
    } cases[] = {
        {"canChooseCheckSetting", privileges::kCanChooseCheckSetting, "1", 0, 0},
        {"canEditCreateCheckSetting", privileges::kCanEditCreateCheckSetting, "2", 1, 1},
        {"canDeleteCheckSetting", privileges::kCanDeleteCheckSetting, "4", 2, 1},
        {"canChooseCreateDatabase", privileges::kCanChooseCreateDatabase, "8", 3, 0},
        {"canSyncDB", privileges::kCanSyncDB, "16", 4, 0},
        {"canChangeDBContent", privileges::kCanChangeDBContent, "32", 5, 16},
        {"canChangeFilenamePrefs", privileges::kCanChangeFilenamePrefs, "64", 6, 0},
        {"canChangeVMOLPrefs", privileges::kCanChangeVMOLPrefs, "128", 7, 0},
        // Inverse: set, direct export to PDF is forbidden and its box shows clear.
        {"kForceEPSexport", privileges::kForceEPSexport, "256", 8, 0},
    };
    for (const auto& c : cases) {
        TSPreferences::instance().setValue("private1", c.stored);
        // The mask comes back exactly as stored: "4" gives 4, without its parent's bit being
        // added.
        EXPECT_EQ(TSPreferences::ReadLock()->privilegeBits(), c.bit) << c.name;
        privileges::Boxes expected{};
        // True for every row but the last, whose box is clear when its bit is set.
        expected[c.box] = c.bit != privileges::kForceEPSexport;
        // Turns the parent's mask value into a box index: 16 equals 1L << 4, so box 4 is expected
        // checked. A parent of 0 matches nothing.
        for (std::size_t parent = 0; parent < 8; ++parent)
            if (c.parent == 1L << parent)
                expected[parent] = true;
        // Bit 8 stays set apart from its own case: no direct export box.
        const long forceEps =
            c.bit == privileges::kForceEPSexport ? 0 : privileges::kForceEPSexport;
        // For canChangeDBContent the mask is 32 + 16 + 256 = 304, which checks boxes 4 and 5 only.
        // For kForceEPSexport it is 256 alone, and no box is checked.
        EXPECT_EQ(privileges::boxesOf(c.bit | c.parent | forceEps), expected) << c.name;
    }
}

} // namespace privileges_test
