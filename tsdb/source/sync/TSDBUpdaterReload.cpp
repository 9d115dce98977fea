// Change detection and the batched reload of one country inside its
// transaction: the server's change stamps decide which publishers and
// publications are reloaded, local publications the server no longer lists
// go, and seven steps replace the rows of the marked publishers,
// publications and mech specs, sending their IDs in batches.
//
// Every value (country code, ID, stamp) reaches SQL as a bound parameter;
// the statements themselves are fixed texts. A cancel of the running thread
// is honoured before and after every server query.
#include "tsdb/source/sync/TSDBUpdater.h"

#include "tsdb/source/DBColumnTable.h"
#include "tsdb/source/sync/HGDLLInsert.h"
#include "tsdb/source/sync/HGReply.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

constexpr const char* kChangeList = "temp_this_country_publication_updates";

// One row of the change list as the steps below use it: the IDs and the
// stamp (the codes are never read).
struct ChangeRow {
    DBID publisherID = 0;
    DBID publicationID = 0;
    int64_t lastModified = 0;
};

// The value a reply field takes in an INTEGER column when the store keeps it
// as exactly that integer: a plain decimal integer without sign or leading
// zeros (a minus sign for a negative one), or no text at all (stored as 0).
// False for every other text, whose stored form follows the store's own
// conversion rules.
bool plainInteger(const HGDLLRow& row, const ustring& column, int64_t& out) {
    const auto found = row.find(column);
    if (found == row.end() || found->second.empty()) {
        out = 0;
        return true;
    }
    const std::string_view text = found->second.view();
    if (text == "0") {
        out = 0;
        return true;
    }
    const std::size_t first = text[0] == '-' ? 1 : 0; // the first digit
    if (text.size() == first || text[first] < '1' || text[first] > '9')
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Writes change rows into the change list table through a fresh insert;
// the number of rows that could not be written (each logged).
int storeChangeRows(SQLDB& db, const std::vector<ChangeRow>& rows) {
    static const ustring kPublisher("publisherID"), kPublication("publicationID"),
        kStamp("lastModified");
    std::unique_ptr<SQLDB::insert_statement> insert = db.insertStatement(ustring(kChangeList));
    int failed = 0;
    for (const ChangeRow& row : rows) {
        insert->bindText(kPublisher, tsdb::integerText(row.publisherID));
        insert->bindText(kPublication, tsdb::integerText(row.publicationID));
        insert->bindText(kStamp, tsdb::integerText(row.lastModified));
        try {
            insert->step();
        } catch (const boost::thread_interrupted&) {
            insert->clear();
            throw;
        } catch (const std::exception& e) {
            ++failed;
            TS_LOG_ERROR(HGInsertQueryOf<DBPublisherUpdate>::handleReplyName)
                << "Failed to insert record: " << e.what();
        }
        insert->clear();
    }
    return failed;
}

// The change-stamp query of one country. Its rows decide which local
// publications are deleted, so a reply that is not a change list (no
// publisher, publication or stamp column) is refused as a whole, with rows or
// without: its rows would read as publication 0, and an empty list would
// delete every publication of the country. An error reply goes on to the
// server's error.
//
// The rows are kept in memory while every ID and stamp is a plain integer,
// which the steps below compare without the store. The first row that is
// not moves the rows kept so far into the change list table and from then
// on the rows are inserted there, so that the store's conversion and
// comparison rules decide as they do for every row.
class ChangeStampQuery : public HGDLLGetAllPublishersForUpdate {
  public:
    using HGDLLGetAllPublishersForUpdate::HGDLLGetAllPublishersForUpdate;

    void handleColumnNames(const std::vector<ustring>& names) override {
        const auto has = [&names](const char* column) {
            for (const ustring& name : names)
                if (name.compare_cstr(column) == 0)
                    return true;
            return false;
        };
        if (has("ERRORMSG") || (has("RID") && has("NID") && has("LASTVISITED")))
            return;
        TS_LOG_ERROR("TSDBUpdater::determineUpdates")
            << "Ordinal " << ordinal << " (" << name
            << "): change list without the columns RID, NID and LASTVISITED";
        throw HGDLL_exception(3, ustring(kHGUnexpectedResponse));
    }

    void handleReply(const HGDLLRow& row) override {
        static const ustring kRID("RID"), kNID("NID"), kStamp("LASTVISITED");
        if (!mInTable) {
            ChangeRow kept;
            if (plainInteger(row, kRID, kept.publisherID) &&
                plainInteger(row, kNID, kept.publicationID) &&
                plainInteger(row, kStamp, kept.lastModified)) {
                mRows.push_back(kept);
                countStored();
                return;
            }
            moveToTable();
        }
        HGDLLGetAllPublishersForUpdate::handleReply(row);
    }

    // Moves the rows kept in memory into the table.
    void moveToTable() {
        if (mInTable)
            return;
        mInTable = true;
        for (int failed = storeChangeRows(database, mRows); failed > 0; --failed)
            countFailed();
        mRows.clear();
    }
    bool inTable() const { return mInTable; }
    std::vector<ChangeRow>& rows() { return mRows; }

  private:
    std::vector<ChangeRow> mRows;
    bool mInTable = false;
};

// A filter of publication IDs ("temp_publications_to_sync",
// "selectedPublication") read once: a change-list row is kept when its ID is
// listed, or when the filter holds a NULL (the row's NOT IN test is then not
// true); an empty filter keeps nothing. plain is false when the filter holds
// a value that is neither an integer nor NULL.
struct IDFilter {
    std::unordered_set<int64_t> ids;
    bool hasNull = false;
    bool plain = true;

    IDFilter(SQLDB& db, const char* sql) {
        std::unique_ptr<SQLDB::select_statement> select = db.queryStatement(ustring(sql), {});
        while (select->step()) {
            int64_t value = 0, isNull = 0;
            if (select->columnInteger(0, value))
                ids.insert(value);
            else if (select->columnInteger(1, isNull) && isNull == 1)
                hasNull = true;
            else
                plain = false;
        }
    }
    bool keeps(int64_t id) const { return hasNull || ids.count(id) != 0; }
};

// A stored publisher's identity and change stamp.
struct PublisherStamp {
    DBID publisherID = 0;
    int64_t lastModified = 0;
    bool operator==(const PublisherStamp&) const = default;
};

struct PublisherStampHash {
    std::size_t operator()(const PublisherStamp& s) const noexcept {
        return std::hash<int64_t>()(s.publisherID) * 31u + std::hash<int64_t>()(s.lastModified);
    }
};

// Reads the named integer columns of every row of a select into fresh
// records: straight when the store holds the value as an integer, else from
// its trimmed text as the record's setColumn reads it (as SQLDB::select
// does). The record's other columns are not read.
template <class R>
void readIntegerColumns(SQLDB::select_statement& statement,
                        const std::vector<std::pair<const char*, int64_t R::*>>& wanted,
                        std::vector<R>& out) {
    struct Column {
        int32_t index;
        ustring name;
        int64_t R::*member;
    };
    std::vector<Column> columns;
    const int32_t count = statement.columnCount();
    for (int32_t i = 0; i < count; ++i) {
        const ustring name = statement.columnName(i);
        for (const auto& [column, member] : wanted)
            if (name.compare_cstr(column) == 0)
                columns.push_back({i, name, member});
    }
    while (statement.step()) {
        R record;
        for (const Column& c : columns) {
            try {
                int64_t value = 0;
                if (statement.columnInteger(c.index, value))
                    record.*c.member = value;
                else
                    record.setColumn(c.name, ustring::trimmed(statement.columnText(c.index)));
            } catch (const std::exception&) {
                // the field keeps its value; the other columns are still read
            }
        }
        out.push_back(std::move(record));
    }
}

// Writes the distinct IDs of the rows, in the order of their first row,
// into a fresh temporary table of one INTEGER column and makes the ordered
// set of their decimal texts (the table's content as text).
template <class Row, class Field>
void collectIDs(SQLDB& db, const std::vector<Row>& rows, const char* table, const char* column,
                Field field, std::set<ustring>& out) {
    db.exec(ustring("CREATE TEMPORARY TABLE ") + table + " (" + column + " INTEGER);");
    out.clear();
    std::unordered_set<int64_t> seen;
    seen.reserve(rows.size());
    const ustring name(column);
    std::unique_ptr<SQLDB::insert_statement> insert = db.insertStatement(ustring(table));
    for (const Row& row : rows) {
        if (!seen.insert(row.*field).second)
            continue;
        ustring text = tsdb::integerText(row.*field);
        insert->bindText(name, text);
        insert->step();
        insert->clear();
        out.insert(std::move(text));
    }
}

// What tells one reload step from another.
struct ReloadStep {
    const char* function; // log function name
    const char* deleteStatement;
    std::size_t limit; // IDs per request
    // Index names, then their creation statements; unused places are null.
    std::array<const char*, 2> indexes;
    std::array<const char*, 2> createIndexes;
    const char* intoPiece;
    const char* ordinalPiece;
    const char* batchPiece;
    const char* finalPiece;
    const char* unitPiece;
    // The table and column of a unique index: repeated rows the server
    // sent are dropped before the index is made, the first one kept.
    const char* uniqueTable = nullptr;
    const char* uniqueColumn = nullptr;
};

using BatchQuery = std::function<void(const std::set<ustring>& ids)>;

// One request, with the thread's cancel honoured before and after it.
void sendBatch(const BatchQuery& query, const std::set<ustring>& ids) {
    boost::this_thread::interruption_point();
    query(ids);
    boost::this_thread::interruption_point();
}

// Deletes the rows to be replaced, drops the step's indexes and sends the
// IDs: all at once when they fit one request, else in full batches of
// step.limit in the set's order and a final smaller batch when IDs are left.
void replaceRows(SQLDB& db, const ReloadStep& step, const std::set<ustring>& ids,
                 const BatchQuery& query) {
    db.exec(ustring(step.deleteStatement));
    for (const char* index : step.indexes)
        if (index != nullptr)
            db.dropIndex(ustring(index));

    if (ids.size() <= step.limit) {
        sendBatch(query, ids);
        return;
    }
    const std::size_t total = ids.size();
    TS_LOG_INFO(step.function) << "Batching " << static_cast<unsigned long long>(total)
                               << step.intoPiece
                               << static_cast<unsigned long long>((total + step.limit - 1) /
                                                                  step.limit)
                               << " batches of up to "
                               << static_cast<unsigned long long>(step.limit) << step.ordinalPiece;
    std::set<ustring> batch;
    unsigned long long sent = 0;
    for (const ustring& id : ids) {
        batch.insert(batch.end(), id); // in order: constant time
        if (batch.size() < step.limit)
            continue;
        ++sent;
        TS_LOG_DEBUG(step.function)
            << step.batchPiece << sent << " with " << static_cast<unsigned long long>(batch.size())
            << step.unitPiece;
        sendBatch(query, batch);
        batch.clear();
    }
    if (!batch.empty()) {
        TS_LOG_DEBUG(step.function)
            << step.finalPiece << sent + 1 << " with "
            << static_cast<unsigned long long>(batch.size()) << step.unitPiece;
        sendBatch(query, batch);
    }
}

// Keeps the first of the rows that share a unique ID (a glitch of the
// server), so that the unique index can be made and later syncs go on; the
// repeats are logged. Statement texts are made of this file's own names.
void dropRepeatedRows(SQLDB& db, const ReloadStep& step) {
    const std::string table = step.uniqueTable, column = step.uniqueColumn;
    std::set<ustring> repeated;
    db.singleColumnQuery(ustring(("SELECT " + column + " FROM " + table + " WHERE " + column +
                                  " IS NOT NULL GROUP BY " + column + " HAVING COUNT(*) > 1;")
                                     .c_str()),
                         repeated);
    if (repeated.empty())
        return;
    TS_LOG_WARN(step.function) << "the server sent "
                               << static_cast<unsigned long long>(repeated.size()) << " " << table
                               << " IDs more than once (first: " << *repeated.begin()
                               << "); the first row of each is kept";
    db.exec(ustring(("DELETE FROM " + table + " WHERE " + column + " IN (SELECT " + column +
                     " FROM " + table + " GROUP BY " + column +
                     " HAVING COUNT(*) > 1) AND rowid NOT IN (SELECT MIN(rowid) FROM " + table +
                     " WHERE " + column + " IS NOT NULL GROUP BY " + column + ");")
                        .c_str()));
}

void createIndexes(SQLDB& db, const ReloadStep& step) {
    if (step.uniqueTable != nullptr)
        dropRepeatedRows(db, step);
    for (const char* statement : step.createIndexes)
        if (statement != nullptr)
            db.exec(ustring(statement));
}

const ReloadStep kPublishers{
    "TSDBUpdater::insertPublishers",
    "DELETE FROM publisher WHERE publisherID IN (SELECT publisherID FROM updated_publisher_ids);",
    10000,
    {"idx_publisher_ID"},
    {"CREATE UNIQUE INDEX idx_publisher_ID ON publisher (publisherID);"},
    " publishers into ",
    " for ordinal 8 (publishers)",
    "Processing publishers batch ",
    "Processing final publishers batch ",
    " publishers",
    "publisher",
    "publisherID"};

// Colour requests carry fewer IDs: a publisher has many colours.
const ReloadStep kColours{
    "TSDBUpdater::insertColours",
    "DELETE FROM colour WHERE publisherID IN (SELECT publisherID FROM updated_publisher_ids);",
    1000,
    {"idx_colour_publisherID"},
    {"CREATE INDEX idx_colour_publisherID ON colour (publisherID);"},
    " publishers into ",
    " for ordinal 11 (colours)",
    "Processing colours batch ",
    "Processing final colours batch ",
    " publishers"};

const ReloadStep kPublications{
    "TSDBUpdater::insertPublications",
    "DELETE FROM publication WHERE publicationID IN (SELECT publicationID FROM "
    "updated_publication_ids);",
    10000,
    {"idx_publication_ID"},
    {"CREATE UNIQUE INDEX idx_publication_ID ON publication (publicationID);"},
    " publications into ",
    " for ordinal 9 (publications)",
    "Processing publications batch ",
    "Processing final publications batch ",
    " publications",
    "publication",
    "publicationID"};

const ReloadStep kSections{"TSDBUpdater::insertSections",
                           "DELETE FROM section WHERE publicationID IN (SELECT publicationID FROM "
                           "updated_publication_ids);",
                           10000,
                           {"idx_section_publicationID"},
                           {"CREATE INDEX idx_section_publicationID ON section (publicationID);"},
                           " publications into ",
                           " for ordinal 10 (sections)",
                           "Processing sections batch ",
                           "Processing final sections batch ",
                           " publications"};

const ReloadStep kMechSpecs{
    "TSDBUpdater::insertMechSpecs",
    "DELETE FROM mechspec WHERE mechSpecID IN (SELECT mechSpecID FROM updated_mechspec_ids);",
    10000,
    {"idx_mechspec_id", "idx_mechspec_publisherID"},
    {"CREATE UNIQUE INDEX idx_mechspec_id ON mechspec (mechSpecID);",
     "CREATE INDEX idx_mechspec_publisherID ON mechspec (publisherID);"},
    " mechspecs into ",
    " for ordinal 12 (mechspecs)",
    "Processing mechspecs batch ",
    "Processing final mechspecs batch ",
    " mechspecs",
    "mechspec",
    "mechSpecID"};

const ReloadStep kSizes{
    "TSDBUpdater::insertSizes",
    "DELETE FROM size WHERE mechSpecID IN (SELECT mechSpecID FROM updated_mechspec_ids);",
    10000,
    {"idx_size_mechSpecID"},
    {"CREATE INDEX idx_size_mechSpecID ON size (mechSpecID);"},
    " mechspecs into ",
    " for ordinal 13 (sizes)",
    "Processing sizes batch ",
    "Processing final sizes batch ",
    " mechspecs"};

const ReloadStep kStyles{
    "TSDBUpdater::insertStyles",
    "DELETE FROM style WHERE mechSpecID IN (SELECT mechSpecID FROM updated_mechspec_ids);",
    10000,
    {"idx_style_mechSpecID"},
    {"CREATE INDEX idx_style_mechSpecID ON style (mechSpecID);"},
    " mechspecs into ",
    " for ordinal 14 (styles)",
    "Processing styles batch ",
    "Processing final styles batch ",
    " mechspecs"};

} // namespace

