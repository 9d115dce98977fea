#include "app/PreferenceStore.h"

#include "app/ConfigFile.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <exception>
#include <string>

const std::vector<PreferenceDefault>& preferenceDefaults() {
    static const std::vector<PreferenceDefault> defaults = [] {
        // The texts live as long as the process.
        static std::vector<std::pair<std::string, std::string>> texts;
        TSPreferences fresh;
        for (const OnePrefAbstract* entry : fresh.entries()) {
            // The default's text form: a fresh object holds its defaults.
            texts.emplace_back(entry->key.str(), entry->text().str());
        }
        std::vector<PreferenceDefault> built;
        for (const auto& [key, value] : texts)
            built.push_back({key.c_str(), value.c_str()});
        return built;
    }();
    return defaults;
}

bool loadPreferences() {
    reloadConfiguration();
    bool loaded = false;
    try {
        TSPreferences::WriteLock preferences;
        loaded = preferences->loadAll();
    } catch (const std::exception& e) {
        TS_LOG_ERROR("loadPreferences") << "cannot read the preferences: " << e.what();
    }
    reloadConfiguration();
    return loaded;
}

bool savePreferences() {
    try {
        TSPreferences::ReadLock preferences;
        return preferences->saveAll();
    } catch (const std::exception& e) {
        TS_LOG_ERROR("savePreferences") << "cannot write the preferences: " << e.what();
    } catch (...) {
        TS_LOG_ERROR("savePreferences") << "cannot write the preferences";
    }
    return false;
}
