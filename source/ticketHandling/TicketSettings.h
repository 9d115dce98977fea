// The configuration values and user preferences the program reads.
//
// Configuration: the key/value file "Tessarin_config.txt" (see
// app/ConfigFile.h for its reader) cached in one process-wide map behind
// one lock. The cache fills itself from the three copies of the file on the
// first read and after every reset.
//
// Preferences: one process-wide TSPreferences of typed entries behind a
// reader/writer lock. Every change of an entry of that object is announced
// through prefChanged, once per key and batch, in ascending key order, after
// the change: through the announcer when one is set (the desktop program
// runs the announcements on its GUI thread), else on the thread that
// releases the write lock, right after the release.
//
// Lock order: the configuration lock is never held while a preferences
// lock is taken; what loading the configuration needs of the preferences
// (the data folder) is read before the configuration lock is taken.
#pragma once

#include "utils/net/HTTPProxyInfo.h"
#include "utils/string/ustring.h"

#include <boost/signals2/signal.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class UFileSpecCore;
class UserSettings;
class SecretStore;

// ---- Configuration ---------------------------------------------------------

// The value of key + "_" + the DEFAULT_REGION value when that exists, else
// the value of key, else the empty text. Loads the configuration files when
// the cache is empty.
ustring getConfigValue(const ustring& key);
// Whether the configuration value MISC contains the text.
bool configMiscHas(const ustring& text);
// The value of the key in the map, else the plain value of the loaded
// configuration (no regional variant, no loading).
ustring getConfigValueFrom(const ustring& key, const std::map<ustring, ustring>& values);

// Sets one value for this process only (an empty value removes it); it
// wins over the files' value of the key and survives a reload. Tests and
// start-up overrides use it. Nothing is written.
void overrideConfigValue(const ustring& key, const ustring& value);
// Older name of overrideConfigValue, kept for the callers that set values
// of the running process.
void setConfigValue(const ustring& key, const ustring& value);
// Empties the cache of the files' values; the next read loads the
// configuration files again.
void resetConfigCache();
// Empties the cache and removes every value set for this process.
void clearConfigValues();
// Where the cache fills itself from when it is empty; the default reads the
// three copies of the configuration file (installed by the configuration
// module). Called without the configuration lock held. Answers the
// previous loader.
using ConfigLoader = std::function<std::map<ustring, ustring>()>;
ConfigLoader setConfigLoader(ConfigLoader loader);

// ---- Preferences -----------------------------------------------------------

class TSPreferences;

// One typed preference. The key is also the name of the stored value.
class OnePrefAbstract {
  public:
    OnePrefAbstract(TSPreferences& owner, const char* key, bool listed);
    virtual ~OnePrefAbstract();
    OnePrefAbstract(const OnePrefAbstract&) = delete;
    OnePrefAbstract& operator=(const OnePrefAbstract&) = delete;

    // The value becomes the default, announced (a path entry: not announced).
    virtual void resetToDefault() = 0;
    // Takes the value from its text form; never announces.
    virtual void setFromString(const ustring& text) = 0;
    // Reads the stored text form (missing: the default).
    virtual void loadFromRegistry(const UserSettings& settings) = 0;
    virtual void saveToRegistry(UserSettings& settings) const = 0;
    // Takes the value of an entry of the same kind, announced; whether it
    // changed. An entry of another kind changes nothing.
    virtual bool copyFrom(const OnePrefAbstract& other) = 0;
    // The value as printAll lists it.
    virtual void print(std::ostream& out) const = 0;
    // The text form of the value: what TSPreferences::value answers.
    virtual ustring text() const = 0;
    // The text form of the stored value (the registry form).
    virtual ustring storedText() const = 0;

    // Queues the announcement of this entry's key on the owner.
    void notifyChanged();

    const ustring key;
    TSPreferences* const owner;
    // False keeps the entry out of printAll.
    const bool listed;
    // A password: printed masked, kept in the secret store when one answers.
    bool secret = false;
};