void TSDBUpdater::deleteUnlisted(SQLDB& db, const ustring& countryCode,
                                 const std::unordered_set<int64_t>& listed) {
    // Whether "publicationID NOT IN (the list)" holds for a publication.
    const auto goes = [&listed](PublicationRow::Kind kind, int64_t id) {
        if (kind == PublicationRow::integer)
            return listed.count(id) == 0;
        if (kind == PublicationRow::null)
            return listed.empty(); // NULL NOT IN a non-empty list is not true
        return true;               // no integer and no NULL: never equal to one
    };
    std::vector<int64_t> unlisted;
    if (m_publicationRows) {
        // The publications as the selection step read them. Only an integer
        // publisher ID of the country can equal a publication's (integer)
        // publisher ID.
        std::unordered_set<int64_t> publishers;
        if (m_publisherRows) {
            // "countryCode = ?" with a text: the same bytes.
            for (const PublisherRow& p : *m_publisherRows)
                if (p.codeIsText && p.countryCode.view() == countryCode.view())
                    publishers.insert(p.publisherID);
        } else {
            std::unique_ptr<SQLDB::select_statement> select = db.queryStatement(
                ustring("SELECT publisherID FROM publisher WHERE countryCode = ?;"), {countryCode});
            while (select->step()) {
                int64_t id = 0;
                if (select->columnInteger(0, id))
                    publishers.insert(id);
            }
        }
        std::unordered_set<int64_t> gone;
        for (const PublicationRow& row : *m_publicationRows)
            if (publishers.count(row.publisherID) != 0 && goes(row.kind, row.publicationID)) {
                unlisted.push_back(row.rowID);
                gone.insert(row.rowID);
            }
        if (!gone.empty())
            std::erase_if(*m_publicationRows, [&gone](const PublicationRow& row) {
                return gone.count(row.rowID) != 0;
            });
    } else {
        std::unique_ptr<SQLDB::select_statement> select = db.queryStatement(
            ustring("SELECT rowid, publicationID, publicationID IS NULL FROM publication WHERE "
                    "publisherID IN (SELECT publisherID FROM publisher WHERE countryCode = ?);"),
            {countryCode});
        while (select->step()) {
            int64_t rowID = 0, id = 0, isNull = 0;
            select->columnInteger(0, rowID); // a row ID is always an integer
            PublicationRow::Kind kind = PublicationRow::other;
            if (select->columnInteger(1, id))
                kind = PublicationRow::integer;
            else if (select->columnInteger(2, isNull) && isNull == 1)
                kind = PublicationRow::null;
            if (goes(kind, id))
                unlisted.push_back(rowID);
        }
    }
    execForRowIDs(db, "DELETE FROM publication WHERE rowid IN (", unlisted);
}

