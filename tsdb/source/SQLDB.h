// SQLDB: the abstract SQL database of the local database, and the generic
// operations that move records in and out of tables by their descriptors.
//
// Every value reaches SQL as a bound parameter: a select's condition is SQL
// text with '?' placeholders plus the values bound to them, and an insert
// binds its row. Table and column names are never values; they come from the
// record types and are checked to be plain identifiers.
#pragma once

#include "tsdb/source/DBRecords.h"
#include "tsdb/source/TSDBException.h"
#include "utils/log/Logger.h"
#include "utils/system/Optional.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

// The bytes of a blob value.
struct Blob_t {
    std::string bytes;
};

// One bound value: NULL, integer, double, text or blob.
using SQLValue = std::variant<std::monostate, int64_t, double, ustring, Blob_t>;

// A WHERE condition: SQL text whose '?' placeholders take the values in
// order. The empty text selects every row.
struct SQLCondition {
    ustring text;
    std::vector<SQLValue> values;

    SQLCondition() = default;
    SQLCondition(const char* sql) : text(sql) {} // NOLINT: a condition without values
    SQLCondition(ustring sql, std::vector<SQLValue> bound)
        : text(std::move(sql)), values(std::move(bound)) {}
};

class SQLDB {
  public:
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    class select_statement {
      public:
        virtual ~select_statement() = default;
        // True when a further row is available; false at the end of the
        // result. A busy database (past the store's wait) or an engine error
        // raises SQLException: a result is never silently shorter.
        virtual bool step() = 0;
        virtual int32_t columnCount() = 0;
        virtual ustring columnName(int32_t index) = 0;
        virtual std::string columnBlob(int32_t index) = 0;
        virtual ustring columnText(int32_t index) = 0;
        // The column's value when the store holds it as an integer (its text
        // is then that integer in decimal); false, and out unchanged, for any
        // other value or when the store cannot tell.
        virtual bool columnInteger(int32_t index, int64_t& out) {
            (void)index;
            (void)out;
            return false;
        }
    };

    class insert_statement {
      public:
        virtual ~insert_statement() = default;
        virtual void bindText(const ustring& column, const ustring& value) = 0;
        virtual void bindDouble(const ustring& column, double value) = 0;
        virtual void bindBlob(const ustring& column, const void* bytes, int32_t length) = 0;
        // Inserts the bound row; SQLException on failure. The row stays bound.
        virtual void step() = 0;
        virtual void clear() = 0;
    };

    virtual ~SQLDB() = default;

    virtual bool supportsOnConflict() = 0;
    // Runs every statement of the text in order; values bind to the
    // placeholders of a text holding one statement. 0, or SQLException.
    virtual int32_t exec(const ustring& sql, const std::vector<SQLValue>& values = {}) = 0;
    virtual std::unique_ptr<select_statement> selectStatement(const ustring& table,
                                                              const SQLCondition& condition) = 0;
    virtual std::unique_ptr<insert_statement> insertStatement(const ustring& table) = 0;
    // A select written out whole: one fixed SQL text (chosen columns or
    // expressions, no values spliced in) whose '?' placeholders take the
    // values in order.
    virtual std::unique_ptr<select_statement>
    queryStatement(const ustring& sql, const std::vector<SQLValue>& values) = 0;
    // The non-NULL values of a one-column query; empty (and logged) on failure.
    virtual void singleColumnQuery(const ustring& sql, std::set<ustring>& out) = 0;
    // "DROP INDEX IF EXISTS"; waits out a busy database, ignores failures.
    virtual void dropIndex(const ustring& name) = 0;
    // Keeps one read transaction open while the answer lives, so that the
    // selects made meanwhile share one consistent view and do not each take
    // and release the file's lock. Writers of other connections wait while
    // it lives: hold it for a short series of lookups only. Empty when the
    // store keeps none (the selects then run as before).
    virtual std::shared_ptr<void> holdRead() { return nullptr; }
    // True while a transaction begun on this connection is open.
    virtual bool inTransaction() { return false; }

    // "COMMIT;" and "ROLLBACK;". rollbackIfOpen rolls back only an open
    // transaction and swallows the store's error, for failure paths that
    // must not raise a second time.
    void commitTransaction() { exec("COMMIT;"); }
    void rollback() { exec("ROLLBACK;"); }
    void rollbackIfOpen() noexcept;

    // ---- generic operations over record descriptors ---------------------
    // Creates a table: head (such as "CREATE TABLE t"), one column per
    // descriptor, and with unique set a UNIQUE ... ON CONFLICT IGNORE rule
    // over all columns.
    void columnDefinitions(const ustring& head, const DBFieldDescriptorList& descriptors,
                           bool unique);

    template <class T> void createTempTable(const ustring& table) {
        checkIdentifier(table);
        exec(ustring("DROP TABLE IF EXISTS ") + table + ";");
        columnDefinitions(ustring("CREATE TEMPORARY TABLE ") + table, T::fieldDescriptors(), false);
    }

