/*
 * Picks a database location from the preferences and hands it to a replaceable opener.
 * openConfiguredDatabase copies the settings into a spec under the preferences read lock;
 * openDatabaseAt then calls the installed opener, or TSDBAccess::openOrThrow when none is set.
 * Both locks are released before the opening starts, so a slow connection holds up neither
 * preference readers nor setDatabaseOpener.
 */
#include "app/ConfiguredDatabase.h"

#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"

#include "utils/net/HTTPProxyInfo.h"

#include <mutex>
#include <utility>

namespace {

std::mutex gOpenerMutex;
DatabaseOpener gOpener;

} // namespace

DatabaseOpener setDatabaseOpener(DatabaseOpener opener) {
    std::lock_guard<std::mutex> hold(gOpenerMutex);
    std::swap(gOpener, opener);
    return opener;
}

std::shared_ptr<TSDBAccess> openDatabaseAt(const TSDBSpec& spec) {
    DatabaseOpener opener;
    {
        // Copied rather than called here, so that the opener runs outside the mutex and may itself
        // call setDatabaseOpener without a deadlock.
        std::lock_guard<std::mutex> hold(gOpenerMutex);
        opener = gOpener;
    }
    return opener ? opener(spec) : TSDBAccess::openOrThrow(spec);
}

std::shared_ptr<TSDBAccess> openConfiguredDatabase() {
    TSDBSpec spec;
    {
        TSPreferences& preferences = TSPreferences::instance();
        preferences.lockForRead();
        const UFileSpecCore file(preferences.value("DatabaseSpec"));
        if (file.is_valid() && file.is_file()) {
            spec.path = file;
        } else {
            spec.host = preferences.value("mysql_host");
            spec.port = parsePortNumber(preferences.value("mysql_port").view());
            spec.user = preferences.value("mysql_user");
            spec.password = preferences.value("mysql_password");
            spec.database = preferences.value("mysql_db");
        }
        preferences.unlockRead();
    }
    if (!spec.isConfigured())
        return nullptr;
    return openDatabaseAt(spec);
}
