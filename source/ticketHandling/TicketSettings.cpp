#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/TicketSettingsInternal.h"

#include "utils/file/ResourceFolders.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/secret/SecretStore.h"
#include "utils/system/MachineIdentity.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

// ---- The preferences object ------------------------------------------------

TSPreferences::TSPreferences() {
    for (OnePrefAbstract* secretEntry :
         std::initializer_list<OnePrefAbstract*>{&mysql_password, &hgdll_password, &ProxyPassword})
        secretEntry->secret = true;
    // Only the default: the value stays empty until reset or loaded
    // without a stored one.
    OperatorName.defaultValue = computer_name();
}

TSPreferences::~TSPreferences() = default;

void TSPreferences::registerEntry(OnePrefAbstract* entry) {
    mEntries.push_back(entry);
    mByKey.emplace(entry->key, entry);
}

TSPreferences& TSPreferences::instance() {
    static TSPreferences& preferences = []() -> TSPreferences& {
        static TSPreferences global;
        // A new data folder brings its own configuration copy.
        global.prefChanged.connect([](const ustring& key) {
            if (key == "DatabaseSpec")
                resetConfigCache();
        });
        return global;
    }();
    return preferences;
}

bool TSPreferences::isGlobal() const {
    return this == &instance();
}

OnePrefAbstract* TSPreferences::entry(const ustring& key) {
    auto found = mByKey.find(key);
    return found == mByKey.end() ? nullptr : found->second;
}

const OnePrefAbstract* TSPreferences::entry(const ustring& key) const {
    auto found = mByKey.find(key);
    return found == mByKey.end() ? nullptr : found->second;
}

ustring TSPreferences::value(const ustring& key) const {
    if (const OnePrefAbstract* found = entry(key))
        return found->text();
    auto extra = mExtraValues.find(key);
    return extra == mExtraValues.end() ? ustring() : extra->second;
}

void TSPreferences::setValue(const ustring& key, const ustring& newValue) {
    const bool locked = isGlobal() && !preferencelocks::holdsWrite(this);
    if (locked)
        lockForWrite();
    try {
        if (OnePrefAbstract* found = entry(key)) {
            const ustring before = found->text();
            if (found == &private1 && newValue.empty())
                private1.value = private1.defaultValue; // an unset mask grants everything
            else
                found->setFromString(newValue);
            if (found->text() != before)
                found->notifyChanged();
        } else {
            auto extra = mExtraValues.find(key);
            if (extra == mExtraValues.end() || extra->second != newValue) {
                mExtraValues[key] = newValue;
                prefChanged_(key);
            }
        }
    } catch (...) {
        if (locked)
            unlockWrite();
        throw;
    }
    if (locked)
        unlockWrite();
}

// ---- Derived answers -------------------------------------------------------

ustring TSPreferences::read(const ustring& key) {
    TSPreferences& preferences = instance();
    if (preferencelocks::holdsWrite(&preferences))
        return preferences.value(key);
    ReadLock lock;
    return lock->value(key);
}

bool TSPreferences::isSet(const ustring& key) {
    const ustring value = read(key);
    return value == ustring("true") || value == ustring("1");
}

ustring TSPreferences::readDataFolder() {
    TSPreferences& preferences = instance();
    if (preferencelocks::holdsWrite(&preferences))
        return preferences.dataFolder();
    ReadLock lock;
    return lock->dataFolder();
}

long TSPreferences::privilegeBits() const {
    return private1.value;
}

ustring TSPreferences::dataFolder() const {
    const ustring& spec = DatabaseSpec.value;
    if (!spec.empty()) {
        UFileSpecCore folder(spec);
        if (folder.go_up() && folder.is_directory())
            return folder.path();
    }
    return mApplicationData;
}

bool TSPreferences::isDatabaseConfigured() const {
    const UFileSpecCore file = DatabaseSpec.path();
    if (file.is_valid() && file.is_file())
        return true;
    return !mysql_host.value.empty() && !mysql_user.value.empty() && !mysql_db.value.empty();
}

ustring TSPreferences::LocalProfileNameFixed() const {
    const ustring name = LocalProfileName.effectiveName();
    TS_LOG_INFO("TSPreferences::LocalProfileNameFixed") << "Localprofilename:" << name;
    UFileSpecCore builtIn = find_localised_resource("Required/Settings/DefaultSet");
    if (!builtIn.path().empty() && builtIn.append(name + ".mvs") && builtIn.is_file())
        return name;
    UFileSpecCore user(dataFolder());
    if (user.is_valid() && user.is_directory()) {
        if (!user.append("Settings") || !user.append(name + ".mvs") || !user.is_file()) {
            const ustring configured = getConfigValue("DEFAULTSETTING");
            return configured.empty() ? ustring("Default") : configured;
        }
    }
    return name;
}

void TSPreferences::resetDatabaseSettings() {
    const bool locked = isGlobal() && !preferencelocks::holdsWrite(this);
    if (locked)
        lockForWrite();
    // The database file is announced too: the configuration cache and the
    // open database follow it.
    const bool specChanged = DatabaseSpec.value != DatabaseSpec.defaultValue;
    DatabaseSpec.resetToDefault();
    if (specChanged)
        DatabaseSpec.notifyChanged();
    mysql_host.resetToDefault();
    mysql_port.resetToDefault();
    mysql_user.resetToDefault();
    mysql_password.resetToDefault();
    mysql_db.resetToDefault();
    if (locked)
        unlockWrite();
}

void TSPreferences::setApplicationDataFolder(const ustring& folder) {
    const bool locked = isGlobal() && !preferencelocks::holdsWrite(this);
    if (locked)
        lockForWrite();
    mApplicationData = folder;
    if (locked)
        unlockWrite();
}

std::shared_ptr<HTTPProxyInfo> TSPreferences::httpProxyInfo() const {
    if (!UseProxy.value)
        return nullptr;
    auto proxy = std::make_shared<HTTPProxyInfo>();
    proxy->address = ProxyAddress.value;
    proxy->port = ProxyPort.port(); // 0, refused by every connection, when unset
    proxy->user = ProxyUserName.value;
    proxy->password = ProxyPassword.value;
    return proxy;
}
