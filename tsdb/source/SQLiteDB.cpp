/*
 * Keeps one SQLite connection to a database file and answers the store's operations with it.
 * Opening probes the file with a query through the codec VFS; when the probe fails, a plain file
 * is copied into a keyed one and opened again. A failed open throws, so a constructed object has a
 * connection. Texts run for their effect go to a statement runner, while selects share a cache of
 * prepared statements that lives until its last user lets go.
 */
#include "tsdb/source/SQLiteDB.h"

#include "tsdb/source/DBKeySettings.h"
#include "tsdb/source/PageCodec.h"
#include "tsdb/source/SQLiteBusy.h"
#include "tsdb/source/SQLiteStatements.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

sqlite3* openConnection(const std::string& path, const char* vfs) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // SQLite usually hands out a handle even when the open fails, so it is closed here too;
    // closing a null one does nothing.
    if (sqlite3_open_v2(path.c_str(), &db, flags, vfs) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Row callback for sqlite3_exec: 0 means go on, any other value would abort the query.
int ignoreRows(void*, int, char**, char**) {
    return 0;
}

// Copies the plain database at path into a new file through the codec VFS
// and puts the copy in its place. The plain file is read under a shared lock
// held until the copy has replaced it; a file that is not a plain database
// (one keyed with another key) fails here and stays as it was.
bool keyPlainFile(const std::string& path, const char* vfs) {
    sqlite3* plain = openConnection(path, nullptr);
    if (plain == nullptr)
        return false;
    // BEGIN alone takes no lock; the SELECT takes the shared one. It is also the first real read
    // of the file, since opening does not look at its content, so a file that is not plain SQLite
    // is noticed here.
    bool ok = sqlite3_exec(plain, "BEGIN; SELECT count(*) FROM sqlite_master;", ignoreRows, nullptr,
                           nullptr) == SQLITE_OK;
    const std::string keyed = path + ".rekey";
    // The copy starts from no file: what an interrupted earlier run left under this name is
    // deleted first, with its journal.
    if (ok) {
        ::remove(keyed.c_str());
        ::remove((keyed + "-journal").c_str());
        sqlite3* target = openConnection(keyed, vfs);
        ok = target != nullptr;
        if (ok) {
            sqlite3_backup* backup = sqlite3_backup_init(target, "main", plain, "main");
            // -1 copies all pages in one call, and only SQLITE_DONE means the copy is complete.
            ok = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            if (backup != nullptr)
                ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
        }
        // The target is closed before the rename, so that the file put in place has no open
        // connection. The close stands left of && to run after a failed copy as well.
        ok = sqlite3_close(target) == SQLITE_OK && ok;
        ok = ok && ::rename(keyed.c_str(), path.c_str()) == 0;
        if (!ok)
            ::remove(keyed.c_str());
    }
    sqlite3_exec(plain, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(plain);
    return ok;
}

} // namespace

SQLiteDB::SQLiteDB(const UFileSpecCore& path) {
    m_options.pad = DBKeySettings::load().pagePad();
    open(path);
}

SQLiteDB::SQLiteDB(const UFileSpecCore& path, const Options& options) : m_options(options) {
    open(path);
}

void SQLiteDB::open(const UFileSpecCore& path) {
    TS_LOG_INFO("SQLiteDB::SQLiteDB") << "sqlite: opening " << path.path();
    const std::string native = path.native_path();
    // A null name makes SQLite use its default VFS, which reads and writes the file plain.
    const char* vfs = tsdb::pageCodecVfs(m_options.pad);
    bool ok = !native.empty();
    // With a pad but no codec the open is refused; otherwise the data would be written unkeyed.
    if (ok && !m_options.pad.empty() && vfs == nullptr)
        ok = false;
    if (ok)
        m_db = openConnection(native, vfs);
    ok = ok && m_db != nullptr;
    // The query succeeds only when the pages can be read through this VFS and the table user
    // exists; the rows themselves are ignored.
    if (ok &&
        sqlite3_exec(m_db, "SELECT * FROM user;", ignoreRows, nullptr, nullptr) != SQLITE_OK) {
        // A plain file, or a new database without the table user: key it.
        sqlite3_close(m_db);
        m_db = nullptr;
        // Without a VFS there is nothing to key, and the file is simply opened again, with or
        // without the table user.
        ok = vfs == nullptr || keyPlainFile(native, vfs);
        if (ok)
            m_db = openConnection(native, vfs);
        ok = ok && m_db != nullptr;
    }
    if (!ok) {
        sqlite3_close(m_db);
        m_db = nullptr;
        TS_LOG_ERROR("SQLiteDB::SQLiteDB") << "sqlite: error opening " << path.path();
        throw std::runtime_error("cannot open sqlite db");
    }
    try {
        m_selects = std::make_shared<tsdb::SelectStatementCache>();
        exec("PRAGMA temp_store = MEMORY;");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

SQLiteDB::~SQLiteDB() {
    m_selects.reset(); // idle statements are finalized before the close
    if (m_db != nullptr) {
        TS_LOG_INFO("SQLiteDB::~SQLiteDB") << "sqlite: closing db";
        // Unlike sqlite3_close, this does not refuse while statements are still out: the
        // connection lingers until the last of them is finalized.
        sqlite3_close_v2(m_db);
    }
}

int32_t SQLiteDB::exec(const ustring& sql, const std::vector<SQLValue>& values) {
    tsdb::SQLiteStatementRunner runner(m_db, m_options.busyStep, m_options.busyLimit);
    runner.run(sql, values, "SQLiteDB::exec");
    return 0;
}

std::unique_ptr<SQLDB::select_statement> SQLiteDB::selectStatement(const ustring& table,
                                                                   const SQLCondition& condition) {
    // A table name cannot be a bound value and becomes part of the SQL text, so it is checked
    // first.
    checkIdentifier(table);
    return std::make_unique<tsdb::sqlite_select_statement>(
        m_db, table, condition, m_options.busyStep, m_options.busyLimit, m_selects);
}

std::unique_ptr<SQLDB::select_statement>
SQLiteDB::queryStatement(const ustring& sql, const std::vector<SQLValue>& values) {
    return std::make_unique<tsdb::sqlite_select_statement>(m_db, sql, values, m_options.busyStep,
                                                           m_options.busyLimit, m_selects);
}

std::size_t SQLiteDB::selectsPrepared() const noexcept {
    return m_selects ? m_selects->prepared() : 0;
}

std::unique_ptr<SQLDB::insert_statement> SQLiteDB::insertStatement(const ustring& table) {
    checkIdentifier(table);
    return std::make_unique<tsdb::sqlite_insert_statement>(m_db, table, m_options.busyStep,
                                                           m_options.busyLimit);
}

// Collects the first column of each row as a set: duplicates collapse and NULLs are skipped. A
// failure is logged and leaves the set empty; it is not thrown.
void SQLiteDB::singleColumnQuery(const ustring& sql, std::set<ustring>& out) {
    out.clear();
    sqlite3_stmt* statement = nullptr;
    int rc =
        sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    while (rc == SQLITE_OK) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            rc = step;
            break;
        }
        // The text is fetched before its length, as the fetch may convert the value to UTF-8 and
        // so change the byte count.
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text != nullptr)
            out.insert(
                ustring(reinterpret_cast<const char*>(text),
                        static_cast<ustring::size_type>(sqlite3_column_bytes(statement, 0))));
    }
    if (rc != SQLITE_OK) {
        out.clear(); // never a partial set
        TS_LOG_ERROR("SQLiteDB::singleColumnQuery")
            << "sqlite3: error " << sqlite3_errmsg(m_db) << " get_table " << sql;
    }
    sqlite3_finalize(statement);
}

