/*
 * Starts, stops and blocks the background database synchronisation on behalf of timers, menu
 * slots, the setup wizard and program shutdown. TSSyncDatabase::current() tells whether a run
 * exists; two flags cover what it cannot, the wizard's block and the time spent waiting for an
 * updater. A start passes these checks, obtains an updater and hands it to a new controller.
 */
#include "syncWindow/DatabaseSync.h"

#include "app/TSApplication.h"
#include "syncWindow/TSSyncDatabase.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "widgets/MessageBoxes.h"

#include <exception>
#include <utility>

namespace {

// Set by the setup wizard while it is open.
bool gBlocked = false;
// True while startDatabaseSync waits for its updater: opening the database
// may run a nested event loop, in which a timer must not start a second run.
bool gStarting = false;

// Empty by default, in which case openUpdater asks the application object.
DatabaseUpdaterSource gUpdaterSource;

std::unique_ptr<TSDBUpdater> openUpdater() {
    if (gUpdaterSource)
        return gUpdaterSource();
    return theApplication != nullptr ? theApplication->openDatabaseUpdater() : nullptr;
}

bool maySynchronise() {
    // The read lock lasts only until this function returns, so it is not held while
    // startDatabaseSync opens the database.
    const TSPreferences::ReadLock preferences;
    return (preferences->privilegeBits() & privileges::kCanSyncDB) != 0;
}

} // namespace

DatabaseUpdaterSource setDatabaseUpdaterSource(DatabaseUpdaterSource source) {
    // After the swap the parameter holds the previous source, which is returned.
    std::swap(gUpdaterSource, source);
    return source;
}

void startDatabaseSync(bool showDialog) {
    // Checked before the block and the privilege, so a run in progress can still show its window.
    if (TSSyncDatabase* running = TSSyncDatabase::current()) {
        if (showDialog)
            running->showProgressDialog();
        return;
    }
    if (gStarting || gBlocked || !maySynchronise())
        return;
    // Called from timers and menu slots: nothing may leave here.
    try {
        gStarting = true;
        std::unique_ptr<TSDBUpdater> updater = openUpdater();
        // The flag covers only the wait for the updater. An exception skips this line, so both
        // handlers reset it as well; left set, it would refuse later starts.
        gStarting = false;
        if (!updater)
            return;
        auto* controller = new TSSyncDatabase(std::move(updater));
        if (showDialog)
            controller->showProgressDialog();
    } catch (const std::exception& e) {
        gStarting = false;
        TS_LOG_ERROR("startDatabaseSync") << "the synchronisation could not start: " << e.what();
        if (showDialog)
            showCriticalMessageLater(nullptr, nullptr,
                                     localised_qstring("Synchronisation failed", "database"),
                                     QString::fromUtf8(e.what()));
    } catch (...) {
        gStarting = false;
        TS_LOG_ERROR("startDatabaseSync") << "the synchronisation could not start";
    }
}

void stopDatabaseSync() {
    if (TSSyncDatabase* running = TSSyncDatabase::current())
        running->stopThread();
}

void blockDatabaseSync() {
    stopDatabaseSync();
    gBlocked = true;
}

void unblockDatabaseSync() {
    gBlocked = false;
}

bool isDatabaseSyncRunning() {
    return TSSyncDatabase::current() != nullptr;
}

void finishDatabaseSync() {
    if (TSSyncDatabase* running = TSSyncDatabase::current()) {
        // The thread has to end before the controller that owns it is deleted.
        running->waitForThread();
        delete running;
    }
}
