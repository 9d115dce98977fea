// The configuration values and user preferences the ticket code reads.
//
// The application fills them from its configuration file and preference
// store; tests set them directly. Both are process-wide. The configuration
// map has one lock; the preferences object has a reader/writer lock and a
// change signal that is emitted once per changed key, outside the lock.
#pragma once

#include "utils/net/HTTPProxyInfo.h"
#include "utils/string/ustring.h"

#include <boost/signals2/signal.hpp>

#include <map>
#include <memory>
#include <shared_mutex>

// The value of key + "_" + the DEFAULT_REGION value when that exists, else
// the value of key, else the empty text.
ustring getConfigValue(const ustring& key);
// Sets one configuration value (an empty value removes the key).
void setConfigValue(const ustring& key, const ustring& value);
// Removes every configuration value.
void clearConfigValues();

class TSPreferences {
  public:
    // The one preferences object of the process.
    static TSPreferences& instance();

    void lockForRead() { mLock.lock_shared(); }
    void unlockRead() { mLock.unlock_shared(); }
    void lockForWrite() { mLock.lock(); }
    void unlockWrite() { mLock.unlock(); }

    // Callers hold the read lock. The folder of the database named by
    // DatabaseSpec when that folder exists, else the application-data folder.
    ustring dataFolder() const;
    // A stored value; empty when missing. Callers hold the read lock.
    ustring value(const ustring& key) const;
    // The user's privilege bits, the preference private1: all set when it
    // is unset, none when it is not a whole number. Callers hold the read
    // lock.
    long privilegeBits() const;
    // Stores a value under the write lock and then, outside the lock, emits
    // prefChanged(key) when the value changed.
    void setValue(const ustring& key, const ustring& value);
    // The proxy of the UseProxy, ProxyAddress, ProxyPort, ProxyUserName and
    // ProxyPassword values; null when UseProxy is not "true". Callers hold
    // the read lock.
    std::shared_ptr<HTTPProxyInfo> httpProxyInfo() const;
    // Whether a database is named: the file DatabaseSpec exists, else the
    // server values mysql_host, mysql_user and mysql_db are all given.
    // Callers hold the read lock.
    bool isDatabaseConfigured() const;
    // Puts DatabaseSpec and the mysql_ values back to their defaults (empty;
    // the port "0"), each change announced as by setValue, which takes the
    // write lock; callers hold no lock.
    void resetDatabaseSettings();
    // Where the data folder lies when DatabaseSpec names none.
    void setApplicationDataFolder(const ustring& folder);

    // The read lock for one scope.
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
    // One value of the process's preferences, read under the read lock;
    // empty when missing.
    static ustring read(const ustring& key);
    // Whether a value reads "true" or "1", under the read lock.
    static bool isSet(const ustring& key);
    // The data folder (see dataFolder), under the read lock.
    static ustring readDataFolder();

    boost::signals2::signal<void(ustring)> prefChanged;

  private:
    TSPreferences() = default;
    mutable std::shared_mutex mLock;
    std::map<ustring, ustring> mValues;
    ustring mApplicationData;
};
