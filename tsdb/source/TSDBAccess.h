// TSDBAccess: the one gate to a local database. The database of record is
// one file at a shared location; the access works on a private working copy
// of it in the roaming application-data folder ("Corvalen/<copyName>"),
// opens that copy as the SQLite store, hands out the one shared reader and
// the update permission, and writes the working copy back to the shared
// location after a committed update.
//
// Between processes and workstations the lock file beside the shared file
// (its name plus ".L") serialises copying and replacing. An update is
// published only when the shared file is still the one the working copy was
// made from, so an update of another process is never overwritten.
//
// Each access owns its working copy: it holds the lock file "<copy>.owner"
// for its whole life, and when another access (of this or another process)
// holds "<copy>", it takes "<copy>-2", "<copy>-3" and so on. A copy is never
// replaced under a store that another access has open. The version of the
// shared file a copy holds is recorded in "<copy>.source" (size,
// modification time to the nanosecond, file number), so a later access
// copies again exactly when the shared file is another one.
#pragma once

#include "tsdb/source/DBKeySettings.h"
#include "tsdb/source/HGDLLQuery.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "utils/file/LockFile.h"

#include <boost/signals2/signal.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class TSDBReader;
class TSDBUpdater;

// The database location.
struct TSDBSpec {
    UFileSpecCore path; // the shared database file
    ustring copyName = "db";
    // A server database (not supported here: it never opens).
    ustring host;
    int32_t port = 0;
    ustring user;
    ustring password;
    ustring database;

    bool isFileDatabase() const { return path.path().size() > 2; }
    bool isConfigured() const {
        return isFileDatabase() || (!host.empty() && !user.empty() && !database.empty());
    }
};

// The identity of one version of the shared file. Every replacement makes
// the modification time later than the replaced file's, so versions written
// by this program never share a stamp.
struct DBFileStamp {
    uint64_t device = 0; // not part of the identity: it may change between mounts
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const DBFileStamp& other) const {
        return inode == other.inode && size == other.size && seconds == other.seconds &&
               nanoseconds == other.nanoseconds;
    }
    bool sameFile(const DBFileStamp& other) const {
        return device == other.device && inode == other.inode;
    }
    // Later modification time.
    bool newerThan(const DBFileStamp& other) const;
    // The same stamp one nanosecond later.
    DBFileStamp nextMoment() const;
    void setModificationTime(const UFileSpecCore& path) const;
    static DBFileStamp of(const UFileSpecCore& path); // size -1 when missing
    // The stamp recorded in a file, and recording one (false on failure).
    static bool read(const UFileSpecCore& path, DBFileStamp& out);
    bool write(const UFileSpecCore& path) const;
};

class TSDBAccess {
  public:
    struct Options {
        DBKeySettings keys = DBKeySettings::load();
        // Tries to take the lock file, and the wait after each failed try.
        int lockTries = 5;
        std::chrono::milliseconds lockWait{3000};
        // Waits of the store on a busy database.
        std::chrono::milliseconds busyStep{1000};
        std::chrono::milliseconds busyLimit{60000};
        // The most bytes a working copy may take (see MirrorCopy.h).
        uint64_t copyLimit = tsdb::copyLimitSetting();
    };
    // Working copies tried per copy name: one per access alive at a time.
    static constexpr int kCopySlots = 16;

    // Removes the working copies of the copy name that no access holds,
    // with the files kept beside them (stamp, partial copy, journals), so
    // that no copy of a database (credentials included) stays behind.
    // Copies in use are left alone. False when a file could not be removed.
    static bool removeWorkingCopies(const ustring& copyName);

    // TSDBException 5 when every working copy of the name is held by
    // another access.
    explicit TSDBAccess(const TSDBSpec& spec);
    TSDBAccess(const TSDBSpec& spec, const Options& options);
    // Waits while a copy runs. It does not wait for the update permission:
    // an updater holds its access, so none is alive here, and a permission
    // taken without one can no longer be given back. Nor does it wait for
    // readers: none can reach an access that is being destroyed, and a
    // lookup holds its access for its own duration, so the last owner may
    // even be a lookup ending on a reader's thread or the updater itself.
    ~TSDBAccess();
    TSDBAccess(const TSDBAccess&) = delete;
    TSDBAccess& operator=(const TSDBAccess&) = delete;

