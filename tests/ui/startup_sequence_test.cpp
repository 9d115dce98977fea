// What the desktop program does once its event loop runs: the first-start
// check, the start-up tasks in order, the automatic synchronisation over
// the real preferences and per-user settings (with a fixed clock), and when
// the database commands are enabled.
#include "app/DocumentFactory.h"
#include "app/PreferenceStore.h"
#include "app/TSApplication.h"
#include "app/TSApplicationCmdLine.h"
#include "desktop/StartupSequence.h"
#include "dialog_test_support.h"
#include "setupWizard/SetupWizard.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "utils/thread/JobDispatcher.h"

#include <QFile>
#include <QMessageBox>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kHour = 3600;

// Per-user settings in a scratch folder, the process's preferences and
// DEFAULT_REGION put back afterwards, the wizard and the synchronisation
// start recorded.
class StartupWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UserSettings::set_store_root(UFileSpecCore(ustring(folder.path().toUtf8().constData())));
        UserSettings::set_identity("corvalen", "tessarinpro");
        {
            TSPreferences::ReadLock preferences;
            for (const PreferenceDefault& entry : preferenceDefaults())
                savedPreferences[entry.key] = preferences->value(entry.key).c_str();
        }
        for (const PreferenceDefault& entry : preferenceDefaults())
            TSPreferences::instance().setValue(entry.key, entry.value);
        savedRegion = getConfigValue("DEFAULT_REGION").c_str();
        databaseFile = folder.filePath("sample.db").toStdString();
        QFile file(QString::fromStdString(databaseFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");

        SetupWizardHooks wizard;
        wizard.isRunning = [this] { return wizardRunning; };
        wizard.runInitialSetup = [this](bool newBuild, bool regionMissing, bool databaseMissing) {
            wizardFlags.push_back({newBuild, regionMissing, databaseMissing});
            specSeenByWizard = preference("DatabaseSpec");
            hostSeenByWizard = preference("mysql_host");
            return wizardAnswer;
        };
        savedWizard = setSetupWizardHooks(wizard);
        savedStarter =
            setDatabaseSyncStarter([this](bool showDialog) { starts.push_back(showDialog); });
    }
    void TearDown() override {
        setDatabaseSyncStarter(savedStarter);
        setSetupWizardHooks(savedWizard);
        setConfigValue("DEFAULT_REGION", ustring(savedRegion.c_str()));
        for (const auto& [key, value] : savedPreferences)
            TSPreferences::instance().setValue(key.c_str(), value.c_str());
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
    }

    static std::string preference(const char* key) { return TSPreferences::read(key).c_str(); }
    static void setPreference(const char* key, const std::string& value) {
        TSPreferences::instance().setValue(key, value.c_str());
    }
    // A per-user value as stored; nullopt when absent.
    static std::optional<std::string> stored(const char* name) {
        const ustring missing("<absent>");
        const ustring value = UserSettings().get_string(name, missing);
        if (value == missing)
            return std::nullopt;
        return std::string(value.c_str());
    }
    static void store(const char* name, const std::string& value) {
        UserSettings().set_string(name, value.c_str());
    }

    QTemporaryDir folder;
    std::string databaseFile;
    std::map<std::string, std::string> savedPreferences;
    std::string savedRegion;
    SetupWizardHooks savedWizard;
    DatabaseSyncStarter savedStarter;

    struct Flags {
        bool newBuild, regionMissing, databaseMissing;
        bool operator==(const Flags&) const = default;
    };
    std::vector<Flags> wizardFlags;
    bool wizardAnswer = true;
    bool wizardRunning = false;
    std::string specSeenByWizard, hostSeenByWizard;
    std::vector<bool> starts; // the showDialog flag of each start
};

