// Answers derived from the preferences: the data folder, the privileges,
// the proxy, whether a database is named, the profile name in use.

#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/TicketSettingsInternal.h"

#include "utils/file/ResourceFolders.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

// ---- Derived answers -------------------------------------------------------

ustring TSPreferences::read(const ustring& key) {
    TSPreferences& preferences = instance();
    // A caller that already holds the write lock reads the object directly instead of asking for a
    // read lock on top of it. Otherwise the read lock is held until the result has been built.
    if (preferencesinternal::holdsWrite(&preferences))
        return preferences.value(key);
    ReadLock lock;
    return lock->value(key);
}

// Only the exact texts "true" and "1" count, so "yes" or "TRUE" answers false here, although
// setting a bool entry from text accepts both.
bool TSPreferences::isSet(const ustring& key) {
    const ustring value = read(key);
    return value == ustring("true") || value == ustring("1");
}

ustring TSPreferences::readDataFolder() {
    TSPreferences& preferences = instance();
    if (preferencesinternal::holdsWrite(&preferences))
        return preferences.dataFolder();
    ReadLock lock;
    return lock->dataFolder();
}

long TSPreferences::privilegeBits() const {
    return private1.value;
}

// Takes no lock itself; readDataFolder does that. A database file /data/main.db gives /data,
// provided that folder exists. With no file named, or its folder gone, the application data folder
// is the answer.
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
    // Without an existing file, the host, user and database name must all be filled in. Port and
    // password are not looked at, and no connection is tried.
    return !mysql_host.value.empty() && !mysql_user.value.empty() && !mysql_db.value.empty();
}

ustring TSPreferences::LocalProfileNameFixed() const {
    const ustring name = LocalProfileName.effectiveName();
    TS_LOG_INFO("TSPreferences::LocalProfileNameFixed") << "Localprofilename:" << name;
    UFileSpecCore builtIn = find_localised_resource("Required/Settings/DefaultSet");
    if (!builtIn.path().empty() && builtIn.append(name + ".mvs") && builtIn.is_file())
        return name;
    // The name is no built-in profile, so the Settings folder under the data folder decides. The
    // configured default replaces the name only when the data folder exists and lacks the file;
    // without a data folder the name is returned unchecked.
    UFileSpecCore user(dataFolder());
    if (user.is_valid() && user.is_directory()) {
        if (!user.append("Settings") || !user.append(name + ".mvs") || !user.is_file()) {
            return preferencesinternal::configuredDefaultProfile();
        }
    }
    return name;
}

void TSPreferences::resetDatabaseSettings() {
    // Without an announcer the changes stay queued while this lock is held, so no handler runs
    // between two of the resets.
    preferencesinternal::WriteLockUnlessHeld lock(*this);
    // The database file is announced too: the configuration cache and the
    // open database follow it.
    const bool specChanged = DatabaseSpec.value != DatabaseSpec.defaultValue;
    // The comparison has to come before this reset, which would otherwise hide the change.
    DatabaseSpec.resetToDefault();
    if (specChanged)
        DatabaseSpec.notifyChanged();
    mysql_host.resetToDefault();
    mysql_port.resetToDefault();
    mysql_user.resetToDefault();
    mysql_password.resetToDefault();
    mysql_db.resetToDefault();
}

void TSPreferences::setApplicationDataFolder(const ustring& folder) {
    preferencesinternal::WriteLockUnlessHeld lock(*this);
    mApplicationData = folder;
}

// Null means that no proxy is to be used, so callers must test the result.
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