    // Owns a newly constructed access by a shared pointer and sets its self
    // reference.
    static std::shared_ptr<TSDBAccess> create(TSDBAccess* access);
    // Opens (and brings up to date) the database; empty on any failure.
    static std::shared_ptr<TSDBAccess> open(const TSDBSpec& spec);
    static std::shared_ptr<TSDBAccess> open(const TSDBSpec& spec, const Options& options);
    // The same, raising the failure: TSDBNotADatabase for a shared file
    // that is not a database, TSDBException 6 while the lock file is held,
    // 5 for a working copy that cannot be made or opened, and so on.
    static std::shared_ptr<TSDBAccess> openOrThrow(const TSDBSpec& spec);
    static std::shared_ptr<TSDBAccess> openOrThrow(const TSDBSpec& spec, const Options& options);
    // Asks the server whether the credentials are valid: false for a
    // rejected user name, password or account, errors raised otherwise.
    static bool validateUser(const ServerConnectionSettings& settings,
                             const ServiceCredentials& credentials);

    // The one shared reader; a new one (after bringing the copy up to date)
    // when no holder keeps the last one.
    std::shared_ptr<TSDBReader> getReader();
    // The update permission of the one updater: false at once while another
    // holds it. The updater ends with unlockUpdate.
    bool lockUpdate();
    void unlockUpdate();
    // True while an updater holds the update permission.
    bool updateLocked();
    // The single updater, made under the update permission and with the
    // stored user row read; none while another updater exists. A database
    // written by a newer version raises TSDBException 10 and leaves the
    // permission free. Defined by the server synchronisation (tsdbsync).
    std::unique_ptr<TSDBUpdater> createUpdater(const ServerConnectionSettings& settings);
    // A new database at the path the TSDBSpec names, filled for the service user by an
    // updater (create, then commit): the access object when both succeed,
    // empty when they do not or when a file is already at the path (it is
    // never replaced). Errors are logged and raised. Defined by the server
    // synchronisation (tsdbsync).
    static std::shared_ptr<TSDBAccess> createNew(const TSDBSpec& spec,
                                                 const ServerConnectionSettings& settings,
                                                 const ServiceCredentials& credentials);
    static std::shared_ptr<TSDBAccess> createNew(const TSDBSpec& spec, const Options& options,
                                                 const ServerConnectionSettings& settings,
                                                 const ServiceCredentials& credentials);
    // Closes the store (a failed creation leaves the access without one).
    // Defined by the server synchronisation (tsdbsync).
    void closeStore();
    void readerReleased();
    // Writes the working copy back over the shared file (after a committed
    // update). False when the lock file could not be taken, when the shared
    // file changed since the working copy was made (the change of the other
    // process wins; the working copy is copied again next time), when the
    // open store is no longer the working copy, or when the new shared file
    // could not be written and made durable. Raises what encoding raises.
    bool publishUpdate();
    // A publish is waiting for the reader to be released.
    bool publishWaiting();
    void makeSureItsUpToDate();
    bool needsUpdate();
    DBUser readUserRecord();

    // The open store of the working copy, null while none is open. Used by
    // the reader and the updater.
    SQLDB* store() const noexcept { return m_store.get(); }
    const UFileSpecCore& sourcePath() const noexcept { return m_sourcePath; }
    const UFileSpecCore& copyPath() const noexcept { return m_copyPath; }
    bool isFileDatabase() const noexcept { return m_fileDatabase; }

    // The working copy was (re)opened and its colour profiles are not yet
    // installed; takeProfilesPending answers the flag and clears it.
    bool profilesPending() const noexcept { return m_profilesPending; }
    bool takeProfilesPending() noexcept { return m_profilesPending.exchange(false); }

    boost::signals2::signal<void()> changed;

  private:
    bool readerAlive() const { return m_reader.use_count() > 0; }
    bool copyIsCurrent() const;
    void takeWorkingCopy(const TSDBSpec& spec);
    void copyFromSource();
    void openStore();
    // Makes the reader's look-up indexes in the open store when missing.
    void addLookupIndexes();
    // Writes the working copy over the shared file under the lock file.
    bool replaceSourceWithCopy();
    void waitBetweenLockTries() const;
    UFileSpecCore besideCopy(const char* suffix) const;

    std::weak_ptr<TSDBAccess> m_self;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::weak_ptr<TSDBReader> m_reader;
    bool m_updaterExists = false;
    int m_publishesWaiting = 0;
    std::unique_ptr<LockFile> m_copyOwner; // held while this access lives
    std::unique_ptr<SQLDB> m_store;
    DBFileStamp m_storeFile; // the working copy the store has open
    UFileSpecCore m_sourcePath;
    UFileSpecCore m_copyPath;
    DBFileStamp m_sourceStamp; // of the version the working copy holds, when known
    bool m_stampKnown = false;
    bool m_forceCopy = false; // a publish found the shared file changed
    bool m_copying = false;
    std::atomic<bool> m_profilesPending{false};
    bool m_fileDatabase = false;
    Options m_options;
};