TEST_F(StartupWorld, FirstStartCheck) {
    struct Case {
        const char* what;
        const char* region;
        bool database;
        const char* build;
        const char* include; // nullptr: absent
        bool wizardAnswer;
        std::optional<Flags> wizard; // the flags, or no wizard
        bool result;
        const char* savedBuild; // "BuildNumber" in the per-user settings; nullptr: not saved
    };
    const Case cases[] = {
        {"all set up", "EU", true, "770", nullptr, true, std::nullopt, true, nullptr},
        {"region empty", "", true, "770", nullptr, true, Flags{false, true, false}, true, nullptr},
        {"no database", "EU", false, "770", nullptr, true, Flags{false, false, true}, true,
         nullptr},
        {"BuildNumber 700", "EU", true, "700", nullptr, true, std::nullopt, true, "770"},
        {"a newer build's number", "EU", true, "800", nullptr, true, std::nullopt, true, nullptr},
        {"BuildNumber unreadable", "EU", true, "7x0", nullptr, true, std::nullopt, true, "770"},
        {"doInclude 1", "EU", true, "770", "1", true, std::nullopt, true, "770"},
        {"doInclude 0", "EU", true, "770", "0", true, std::nullopt, true, nullptr},
        {"new build through the wizard", "", false, "700", nullptr, true, Flags{true, true, true},
         true, "770"},
        {"wizard cancelled", "", false, "700", "1", false, Flags{true, true, true}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserSettings().remove("BuildNumber");
        UserSettings().remove("doInclude");
        setConfigValue("DEFAULT_REGION", c.region);
        setPreference("DatabaseSpec", c.database ? databaseFile : databaseFile + ".gone");
        setPreference("mysql_host", "h"); // without user and name: not a database
        setPreference("BuildNumber", c.build);
        if (c.include)
            store("doInclude", c.include);
        wizardFlags.clear();
        wizardAnswer = c.wizardAnswer;
        int quits = 0;

        EXPECT_EQ(runInitialSetupSequence([&] { ++quits; }), c.result);

        ASSERT_EQ(wizardFlags.size(), c.wizard ? 1u : 0u);
        if (c.wizard)
            EXPECT_TRUE(wizardFlags[0] == *c.wizard);
        EXPECT_EQ(quits, c.result ? 0 : 1);
        EXPECT_EQ(stored("doInclude"), std::optional<std::string>("0"));
        EXPECT_EQ(preference("BuildNumber"), c.savedBuild ? "770" : c.build);
        EXPECT_EQ(stored("BuildNumber"),
                  c.savedBuild ? std::optional<std::string>(c.savedBuild) : std::nullopt);
        if (c.savedBuild)
            EXPECT_EQ(stored("TessarinPrefs"), std::optional<std::string>("1"));
        // Without a database the settings are put back before the wizard
        // asks for one.
        if (!c.database) {
            EXPECT_EQ(specSeenByWizard, "");
            EXPECT_EQ(hostSeenByWizard, "");
        } else {
            EXPECT_EQ(preference("DatabaseSpec"), databaseFile);
        }
    }
}

// Stored preferences that cannot be read are not a first start: the user
// is told in a box, no wizard runs over them, and nothing is written, also
// when they become readable later in the run.
TEST_F(StartupWorld, UnreadablePreferencesAreReportedAndLeftAsTheyAre) {
    const std::filesystem::path key =
        std::filesystem::path(folder.path().toStdString()) / "corvalen" / "tessarinpro";
    std::filesystem::create_directories(key / "values"); // values that cannot be read
    const auto names = [&key] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(key))
            found.insert(entry.path().lexically_relative(key).string());
        return found;
    };
    setConfigValue("DEFAULT_REGION", ""); // the wizard's first-start reasons
    setPreference("DatabaseSpec", "");
    setPreference("BuildNumber", "700");
    EXPECT_FALSE(loadPreferences());
    // However the test ends, the next ones start from preferences read.
    struct ReadAgain {
        std::filesystem::path values;
        ~ReadAgain() {
            if (std::filesystem::is_directory(values))
                std::filesystem::remove(values);
            loadPreferences();
        }
    } readAgain{key / "values"};
    const std::set<std::string> before = names();
    std::vector<std::string> boxes;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        boxes.push_back(box.text().toStdString());
        return int(QMessageBox::Ok);
    });
    int quits = 0;

    EXPECT_TRUE(runInitialSetupSequence([&] { ++quits; }));

    EXPECT_TRUE(wizardFlags.empty());
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The preferences could not be read."), std::string::npos) << boxes[0];
    // What could not be read, and the system's reason.
    EXPECT_NE(boxes[0].find("cannot open registry: " + (key / "values").string() + ": " +
                            std::generic_category().message(EISDIR)),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(names(), before);

    // Readable again, they are still not replaced by what this run holds.
    std::filesystem::remove(key / "values");
    std::ofstream(key / "values") << "binary\tUserUnits\tpt\n";
    EXPECT_FALSE(savePreferences());
    EXPECT_EQ(stored("TessarinPrefs"), std::nullopt);
    EXPECT_EQ(stored("UserUnits"), std::optional<std::string>("pt"));
    // A later reading that succeeds lets them be written again.
    EXPECT_TRUE(loadPreferences());
    EXPECT_TRUE(savePreferences());
    EXPECT_EQ(stored("TessarinPrefs"), std::optional<std::string>("1"));
}

