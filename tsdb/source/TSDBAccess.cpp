/*
 * Moves a database between a shared file and a private copy, with DBFileStamp deciding in both
 * directions whether the two still match. Opening claims a copy slot, reads the stamp recorded
 * beside it, copies the shared file if the stamps differ, and only then opens the store. getReader
 * repeats that check before it makes a new reader. publishUpdate goes the other way: it waits
 * until no reader is alive, then replaces the shared file. Inside the process one mutex and one
 * condition variable tie these steps together; between processes lock files do.
 */
#include "tsdb/source/TSDBAccess.h"

#include "tsdb/source/DBSchema.h"
#include "tsdb/source/FileSync.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

// A file that is missing or cannot be examined gives the default stamp, whose size of -1 no
// existing file has. replaceSourceWithCopy relies on this when it tests for size >= 0.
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

// Nanoseconds count only within the same second: 10 s 5 ns is newer than 9 s 999999999 ns. Equal
// times are not newer, which is what makes replaceSourceWithCopy move the time on.
bool DBFileStamp::newerThan(const DBFileStamp& other) const {
    return seconds > other.seconds || (seconds == other.seconds && nanoseconds > other.nanoseconds);
}

DBFileStamp DBFileStamp::nextMoment() const {
    DBFileStamp next = *this;
    // Carries into the seconds, since a nanosecond field of 1000000000 is out of range for a file
    // time: 7 s 999999999 ns becomes 8 s 0 ns.
    if (++next.nanoseconds >= 1000000000) {
        next.nanoseconds = 0;
        ++next.seconds;
    }
    return next;
}

void DBFileStamp::setModificationTime(const UFileSpecCore& path) const {
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, path.native_path().c_str(), times, 0);
}

// One line of four decimal numbers: size, seconds, nanoseconds, file number.
bool DBFileStamp::read(const UFileSpecCore& path, DBFileStamp& out) {
    std::ifstream in;
    path.open_ifstream(in, std::ios::binary);
    std::string line;
    // The limit rejects foreign content early and cannot hit a real record: four 64-bit numbers
    // take at most 20 characters each, with three spaces 83.
    if (!in.is_open() || !std::getline(in, line) || line.size() > 100)
        return false;
    int64_t numbers[4] = {};
    const char* next = line.data();
    const char* end = line.data() + line.size();
    // Each number must end at a space or at the end of the line, and exactly one space is skipped.
    // With only three numbers the fourth pass starts at the end, where from_chars finds no digits
    // and reports an error, so a shortened record is refused.
    for (int64_t& number : numbers) {
        auto [stop, error] = std::from_chars(next, end, number);
        if (error != std::errc() || (stop != end && *stop != ' '))
            return false;
        next = stop == end ? stop : stop + 1;
    }
    // Text left over means a fifth field. A negative size is refused too, so the stamp of a
    // missing file never comes back as a valid record.
    if (next != end || numbers[0] < 0 || numbers[2] < 0 || numbers[2] >= 1000000000)
        return false;
    // The output is touched only once the whole line has passed, so a failed read leaves the
    // caller's stamp alone. The device is not recorded and stays 0; a stamp read here therefore
    // suits operator==, which ignores the device, but not sameFile.
    out = DBFileStamp();
    out.size = numbers[0];
    out.seconds = numbers[1];
    out.nanoseconds = numbers[2];
    // Undoes the signed cast in write: a file number of 2^64 - 1 is recorded as -1 and becomes
    // 2^64 - 1 again here.
    out.inode = static_cast<uint64_t>(numbers[3]);
    return true;
}

