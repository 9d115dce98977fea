// SQLiteDB: the SQLite store of one database file, opened through the page
// codec; a plain file is turned into a keyed one on open.
#pragma once

#include "tsdb/source/SQLDB.h"
#include "utils/file/UFileSpecCore.h"

#include <chrono>
#include <memory>
#include <string>

struct sqlite3;
namespace tsdb {
class SelectStatementCache;
}

class SQLiteDB : public SQLDB {
  public:
    struct Options {
        // The page pad (see DBKeySettings); empty opens the file plain.
        std::string pad;
        // A busy database is tried again after each step until the total
        // wait passes the limit; then the operation fails. The waits are
        // interruption points of the Boost thread that runs them.
        std::chrono::milliseconds busyStep{1000};
        std::chrono::milliseconds busyLimit{60000};
    };

    // Opens with the keys of the settings (DBKeySettings::load) and the
    // default waits. std::runtime_error "cannot open sqlite db" when the file
    // cannot be opened or keyed.
    explicit SQLiteDB(const UFileSpecCore& path);
    SQLiteDB(const UFileSpecCore& path, const Options& options);
    ~SQLiteDB() override;
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    bool supportsOnConflict() override { return true; }
    int32_t exec(const ustring& sql, const std::vector<SQLValue>& values = {}) override;
    std::unique_ptr<select_statement> selectStatement(const ustring& table,
                                                      const SQLCondition& condition) override;
    std::unique_ptr<select_statement> queryStatement(const ustring& sql,
                                                     const std::vector<SQLValue>& values) override;
    std::unique_ptr<insert_statement> insertStatement(const ustring& table) override;
    void singleColumnQuery(const ustring& sql, std::set<ustring>& out) override;
    void dropIndex(const ustring& name) override;
    std::shared_ptr<void> holdRead() override;
    bool inTransaction() override;

    const Options& options() const noexcept { return m_options; }
    // How many SELECT statements were prepared (not taken from the cache of
    // idle ones).
    std::size_t selectsPrepared() const noexcept;

  private:
    void open(const UFileSpecCore& path);

    sqlite3* m_db = nullptr;
    Options m_options;
    // Shared with the select statements, which give theirs back to it.
    std::shared_ptr<tsdb::SelectStatementCache> m_selects;
};

// Opens the store on a file with the settings' keys (the factory the server
// synchronisation uses); std::runtime_error "cannot open sqlite db".
std::unique_ptr<SQLDB> openSQLiteDB(const UFileSpecCore& path);
