#include "desktop/StartupSequence.h"

#include "app/JobDispatcher.h"
#include "app/PreferenceStore.h"
#include "app/TSApplication.h"
#include "setupWizard/SetupWizard.h"
#include "syncWindow/DatabaseSync.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"
#include "utils/string/StringTable.h"
#include "utils/thread/Job.h"
#include "widgets/MessageBoxes.h"

#include <QDateTime>

#include <charconv>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const char* const kLastSyncKey = "lastDBSync";
const char* const kIncludeKey = "doInclude";
const char* const kSchedulerName = "databaseSyncScheduler";

// The start-up tasks: each does its work as a completion, on the thread
// that serves the serial queue (the GUI thread), in the order posted. The
// application object they call outlives its dispatcher's queue.
class StartDovetrackTask : public worker::Job {
  public:
    explicit StartDovetrackTask(StartupHost& host) : mHost(host) {}
    void complete() override { mHost.startDovetrack(); }

  private:
    StartupHost& mHost;
};

class SyncDBTask : public worker::Job {
  public:
    explicit SyncDBTask(StartupHost& host) : mHost(host) {}
    void complete() override {
        mHost.databaseSyncTimer();
        mHost.refreshMetadataDefinition();
    }

  private:
    StartupHost& mHost;
};

class CheckForSoftwareUpdateTask : public worker::Job {
  public:
    explicit CheckForSoftwareUpdateTask(StartupHost& host) : mHost(host) {}
    void complete() override {
        mHost.checkForUpdates(false);
        mHost.armDailyUpdateCheck();
    }

  private:
    StartupHost& mHost;
};

// A whole decimal number filling the text, else nothing.
bool parseWhole(std::string_view text, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

int readBuildNumber() {
    const ustring text = TSPreferences::read("BuildNumber");
    int64_t build = -1;
    // An unreadable build number counts as none: this start is a new build.
    if (!parseWhole(text.view(), build) || build < INT32_MIN || build > INT32_MAX)
        return -1;
    return static_cast<int>(build);
}

// The include request left by other software, reset at every start.
int consumeIncludeRequest() {
    try {
        UserSettings settings;
        const int request = settings.get_int(kIncludeKey, 0);
        settings.set_int(kIncludeKey, 0);
        return request;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("consumeIncludeRequest") << "cannot read the include request: " << e.what();
        return 0;
    }
}

long privilegeBits() {
    return TSPreferences::ReadLock()->privilegeBits();
}

bool databaseConfigured() {
    return TSPreferences::ReadLock()->isDatabaseConfigured();
}

// SyncInterval in hours. Missing, it is the preference's default; a text
// that is not a number reads as 0, which turns the automatic
// synchronisation off.
double readSyncIntervalHours() {
    const ustring text = TSPreferences::read("SyncInterval");
    if (text.empty())
        return 3.0;
    return tsu::read_double(text.c_str());
}

bool mayStartSync() {
    return !SetupWizard::isRunning() && (privilegeBits() & privileges::kCanSyncDB) != 0;
}

// "lastDBSync": seconds since 1970 as a whole number of 64 bits (so that
// times after 2038 read back); -1 when absent or unreadable.
int64_t readLastSyncStart() {
    try {
        const ustring text = UserSettings().get_string(kLastSyncKey, ustring());
        int64_t seconds = -1;
        return parseWhole(text.view(), seconds) ? seconds : -1;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("readLastSyncStart") << "cannot read the last synchronisation: " << e.what();
        return -1;
    }
}

void recordSyncStart(int64_t seconds) {
    try {
        UserSettings().set_string(kLastSyncKey, ustring(tsu::NumberText(seconds).view()));
    } catch (const std::exception& e) {
        TS_LOG_ERROR("recordSyncStart") << "cannot record the synchronisation: " << e.what();
    }
}

// The database values the first-start check resets before the wizard asks
// for a database. A cancelled wizard puts them back: a file that is missing
// now (a share not mounted yet) is looked for again at the next start.
const char* const kDatabaseKeys[] = {"DatabaseSpec", "mysql_host",     "mysql_port",
                                     "mysql_user",   "mysql_password", "mysql_db"};

std::vector<ustring> readDatabaseValues() {
    std::vector<ustring> values;
    TSPreferences::ReadLock preferences;
    for (const char* key : kDatabaseKeys)
        values.push_back(preferences->value(key));
    return values;
}

void restoreDatabaseValues(const std::vector<ustring>& values) {
    TSPreferences::WriteLock preferences;
    for (std::size_t i = 0; i < values.size() && i < std::size(kDatabaseKeys); ++i)
        preferences->setValue(kDatabaseKeys[i], values[i]);
}

DatabaseSyncStarter& starter() {
    static DatabaseSyncStarter s;
    return s;
}

void startSync(bool showDialog) {
    if (starter())
        starter()(showDialog);
    else
        startDatabaseSync(showDialog);
}

} // namespace

