/*
 * Builds the SQLite schema through SQLDB, with tables taken from the record types' field
 * descriptors and indexes from one static list. createIndexes and dropIndexes both walk that list,
 * so an entry added there is made and removed without further changes. The two indexes of
 * createLookupIndexes stand outside it and survive dropIndexes.
 */
#include "tsdb/source/DBSchema.h"

namespace tsdb {

const std::vector<DBIndex>& schemaIndexes() {
    static const std::vector<DBIndex> indexes = {
        {"idx_publisher_ID", "publisher", "publisherID", true},
        {"idx_publication_ID", "publication", "publicationID", true},
        {"idx_mechspec_id", "mechspec", "mechSpecID", true},
        {"idx_mechspec_publisherID", "mechspec", "publisherID", false},
        {"idx_colour_publisherID", "colour", "publisherID", false},
        {"idx_section_publicationID", "section", "publicationID", false},
        {"idx_size_mechSpecID", "size", "mechSpecID", false},
        {"idx_style_mechSpecID", "style", "mechSpecID", false},
        {"idx_selectedPublication", "selectedPublication", "publicationID", false},
    };
    return indexes;
}

void createUserTable(SQLDB& db) {
    db.columnDefinitions("CREATE TABLE IF NOT EXISTS user", DBUser::fieldDescriptors(), false);
}

namespace {
// T has to supply kTable and a static fieldDescriptors(). There is no IF NOT EXISTS here, so
// SQLite refuses the statement when the table is already there.
template <class T> void createTable(SQLDB& db, bool unique) {
    db.columnDefinitions(ustring("CREATE TABLE ") + T::kTable, T::fieldDescriptors(), unique);
}
} // namespace

void createTables(SQLDB& db) {
    createTable<DBCountry>(db, false);
    createTable<DBColour>(db, false);
    createTable<DBPublisher>(db, false);
    createTable<DBPublication>(db, false);
    createTable<DBSection>(db, true);
    createTable<DBSize>(db, false);
    createTable<DBStyle>(db, true);
    createTable<DBMechSpec>(db, false);
    createTable<DBPublisherPublication>(db, false);
    createTable<DBColourProfile>(db, false);
}

// The first entry gives "CREATE UNIQUE INDEX IF NOT EXISTS idx_publisher_ID ON publisher
// (publisherID);". SQLite refuses a unique index while the column holds duplicates.
void createIndexes(SQLDB& db) {
    for (const DBIndex& index : schemaIndexes())
        db.exec(ustring(index.unique ? "CREATE UNIQUE INDEX IF NOT EXISTS "
                                     : "CREATE INDEX IF NOT EXISTS ") +
                index.name + " ON " + index.table + " (" + index.column + ");");
}

bool createLookupIndexes(SQLDB& db) {
    std::set<ustring> tables;
    db.singleColumnQuery("SELECT name FROM sqlite_master WHERE type='table' AND name IN "
                         "('publisher', 'publication');",
                         tables);
    // The set holds each name once, so 2 means both tables exist. With one missing, neither index
    // is tried, since indexing an absent table is an error.
    if (tables.size() != 2)
        return false;
    db.exec("CREATE INDEX IF NOT EXISTS idx_publisher_code ON publisher (code);");
    db.exec("CREATE INDEX IF NOT EXISTS idx_publication_publisherCode ON publication "
            "(publisherID, code);");
    return true;
}

void dropIndexes(SQLDB& db) {
    for (const DBIndex& index : schemaIndexes())
        db.dropIndex(index.name);
}

} // namespace tsdb
