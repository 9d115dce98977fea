#include "tsdb/source/TSDBAccess.h"

#include "tsdb/source/DBSchema.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/LockFile.h"
#include "utils/log/Logger.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

DBFileStamp DBFileStamp::of(const UFileSpecCore& path) {
    DBFileStamp stamp;
    struct stat info;
    const std::string native = path.native_path();
    if (native.empty() || ::stat(native.c_str(), &info) != 0)
        return stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.seconds = info.st_mtim.tv_sec;
    stamp.nanoseconds = info.st_mtim.tv_nsec;
    return stamp;
}

bool DBFileStamp::newerThan(const DBFileStamp& other) const {
    return seconds > other.seconds || (seconds == other.seconds && nanoseconds > other.nanoseconds);
}

DBFileStamp DBFileStamp::nextMoment() const {
    DBFileStamp next = *this;
    if (++next.nanoseconds >= 1000000000) {
        next.nanoseconds = 0;
        ++next.seconds;
    }
    return next;
}

void DBFileStamp::setModificationTime(const UFileSpecCore& path) const {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, path.native_path().c_str(), times, 0);
}

TSDBAccess::TSDBAccess(const TSDBSpec& spec) : TSDBAccess(spec, Options()) {}

TSDBAccess::TSDBAccess(const TSDBSpec& spec, const Options& options) : m_options(options) {
    m_fileDatabase = spec.isFileDatabase();
    if (!m_fileDatabase)
        return; // a server database: no client, so no store
    m_sourcePath = spec.path;
    m_copyPath = UFileSpecCore::from_folder_id(UFileSpecCore::kAppDataFolder);
    m_copyPath.append("Corvalen");
    m_copyPath.mkdirs();
    m_copyPath.append(spec.copyName);
    if (m_copyPath.is_file())
        m_copyTime = m_copyPath.modification_time();
}

TSDBAccess::~TSDBAccess() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Polled as well as notified: a reader that outlives the last owner of
    // its access cannot reach the access to report its end.
    while (m_copying || readerAlive() || m_updaterExists)
        m_condition.wait_for(lock, std::chrono::milliseconds(50));
}

std::shared_ptr<TSDBAccess> TSDBAccess::create(TSDBAccess* access) {
    std::shared_ptr<TSDBAccess> shared(access);
    shared->m_self = shared;
    return shared;
}

std::shared_ptr<TSDBAccess> TSDBAccess::open(const TSDBSpec& spec) {
    return open(spec, Options());
}

std::shared_ptr<TSDBAccess> TSDBAccess::open(const TSDBSpec& spec, const Options& options) {
    TS_LOG_DEBUG("TSDBAccess::open") << "=== TSDBAccess::open called ===";
    if (spec.path.is_file()) {
        TS_LOG_INFO("TSDBAccess::open") << "opening db: " << spec.path.path();
        TS_LOG_DEBUG("TSDBAccess::open") << "Opening file-based database";
    } else {
        TS_LOG_INFO("TSDBAccess::open")
            << "opening db: " << spec.user << "@" << spec.host << "/" << spec.database;
        TS_LOG_DEBUG("TSDBAccess::open") << "Opening MySQL database";
    }
    std::shared_ptr<TSDBAccess> access;
    try {
        TS_LOG_DEBUG("TSDBAccess::open") << "Creating TSDBAccess instance...";
        access = create(new TSDBAccess(spec, options));
        TS_LOG_DEBUG("TSDBAccess::open") << "Calling makeSureItsUpToDate()...";
        access->makeSureItsUpToDate();
        TS_LOG_DEBUG("TSDBAccess::open") << "Database opened and updated successfully";
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSDBAccess::open") << "Exception during database open: " << e.what();
        access.reset();
    } catch (...) {
        TS_LOG_ERROR("TSDBAccess::open") << "Unknown exception during database open";
        access.reset();
    }
    TS_LOG_DEBUG("TSDBAccess::open")
        << (access ? "TSDBAccess::open completed successfully" : "TSDBAccess::open failed");
    return access;
}

bool TSDBAccess::copyIsCurrent() const {
    if (m_forceCopy)
        return false;
    if (m_stampKnown)
        return DBFileStamp::of(m_sourcePath) == m_sourceStamp;
    return m_sourcePath.modification_time() == m_copyTime;
}

void TSDBAccess::waitBetweenLockTries() const {
    boost::this_thread::sleep(boost::posix_time::milliseconds(m_options.lockWait.count()));
}