bool DBFileStamp::write(const UFileSpecCore& path) const {
    // The record is written under a temporary name and then renamed, so a write that stops halfway
    // cannot leave a truncated record under the real name.
    const UFileSpecCore temporary(path.path() + ".new");
    {
        std::ofstream out;
        temporary.open_ofstream(out, std::ios::binary | std::ios::trunc);
        out << std::to_string(size) << ' ' << std::to_string(seconds) << ' '
            << std::to_string(nanoseconds) << ' ' << std::to_string(static_cast<int64_t>(inode))
            << '\n';
        // Closing flushes the buffered bytes, so a full disk may show up only now. The stream is
        // therefore tested after the close, which also catches a file that never opened.
        out.close();
        if (!out) {
            temporary.remove();
            return false;
        }
    }
    if (std::rename(temporary.native_path().c_str(), path.native_path().c_str()) != 0) {
        temporary.remove();
        return false;
    }
    return true;
}

TSDBAccess::TSDBAccess(const TSDBSpec& spec) : TSDBAccess(spec, Options()) {}

TSDBAccess::TSDBAccess(const TSDBSpec& spec, const Options& options) : m_options(options) {
    m_fileDatabase = spec.isFileDatabase();
    if (!m_fileDatabase)
        return; // a server database: no client, so no store
    m_sourcePath = spec.path;
    takeWorkingCopy(spec);
    // Must follow takeWorkingCopy, because the record's name is derived from the copy path chosen
    // there. Without a readable record m_stampKnown is false and the next check copies afresh.
    m_stampKnown = DBFileStamp::read(besideCopy(".source"), m_sourceStamp);
}

// The inner scope releases the mutex before the members are destroyed. The store goes before the
// owner lock; otherwise another access could claim the slot and replace a file this store still
// has open.
TSDBAccess::~TSDBAccess() {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return !m_copying; });
    }
    m_store.reset(); // closed before the working copy is given up
    m_copyOwner.reset();
}

// The first working copy of the name that no other access holds.
void TSDBAccess::takeWorkingCopy(const TSDBSpec& spec) {
    UFileSpecCore folder = UFileSpecCore::from_folder_id(UFileSpecCore::kAppDataFolder);
    folder.append("Corvalen");
    folder.mkdirs();
    // With the copy name "db" the slots are "db", "db-2" and so on up to "db-16"; a seventeenth
    // access alive at the same time gets the exception below.
    for (int slot = 1; slot <= kCopySlots; ++slot) {
        UFileSpecCore path = folder;
        path.append(slot == 1
                        ? spec.copyName
                        : spec.copyName + ustring("-") + ustring(std::to_string(slot).c_str()));
        auto owner = std::make_unique<LockFile>(UFileSpecCore(path.path() + ".owner"));
        if (owner->acquire()) {
            // The path and its lock are stored together, so m_copyPath is set only for a slot this
            // access owns.
            m_copyPath = path;
            m_copyOwner = std::move(owner);
            return;
        }
    }
    TS_LOG_ERROR("TSDBAccess::TSDBAccess")
        << "every working copy of " << spec.copyName << " is in use";
    throw TSDBException(5);
}

bool TSDBAccess::removeWorkingCopies(const ustring& copyName) {
    UFileSpecCore folder = UFileSpecCore::from_folder_id(UFileSpecCore::kAppDataFolder);
    // Nothing to remove counts as success. Slots skipped below because their lock is held do not
    // make the result false either.
    if (copyName.empty() || !folder.append("Corvalen") || !folder.is_directory())
        return true;
    bool removed = true;
    for (int slot = 1; slot <= kCopySlots; ++slot) {
        UFileSpecCore path = folder;
        path.append(slot == 1 ? copyName
                              : copyName + ustring("-") + ustring(std::to_string(slot).c_str()));
        // Held while the files go, so that no access takes the slot meanwhile;
        // releasing it removes the owner file too.
        LockFile owner(UFileSpecCore(path.path() + ".owner"));
        if (!owner.acquire())
            continue; // in use, or the folder refuses files
        // The empty suffix is the copy itself, and the last three are SQLite's own side files. A
        // file that refuses to go does not end the loop, so the remaining ones are still tried.
        for (const char* suffix :
             {"", ".source", ".source.new", ".part", "-journal", "-wal", "-shm"}) {
            const UFileSpecCore file(path.path() + suffix);
            if (file.exists() && !file.remove()) {
                TS_LOG_ERROR("TSDBAccess::removeWorkingCopies") << "cannot remove " << file.path();
                removed = false;
            }
        }
    }
    return removed;
}

