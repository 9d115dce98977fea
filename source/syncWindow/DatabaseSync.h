// The desktop program's database synchronisation: at most one run at a
// time, on a thread of its own, owned by one process-wide controller. An
// automatic run shows nothing; a run the user asked for shows a progress
// window with Cancel. All calls are made on the GUI thread.
#pragma once

#include <functional>
#include <memory>

class TSDBUpdater;

// Starts a synchronisation when none runs, the user may synchronise and no
// setup wizard blocks it; with showDialog, the progress window of the
// (new or running) synchronisation is shown. Never throws: a run that
// cannot start is logged (and, with showDialog, shown in an error box).
void startDatabaseSync(bool showDialog);
// Asks a running synchronisation to stop; returns without waiting for its
// thread (the controller goes when the thread has ended).
void stopDatabaseSync();
// Stops a running synchronisation and keeps new ones from starting until
// unblockDatabaseSync (the setup wizard, while it is open).
void blockDatabaseSync();
void unblockDatabaseSync();
// True while a synchronisation's controller exists.
bool isDatabaseSyncRunning();
// Stops a running synchronisation, waits for its thread and deletes its
// controller: for the end of the program (the application controller's
// synchronisation stopper), when no event loop will end it.
void finishDatabaseSync();

// Where startDatabaseSync takes its updater from; by default the
// application controller's openDatabaseUpdater (none without one). Null
// restores the default; answers the previous source.
using DatabaseUpdaterSource = std::function<std::unique_ptr<TSDBUpdater>()>;
DatabaseUpdaterSource setDatabaseUpdaterSource(DatabaseUpdaterSource source);
