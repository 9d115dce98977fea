#include "main/ui/DatabaseSync.h"

// Placeholder until the synchronisation controller lands: nothing runs.
void startDatabaseSync(bool) {}
void stopDatabaseSync() {}
void blockDatabaseSync() {}
void unblockDatabaseSync() {}
bool isDatabaseSyncRunning() {
    return false;
}