UFileSpecCore TSDBAccess::besideCopy(const char* suffix) const {
    return UFileSpecCore(m_copyPath.path() + suffix);
}

// Takes ownership of the raw pointer, so the caller must not delete it. The self reference is
// weak, since a strong one would keep the access alive for ever; getReader turns it into a shared
// pointer when it needs one.
std::shared_ptr<TSDBAccess> TSDBAccess::create(TSDBAccess* access) {
    std::shared_ptr<TSDBAccess> shared(access);
    shared->m_self = shared;
    return shared;
}

std::shared_ptr<TSDBAccess> TSDBAccess::open(const TSDBSpec& spec) {
    return open(spec, Options());
}

std::shared_ptr<TSDBAccess> TSDBAccess::open(const TSDBSpec& spec, const Options& options) {
    try {
        return openOrThrow(spec, options);
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSDBAccess::open") << "Exception during database open: " << e.what();
    } catch (...) {
        TS_LOG_ERROR("TSDBAccess::open") << "Unknown exception during database open";
    }
    TS_LOG_DEBUG("TSDBAccess::open") << "TSDBAccess::open failed";
    return nullptr;
}

std::shared_ptr<TSDBAccess> TSDBAccess::openOrThrow(const TSDBSpec& spec) {
    return openOrThrow(spec, Options());
}

std::shared_ptr<TSDBAccess> TSDBAccess::openOrThrow(const TSDBSpec& spec, const Options& options) {
    TS_LOG_DEBUG("TSDBAccess::open") << "=== TSDBAccess::open called ===";
    // This test only picks the log text. Whether the access works on a file is decided in the
    // constructor by isFileDatabase.
    if (spec.path.is_file()) {
        TS_LOG_INFO("TSDBAccess::open") << "opening db: " << spec.path.path();
        TS_LOG_DEBUG("TSDBAccess::open") << "Opening file-based database";
    } else {
        TS_LOG_INFO("TSDBAccess::open")
            << "opening db: " << spec.user << "@" << spec.host << "/" << spec.database;
        TS_LOG_DEBUG("TSDBAccess::open") << "Opening MySQL database";
    }
    TS_LOG_DEBUG("TSDBAccess::open") << "Creating TSDBAccess instance...";
    std::shared_ptr<TSDBAccess> access = create(new TSDBAccess(spec, options));
    TS_LOG_DEBUG("TSDBAccess::open") << "Calling makeSureItsUpToDate()...";
    // Runs without m_mutex, which is sound because no other thread has the new access yet.
    access->makeSureItsUpToDate();
    TS_LOG_DEBUG("TSDBAccess::open") << "TSDBAccess::open completed successfully";
    return access;
}

// A copy whose version is not recorded is never taken as current.
bool TSDBAccess::copyIsCurrent() const {
    // The force flag outranks a matching stamp. It matters when publishing found the working copy
    // itself replaced: the shared file may be unchanged then, and its stamp alone would call the
    // copy current.
    return !m_forceCopy && m_stampKnown && m_copyPath.is_file() &&
           DBFileStamp::of(m_sourcePath) == m_sourceStamp;
}

void TSDBAccess::waitBetweenLockTries() const {
    // The Boost sleep is an interruption point, so a thread waiting for the lock file can be
    // stopped without sitting out the full wait.
    boost::this_thread::sleep(boost::posix_time::milliseconds(m_options.lockWait.count()));
}

void TSDBAccess::openStore() {
    SQLiteDB::Options options;
    options.pad = m_options.keys.pagePad();
    options.busyStep = m_options.busyStep;
    options.busyLimit = m_options.busyLimit;
    m_store = std::make_unique<SQLiteDB>(m_copyPath, options);
    // Remembers which file the store opened, so that replaceSourceWithCopy can tell whether the
    // copy path still leads to it.
    m_storeFile = DBFileStamp::of(m_copyPath);
}