template <class T> class OnePref : public OnePrefAbstract {
  public:
    OnePref(TSPreferences& owner, const char* key, T defaultValue, bool listed = true)
        : OnePrefAbstract(owner, key, listed), defaultValue(defaultValue), value(defaultValue) {}
    void resetToDefault() override;
    void setFromString(const ustring& text) override;
    void loadFromRegistry(const UserSettings& settings) override;
    void saveToRegistry(UserSettings& settings) const override;
    bool copyFrom(const OnePrefAbstract& other) override;
    void print(std::ostream& out) const override;
    ustring text() const override;
    ustring storedText() const override;
    // Assigns the value and announces it when it differs.
    void setAndNotify(const T& newValue);

    T defaultValue;
    T value;
};

// A port: 16 bits, shown and read as 0 to 65535. Texts that are no whole
// number in that range give 0.
class PortPref : public OnePref<short> {
  public:
    using OnePref<short>::OnePref;
    void setFromString(const ustring& text) override;
    void print(std::ostream& out) const override;
    ustring text() const override;
    std::uint16_t port() const { return static_cast<std::uint16_t>(value); }
};

// A path; the value is the absolute path as text (empty: none).
class PathPref : public OnePref<ustring> {
  public:
    using OnePref<ustring>::OnePref;
    void resetToDefault() override;
    void setFromString(const ustring& text) override;
    void loadFromRegistry(const UserSettings& settings) override;
    bool copyFrom(const OnePrefAbstract& other) override;
    void setDefault(const ustring& path) { defaultValue = path; }
    UFileSpecCore path() const;
};

// The name of the check-settings profile in use; ":Default" stands for the
// configured default.
class LocalProfileNamePref : public OnePref<ustring> {
  public:
    using OnePref<ustring>::OnePref;
    bool copyFrom(const OnePrefAbstract& other) override;
    // The value, or for ":Default" the configuration value DEFAULTSETTING,
    // else "Default".
    ustring effectiveName() const;
};

class TSPreferences {
    // Filled by the entries' constructors, so declared before them.
    std::vector<OnePrefAbstract*> mEntries;
    std::map<ustring, OnePrefAbstract*> mByKey;

  public:
    // The one preferences object of the process.
    static TSPreferences& instance();
    // A working copy (the preferences window's): defaults, never announces,
    // never locked.
    TSPreferences();
    ~TSPreferences();
    TSPreferences(const TSPreferences&) = delete;
    TSPreferences& operator=(const TSPreferences&) = delete;

    // The lock. Handles do not nest across kinds on one thread: asking for
    // the write lock while holding a read lock, or a read lock while
    // holding the write lock, throws std::logic_error instead of waiting
    // for itself. Several read locks may be held at once.
    void lockForRead();
    void unlockRead();
    void lockForWrite();
    // Releases the write lock; without an announcer the changes queued
    // under it are announced here, after the release.
    void unlockWrite();

    // The lock for one scope.
    class ReadLock {
      public:
        ReadLock() : mPreferences(instance()) { mPreferences.lockForRead(); }
        ~ReadLock() { mPreferences.unlockRead(); }
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;
        const TSPreferences& operator*() const { return mPreferences; }
        const TSPreferences* operator->() const { return &mPreferences; }

      private:
        TSPreferences& mPreferences;
    };
    class WriteLock {
      public:
        WriteLock() : mPreferences(instance()) { mPreferences.lockForWrite(); }
        ~WriteLock() { mPreferences.unlockWrite(); }
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;
        TSPreferences& operator*() const { return mPreferences; }
        TSPreferences* operator->() const { return &mPreferences; }

      private:
        TSPreferences& mPreferences;
    };