void SQLiteDB::dropIndex(const ustring& name) {
    try {
        checkIdentifier(name);
        exec(ustring("DROP INDEX IF EXISTS ") + name + ";");
    } catch (const TSDBException&) {
        // a failed drop is of no consequence
    }
}

// SQLite switches autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
bool SQLiteDB::inTransaction() {
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

std::shared_ptr<void> SQLiteDB::holdRead() {
    // A statement stepped to its row and not yet reset keeps the connection's
    // read transaction open; the selects made meanwhile join it.
    static const std::string kSql = "PRAGMA schema_version;";
    sqlite3_stmt* statement = m_selects->take(kSql);
    if (statement == nullptr &&
        sqlite3_prepare_v2(m_db, kSql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    const int rc = tsdb::retryWhileBusy([&] { return sqlite3_step(statement); }, m_options.busyStep,
                                        m_options.busyLimit);
    std::shared_ptr<tsdb::SelectStatementCache> cache = m_selects;
    // A null result is no error to the caller, only the lack of a common read transaction.
    if (rc != SQLITE_ROW) {
        cache->giveBack(statement);
        return nullptr; // the selects take the lock each on their own
    }
    // Dropping the last copy resets the statement and so ends the read. The deleter owns a share
    // of the cache, which therefore still exists at that moment.
    return std::shared_ptr<void>(
        statement, [cache](void* held) { cache->giveBack(static_cast<sqlite3_stmt*>(held)); });
}

std::unique_ptr<SQLDB> openSQLiteDB(const UFileSpecCore& path) {
    return std::make_unique<SQLiteDB>(path);
}
