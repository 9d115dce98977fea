#include "app/PreferenceStore.h"

#include "app/ConfigFile.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <exception>
#include <mutex>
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

namespace {

std::mutex& readFailureLock() {
    static std::mutex lock;
    return lock;
}

// Why the last loading could not read the stored preferences; empty when
// it read them.
ustring& readFailure() {
    static ustring failure;
    return failure;
}

} // namespace

bool loadPreferences() {
    reloadConfiguration();
    bool loaded = false;
    ustring failure;
    try {
        TSPreferences::WriteLock preferences;
        loaded = preferences->loadAll(&failure);
    } catch (const std::exception& e) {
        TS_LOG_ERROR("loadPreferences") << "cannot read the preferences: " << e.what();
        failure = ustring(e.what());
    }
    if (!loaded && failure.empty())
        failure = "unknown exception";
    {
        std::lock_guard<std::mutex> hold(readFailureLock());
        readFailure() = loaded ? ustring() : failure;
    }
    reloadConfiguration();
    return loaded;
}

ustring preferencesReadFailure() {
    std::lock_guard<std::mutex> hold(readFailureLock());
    return readFailure();
}

bool savePreferences(ustring& failure) {
    failure.clear();
    const ustring unread = preferencesReadFailure();
    if (!unread.empty()) {
        // What is held now are defaults, not the user's preferences: writing
        // them would replace the stored ones the user still has.
        failure = ustring("the stored preferences could not be read (") + unread +
                  "), so they are left as they are";
        TS_LOG_ERROR("savePreferences") << "not writing the preferences: " << failure;
        return false;
    }
    try {
        TSPreferences::ReadLock preferences;
        return preferences->saveAll(&failure);
    } catch (const std::exception& e) {
        failure = ustring(e.what());
    } catch (...) {
        failure = "unknown exception";
    }
    TS_LOG_ERROR("savePreferences") << "cannot write the preferences: " << failure;
    return false;
}

bool savePreferences() {
    ustring failure;
    return savePreferences(failure);
}