// Records what the application object is asked, the wizard's part through
// the real first-start check.
class RecordingHost : public StartupHost {
  public:
    bool runInitialSetupWizard() override {
        log.push_back("wizard");
        return runInitialSetupSequence([this] { log.push_back("quit"); });
    }
    void startDovetrack() override { log.push_back("job list"); }
    void databaseSyncTimer() override { log.push_back("sync timer"); }
    void refreshMetadataDefinition() override { log.push_back("metadata"); }
    void checkForUpdates(bool force) override {
        log.push_back(force ? "update check forced" : "update check");
    }
    void armDailyUpdateCheck() override { log.push_back("daily update check armed"); }
    std::vector<std::string> log;
};

// An application controller (not initialised) over a view that counts the
// openings of the database and opens none.
class CountingView : public TSApplicationCmdLine {
  public:
    std::shared_ptr<TSDBAccess> openDatabase() override {
        ++openings;
        return nullptr;
    }
    void destroyView() override {} // lives on the stack
    int openings = 0;
};

class NoDocuments : public DocumentFactory {
  public:
    ApplicationDocument* findByInputFile(const UFileSpecCore&) override { return nullptr; }
    ApplicationDocument* findByTicketFile(const UFileSpecCore&) override { return nullptr; }
    ApplicationDocument* createDocument(const std::shared_ptr<TSDBReader>&) override {
        return nullptr;
    }
    void discardDocument(ApplicationDocument*) override {}
    bool openProfileEditor(const UFileSpecCore&) override { return false; }
};

TEST_F(StartupWorld, TheDatabaseOpensOnceWhenTheStartGoesOn) {
    setConfigValue("DEFAULT_REGION", "EU");
    setPreference("DatabaseSpec", databaseFile);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "wizard cancelled" : "no wizard");
        if (cancelled)
            setConfigValue("DEFAULT_REGION", "");
        wizardAnswer = !cancelled;
        CountingView view;
        TSApplication application(std::make_unique<NoDocuments>());
        bindControllerAndView<TSApplication, TSApplicationInterface>(application, view);
        ASSERT_EQ(theApplication, &application);
        EXPECT_EQ(runInitialSetupSequence({}), !cancelled);
        EXPECT_EQ(view.openings, cancelled ? 0 : 1);
    }
}

TEST_F(StartupWorld, TasksRunFromTheSerialQueueInOrder) {
    setConfigValue("DEFAULT_REGION", "EU");
    setPreference("DatabaseSpec", databaseFile);
    worker::JobDispatcher dispatcher(1);
    RecordingHost host;
    dispatcher.post_completion(makeStartupJob(host, dispatcher));
    EXPECT_TRUE(host.log.empty()) << "the start-up job runs from the queue, not when posted";
    dispatcher.process_completions();
    EXPECT_EQ(host.log, (std::vector<std::string>{"wizard", "job list", "sync timer", "metadata",
                                                  "update check", "daily update check armed"}));

    // The tasks are queued behind the start-up job, not called by it.
    host.log.clear();
    runStartupSequence(host, dispatcher);
    EXPECT_EQ(host.log, std::vector<std::string>{"wizard"});
    dispatcher.process_completions();
    EXPECT_EQ(host.log.size(), 6u);
}

TEST_F(StartupWorld, ACancelledWizardQuitsWithoutTasks) {
    setConfigValue("DEFAULT_REGION", "");
    wizardAnswer = false;
    worker::JobDispatcher dispatcher(1);
    RecordingHost host;
    dispatcher.post_completion(makeStartupJob(host, dispatcher));
    dispatcher.process_completions();
    EXPECT_EQ(host.log, (std::vector<std::string>{"wizard", "quit"}));
}

