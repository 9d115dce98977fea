// The configuration values: one process-wide cache of the configuration
// files' values, filled through the loader, and the values set for this
// process alone.

#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/TicketSettingsInternal.h"

#include "utils/log/Logger.h"

#include <exception>
#include <utility>

// ---- Configuration ---------------------------------------------------------

namespace {

std::mutex& configLock() {
    static std::mutex lock;
    return lock;
}

std::map<ustring, ustring>& configValues() {
    static std::map<ustring, ustring> values;
    return values;
}

// Values set for this process alone; they win over the files' and survive
// a reload.
std::map<ustring, ustring>& configOverrides() {
    static std::map<ustring, ustring> values;
    return values;
}

ConfigLoader& configLoader() {
    static ConfigLoader loader;
    return loader;
}

ustring lookupLocked(const ustring& key) {
    auto overridden = configOverrides().find(key);
    if (overridden != configOverrides().end())
        return overridden->second;
    auto found = configValues().find(key);
    return found == configValues().end() ? ustring() : found->second;
}

// Fills the cache when it is empty. The loader runs without the
// configuration lock, so what it needs of the preferences never waits
// under that lock.
void ensureConfigLoaded() {
    ConfigLoader loader;
    {
        std::lock_guard<std::mutex> hold(configLock());
        if (!configValues().empty() || !configLoader())
            return;
        loader = configLoader();
    }
    std::map<ustring, ustring> loaded;
    try {
        loaded = loader();
    } catch (const std::exception& e) {
        TS_LOG_ERROR("getConfigValue") << "cannot read the configuration: " << e.what();
        return;
    }
    std::lock_guard<std::mutex> hold(configLock());
    if (configValues().empty())
        configValues() = std::move(loaded);
}

} // namespace

ustring getConfigValue(const ustring& key) {
    ensureConfigLoaded();
    std::lock_guard<std::mutex> hold(configLock());
    ustring region = lookupLocked("DEFAULT_REGION");
    if (!region.empty()) {
        ustring regional = lookupLocked(key + "_" + region);
        if (!regional.empty())
            return regional;
    }
    return lookupLocked(key);
}

namespace preferencesinternal {

ustring configuredDefaultProfile() {
    const ustring configured = getConfigValue("DEFAULTSETTING");
    return configured.empty() ? ustring("Default") : configured;
}

} // namespace preferencesinternal

bool configMiscHas(const ustring& text) {
    return getConfigValue("MISC").find(text) != ustring::npos;
}

ustring getConfigValueFrom(const ustring& key, const std::map<ustring, ustring>& values) {
    auto found = values.find(key);
    if (found != values.end())
        return found->second;
    std::lock_guard<std::mutex> hold(configLock());
    return lookupLocked(key);
}

void overrideConfigValue(const ustring& key, const ustring& value) {
    std::lock_guard<std::mutex> hold(configLock());
    if (value.empty())
        configOverrides().erase(key);
    else
        configOverrides()[key] = value;
}

void setConfigValue(const ustring& key, const ustring& value) {
    overrideConfigValue(key, value);
}

void resetConfigCache() {
    std::lock_guard<std::mutex> hold(configLock());
    configValues().clear();
}

void clearConfigValues() {
    std::lock_guard<std::mutex> hold(configLock());
    configValues().clear();
    configOverrides().clear();
}

ConfigLoader setConfigLoader(ConfigLoader loader) {
    std::lock_guard<std::mutex> hold(configLock());
    return std::exchange(configLoader(), std::move(loader));
}
