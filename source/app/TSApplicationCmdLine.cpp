/*
 * Gives the controller its database access and updater without a window, turning failures to open
 * or to create into a line on the error stream or a code with text. Access that still needs a
 * format update never gets through: openDatabase drops it and updateDatabaseWithProgress refuses
 * it. Codes and texts of the latter's form are what reportDatabaseError prints.
 */
#include "app/TSApplicationCmdLine.h"

#include "app/ConfiguredDatabase.h"
#include "app/ServerSettings.h"
#include "ticketHandling/MetadataDefinition.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBException.h"
#include "tsdb/source/sync/TSDBUpdater.h"

#include <exception>
#include <iostream>

TSApplicationCmdLine::TSApplicationCmdLine() : mErr(std::cerr) {}

TSApplicationCmdLine::TSApplicationCmdLine(std::ostream& err) : mErr(err) {}

std::shared_ptr<TSDBAccess> TSApplicationCmdLine::openDatabase() {
    try {
        std::shared_ptr<TSDBAccess> access = openConfiguredDatabase();
        if (access && access->needsUpdate()) {
            // The return below then hands back an empty pointer, so only the message tells an
            // outdated database from an absent one.
            access.reset();
            mErr << "database need format update" << std::endl;
        }
        return access;
    } catch (const std::exception& e) {
        mErr << e.what() << std::endl;
    } catch (...) {
        mErr << "error opening the database" << std::endl;
    }
    return nullptr;
}

std::unique_ptr<TSDBUpdater>
TSApplicationCmdLine::updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>& access,
                                                 int& errorCode, ustring& errorText) {
    // Cleared before the early return, so null with code 0 means no updater but no failure.
    errorCode = 0;
    errorText.clear();
    if (!access || access->needsUpdate())
        return nullptr;
    std::unique_ptr<TSDBUpdater> updater;
    try {
        updater = access->createUpdater(serverConnectionSettings());
    } catch (const TSDBException& e) {
        errorCode = e.code();
        errorText = e.what();
    } catch (const std::exception& e) {
        // Exceptions without a code of their own get 1, because reportDatabaseError prints nothing
        // for 0.
        errorCode = 1;
        errorText = e.what();
    } catch (...) {
        errorCode = 1;
        errorText = "Unknown exception";
    }
    if (updater) {
        const DBUser user = updater->user();
        fetchMetadataDefinition(serviceUserName(user.part1, user.part2), user.password);
    }
    return updater;
}

void TSApplicationCmdLine::reportDatabaseError(int errorCode, const ustring& errorText) {
    if (errorCode == 0)
        return;
    mErr << "database error " << errorCode << ": " << errorText.str() << std::endl;
}
