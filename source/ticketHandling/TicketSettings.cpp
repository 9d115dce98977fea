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

namespace {

std::shared_ptr<SecretStore>& secretStore() {
    static std::shared_ptr<SecretStore> store;
    return store;
}
std::mutex& secretStoreLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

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

// ---- Loading, saving, copying, listing -------------------------------------

std::shared_ptr<SecretStore> TSPreferences::setSecretStore(std::shared_ptr<SecretStore> store) {
    std::lock_guard<std::mutex> hold(secretStoreLock());
    return std::exchange(secretStore(), std::move(store));
}

namespace {
std::shared_ptr<SecretStore> currentSecretStore() {
    std::lock_guard<std::mutex> hold(secretStoreLock());
    return secretStore();
}
} // namespace

bool TSPreferences::loadAll() {
    try {
        UserSettings settings;
        if (settings.get_int("TessarinPrefs", 0) != 0) {
            const std::shared_ptr<SecretStore> secrets = currentSecretStore();
            for (OnePrefAbstract* e : mEntries) {
                if (!e->secret || !secrets) {
                    e->loadFromRegistry(settings);
                    continue;
                }
                ustring kept;
                const bool inFile = settings.get_string(e->key, "\x01") != "\x01";
                if (secrets->lookup(e->key, kept)) {
                    e->setFromString(kept);
                    if (inFile)
                        settings.remove(e->key);
                    continue;
                }
                e->loadFromRegistry(settings);
                // A password still in the settings file moves to the store;
                // it leaves the file only once the store confirmed it.
                if (inFile && secrets->store(e->key, e->text()))
                    settings.remove(e->key);
            }
        }
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSPreferences::loadAll") << "cannot read the preferences: " << e.what();
        resetConfigCache();
        return false;
    }
    resetConfigCache();
    return true;
}

bool TSPreferences::saveAll() const {
    try {
        UserSettings settings;
        const std::shared_ptr<SecretStore> secrets = currentSecretStore();
        for (const OnePrefAbstract* e : mEntries) {
            if (e->secret && secrets) {
                const ustring text = e->text();
                const bool kept =
                    text.empty() ? secrets->remove(e->key) : secrets->store(e->key, text);
                if (kept) {
                    settings.remove(e->key);
                    continue;
                }
            }
            e->saveToRegistry(settings);
        }
        settings.set_int("TessarinPrefs", 1);
        if (settings.write_failed() || settings.folder().empty()) {
            TS_LOG_ERROR("TSPreferences::saveAll") << "cannot write the preferences";
            return false;
        }
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSPreferences::saveAll") << "cannot write the preferences: " << e.what();
        return false;
    } catch (...) {
        TS_LOG_ERROR("TSPreferences::saveAll") << "cannot write the preferences";
        return false;
    }
    return true;
}

void TSPreferences::copyAll(const TSPreferences& other) {
    for (std::size_t i = 0; i < mEntries.size() && i < other.mEntries.size(); ++i) {
        if (mEntries[i]->copyFrom(*other.mEntries[i]) && mEntries[i] == &DatabaseSpec)
            resetConfigCache();
    }
}

void TSPreferences::printAll(std::ostream& out) const {
    for (const OnePrefAbstract* e : mEntries) {
        if (!e->listed)
            continue;
        out << e->key.str() << ' ';
        e->print(out);
        out << '\n';
    }
}

void TSPreferences::printAll() const {
    printAll(std::cout);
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
