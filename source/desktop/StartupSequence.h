// What the desktop program does once its event loop runs: make sure the
// installation is usable (the first-start setup wizard when the region or
// the database is missing, or a new build or an include request is seen),
// then start the job-list controller, the automatic database
// synchronisation and the software-update lookup, in that order, on the GUI
// thread through the job dispatcher's serial queue.
#pragma once

#include "desktop/DatabaseSyncSchedule.h"

#include <functional>
#include <memory>

namespace worker {
class Job;
class JobDispatcher;
} // namespace worker

// The build number of this program; a lower stored BuildNumber is a new build.
constexpr int kProgramBuildNumber = 770;

// What the sequence needs of the application object.
class StartupHost {
  public:
    virtual ~StartupHost() = default;
    // False when the user cancelled the wizard (the program is then quitting).
    virtual bool runInitialSetupWizard() = 0;
    virtual void startDovetrack() = 0;
    virtual void databaseSyncTimer() = 0;
    virtual void refreshMetadataDefinition() = 0;
    virtual void checkForUpdates(bool force) = 0;
    // Arms the automatic lookup every 24 hours (after the start-up one).
    virtual void armDailyUpdateCheck() = 0;
};

// The start-up job, to be posted to the serial queue; it runs
// runStartupSequence.
std::shared_ptr<worker::Job> makeStartupJob(StartupHost& host, worker::JobDispatcher& dispatcher);
// Runs the wizard check, then posts the three start-up tasks.
void runStartupSequence(StartupHost& host, worker::JobDispatcher& dispatcher);

// The first-start check: reads BuildNumber, consumes "doInclude", runs the
// wizard when the region or the database is missing (resetting the
// database preferences when no database is configured), records this
// build, opens the database reader. quit is called when the wizard is
// cancelled; the result is then false. When the stored preferences could
// not be read (preferencesReadFailure) it only says so in a box: no wizard,
// nothing written.
bool runInitialSetupSequence(const std::function<void()>& quit);

// The automatic synchronisation's timer chain over the preferences
// (SyncInterval, the synchronisation privilege), the setup wizard and the
// stored "lastDBSync"; it starts synchronisations without a window. There
// is one scheduler per parent: a later call answers the one made first,
// so however often the application asks, one check at most is pending.
DatabaseSyncScheduler* makeDatabaseSyncScheduler(QObject* parent);
// The same with the clock given (seconds since 1970); an empty clock is
// the system's. A scheduler the parent already has keeps its own clock.
DatabaseSyncScheduler* makeDatabaseSyncScheduler(QObject* parent, std::function<int64_t()> now);

// What starts a synchronisation, for the timer (without its window) and
// the synchronise-now command (with it): startDatabaseSync unless replaced
// (tests record the starts). Answers the previous starter; an empty one
// restores startDatabaseSync.
using DatabaseSyncStarter = std::function<void(bool showDialog)>;
DatabaseSyncStarter setDatabaseSyncStarter(DatabaseSyncStarter starter);

// The synchronise-now command: a synchronisation with its window when no
// wizard runs and the user may synchronise.
void synchroniseDatabaseNow();
// When the menu commands are enabled (read under the preferences lock).
bool canSynchroniseDatabaseNow(); // may synchronise and a database is configured
bool canChangeDatabase();         // may choose or create a database
bool canChangeDatabaseContent();  // may change content and synchronise, database configured
