#include "ticketHandling/TicketSettings.h"

#include "utils/file/UFileSpecCore.h"

#include <charconv>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& configLock() {
    static std::mutex lock;
    return lock;
}

std::map<ustring, ustring>& configValues() {
    static std::map<ustring, ustring> values;
    return values;
}

ustring lookupLocked(const ustring& key) {
    auto found = configValues().find(key);
    return found == configValues().end() ? ustring() : found->second;
}

} // namespace

ustring getConfigValue(const ustring& key) {
    std::lock_guard<std::mutex> hold(configLock());
    ustring region = lookupLocked("DEFAULT_REGION");
    if (!region.empty()) {
        auto found = configValues().find(key + "_" + region);
        if (found != configValues().end())
            return found->second;
    }
    return lookupLocked(key);
}

void setConfigValue(const ustring& key, const ustring& value) {
    std::lock_guard<std::mutex> hold(configLock());
    if (value.empty())
        configValues().erase(key);
    else
        configValues()[key] = value;
}

void clearConfigValues() {
    std::lock_guard<std::mutex> hold(configLock());
    configValues().clear();
}

TSPreferences& TSPreferences::instance() {
    static TSPreferences preferences;
    return preferences;
}

ustring TSPreferences::read(const ustring& key) {
    ReadLock lock;
    return lock->value(key);
}

bool TSPreferences::isSet(const ustring& key) {
    const ustring value = read(key);
    return value == ustring("true") || value == ustring("1");
}

ustring TSPreferences::readDataFolder() {
    ReadLock lock;
    return lock->dataFolder();
}

ustring TSPreferences::value(const ustring& key) const {
    auto found = mValues.find(key);
    return found == mValues.end() ? ustring() : found->second;
}

long TSPreferences::privilegeBits() const {
    const ustring text = value("private1");
    if (text.empty())
        return -1;
    long bits = 0;
    const auto [end, error] = std::from_chars(text.c_str(), text.c_str() + text.size(), bits);
    if (error != std::errc() || end != text.c_str() + text.size())
        return 0;
    return bits;
}

ustring TSPreferences::dataFolder() const {
    ustring spec = value("DatabaseSpec");
    if (!spec.empty()) {
        UFileSpecCore folder(spec);
        if (folder.go_up() && folder.is_directory())
            return folder.path();
    }
    return mApplicationData;
}

void TSPreferences::setValue(const ustring& key, const ustring& newValue) {
    {
        std::unique_lock<std::shared_mutex> hold(mLock);
        auto found = mValues.find(key);
        if (found != mValues.end() && found->second == newValue)
            return;
        mValues[key] = newValue;
    }
    prefChanged(key);
}

bool TSPreferences::isDatabaseConfigured() const {
    const UFileSpecCore file(value("DatabaseSpec"));
    if (file.is_valid() && file.is_file())
        return true;
    return !value("mysql_host").empty() && !value("mysql_user").empty() &&
           !value("mysql_db").empty();
}

void TSPreferences::resetDatabaseSettings() {
    for (const char* key :
         {"DatabaseSpec", "mysql_host", "mysql_user", "mysql_password", "mysql_db"})
        setValue(key, "");
    setValue("mysql_port", "0");
}

void TSPreferences::setApplicationDataFolder(const ustring& folder) {
    std::unique_lock<std::shared_mutex> hold(mLock);
    mApplicationData = folder;
}

std::shared_ptr<HTTPProxyInfo> TSPreferences::httpProxyInfo() const {
    if (value("UseProxy") != "true")
        return nullptr;
    auto proxy = std::make_shared<HTTPProxyInfo>();
    proxy->address = value("ProxyAddress");
    proxy->port = parsePortNumber(value("ProxyPort").view()); // 0, refused, when out of range
    proxy->user = value("ProxyUserName");
    proxy->password = value("ProxyPassword");
    return proxy;
}
