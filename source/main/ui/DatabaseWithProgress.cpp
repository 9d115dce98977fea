/*
 * Answers the window's database requests without showing progress. Only the opening of the
 * configured database does real work, by handing over to openConfiguredDatabase; the file opening
 * and the update give empty results.
 */
#include "main/ui/DatabaseWithProgress.h"

#include "main/ConfiguredDatabase.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"

// Placeholder until the opening with progress lands.
std::shared_ptr<TSDBAccess> openDatabaseWithProgress(int& errorCode, ustring& errorText) {
    // Both outputs are reset first, so no error from an earlier call remains in the caller's
    // variables. A null result also comes with code 0, so the pointer itself has to be tested.
    errorCode = 0;
    errorText.clear();
    return openConfiguredDatabase();
}

std::shared_ptr<TSDBAccess> openDatabaseFileWithProgress(const UFileSpecCore&, const ustring&,
                                                         int& errorCode, ustring& errorText) {
    errorCode = 0;
    errorText.clear();
    return {};
}

std::unique_ptr<TSDBUpdater> updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>&,
                                                        int& errorCode, ustring& errorText) {
    errorCode = 0;
    errorText.clear();
    return {};
}

void reportDatabaseError(int, const ustring&) {}