void TSDBAccess::copyFromSource() {
    LockFile lock(UFileSpecCore(m_sourcePath.path() + ".L"));
    bool held = false;
    // With the default options this makes five tries with four waits of 3000 ms between them,
    // giving up after about 12 seconds. The lock is not tried while the shared file is missing, so
    // a file that stays missing ends in the same exception as a held lock.
    for (int attempt = 0; attempt < m_options.lockTries && !held; ++attempt) {
        if (attempt > 0)
            waitBetweenLockTries();
        held = m_sourcePath.is_file() && lock.acquire();
    }
    if (!held) {
        TS_LOG_ERROR("TSDBAccess::makeSureItsUpToDate") << "sqlite db is lock";
        throw TSDBException(6);
    }
    // Taken under the lock and before the copying. Should the file change meanwhile, the older
    // stamp is the one kept, and the next comparison leads to a new copy rather than to a stale
    // one accepted as current.
    const DBFileStamp stamp = DBFileStamp::of(m_sourcePath);
    const UFileSpecCore partial = besideCopy(".part");
    try {
        tsdb::mirrorFromSource(m_sourcePath, partial, m_options.keys, m_options.copyLimit);
        // Before the new copy takes the old one's place: the record of the
        // old copy's version goes, so that a copy left without its journal
        // never counts as current; and the old copy's journals go, since
        // the engine would play a journal left by a writer that died back
        // into the new copy.
        m_stampKnown = false;
        for (const char* suffix : {".source", "-journal", "-wal", "-shm"}) {
            const UFileSpecCore old = besideCopy(suffix);
            if (old.exists() && !old.remove()) {
                TS_LOG_ERROR("TSDBAccess::makeSureItsUpToDate") << "cannot remove " << old.path();
                throw TSDBException(5);
            }
        }
        if (!tsdb::renameDurably(partial, m_copyPath)) {
            TS_LOG_ERROR("TSDBAccess::makeSureItsUpToDate")
                << "cannot put the new copy in place: " << m_copyPath.path();
            throw TSDBException(5);
        }
    } catch (...) {
        partial.remove();
        throw;
    }
    // Set only after the rename has succeeded, so the stamp in memory describes the version now at
    // the copy path.
    m_sourceStamp = stamp;
    m_stampKnown = true;
    m_forceCopy = false;
    // A failed record is only a warning because the stamp in memory still holds for this access;
    // it is a later access that finds no record and copies again.
    if (!m_sourceStamp.write(besideCopy(".source")))
        TS_LOG_WARN("TSDBAccess::makeSureItsUpToDate")
            << "the copy's version could not be recorded; it will be copied again";
}

// Does not lock m_mutex itself: getReader calls it with the mutex held, and a std::mutex cannot be
// locked twice by one thread.
void TSDBAccess::makeSureItsUpToDate() {
    if (!m_fileDatabase) {
        if (!m_store || !m_store->selectOne<DBUser>("user", ""))
            throw std::runtime_error("no data in mysql db");
        return;
    }
    // Copying now would close the store under an updater and overwrite changes it has not
    // published yet.
    if (m_updaterExists || m_copying)
        return;
    // When the shared file is missing, no copy is attempted and an existing working copy stays in
    // use.
    if (m_sourcePath.is_file() && !copyIsCurrent()) {
        TS_LOG_INFO("TSDBAccess::makeSureItsUpToDate")
            << "sqlite db out-of-date mirroring from source";
        // The previous working copy stays until a complete new one replaces
        // it, so a failure here leaves it in place.
        m_store.reset();
        // The store has to be closed by now, since this step deletes the old copy's journals and
        // renames a new file over it. If it throws, the store stays closed and the next call tries
        // again.
        copyFromSource();
    }
    // Covers both a first opening and the reopening after a copy. With neither a shared file nor a
    // working copy nothing is opened and nothing is raised, so store() stays null.
    if (!m_store && m_copyPath.is_file()) {
        openStore();
        if (!m_store) {
            TS_LOG_ERROR("TSDBAccess::makeSureItsUpToDate") << "sqlite, cannot open db";
            throw TSDBException(5);
        }
        // Called only for its check: it raises TSDBException 10 when the database comes from a
        // newer version. The record itself is not needed here.
        readUserRecord();
        m_profilesPending = true;
        addLookupIndexes();
    }
}