    // SQLException for a blob of more than 2 GiB (the rows before it stay
    // inserted).
    template <class T> void insert(const ustring& table, const std::vector<T>& records) {
        std::unique_ptr<insert_statement> statement = insertStatement(table);
        const DBFieldDescriptorList& descriptors = T::fieldDescriptors();
        for (const T& record : records) {
            for (const DBFieldDescriptor& d : descriptors) {
                if (d.typeName.compare_cstr("DB_BLOB_t") != 0) {
                    statement->bindText(d.localColumn, record.getColumn(d.localColumn));
                    continue;
                }
                const DB_BLOB_t* blob = const_cast<T&>(record).blobColumn(d.localColumn);
                if (blob == nullptr || blob->empty())
                    statement->bindBlob(d.localColumn, nullptr, 0);
                else if (blob->length > INT32_MAX)
                    throw SQLException("blob too large"); // never stored cut or empty
                else
                    statement->bindBlob(d.localColumn, blob->data(),
                                        static_cast<int32_t>(blob->length));
            }
            statement->step();
            statement->clear();
        }
    }
    template <class T> void insert(const ustring& table, const T& record) {
        insert(table, std::vector<T>{record});
    }

    // Fills the record from the statement's current row: named columns only,
    // text trimmed and handed to setColumn, blobs shared into blobColumn.
    template <class T>
    static void readRow(T& record, select_statement& statement,
                        const DBFieldDescriptorList& descriptors) {
        const int32_t count = statement.columnCount();
        for (int32_t i = 0; i < count; ++i) {
            const ustring name = statement.columnName(i);
            if (name.empty())
                continue;
            const DBFieldDescriptor* d = findDescriptor(descriptors, name);
            if (d == nullptr)
                continue;
            try {
                if (d->typeName.compare_cstr("DB_BLOB_t") != 0) {
                    record.setColumn(name, ustring::trimmed(statement.columnText(i)));
                    continue;
                }
                const std::string bytes = statement.columnBlob(i);
                DB_BLOB_t* blob = record.blobColumn(name);
                if (!bytes.empty() && blob != nullptr)
                    blob->assign(bytes.data(), bytes.size());
            } catch (const std::exception&) {
                // the field keeps its value; the other columns are still read
            }
        }
    }

    template <class T>
    void select(const DBFieldDescriptorList& descriptors, const ustring& table,
                const SQLCondition& condition, std::vector<T>& out,
                std::size_t maxCount = kNoLimit) {
        out.clear();
        std::unique_ptr<select_statement> statement = selectStatement(table, condition);
        while (out.size() < maxCount && statement->step()) {
            T record;
            readRow(record, *statement, descriptors);
            out.push_back(std::move(record));
        }
    }

    template <class T>
    void selectShared(const DBFieldDescriptorList& descriptors, const ustring& table,
                      const SQLCondition& condition, std::vector<std::shared_ptr<T>>& out,
                      std::size_t maxCount = kNoLimit) {
        out.clear();
        std::vector<T> records;
        select(descriptors, table, condition, records, maxCount);
        out.reserve(records.size());
        for (T& record : records)
            out.push_back(std::make_shared<T>(std::move(record)));
    }

    // The record when exactly one row matches; else empty and an ERROR line.
    template <class T>
    tsu::optional<T> selectOne(const ustring& table, const SQLCondition& condition) {
        std::vector<T> records;
        select(T::fieldDescriptors(), table, condition, records, 2);
        if (records.size() == 1)
            return tsu::optional<T>(std::move(records.front()));
        TS_LOG_ERROR("SQLDB::selectOne") << "selectOne( " << table << " ) returned "
                                         << static_cast<int>(records.size()) << " items";
        return tsu::optional<T>();
    }

    // The first of at most two matching rows; nothing is logged.
    template <class T>
    tsu::optional<T> selectFirst(const ustring& table, const SQLCondition& condition) {
        std::vector<T> records;
        select(T::fieldDescriptors(), table, condition, records, 2);
        if (records.empty())
            return tsu::optional<T>();
        return tsu::optional<T>(std::move(records.front()));
    }

    // SQL column type of a descriptor's type word ("TEXT", "REAL", "BLOB",
    // "BIGINT" or "INTEGER").
    static const char* sqlType(const ustring& typeName);
    // Raises SQLException unless the name is a plain identifier
    // ([A-Za-z_][A-Za-z0-9_]*), the only form table, column and index names
    // may take.
    static void checkIdentifier(const ustring& name);

  private:
    static const DBFieldDescriptor* findDescriptor(const DBFieldDescriptorList& descriptors,
                                                   const ustring& name) {
        for (const DBFieldDescriptor& d : descriptors)
            if (d.localColumn == name)
                return &d;
        return nullptr;
    }
};