void TSDBAccess::openStore() {
    SQLiteDB::Options options;
    options.pad = m_options.keys.pagePad();
    options.busyStep = m_options.busyStep;
    options.busyLimit = m_options.busyLimit;
    m_store = std::make_unique<SQLiteDB>(m_copyPath, options);
}

void TSDBAccess::makeSureItsUpToDate() {
    if (!m_fileDatabase) {
        if (!m_store || !m_store->selectOne<DBUser>("user", ""))
            throw std::runtime_error("no data in mysql db");
        return;
    }
    if (m_updaterExists || m_copying)
        return;
    if (m_sourcePath.is_file() && !copyIsCurrent()) {
        TS_LOG_INFO("TSDBAccess::makeSureItsUpToDate")
            << "sqlite db out-of-date mirroring from source";
        m_store.reset();
        // The previous working copy stays until a complete new one replaces
        // it, so a failure here leaves it in place.
        LockFile lock(UFileSpecCore(m_sourcePath.path() + ".L"));
        bool held = false;
        for (int attempt = 0; attempt < m_options.lockTries && !held; ++attempt) {
            if (attempt > 0)
                waitBetweenLockTries();
            held = m_sourcePath.is_file() && lock.acquire();
        }
        if (!held) {
            TS_LOG_ERROR("TSDBAccess::makeSureItsUpToDate") << "sqlite db is lock";
            throw TSDBException(6);
        }
        const DBFileStamp stamp = DBFileStamp::of(m_sourcePath);
        const UFileSpecCore partial(m_copyPath.path() + ".part");
        try {
            tsdb::mirrorFromSource(m_sourcePath, partial, m_options.keys);
            if (std::rename(partial.native_path().c_str(), m_copyPath.native_path().c_str()) != 0)
                throw TSDBException(5);
        } catch (...) {
            partial.remove();
            throw;
        }
        m_copyPath.set_modification_time(stamp.seconds);
        m_copyTime = stamp.seconds;
        m_sourceStamp = stamp;
        m_stampKnown = true;
        m_forceCopy = false;
    }
    if (!m_store && m_copyPath.is_file()) {
        openStore();
        if (!m_store) {
            TS_LOG_ERROR("TSDBAccess::makeSureItsUpToDate") << "sqlite, cannot open db";
            throw TSDBException(5);
        }
        readUserRecord();
        m_profilesPending = true;
    }
}

std::shared_ptr<TSDBReader> TSDBAccess::getReader() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (std::shared_ptr<TSDBReader> reader = m_reader.lock())
        return reader;
    m_condition.wait(lock, [this] { return !m_copying; });
    makeSureItsUpToDate();
    std::shared_ptr<TSDBAccess> self(m_self); // bad_weak_ptr without a shared owner
    auto reader = std::make_shared<TSDBReader>(self);
    m_reader = reader;
    m_condition.notify_all();
    return reader;
}

bool TSDBAccess::lockUpdate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_updaterExists)
        return false;
    m_updaterExists = true;
    m_condition.notify_all();
    return true;
}

void TSDBAccess::unlockUpdate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updaterExists = false;
    m_condition.notify_all();
}

void TSDBAccess::readerReleased() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_condition.notify_all();
}

// The encoded copy is written to the updated file and moved over the shared
// file, both under the lock file: the updated file's name is shared by every
// process, so it is only ever touched by the holder of the lock.
bool TSDBAccess::replaceSourceWithCopy() {
    if (!m_copyPath.is_file())
        return false;
    LockFile lock(UFileSpecCore(m_sourcePath.path() + ".L"));
    bool held = false;
    for (int attempt = 0; attempt < m_options.lockTries && !held; ++attempt) {
        boost::this_thread::interruption_point();
        if (attempt > 0)
            waitBetweenLockTries();
        held = lock.acquire();
    }
    if (!held) {
        TS_LOG_ERROR("TSDBAccess::publishUpdate") << "sqlite db is lock";
        return false;
    }
    const DBFileStamp now = DBFileStamp::of(m_sourcePath);
    const bool changed = m_stampKnown
                             ? !(now == m_sourceStamp)
                             : (m_copyTime != 0 && now.size >= 0 && now.seconds != m_copyTime);
    if (changed) {
        TS_LOG_WARN("TSDBAccess::publishUpdate")
            << "the shared database changed since the working copy was made";
        m_forceCopy = true;
        return false;
    }
    const UFileSpecCore updated(m_sourcePath.path() + ".updated");
    updated.remove();
    try {
        tsdb::writeEncodedCopy(m_copyPath, updated, m_options.keys);
        boost::this_thread::interruption_point();
        if (std::rename(updated.native_path().c_str(), m_sourcePath.native_path().c_str()) != 0) {
            TS_LOG_ERROR("TSDBAccess::publishUpdate") << "cannot replace " << m_sourcePath.path();
            updated.remove();
            return false;
        }
    } catch (...) {
        updated.remove();
        throw;
    }
    m_sourceStamp = DBFileStamp::of(m_sourcePath);
    if (!m_sourceStamp.newerThan(now)) {
        // Versions must differ in their stamps even when the clock has not
        // moved on and the file system reused the inode.
        now.nextMoment().setModificationTime(m_sourcePath);
        m_sourceStamp = DBFileStamp::of(m_sourcePath);
    }
    m_stampKnown = true;
    m_copyTime = m_sourceStamp.seconds;
    m_copyPath.set_modification_time(m_copyTime);
    return true;
}

