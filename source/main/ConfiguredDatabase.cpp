/*
 * Picks one database from the preferences and opens it. An existing file wins over the server
 * values, and an incomplete spec ends in a null result before any opening is tried.
 */
#include "main/ConfiguredDatabase.h"

#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"

#include <cstdlib>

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
            // atoi turns an empty or non-numeric port text into 0.
            spec.port = std::atoi(preferences.value("mysql_port").c_str());
            spec.user = preferences.value("mysql_user");
            spec.password = preferences.value("mysql_password");
            spec.database = preferences.value("mysql_db");
        }
        // The lock covers just the reading of the values. By the time the database is opened, spec
        // holds all that is needed, so a slow connection keeps nobody waiting for the preferences.
        preferences.unlockRead();
    }
    if (!spec.isConfigured())
        return nullptr;
    return TSDBAccess::open(spec);
}
