// -sync: brings the configured database up to date from the server without
// a window. An old schema is upgraded first by one updater; a second one
// synchronises and commits. Messages go to the console.
#include "app/ProgramModes.h"

#include "app/ConfiguredDatabase.h"
#include "app/PreferenceStore.h"
#include "app/ServerSettings.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBException.h"
#include "tsdb/source/sync/TSDBUpdater.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

ustring untranslated(const ParamString& text) {
    return text.render([](const ustring& part) { return part; });
}

// One line to standard error in a single write: the log writer's thread
// writes there too, and a line written piece by piece could be split by
// one of its lines.
void printErrorLine(const std::string& text) {
    const std::string line = "db error: " + text + "\n";
    std::cerr.write(line.data(), std::streamsize(line.size()));
    std::cerr.flush();
}

} // namespace

void onDatabaseError(const ParamString& title, const ParamString& message) {
    printErrorLine(std::string(untranslated(title).c_str()) + " - " +
                   untranslated(message).c_str());
}

int runSyncCommand(bool trace) {
    try {
        TSPreferences& preferences = TSPreferences::instance();
        loadPreferences();
        preferences.lockForRead();
        const long bits = preferences.privilegeBits();
        const UFileSpecCore dataFolder(preferences.dataFolder());
        preferences.unlockRead();
        if ((bits & privileges::kCanSyncDB) == 0)
            throw std::runtime_error("not allowed to sync");

        ServerConnectionSettings settings = serverConnectionSettings();
        settings.trace = trace;

        std::shared_ptr<TSDBAccess> access = openConfiguredDatabase();
        if (!access)
            throw std::runtime_error("cannot open database, make sure a database is selected.");

        if (access->needsUpdate()) {
            std::cout << "Updating database schema..." << std::endl;
            std::unique_ptr<TSDBUpdater> upgrader = access->createUpdater(settings);
            if (!upgrader)
                throw std::runtime_error("the database is being updated by another task");
            upgrader->upgrade();
            // Unpublished, the upgrade still stands in the working copy and
            // goes out with the synchronisation's commit.
            upgrader->commit();
        }

        std::unique_ptr<TSDBUpdater> updater = access->createUpdater(settings);
        if (!updater)
            throw std::runtime_error("the database is being updated by another task");
        updater->setExceptionCallback(onDatabaseError);
        // A run that failed or was refused has already printed its error
        // through the callback; it still ends the command with -1, so a
        // script can tell that the database was not brought up to date.
        if (!updater->sync(dataFolder, false))
            return -1;
        updater->commit();
        return 0;
    } catch (const TSDBException& e) {
        printErrorLine(std::to_string(e.code()) + " - " + e.what());
    } catch (const std::exception& e) {
        printErrorLine(e.what());
    } catch (...) {
        printErrorLine("Unknown exception");
    }
    return -1;
}

int runSyncMode(const CommandLine& commandLine) {
    return runSyncCommand(commandLine.trace);
}
