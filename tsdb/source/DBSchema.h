// The schema of the local database, generated from the record descriptors.
#pragma once

#include "tsdb/source/SQLDB.h"

namespace tsdb {

// The format version of the current schema (the user row's version).
inline constexpr int32_t kDatabaseVersion = 4;

// One index of the schema.
struct DBIndex {
    const char* name;
    const char* table;
    const char* column;
    bool unique;
};

// The nine indexes, in the order the updater makes them.
const std::vector<DBIndex>& schemaIndexes();

// "CREATE TABLE IF NOT EXISTS user (...)": leaves an existing table alone.
void createUserTable(SQLDB& db);
// The ten tables of the reference data, in schema order.
void createTables(SQLDB& db);
// Makes every index (IF NOT EXISTS), and drops them all.
void createIndexes(SQLDB& db);
void dropIndexes(SQLDB& db);

} // namespace tsdb