    // ---- Text views, for callers that know a preference by its key ----
    // The text form of the entry of the key (see OnePrefAbstract::text);
    // the text stored by setValue for a key without an entry; else empty.
    // Callers hold the read lock.
    ustring value(const ustring& key) const;
    // Sets the entry of the key from its text form (setFromString) and
    // announces it when it changed. Takes the write lock, unless the
    // calling thread holds it already.
    void setValue(const ustring& key, const ustring& value);
    // The entry of the key; null when there is none.
    OnePrefAbstract* entry(const ustring& key);
    const OnePrefAbstract* entry(const ustring& key) const;
    // Every entry in registration order.
    const std::vector<OnePrefAbstract*>& entries() const { return mEntries; }

    // ---- The whole object ----
    // Reads every entry from the per-user settings when they hold the
    // marker "TessarinPrefs"; passwords from the secret store when one
    // answers (moving those still in the settings file there). Announces
    // nothing. Resets the configuration cache. Caller holds the write lock.
    // False, entries unchanged, when the settings cannot be opened, with
    // the reason in *failure when given.
    bool loadAll(ustring* failure = nullptr);
    // Writes every entry and the marker; passwords go to the secret store
    // when one answers, else into the settings file. Caller holds a lock.
    // False, logged, when the settings cannot be written, with the reason
    // (the error's text) in *failure when given; never throws.
    bool saveAll(ustring* failure = nullptr) const;
    // Takes every entry's value from the other object; each entry that
    // changed is announced; a changed DatabaseSpec resets the configuration
    // cache.
    void copyAll(const TSPreferences& other);
    // "key value" per listed entry, passwords masked.
    void printAll(std::ostream& out) const;
    void printAll() const;

    // ---- Derived answers; callers hold the read lock ----
    // The folder of the database named by DatabaseSpec when that folder
    // exists, else the application-data folder.
    ustring dataFolder() const;
    // The user's privilege bits, the preference private1 (-1: all set).
    long privilegeBits() const;
    // The proxy of the UseProxy, ProxyAddress, ProxyPort, ProxyUserName and
    // ProxyPassword values; null when UseProxy is false.
    std::shared_ptr<HTTPProxyInfo> httpProxyInfo() const;
    // Whether a database is named: the file DatabaseSpec exists, else the
    // server values mysql_host, mysql_user and mysql_db are all given.
    bool isDatabaseConfigured() const;
    // The effective profile name, or the default one when no profile of
    // that name exists among the built-in or the user's profiles.
    ustring LocalProfileNameFixed() const;
    // Puts DatabaseSpec and the mysql_ values back to their defaults, each
    // change announced; takes the write lock unless this thread holds it.
    void resetDatabaseSettings();
    // Where the data folder lies when DatabaseSpec names none.
    void setApplicationDataFolder(const ustring& folder);

    // ---- Process-wide helpers (take the read lock) ----
    static ustring read(const ustring& key);
    // Whether a value reads "true" or "1".
    static bool isSet(const ustring& key);
    static ustring readDataFolder();

    // ---- Announcements ----
    // Runs a callable on the thread that announces changes; the desktop
    // program posts it to its GUI thread. Empty: announcements go out on
    // the thread that releases the write lock. Answers the previous one.
    using Announcer = std::function<void(std::function<void()>)>;
    static Announcer setAnnouncer(Announcer announcer);
    // Queues the key for announcement (global instance only).
    void prefChanged_(const ustring& key);
    // Announces the queued keys, batch after batch, each key once per
    // batch in ascending order. Runs on the announcing thread.
    void emitQueuedChanges();

    // Where passwords are kept besides the settings file; null: the file
    // only. Answers the previous one.
    static std::shared_ptr<SecretStore> setSecretStore(std::shared_ptr<SecretStore> store);

    // Connected handlers take the key; they run with no preferences lock
    // held.
    boost::signals2::signal<void(ustring)> prefChanged;