bool TSDBUpdater::determineUpdates(SQLDB& db, const ustring& countryCode,
                                   const ustring& countryName, bool selectedOnly, bool toSyncOnly,
                                   bool forceAll) {
    const char* f = "TSDBUpdater::determineUpdates";
    db.createTempTable<DBPublisherUpdate>(kChangeList);

    std::vector<ChangeRow> rows;
    bool inTable = false;
    boost::this_thread::interruption_point();
    {
        ChangeStampQuery query(m_settings, db, _user, kChangeList, countryCode);
        query.perform();
        // The filters are read before anything is deleted (the deletion
        // leaves them as they are); one holding other values than integers
        // and NULL has the store compare, so the list goes to the table.
        std::optional<IDFilter> toSync, selected;
        if (toSyncOnly)
            toSync.emplace(db, "SELECT publicationID, publicationID IS NULL FROM "
                               "temp_publications_to_sync;");
        if (selectedOnly)
            selected.emplace(db, "SELECT publicationID, publicationID IS NULL FROM "
                                 "selectedPublication;");
        if ((toSync && !toSync->plain) || (selected && !selected->plain))
            query.moveToTable();
        // A stamp row that could not be stored would read as a publication
        // the server no longer lists: the deletion below must not see a
        // partial list.
        if (query.failedCount() > 0) {
            TS_LOG_ERROR(f) << "the change list of " << countryCode << " lost "
                            << query.failedCount() << " rows";
            throw SQLException(ustring("The server's change list could not be stored."));
        }
        inTable = query.inTable();
        if (!inTable) {
            rows = std::move(query.rows());
            boost::this_thread::interruption_point();
            // Before any narrowing: every publication of the country's
            // publishers that the server no longer lists goes.
            std::unordered_set<int64_t> listed;
            listed.reserve(rows.size());
            for (const ChangeRow& row : rows)
                listed.insert(row.publicationID);
            deleteUnlisted(db, countryCode, listed);
            std::erase_if(rows, [&](const ChangeRow& row) {
                return (toSync && !toSync->keeps(row.publicationID)) ||
                       (selected && !selected->keeps(row.publicationID));
            });
        }
    }

    // The stored stamps of the listed publishers, read in one pass so that
    // the test below costs one lookup per row.
    std::unordered_set<PublisherStamp, PublisherStampHash> stored;
    if (inTable) {
        m_publicationRows.reset(); // the table changes out of its sight
        boost::this_thread::interruption_point();
        // Before any narrowing: every publication of the country's
        // publishers that the server no longer lists goes.
        // The country test first: it rules out most rows with one lookup.
        db.exec("DELETE FROM publication WHERE publisherID IN (SELECT publisherID FROM publisher "
                "WHERE countryCode = ?) AND publicationID NOT IN (SELECT publicationID FROM "
                "temp_this_country_publication_updates);",
                {countryCode});
        if (toSyncOnly)
            db.exec("DELETE FROM temp_this_country_publication_updates WHERE publicationID NOT IN "
                    "(SELECT publicationID FROM temp_publications_to_sync);");
        if (selectedOnly)
            db.exec("DELETE FROM temp_this_country_publication_updates WHERE publicationID NOT IN "
                    "(SELECT publicationID FROM selectedPublication);");

        // Only the IDs and stamps of the change list are used below.
        std::vector<DBPublisherUpdate> listed;
        readIntegerColumns<DBPublisherUpdate>(*db.selectStatement(kChangeList, SQLCondition()),
                                              {{"publisherID", &DBPublisherUpdate::publisherID},
                                               {"publicationID", &DBPublisherUpdate::publicationID},
                                               {"lastModified", &DBPublisherUpdate::lastModified}},
                                              listed);
        if (!forceAll && !listed.empty()) {
            std::vector<DBPublisher> publishers;
            readIntegerColumns<DBPublisher>(
                *db.selectStatement(DBPublisher::kTable,
                                    SQLCondition("publisherID IN (SELECT publisherID FROM "
                                                 "temp_this_country_publication_updates)")),
                {{"publisherID", &DBPublisher::publisherID},
                 {"lastModified", &DBPublisher::lastModified}},
                publishers);
            for (const DBPublisher& p : publishers)
                stored.insert({p.publisherID, p.lastModified});
        }
        rows.reserve(listed.size());
        for (const DBPublisherUpdate& row : listed)
            rows.push_back({row.publisherID, row.publicationID, row.lastModified});
    } else if (!forceAll && !rows.empty() && m_publisherRows) {
        for (const PublisherRow& p : *m_publisherRows)
            stored.insert({p.publisherID, p.lastModified});
    } else if (!forceAll && !rows.empty()) {
        // Only a publisher stored under an integer ID can equal a listed one.
        std::vector<DBPublisher> publishers;
        readIntegerColumns<DBPublisher>(
            *db.queryStatement(ustring("SELECT publisherID, lastModified FROM publisher WHERE "
                                       "typeof(publisherID) = 'integer';"),
                               {}),
            {{"publisherID", &DBPublisher::publisherID},
             {"lastModified", &DBPublisher::lastModified}},
            publishers);
        for (const DBPublisher& p : publishers)
            stored.insert({p.publisherID, p.lastModified});
    }
    db.exec("DROP TABLE temp_this_country_publication_updates;");

    if (!forceAll) {
        // A publication whose publisher's stamp is unchanged is skipped, under
        // every publisher that lists it; new publishers and changed stamps
        // stay, in list order.
        std::unordered_set<DBID> unchanged;
        for (const ChangeRow& row : rows)
            if (stored.count({row.publisherID, row.lastModified}) != 0)
                unchanged.insert(row.publicationID);
        std::erase_if(rows, [&unchanged](const ChangeRow& row) {
            return unchanged.count(row.publicationID) != 0;
        });
    }

    collectIDs(db, rows, "updated_publisher_ids", "publisherID", &ChangeRow::publisherID,
               m_updatedPublisherIDs);
    collectIDs(db, rows, "updated_publication_ids", "publicationID", &ChangeRow::publicationID,
               m_updatedPublicationIDs);

    TS_LOG_INFO(f) << "HGDLLSync: Publishers/publications to update: "
                   << static_cast<unsigned long long>(m_updatedPublisherIDs.size()) << "/"
                   << static_cast<unsigned long long>(m_updatedPublicationIDs.size());
    ParamString note(ustring("%0 publisher updates for %1"));
    note.add_argument(tsdb::integerText(static_cast<int64_t>(m_updatedPublisherIDs.size())));
    note.add_argument(countryName);
    comment(note);
    return !m_updatedPublisherIDs.empty();
}

