/*
 * Runs the start-up steps in a fixed order, directly or wrapped in a job, and answers the database
 * synchronisation queries with fixed refusals.
 */
#include "main/ui/StartupSequence.h"

#include "utils/thread/Job.h"

// Placeholder until the start-up sequence lands.
std::shared_ptr<worker::Job> makeStartupJob(StartupHost& host, worker::JobDispatcher& dispatcher) {
    // The job keeps references to host and dispatcher, so both must outlive it.
    return std::make_shared<worker::LambdaJob>(
        nullptr, [&host, &dispatcher] { runStartupSequence(host, dispatcher); });
}

// When the wizard returns false, none of the later steps run.
void runStartupSequence(StartupHost& host, worker::JobDispatcher&) {
    if (!host.runInitialSetupWizard())
        return;
    host.startDovetrack();
    host.databaseSyncTimer();
    host.refreshMetadataDefinition();
    host.checkForUpdates(false);
}

bool runInitialSetupSequence(const std::function<void()>&) {
    return true;
}

DatabaseSyncScheduler* makeDatabaseSyncScheduler(QObject* parent) {
    // These hooks never allow a sync, and startSync and recordStart do nothing, so a call to
    // either leaves no trace.
    DatabaseSyncScheduler::Hooks hooks;
    hooks.intervalHours = [] { return 0.0; };
    hooks.allowed = [] { return false; };
    hooks.lastStart = [] { return int64_t(-1); };
    hooks.recordStart = [](int64_t) {};
    hooks.startSync = [] {};
    hooks.now = [] { return int64_t(0); };
    return new DatabaseSyncScheduler(hooks, parent);
}

void synchroniseDatabaseNow() {}
bool canSynchroniseDatabaseNow() {
    return false;
}
bool canChangeDatabase() {
    return false;
}
bool canChangeDatabaseContent() {
    return false;
}