bool TSDBAccess::publishUpdate() {
    if (!m_fileDatabase)
        return true;
    bool published = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return !readerAlive(); });
        m_copying = true;
        struct ClearCopying {
            TSDBAccess* access;
            ~ClearCopying() {
                access->m_copying = false;
                access->m_condition.notify_all();
            }
        } clear{this};
        published = replaceSourceWithCopy();
    }
    if (published)
        changed();
    return published;
}

DBUser TSDBAccess::readUserRecord() {
    if (!m_store)
        return DBUser();
    tsu::optional<DBUser> user;
    try {
        user = m_store->selectOne<DBUser>("user", "");
    } catch (const std::exception&) {
        return DBUser();
    }
    if (!user)
        return DBUser();
    if (user->version > tsdb::kDatabaseVersion)
        throw TSDBException(10);
    return *user;
}

bool TSDBAccess::needsUpdate() {
    return readUserRecord().version < tsdb::kDatabaseVersion;
}

bool TSDBAccess::validateUser(const ServerConnectionSettings& settings,
                              const ServiceCredentials& credentials) {
    const char* f = "TSDBAccess::validateUser";
    TS_LOG_DEBUG(f) << "=== validateUser called ===";
    TS_LOG_DEBUG(f) << "HGDLL sync URL: " << settings.syncURL;
    TS_LOG_DEBUG(f) << "HGDLL image URL: " << settings.imageURL;
    TS_LOG_DEBUG(f) << "User part1: " << credentials.part1;
    TS_LOG_DEBUG(f) << "User part2: " << credentials.part2;
    TS_LOG_DEBUG(f) << "Password provided: " << (credentials.password.empty() ? "NO" : "YES");
    try {
        TS_LOG_DEBUG(f) << "Creating DBUser object for validation...";
        DBUser user;
        user.part1 = credentials.part1;
        user.part2 = credentials.part2;
        user.password = credentials.password;
        TS_LOG_DEBUG(f) << "Performing HGDLL user validation query...";
        std::vector<DBUser> rows;
        HGDLLQuery<DBUser> query(settings, user, "user", rows);
        query.perform();
        TS_LOG_DEBUG(f) << "HGDLL user validation result: "
                        << (rows.empty() ? "FAILED" : "SUCCESS");
        TS_LOG_DEBUG(f) << "Number of user records returned: " << static_cast<int>(rows.size());
        if (!rows.empty()) {
            TS_LOG_DEBUG(f) << "Validated user details:";
            TS_LOG_DEBUG(f) << "  User ID: " << rows.front().userID;
            TS_LOG_DEBUG(f) << "  Version: " << rows.front().version;
        }
        return !rows.empty();
    } catch (const HGDLL_exception& e) {
        TS_LOG_DEBUG(f) << "HGDLL exception caught during user validation:";
        TS_LOG_DEBUG(f) << "  Exception code: " << e.code();
        TS_LOG_DEBUG(f) << "  Exception message: " << e.what();
        const char* reason = e.code() == 1000   ? "  Reason: Invalid username"
                             : e.code() == 1001 ? "  Reason: Invalid password"
                             : e.code() == 1006 ? "  Reason: Account not approved"
                                                : nullptr;
        if (reason == nullptr) {
            TS_LOG_DEBUG(f) << "  Reason: Other error - rethrowing exception";
            throw;
        }
        TS_LOG_DEBUG(f) << reason;
        TS_LOG_DEBUG(f) << "User validation failed due to expected authentication error";
        TS_LOG_DEBUG(f) << "validateUser returning false";
        return false;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        TS_LOG_ERROR(f) << "Unexpected exception during user validation: " << e.what();
        throw;
    } catch (...) {
        TS_LOG_ERROR(f) << "Unknown exception during user validation";
        throw;
    }
}
