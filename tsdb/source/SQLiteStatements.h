// The statement classes of the SQLite store and the runner of SQL texts.
#pragma once

#include "tsdb/source/SQLDB.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tsdb {

// Binds the values to the statement's placeholders (1-based); SQLException
// when their number differs from the statement's.
void bindValues(sqlite3* db, sqlite3_stmt* statement, const std::vector<SQLValue>& values);

// Runs SQL texts statement by statement. A busy statement is tried again on
// its own (statements already run are not run twice).
class SQLiteStatementRunner {
  public:
    SQLiteStatementRunner(sqlite3* db, std::chrono::milliseconds step,
                          std::chrono::milliseconds limit)
        : m_db(db), m_step(step), m_limit(limit) {}
    // Raises SQLException with the engine's message and logs the failed
    // statement's text (which holds no values: they are bound) under the
    // given function name.
    void run(const ustring& sql, const std::vector<SQLValue>& values, const char* function);

  private:
    sqlite3* m_db;
    std::chrono::milliseconds m_step;
    std::chrono::milliseconds m_limit;
};

// The prepared SELECT statements of one connection not in use, by SQL text,
// so that a lookup made again is not parsed and planned again. A statement
// is taken out while in use (two users never share one) and comes back
// reset, holding no lock and no bound value. At most kCapacity are kept;
// the oldest is finalized first.
class SelectStatementCache {
  public:
    static constexpr std::size_t kCapacity = 64;

    SelectStatementCache() = default;
    ~SelectStatementCache();
    SelectStatementCache(const SelectStatementCache&) = delete;
    SelectStatementCache& operator=(const SelectStatementCache&) = delete;

    // The idle statement of the text, or nullptr.
    sqlite3_stmt* take(const std::string& sql);
    // Resets the statement and keeps it for its text (finalizes it when it
    // cannot be kept).
    void giveBack(sqlite3_stmt* statement) noexcept;
    std::size_t prepared() const noexcept { return m_prepared; }
    void countPrepared() noexcept { ++m_prepared; }

  private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_idle; // oldest first
    std::atomic<std::size_t> m_prepared{0};
};

class sqlite_select_statement : public SQLDB::select_statement {
  public:
    // With a cache, the statement is taken from it when one of the same text
    // is idle and given back to it at the end.
    sqlite_select_statement(sqlite3* db, const ustring& table, const SQLCondition& condition,
                            std::chrono::milliseconds step, std::chrono::milliseconds limit,
                            std::shared_ptr<SelectStatementCache> cache = nullptr);
    // The whole SELECT text with the values of its placeholders.
    sqlite_select_statement(sqlite3* db, const ustring& sql, const std::vector<SQLValue>& values,
                            std::chrono::milliseconds step, std::chrono::milliseconds limit,
                            std::shared_ptr<SelectStatementCache> cache = nullptr);
    ~sqlite_select_statement() override;

    bool step() override;
    int32_t columnCount() override;
    ustring columnName(int32_t index) override;
    std::string columnBlob(int32_t index) override;
    ustring columnText(int32_t index) override;
    bool columnInteger(int32_t index, int64_t& out) override;

  private:
    void open(const ustring& sql, const std::vector<SQLValue>& values);
    void release() noexcept;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    std::chrono::milliseconds m_step;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<SelectStatementCache> m_cache;
};

class sqlite_insert_statement : public SQLDB::insert_statement {
  public:
    sqlite_insert_statement(sqlite3* db, const ustring& table, std::chrono::milliseconds step,
                            std::chrono::milliseconds limit)
        : m_db(db), m_table(table), m_step(step), m_limit(limit) {}
    ~sqlite_insert_statement() override;

    void bindText(const ustring& column, const ustring& value) override;
    void bindDouble(const ustring& column, double value) override;
    void bindBlob(const ustring& column, const void* bytes, int32_t length) override;
    void step() override;
    void clear() override;

  private:
    // A column's value. The slots stay when the row is cleared, so a
    // further row with the same columns finds them made and its values
    // reuse their buffers.
    struct Slot {
        SQLValue value;
        bool bound = false;
        int parameter = 0; // its place in the prepared INSERT, 0 when not in it
    };
    using Slots = std::map<ustring, Slot>; // byte order of the column names

    Slot& slot(const ustring& column);
    bool sameColumnsAsPrepared() const;
    void prepare();
    ustring insertText() const;
    sqlite3* m_db;
    ustring m_table;
    std::chrono::milliseconds m_step;
    std::chrono::milliseconds m_limit;
    Slots m_slots;
    // The slots bound since the last clear, each once, in the order of
    // their first binding; the next row usually binds the same columns in
    // the same order, so each bind first tries the slot of its place in the
    // list of the row before.
    std::vector<Slots::iterator> m_bound;
    std::vector<Slots::iterator> m_lastOrder;
    std::size_t m_boundCount = 0; // distinct slots bound
    // The prepared INSERT of the last column list, reused while it matches.
    sqlite3_stmt* m_prepared = nullptr;
    std::size_t m_preparedCount = 0;
};

} // namespace tsdb