// Without the index a publication looked up by publisher and code costs a
// pass over the whole table. Missing it costs only that speed, so a copy
// that cannot take it (a full disk, a read-only folder) is still used.
void TSDBAccess::addLookupIndexes() {
    try {
        tsdb::createLookupIndexes(*m_store);
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        TS_LOG_WARN("TSDBAccess::makeSureItsUpToDate")
            << "the look-up index could not be made: " << e.what();
    }
}

std::shared_ptr<TSDBReader> TSDBAccess::getReader() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A living reader is returned at once, without any check for a newer shared file; the copy is
    // refreshed only when a new reader has to be made. Holding the mutex throughout keeps two
    // threads from each making one.
    if (std::shared_ptr<TSDBReader> reader = m_reader.lock())
        return reader;
    m_condition.wait(lock, [this] { return !m_copying; });
    makeSureItsUpToDate();
    std::shared_ptr<TSDBAccess> self(m_self); // bad_weak_ptr without a shared owner
    auto reader = std::make_shared<TSDBReader>(self);
    // Kept as a weak pointer so that the reader's life depends on its holders alone; publishUpdate
    // waits for exactly that count to reach zero.
    m_reader = reader;
    m_condition.notify_all();
    return reader;
}

bool TSDBAccess::lockUpdate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Test and set happen under one lock, so of several callers only one gets true.
    if (m_updaterExists)
        return false;
    m_updaterExists = true;
    m_condition.notify_all();
    return true;
}

void TSDBAccess::unlockUpdate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Does not check who took the permission, so only its holder may call this.
    m_updaterExists = false;
    m_condition.notify_all();
}

bool TSDBAccess::updateLocked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updaterExists;
}

// publishUpdate waits on the reader's use count, which changes without the condition variable
// noticing. This call makes it look again, so it has to come after the last reference is gone.
// Taking the mutex keeps the signal from falling between the waiter's test and its sleep.
void TSDBAccess::readerReleased() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_condition.notify_all();
}