// Without a usable database the values are reset for the wizard; a wizard
// that is cancelled, also after choosing a database, leaves them as they
// were stored, so a file on a share not mounted yet is looked for again at
// the next start. A finished wizard keeps its choice.
TEST_F(StartupWorld, ACancelledFirstStartLeavesTheStoredDatabaseValues) {
    struct Case {
        const char* what;
        bool finished;
        const char* spec; // DatabaseSpec afterwards
        const char* host; // mysql_host afterwards
    };
    const std::string gone = databaseFile + ".gone";
    const std::string chosen = databaseFile;
    const Case cases[] = {
        {"cancelled", false, gone.c_str(), "h"},
        {"finished", true, chosen.c_str(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setConfigValue("DEFAULT_REGION", "EU");
        setPreference("DatabaseSpec", gone);
        setPreference("mysql_host", "h"); // without user and name: not a database
        setPreference("mysql_port", "3307");
        SetupWizardHooks hooks;
        hooks.runInitialSetup = [&](bool, bool, bool databaseMissing) {
            EXPECT_TRUE(databaseMissing);
            EXPECT_EQ(preference("DatabaseSpec"), "");
            EXPECT_EQ(preference("mysql_host"), "");
            setPreference("DatabaseSpec", chosen); // the user chose a file, then went on
            return c.finished;
        };
        setSetupWizardHooks(hooks);
        int quits = 0;
        EXPECT_EQ(runInitialSetupSequence([&] { ++quits; }), c.finished);
        EXPECT_EQ(quits, c.finished ? 0 : 1);
        EXPECT_EQ(preference("DatabaseSpec"), c.spec);
        EXPECT_EQ(preference("mysql_host"), c.host);
        if (!c.finished)
            EXPECT_EQ(preference("mysql_port"), "3307");
    }
}

// The automatic synchronisation over the preferences and per-user settings
// it reads: a start due and one not yet due, then what each reading gives
// (when a synchronisation is due is DatabaseSyncPlan's table).
TEST_F(StartupWorld, AutomaticSynchronisation) {
    struct Case {
        const char* what;
        const char* interval;   // SyncInterval
        const char* privileges; // private1
        bool wizardRunning;
        std::optional<std::string> last; // "lastDBSync"; nullopt: absent
        int64_t now;
        bool start;
        int64_t next; // seconds to the next check
    };
    const auto ago = [](int64_t seconds) { return std::to_string(kNow - seconds); };
    const int64_t after2038 = 2'200'000'000;
    const Case cases[] = {
        {"one hour ago", "3.0", "-1", false, ago(kHour), kNow, false, 2 * kHour},
        {"four hours ago", "3.0", "-1", false, ago(4 * kHour), kNow, true, 3 * kHour},
        {"never", "3.0", "-1", false, std::nullopt, kNow, true, 3 * kHour},
        {"unreadable", "3.0", "-1", false, "soon", kNow, true, 3 * kHour},
        {"privileges unset allow all", "3.0", "", false, ago(4 * kHour), kNow, true, 3 * kHour},
        {"canSyncDB cleared", "3.0", "47", false, ago(4 * kHour), kNow, false, 3 * kHour},
        {"canSyncDB cleared, never synchronised", "3.0", "0", false, std::nullopt, kNow, false,
         3 * kHour},
        {"wizard running", "3.0", "16", true, ago(4 * kHour), kNow, false, 3 * kHour},
        {"after 2038, one hour ago", "3.0", "16", false, std::to_string(after2038 - kHour),
         after2038, false, 2 * kHour},
        {"a NaN text is off", "nan", "-1", false, std::nullopt, kNow, false,
         kSyncOffRecheckSeconds},
        {"not a number is off", "often", "-1", false, std::nullopt, kNow, false,
         kSyncOffRecheckSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPreference("SyncInterval", c.interval);
        setPreference("private1", c.privileges);
        wizardRunning = c.wizardRunning;
        if (c.last)
            store("lastDBSync", *c.last);
        else
            UserSettings().remove("lastDBSync");
        starts.clear();
        QObject application;
        DatabaseSyncScheduler* scheduler =
            makeDatabaseSyncScheduler(&application, [&] { return c.now; });

        scheduler->check();

        EXPECT_EQ(starts, c.start ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(stored("lastDBSync"), c.start ? std::optional(std::to_string(c.now)) : c.last);
        EXPECT_NEAR(double(scheduler->remainingMilliseconds()), double(c.next) * 1000, 5000);
    }
}

TEST_F(StartupWorld, OneCheckPendingHoweverOftenTheApplicationAsks) {
    store("lastDBSync", std::to_string(kNow - 4 * kHour));
    int64_t now = kNow;
    QObject application;
    DatabaseSyncScheduler* first = makeDatabaseSyncScheduler(&application, [&] { return now; });
    first->check();
    ASSERT_EQ(starts.size(), 1u);

    // An hour later the application asks again (by hand, or a second
    // caller): the same scheduler re-arms its one timer for the remaining
    // two hours and starts nothing.
    now += kHour;
    DatabaseSyncScheduler* second = makeDatabaseSyncScheduler(&application);
    EXPECT_EQ(second, first);
    second->check();
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_NEAR(double(first->remainingMilliseconds()), 2.0 * kHour * 1000, 5000);
    EXPECT_EQ(application.findChildren<DatabaseSyncScheduler*>().size(), 1);
    int armed = 0;
    for (QTimer* timer : application.findChildren<QTimer*>())
        armed += timer->isActive() ? 1 : 0;
    EXPECT_EQ(armed, 1);
}

TEST_F(StartupWorld, AStartThatThrowsLeavesTheChainGoing) {
    setDatabaseSyncStarter([](bool) { throw std::runtime_error("no thread"); });
    QObject application;
    DatabaseSyncScheduler* scheduler = makeDatabaseSyncScheduler(&application, [] { return kNow; });
    EXPECT_NO_THROW(scheduler->check());
    EXPECT_EQ(stored("lastDBSync"), std::optional(std::to_string(kNow)));
    EXPECT_NEAR(double(scheduler->remainingMilliseconds()), 3.0 * kHour * 1000, 5000);
}

TEST_F(StartupWorld, DatabaseCommands) {
    struct Case {
        const char* privileges; // private1
        bool database;
        bool wizardRunning;
        bool syncNow, changeDatabase, changeContent;
        bool starts; // synchronise-now starts a synchronisation with its window
    };
    const Case cases[] = {
        {"", true, false, true, true, true, true},     // unset: every privilege
        {"-1", true, false, true, true, true, true},   // every bit
        {"16", true, false, true, false, false, true}, // canSyncDB only
        {"16", false, false, false, false, false, true},
        {"16", true, true, true, false, false, false}, // a wizard runs
        {"8", true, false, false, true, false, false}, // choose or create
        {"32", true, false, false, false, false, false},
        {"48", true, false, true, false, true, true},
        {"48", false, false, false, false, false, true},
        {"40", true, false, false, true, false, false},
        {"0", true, false, false, false, false, false},
        {"x", true, false, false, false, false, false}, // unreadable: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("private1 ") + c.privileges + (c.database ? "" : ", no database") +
                     (c.wizardRunning ? ", wizard" : ""));
        setPreference("private1", c.privileges);
        setPreference("DatabaseSpec", c.database ? databaseFile : "");
        wizardRunning = c.wizardRunning;
        starts.clear();
        EXPECT_EQ(canSynchroniseDatabaseNow(), c.syncNow);
        EXPECT_EQ(canChangeDatabase(), c.changeDatabase);
        EXPECT_EQ(canChangeDatabaseContent(), c.changeContent);
        synchroniseDatabaseNow();
        EXPECT_EQ(starts, c.starts ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(stored("lastDBSync"), std::nullopt) << "synchronise-now records no start";
    }
}

TEST_F(StartupWorld, AShownWizardHoldsOffSynchronisation) {
    setPreference("private1", "-1");
    setPreference("DatabaseSpec", databaseFile);
    std::vector<bool> runningWhileShown;
    const auto whileShown = [&] {
        runningWhileShown.push_back(SetupWizard::isRunning());
        synchroniseDatabaseNow();
    };
    SetupWizardHooks wizard; // no isRunning hook: the stand-in's own answer
    wizard.runInitialSetup = [&](bool, bool, bool) {
        whileShown();
        return true;
    };
    wizard.changeDatabase = whileShown;
    wizard.changeDatabaseContent = whileShown;
    wizard.installPlugins = whileShown;
    setSetupWizardHooks(wizard);

    EXPECT_TRUE(SetupWizard::runInitialSetup(false, true, false));
    SetupWizard::changeDatabase();
    SetupWizard::changeDatabaseContent();
    SetupWizard::installPlugins();
    EXPECT_EQ(runningWhileShown, std::vector<bool>(4, true));
    EXPECT_TRUE(starts.empty());

    EXPECT_FALSE(SetupWizard::isRunning());
    synchroniseDatabaseNow();
    EXPECT_EQ(starts, std::vector<bool>{true});
}

} // namespace
