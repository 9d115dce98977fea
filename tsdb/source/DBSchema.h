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

// The indexes the reader's look-ups by code go through: "idx_publisher_code"
// on publisher (code) and "idx_publication_publisherCode" on publication
// (publisherID, code), made when missing in a database that has both
// tables. They are a working copy's own: the updater neither drops nor
// needs them, and other readers of the file pass over them. True when the
// indexes are there.
bool createLookupIndexes(SQLDB& db);

} // namespace tsdb