// The encoded copy is written to the updated file and moved over the shared
// file, both under the lock file: the updated file's name is shared by every
// process, so it is only ever touched by the holder of the lock.
bool TSDBAccess::replaceSourceWithCopy() {
    if (!m_store || !m_copyPath.is_file())
        return false;
    if (!DBFileStamp::of(m_copyPath).sameFile(m_storeFile)) {
        // The update went into a file that is no longer the working copy.
        TS_LOG_ERROR("TSDBAccess::publishUpdate") << "the working copy was replaced";
        m_forceCopy = true;
        return false;
    }
    LockFile lock(UFileSpecCore(m_sourcePath.path() + ".L"));
    bool held = false;
    // Unlike copyFromSource, this loop does not ask for the shared file to exist, so a new
    // database can be published to a path that is still empty.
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
    // A shared file of a version this copy was not made from is another
    // process's update (a missing one, when this copy was made from one).
    const DBFileStamp now = DBFileStamp::of(m_sourcePath);
    // With a known stamp any difference counts, including deletion: a recorded size of 4096
    // against -1 is a change. Without one only an existing file counts, so the first publish to an
    // empty path goes ahead.
    const bool changed = m_stampKnown ? !(now == m_sourceStamp) : now.size >= 0;
    if (changed) {
        TS_LOG_WARN("TSDBAccess::publishUpdate")
            << "the shared database changed since the working copy was made";
        m_forceCopy = true;
        return false;
    }
    const UFileSpecCore updated(m_sourcePath.path() + ".updated");
    // Clears what a process that died during an earlier publish may have left under this name.
    updated.remove();
    try {
        tsdb::writeEncodedCopy(m_copyPath, updated, m_options.keys);
        // An interruption here still leaves the shared file untouched: the handler below deletes
        // the encoded file and passes the exception on.
        boost::this_thread::interruption_point();
        if (!tsdb::renameDurably(updated, m_sourcePath)) {
            TS_LOG_ERROR("TSDBAccess::publishUpdate") << "cannot replace " << m_sourcePath.path();
            updated.remove();
            return false;
        }
    } catch (...) {
        updated.remove();
        throw;
    }
    m_sourceStamp = DBFileStamp::of(m_sourcePath);
    // If the replaced file had 100 s 500 ns and the new one has the same or an earlier time, the
    // new one is set to 100 s 501 ns.
    if (!m_sourceStamp.newerThan(now)) {
        // Versions must differ in their stamps even when the clock has not
        // moved on and the file system reused the inode.
        now.nextMoment().setModificationTime(m_sourcePath);
        // Read back rather than computed, because a file system may keep times more coarsely than
        // asked; the record has to equal what later calls to DBFileStamp::of return.
        m_sourceStamp = DBFileStamp::of(m_sourcePath);
    }
    m_stampKnown = true;
    if (!m_sourceStamp.write(besideCopy(".source")))
        TS_LOG_WARN("TSDBAccess::publishUpdate")
            << "the copy's version could not be recorded; it will be copied again";
    return true;
}

bool TSDBAccess::publishUpdate() {
    // A server database has no shared file to write back, so this counts as success.
    if (!m_fileDatabase)
        return true;
    bool published = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_publishesWaiting;
        // The wait has no time limit and releases the mutex while it sleeps. The calling thread
        // must not hold the reader itself, or the count never falls to zero. The counter around
        // the wait is what publishWaiting reports.
        m_condition.wait(lock, [this] { return !readerAlive(); });
        --m_publishesWaiting;
        m_copying = true;
        // Clears the flag even when encoding throws or the thread is interrupted; otherwise
        // getReader and the destructor would wait for ever. Being declared after the lock, it is
        // destroyed first, so the flag changes while the mutex is still held.
        struct ClearCopying {
            TSDBAccess* access;
            ~ClearCopying() {
                access->m_copying = false;
                access->m_condition.notify_all();
            }
        } clear{this};
        published = replaceSourceWithCopy();
    }
    // Emitted after the mutex is released, so a connected slot can call getReader or lockUpdate
    // without blocking on its own thread.
    if (published)
        changed();
    return published;
}

bool TSDBAccess::publishWaiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_publishesWaiting > 0;
}

// A missing store, a failed query and an absent row all give a default record; of the database's
// contents only a too new version raises an error.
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
    // Stands outside the try block, whose handler would otherwise turn this exception into a
    // default record.
    if (user->version > tsdb::kDatabaseVersion)
        throw TSDBException(10);
    return *user;
}

bool TSDBAccess::needsUpdate() {
    // Without a readable user row the version of a default DBUser is compared.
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
    // Only whether a password is present goes into the log, not its text.
    TS_LOG_DEBUG(f) << "Password provided: " << (credentials.password.empty() ? "NO" : "YES");
    try {
        TS_LOG_DEBUG(f) << "Creating DBUser object for validation...";
        DBUser user;
        user.part1 = credentials.part1;
        user.part2 = credentials.part2;
        user.password = credentials.password;
        TS_LOG_DEBUG(f) << "Performing HGDLL user validation query...";
        std::vector<DBUser> rows;
        // The credentials travel as a user record, and the server's matching records come back in
        // rows; an answer without rows counts as rejected.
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
        // Codes 1000, 1001 and 1006 are answers about the account and become false. Any other
        // code, 1002 for instance, leaves the reason null and is thrown on, so a caller can tell a
        // rejection from a failed request.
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
