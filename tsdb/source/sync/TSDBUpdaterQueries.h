// The server tables the updater asks for, behind one replaceable entry. A
// query names its table (the reply's rows go there), carries the request
// parameters in order and hands every reply row to a handler.
//
// Unless other queries are registered, a query without parameters goes to
// the registered HGDLLQueryService (which knows the table's operation and
// adds the user's ID itself), and one with parameters is posted as an HG
// query with the operation of its table.
#pragma once

#include "tsdb/source/HGDLLQuery.h"
#include "tsdb/source/SQLDB.h"

#include <functional>
#include <memory>
#include <vector>

class UpdaterQueries {
  public:
    virtual ~UpdaterQueries() = default;
    virtual void perform(const ServerConnectionSettings& settings, const DBUser& credentials,
                         const ustring& table, const std::vector<ustring>& parameters,
                         const std::function<void(const HGDLLRow&)>& handleRow) = 0;
};

// Replaces the queries (empty restores the default).
void setUpdaterQueries(std::shared_ptr<UpdaterQueries> queries);

// Runs one query, with an interruption point before and after it.
void performUpdaterQuery(const ServerConnectionSettings& settings, const DBUser& credentials,
                         const ustring& table, const std::vector<ustring>& parameters,
                         const std::function<void(const HGDLLRow&)>& handleRow);

// Binds the row's server columns of T's descriptors as the columns of one
// table row (an empty number becomes 0).
template <class T> void bindReplyRow(SQLDB::insert_statement& statement, const HGDLLRow& row) {
    for (const DBFieldDescriptor& d : T::fieldDescriptors()) {
        if (d.serverColumn.compare_cstr("NA") == 0)
            continue;
        auto found = row.find(d.serverColumn);
        const ustring value = found == row.end() ? ustring() : found->second;
        const bool number =
            d.typeName.compare_cstr("int") == 0 || d.typeName.compare_cstr("double") == 0 ||
            d.typeName.compare_cstr("bool") == 0 || d.typeName.compare_cstr("DBID") == 0 ||
            d.typeName.compare_cstr("int64_t") == 0;
        statement.bindText(d.localColumn, value.empty() && number ? ustring("0") : value);
    }
}

// Inserts the row as bound above. A row the table refuses is logged and
// dropped; the query goes on.
void logRefusedRow(const char* what);
template <class T> void insertReplyRow(SQLDB::insert_statement& statement, const HGDLLRow& row) {
    bindReplyRow<T>(statement, row);
    try {
        statement.step();
    } catch (const std::exception& e) {
        logRefusedRow(e.what());
    }
    statement.clear();
}

// Runs the query and inserts every reply row into the table; the number of
// rows handled.
template <class T>
int insertQueryRows(SQLDB& db, const ServerConnectionSettings& settings, const DBUser& credentials,
                    const ustring& table, const std::vector<ustring>& parameters) {
    std::unique_ptr<SQLDB::insert_statement> statement = db.insertStatement(table);
    int count = 0;
    performUpdaterQuery(settings, credentials, table, parameters, [&](const HGDLLRow& row) {
        insertReplyRow<T>(*statement, row);
        ++count;
    });
    return count;
}

// A savepoint on the connection: what runs between its making and release
// is kept or undone as one, inside or outside a transaction of the caller.
// Destroyed unreleased (an exception or a cancellation), it rolls back.
class SQLSavepoint {
  public:
    SQLSavepoint(SQLDB& db, const char* name);
    ~SQLSavepoint();
    SQLSavepoint(const SQLSavepoint&) = delete;
    SQLSavepoint& operator=(const SQLSavepoint&) = delete;
    void release();

  private:
    SQLDB& m_db;
    ustring m_name;
    bool m_open = true;
};
