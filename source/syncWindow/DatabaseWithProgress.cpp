#include "syncWindow/DatabaseWithProgress.h"

#include "app/ConfiguredDatabase.h"
#include "app/ServerSettings.h"
#include "app/TSApplication.h"
#include "ticketHandling/MetadataDefinition.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBException.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/string/StringTable.h"
#include "widgets/LongOperation.h"
#include "widgets/MessageBoxes.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// The long operations show their window after this many seconds.
constexpr int kGraceSeconds = 3;
// How often the user is offered the format update of one database.
constexpr int kMostUpdateQuestions = 2;

ustring databaseText(const ustring& key) {
    return ustring_load(key, "database");
}

// A failure of the work of one long operation.
struct Failure {
    int code = 0;
    ustring text;
    // The database file is no database: its setting may be forgotten.
    bool notADatabase = false;
};

// Runs work behind the long-operation window (no Cancel) and turns what it
// throws into a code and a text.
Failure runCapturing(const char* label, const std::function<void()>& work) {
    Failure failure;
    ustring escaped;
    runLongOperation(
        [&] {
            try {
                work();
            } catch (const TSDBException& e) {
                failure.code = e.code();
                failure.text = e.what();
                failure.notADatabase = dynamic_cast<const TSDBNotADatabase*>(&e) != nullptr;
            } catch (const std::exception& e) {
                failure.code = 1;
                failure.text = e.what();
            } catch (...) {
                failure.code = 1;
                failure.text = "Unknown exception";
            }
        },
        databaseText(label), false, kGraceSeconds, &escaped);
    if (failure.code == 0 && !escaped.empty()) {
        failure.code = 1;
        failure.text = escaped;
    }
    return failure;
}

// Brings the database to the current format and publishes it. The update
// permission is taken by the updater; while the synchronisation holds it
// there is none (TSDBException 7).
void upgradeDatabase(TSDBAccess& access, const ServerConnectionSettings& settings) {
    std::unique_ptr<TSDBUpdater> updater = access.createUpdater(settings);
    if (!updater)
        throw TSDBException(7);
    updater->upgrade();
    if (updater->state() != TSDBUpdater::kUpdated)
        throw std::runtime_error("The database could not be brought up to date");
    if (!updater->commit())
        throw std::runtime_error("The updated database could not be saved");
}

} // namespace

std::shared_ptr<TSDBAccess> openDatabaseWithProgress(int& errorCode, ustring& errorText) {
    errorCode = 0;
    errorText.clear();
    {
        TSPreferences::ReadLock preferences;
        if (!preferences->isDatabaseConfigured())
            return nullptr;
    }
    std::shared_ptr<TSDBAccess> result;
    for (int asked = 0;; ++asked) {
        bool vanished = false;
        bool needsUpdate = false;
        const Failure opening = runCapturing("Opening database...", [&] {
            result.reset(); // an access upgraded before gives way to the new one
            result = openConfiguredDatabase();
            // Nothing configured any more, or the file went before its
            // working copy was made: the database file has vanished.
            vanished = !result || (result->isFileDatabase() && result->store() == nullptr);
            if (vanished)
                throw TSDBException(5);
            needsUpdate = result->needsUpdate();
        });
        if (opening.code != 0) {
            result.reset();
            // A lock, a read error or a database of a newer version pass;
            // the setting stays for the next start.
            if (vanished || opening.notADatabase)
                TSPreferences::instance().resetDatabaseSettings();
            errorCode = opening.code;
            errorText = opening.text;
            return nullptr;
        }
        if (!needsUpdate)
            return result;
        if (asked == kMostUpdateQuestions) {
            // Updated and still in the older format: asking again would go
            // round for ever.
            errorCode = 1;
            errorText = "The database could not be brought up to date";
            return result;
        }
        const int answer =
            showCriticalMessage(nullptr, databaseText("Error"), databaseText("DatabaseNeedUpdate"),
                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return result;
        const ServerConnectionSettings settings = serverConnectionSettings();
        const Failure updating =
            runCapturing("Updating database...", [&] { upgradeDatabase(*result, settings); });
        if (updating.code != 0) {
            errorCode = updating.code;
            errorText = updating.text;
            return result;
        }
    }
}

std::shared_ptr<TSDBAccess> openDatabaseFileWithProgress(const UFileSpecCore& path,
                                                         const ustring& kind, int& errorCode,
                                                         ustring& errorText) {
    errorCode = 0;
    errorText.clear();
    TSDBSpec spec;
    spec.path = path;
    if (!kind.empty())
        spec.copyName = kind;
    std::shared_ptr<TSDBAccess> result;
    const Failure opening = runCapturing("Opening database...", [&] {
        // A missing file would open a working copy left by an earlier one.
        if (!spec.isFileDatabase() || !path.is_file())
            throw TSDBException(5);
        result = openDatabaseAt(spec);
        if (result && result->needsUpdate())
            result.reset(); // the older format is not offered here
    });
    if (opening.code != 0) {
        errorCode = opening.code;
        errorText = opening.text;
        return nullptr;
    }
    return result;
}

std::unique_ptr<TSDBUpdater> updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>& access,
                                                        int& errorCode, ustring& errorText) {
    errorCode = 0;
    errorText.clear();
    if (!access)
        return nullptr;
    const ServerConnectionSettings settings = serverConnectionSettings();
    std::unique_ptr<TSDBUpdater> updater;
    const Failure failure = runCapturing("Updating database...", [&] {
        // No updater for a database in the older format.
        if (access->needsUpdate())
            return;
        // None either while another updater exists.
        updater = access->createUpdater(settings);
        if (!updater)
            return;
        const DBUser user = updater->user();
        fetchMetadataDefinition(serviceUserName(user.part1, user.part2), user.password);
    });
    if (failure.code != 0) {
        updater.reset();
        errorCode = failure.code;
        errorText = failure.text;
    }
    return updater;
}

void reportDatabaseError(int errorCode, const ustring& errorText) {
    if (errorCode == 0)
        return;
    ustring title = databaseText("Error");
    ustring message;
    if (errorCode == 2) {
        message = databaseText("SQL error: %0").arg(databaseText(errorText));
    } else if (errorCode == 8) {
        message = databaseText("Invalid User Name !");
    } else {
        message = databaseText(errorText);
        title += databaseText(" (%0)").arg(ustring(std::to_string(errorCode).c_str()));
    }
    showCriticalMessage(nullptr, title, message, QMessageBox::Ok);
}
