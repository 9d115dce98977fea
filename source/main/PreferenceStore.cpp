/*
 * Moves the preferences between the in-memory TSPreferences object and the per-user settings. One
 * table of keys and defaults drives both directions: loading walks it to fill the object, and
 * saving walks it to write each value and then the marker that the next load tests. Failures are
 * logged and not passed on to the caller.
 */
#include "main/PreferenceStore.h"

#include "main/ConfigFile.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"

#include <exception>

// The table is built at the first call and lives until the program ends, so the reference stays
// valid. A preference takes part in loading and saving only if it has a row here. Numbers and
// switches are written as text, since the object keeps texts.
const std::vector<PreferenceDefault>& preferenceDefaults() {
    static const std::vector<PreferenceDefault> defaults = {
        {"BuildNumber", "-1"},
        {"AcceptFolder", ""},
        {"OperatorTable", ""},
        {"OperatorName", ""},
        {"UserUnits", "mm"},
        {"LocalProfileName", ":Default"},
        {"EnlargeSmallPreview", "true"},
        // The monitor's ICC profile file (soft proofs); empty: the display's.
        {"MonitorProfile", ""},
        // Megabytes of page images each open document's preview keeps.
        {"PreviewCacheMB", "512"},
        {"OptimiseAutomatically", "false"},
        {"AlwaysAskForTicket", "true"},
        {"DatabaseSpec", ""},
        {"mysql_host", ""},
        {"mysql_port", "0"},
        {"mysql_user", ""},
        {"mysql_password", ""},
        {"mysql_db", ""},
        {"hgdll_part1", ""},
        {"hgdll_part2", ""},
        {"hgdll_password", ""},
        {"UseProxy", "false"},
        {"ProxyAddress", ""},
        {"ProxyPort", "80"},
        {"ProxyUserName", ""},
        {"ProxyPassword", ""},
        {"SyncInterval", "3"},
        {"LiveSync", "true"},
        {"JobTicketHotFolder", ""},
        {"AllowLongFilenames", "false"},
        {"AllowAnyCharacter", "false"},
        {"ExportNameFormat", "<NAME>.pdf"},
        {"PageSplitNameFormat", "<NAME>_<PAGE>.pdf"},
        {"KeepCopyOnSend", "true"},
        {"UploadSegSizeMax", "900"},
        {"SessionTimeout", "3"},
        {"TSServicePort", "-19215"},
        {"RedisAddress", ""},
        {"RedisPort", "6379"},
        {"private1", "-1"},
        {"private2", ""},
    };
    return defaults;
}

void loadPreferences() {
    TSPreferences& preferences = TSPreferences::instance();
    try {
        UserSettings settings;
        // A missing marker reads as 0, the same as no stored preferences.
        const bool stored = settings.get_int("TessarinPrefs", 0) != 0;
        for (const PreferenceDefault& entry : preferenceDefaults()) {
            if (stored) {
                preferences.setValue(entry.key, settings.get_string(entry.key, entry.value));
            } else {
                // This branch keeps values that were set before loading: a UserUnits that already
                // holds a text stays as it is, while an empty one becomes "mm". The lock is held
                // for the lookup only and released before setValue changes the object.
                preferences.lockForRead();
                const bool unset = preferences.value(entry.key).empty();
                preferences.unlockRead();
                if (unset)
                    preferences.setValue(entry.key, entry.value);
            }
        }
    } catch (const std::exception& e) {
        TS_LOG_ERROR("loadPreferences") << "cannot read the preferences: " << e.what();
    }
    // Placed after the try block so that the configuration is read again even when the settings
    // could not be.
    reloadConfiguration();
}

void savePreferences() {
    TSPreferences& preferences = TSPreferences::instance();
    try {
        UserSettings settings;
        for (const PreferenceDefault& entry : preferenceDefaults()) {
            preferences.lockForRead();
            // The value is taken into a local variable under the lock, so the write to the
            // settings runs without holding it. Each key is locked separately, which means a
            // change made by another thread during the save can fall between two keys.
            const ustring value = preferences.value(entry.key);
            preferences.unlockRead();
            settings.set_string(entry.key, value);
        }
        // Written last: if the first save ever made fails part way, the marker is still missing
        // and the next load does not take the incomplete set for stored preferences.
        settings.set_int("TessarinPrefs", 1);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("savePreferences") << "cannot write the preferences: " << e.what();
    }
}