    // The entries, in registration order.
    OnePref<int> BuildNumber{*this, "BuildNumber", -1, false};
    PathPref AcceptFolder{*this, "AcceptFolder", ustring()};
    PathPref OperatorTable{*this, "OperatorTable", ustring()};
    OnePref<ustring> OperatorName{*this, "OperatorName", ustring()};
    OnePref<ustring> UserUnits{*this, "UserUnits", ustring("mm")};
    LocalProfileNamePref LocalProfileName{*this, "LocalProfileName", ustring(":Default")};
    OnePref<bool> EnlargeSmallPreview{*this, "EnlargeSmallPreview", true};
    // The monitor's ICC profile file (soft proofs); empty: the display's.
    OnePref<ustring> MonitorProfile{*this, "MonitorProfile", ustring()};
    // Megabytes of page images each open document's preview keeps.
    OnePref<int> PreviewCacheMB{*this, "PreviewCacheMB", 512};
    OnePref<bool> OptimiseAutomatically{*this, "OptimiseAutomatically", false};
    OnePref<bool> AlwaysAskForTicket{*this, "AlwaysAskForTicket", true};
    PathPref DatabaseSpec{*this, "DatabaseSpec", ustring()};
    OnePref<ustring> mysql_host{*this, "mysql_host", ustring()};
    OnePref<int> mysql_port{*this, "mysql_port", 0};
    OnePref<ustring> mysql_user{*this, "mysql_user", ustring()};
    OnePref<ustring> mysql_password{*this, "mysql_password", ustring()};
    OnePref<ustring> mysql_db{*this, "mysql_db", ustring()};
    OnePref<ustring> hgdll_part1{*this, "hgdll_part1", ustring()};
    OnePref<ustring> hgdll_part2{*this, "hgdll_part2", ustring()};
    OnePref<ustring> hgdll_password{*this, "hgdll_password", ustring()};
    OnePref<bool> UseProxy{*this, "UseProxy", false};
    OnePref<ustring> ProxyAddress{*this, "ProxyAddress", ustring()};
    PortPref ProxyPort{*this, "ProxyPort", short(80)};
    OnePref<ustring> ProxyUserName{*this, "ProxyUserName", ustring()};
    OnePref<ustring> ProxyPassword{*this, "ProxyPassword", ustring()};
    OnePref<double> SyncInterval{*this, "SyncInterval", 3.0};
    OnePref<bool> LiveSync{*this, "LiveSync", true};
    PathPref JobTicketHotFolder{*this, "JobTicketHotFolder", ustring()};
    OnePref<bool> AllowLongFilenames{*this, "AllowLongFilenames", false};
    OnePref<bool> AllowAnyCharacter{*this, "AllowAnyCharacter", false};
    OnePref<ustring> ExportNameFormat{*this, "ExportNameFormat", ustring("<NAME>.pdf")};
    OnePref<ustring> PageSplitNameFormat{*this, "PageSplitNameFormat",
                                         ustring("<NAME>_<PAGE>.pdf")};
    OnePref<bool> KeepCopyOnSend{*this, "KeepCopyOnSend", true};
    OnePref<int> UploadSegSizeMax{*this, "UploadSegSizeMax", 900};
    OnePref<double> SessionTimeout{*this, "SessionTimeout", 3.0};
    OnePref<short> TSServicePort{*this, "TSServicePort", short(-19215)};
    OnePref<ustring> RedisAddress{*this, "RedisAddress", ustring()};
    OnePref<short> RedisPort{*this, "RedisPort", short(6379)};
    OnePref<int> private1{*this, "private1", -1, false};
    OnePref<ustring> private2{*this, "private2", ustring(), false};

  private:
    friend class OnePrefAbstract;
    void registerEntry(OnePrefAbstract* entry);
    bool isGlobal() const;
    void announceAfterRelease();

    // Texts set through setValue for keys without an entry.
    std::map<ustring, ustring> mExtraValues;
    ustring mApplicationData;

    // The reader/writer lock.
    std::mutex mLockMutex;
    std::condition_variable mLockChanged;
    int mReaders = 0;
    bool mWriter = false;

    // The announcement queue.
    std::mutex mQueueMutex;
    std::set<ustring> mPendingChanges;
    std::set<ustring> mEmittingChanges;
    bool mJobPosted = false;
};