std::shared_ptr<worker::Job> makeStartupJob(StartupHost& host, worker::JobDispatcher& dispatcher) {
    return std::make_shared<worker::LambdaJob>(
        nullptr, [&host, &dispatcher] { runStartupSequence(host, dispatcher); });
}

void runStartupSequence(StartupHost& host, worker::JobDispatcher& dispatcher) {
    if (!host.runInitialSetupWizard())
        return;
    // Posted, not called: the queue runs them right after this job, each on
    // its own turn, so one that throws leaves the others to run.
    dispatcher.post_completion(std::make_shared<StartDovetrackTask>(host));
    dispatcher.post_completion(std::make_shared<SyncDBTask>(host));
    dispatcher.post_completion(std::make_shared<CheckForSoftwareUpdateTask>(host));
}

bool runInitialSetupSequence(const std::function<void()>& quit) {
    const ustring unread = preferencesReadFailure();
    if (!unread.empty()) {
        // Preferences that are there but could not be read are not a first
        // start: no wizard asks for what they hold and nothing is written
        // over them (the build number, the include request). The user is
        // told, and the program goes on with the defaults.
        showCriticalMessage(
            nullptr, ustring_load("Error", "Preferences"),
            ustring_load("The preferences could not be read.", "Preferences") + "\n" + unread +
                "\n" +
                ustring_load("Tessarin goes on with its default settings and does not change the "
                             "stored preferences.",
                             "Preferences"),
            QMessageBox::Ok);
        return true;
    }
    const int storedBuild = readBuildNumber();
    const int includeRequest = consumeIncludeRequest();
    const bool regionMissing = getConfigValue("DEFAULT_REGION").empty();
    const bool databaseMissing = !databaseConfigured();
    const bool newBuildOrInclude = includeRequest != 0 || storedBuild < kProgramBuildNumber;

    // No lock is held from here on: the wizard is a modal window.
    if (regionMissing || databaseMissing) {
        std::vector<ustring> databaseValues;
        if (databaseMissing) {
            databaseValues = readDatabaseValues();
            TSPreferences::instance().resetDatabaseSettings();
        }
        if (!SetupWizard::runInitialSetup(newBuildOrInclude, regionMissing, databaseMissing)) {
            if (databaseMissing)
                restoreDatabaseValues(databaseValues);
            if (quit)
                quit();
            return false;
        }
    }
    if (newBuildOrInclude) {
        TSPreferences::instance().setValue("BuildNumber",
                                           ustring(tsu::NumberText(kProgramBuildNumber).view()));
        savePreferences();
    }
    // Opened now so that it is ready; a database that cannot be opened has
    // been reported by the opening, and the start-up goes on without it.
    if (theApplication != nullptr) {
        try {
            theApplication->openDatabaseReader();
        } catch (const std::exception& e) {
            TS_LOG_ERROR("runInitialSetupSequence") << "cannot open the database: " << e.what();
        }
    }
    return true;
}

DatabaseSyncScheduler* makeDatabaseSyncScheduler(QObject* parent) {
    return makeDatabaseSyncScheduler(parent, {});
}

DatabaseSyncScheduler* makeDatabaseSyncScheduler(QObject* parent, std::function<int64_t()> now) {
    if (parent != nullptr) {
        if (auto* existing = parent->findChild<DatabaseSyncScheduler*>(
                QLatin1String(kSchedulerName), Qt::FindDirectChildrenOnly))
            return existing;
    }
    DatabaseSyncScheduler::Hooks hooks;
    hooks.intervalHours = readSyncIntervalHours;
    hooks.allowed = mayStartSync;
    hooks.lastStart = readLastSyncStart;
    hooks.recordStart = recordSyncStart;
    // Runs from a timer: nothing may leave it as an exception.
    hooks.startSync = [] {
        try {
            startSync(false);
        } catch (const std::exception& e) {
            TS_LOG_ERROR("databaseSyncTimer") << "cannot start the synchronisation: " << e.what();
        }
    };
    hooks.now = now ? std::move(now) : [] { return int64_t(QDateTime::currentSecsSinceEpoch()); };
    auto* scheduler = new DatabaseSyncScheduler(std::move(hooks), parent);
    scheduler->setObjectName(QLatin1String(kSchedulerName));
    return scheduler;
}

DatabaseSyncStarter setDatabaseSyncStarter(DatabaseSyncStarter s) {
    return std::exchange(starter(), std::move(s));
}

void synchroniseDatabaseNow() {
    if (mayStartSync())
        startSync(true);
}

bool canSynchroniseDatabaseNow() {
    TSPreferences::ReadLock preferences;
    return (preferences->privilegeBits() & privileges::kCanSyncDB) != 0 &&
           preferences->isDatabaseConfigured();
}

bool canChangeDatabase() {
    return (privilegeBits() & privileges::kCanChooseCreateDatabase) != 0;
}

bool canChangeDatabaseContent() {
    TSPreferences::ReadLock preferences;
    const long bits = preferences->privilegeBits();
    return (bits & privileges::kCanChangeDBContent) != 0 && (bits & privileges::kCanSyncDB) != 0 &&
           preferences->isDatabaseConfigured();
}