void TSDBUpdater::insertPublishers(SQLDB& db) {
    replaceRows(db, kPublishers, m_updatedPublisherIDs, [&](const std::set<ustring>& ids) {
        HGDLLInsert<DBPublisher>(m_settings, db, _user, "publisher", &ids, "PUBLISHERID").perform();
    });
    createIndexes(db, kPublishers);
}

void TSDBUpdater::insertColours(SQLDB& db) {
    replaceRows(db, kColours, m_updatedPublisherIDs, [&](const std::set<ustring>& ids) {
        HGDLLInsert<DBColour>(m_settings, db, _user, "colour", &ids, "PUBLISHERID").perform();
    });
    createIndexes(db, kColours);
}

void TSDBUpdater::insertPublications(SQLDB& db) {
    replaceRows(db, kPublications, m_updatedPublicationIDs, [&](const std::set<ustring>& ids) {
        HGDLLInsert<DBPublication>(m_settings, db, _user, "publication", &ids, "NID").perform();
    });
    // Publications whose publisher is not stored would be unreachable.
    db.exec(
        "DELETE FROM publication WHERE publisherID NOT IN (SELECT publisherID FROM publisher);");
    createIndexes(db, kPublications);
}

void TSDBUpdater::insertSections(SQLDB& db) {
    replaceRows(db, kSections, m_updatedPublicationIDs, [&](const std::set<ustring>& ids) {
        HGDLLInsert<DBSection>(m_settings, db, _user, "section", &ids, "NID").perform();
    });
    createIndexes(db, kSections);
    // The mech specs of the reloaded sections are reloaded next; ID 0 is a
    // section without one.
    db.exec("CREATE TEMPORARY TABLE updated_mechspec_ids (mechSpecID INTEGER);");
    db.exec("INSERT INTO updated_mechspec_ids SELECT DISTINCT mechSpecID FROM section WHERE "
            "publicationID IN (SELECT publicationID FROM updated_publication_ids);");
    db.singleColumnQuery("SELECT mechSpecID FROM updated_mechspec_ids", m_updatedMechSpecIDs);
    m_updatedMechSpecIDs.erase(ustring("0"));
}

void TSDBUpdater::insertMechSpecs(SQLDB& db) {
    replaceRows(db, kMechSpecs, m_updatedMechSpecIDs, [&](const std::set<ustring>& ids) {
        HGDLLInsertMechSpecs(m_settings, db, _user, "mechspec", &ids, "MECHSPECID").perform();
    });
    createIndexes(db, kMechSpecs);
}

void TSDBUpdater::insertSizes(SQLDB& db) {
    replaceRows(db, kSizes, m_updatedMechSpecIDs, [&](const std::set<ustring>& ids) {
        HGDLLInsertSizes(m_settings, db, _user, "size", &ids, "MECHSPECID").perform();
    });
    createIndexes(db, kSizes);
}

void TSDBUpdater::insertStyles(SQLDB& db) {
    replaceRows(db, kStyles, m_updatedMechSpecIDs, [&](const std::set<ustring>& ids) {
        HGDLLInsert<DBStyle>(m_settings, db, _user, "style", &ids, "MECHSPECID").perform();
    });
    createIndexes(db, kStyles);
}
