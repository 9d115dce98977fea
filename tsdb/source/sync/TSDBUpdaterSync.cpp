// The synchronisation run: the user row and the country list, the selection
// of what the database keeps, then per chosen country the reload of what
// changed on the server (one transaction each), and the colour profiles.
#include "tsdb/source/DBColumnTable.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

void interruptionPoint() {
    boost::this_thread::interruption_point();
}

// While a run lasts, the page cache of an SQLite store holds up to 64 MiB
// (the whole working copy of a large selection), so that the reload and the
// selection's scans read each page through the page codec once rather than
// once per pass. The connection's own size comes back afterwards. Only the
// cache changes: the journal and its syncing stay as they are.
class RunPageCache {
  public:
    explicit RunPageCache(SQLDB& db) {
        if (dynamic_cast<SQLiteDB*>(&db) == nullptr)
            return;
        std::set<ustring> size;
        db.singleColumnQuery("PRAGMA cache_size;", size);
        if (size.size() != 1 ||
            !tsdb::parseIntegerIn(*size.begin(), INT32_MIN, INT32_MAX, m_previous))
            return;
        db.exec("PRAGMA cache_size = -65536;");
        m_db = &db;
    }
    ~RunPageCache() {
        if (m_db == nullptr)
            return;
        try {
            m_db->exec(ustring("PRAGMA cache_size = ") + tsdb::integerText(m_previous) + ";");
        } catch (...) {
            // the larger cache stays; the store has logged why (a destructor
            // lets nothing out, a cancel included)
        }
    }
    RunPageCache(const RunPageCache&) = delete;
    RunPageCache& operator=(const RunPageCache&) = delete;

  private:
    SQLDB* m_db = nullptr;
    int64_t m_previous = 0;
};

// 1 for a publication of a publisher of a country taken whole or chosen on
// its own, else 0 (also when its IDs are NULL).
#define TS_INCLUDE_FLAG_SQL                                                                        \
    "(CASE WHEN publisherID IN (SELECT publisherID FROM publisher WHERE countryCode IN (SELECT "   \
    "code FROM country WHERE choice='ALL')) OR publicationID IN (SELECT publicationID FROM "       \
    "selectedPublication) THEN 1 ELSE 0 END)"

// Reads a one-ID select (the ID, then whether it is NULL) into the set of
// its integer IDs, leaving NULLs out; false when an ID is any other value.
bool readIntegerSet(SQLDB& db, const char* sql, std::unordered_set<int64_t>& out) {
    std::unique_ptr<SQLDB::select_statement> select = db.queryStatement(ustring(sql), {});
    while (select->step()) {
        int64_t id = 0, isNull = 0;
        if (select->columnInteger(0, id))
            out.insert(id);
        else if (!(select->columnInteger(1, isNull) && isNull == 1))
            return false;
    }
    return true;
}

} // namespace

bool TSDBUpdater::sync(const UFileSpecCore& dataFolder, bool forceAll) {
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access)
        return m_state != kFailed;
    return runGuarded([&] {
        comment(ParamString("Checking for updates"));
        syncCountries(*db, dataFolder, false, forceAll);
        finishRun();
    });
}

bool TSDBUpdater::syncPublications(const UFileSpecCore& dataFolder,
                                   const std::vector<DBPublisherPublication>& publications) {
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access)
        return m_state != kFailed;
    return runGuarded([&] {
        comment(ParamString("Checking for updates"));
        db->createTempTable<DBPublisherPublication>("temp_publications_to_sync");
        db->insert("temp_publications_to_sync", publications);
        syncCountries(*db, dataFolder, true, true);
        db->exec("DROP TABLE temp_publications_to_sync;");
        finishRun();
    });
}

void TSDBUpdater::finishRun() {
    // Credentials the server refused make the run a failure the owner hears
    // of, never an up-to-date database.
    if (m_rejectionCode != 0)
        throw HGDLL_exception(m_rejectionCode, m_rejectionMessage);
    comment(ParamString("Database is up to date"));
    TS_LOG_INFO("TSDBUpdater::sync") << "HGDLLSync::Complete";
}

void TSDBUpdater::syncCountries(SQLDB& db, const UFileSpecCore& dataFolder, bool toSyncOnly,
                                bool forceAll) {
    const RunPageCache cache(db);
    // The selection's copy of the publications lives for this run only.
    struct RunScope {
        TSDBUpdater& updater;
        explicit RunScope(TSDBUpdater& u) : updater(u) { updater.m_inRun = true; }
        ~RunScope() {
            updater.m_inRun = false;
            updater.m_publicationRows.reset();
            updater.m_publisherRows.reset();
        }
    } runScope(*this);
    const bool ok = getAndUpdateUserRecord(db, !toSyncOnly);
    progress(1);
    interruptionPoint();
    if (ok) {
        synchroniseCountryList(&db);
        progress(2);
        interruptionPoint();
        applySelection(db);
        progress(3);
        interruptionPoint();

        std::vector<DBCountry> countries;
        db.select(DBCountry::fieldDescriptors(), "country",
                  toSyncOnly ? "code IN (SELECT DISTINCT countryCode FROM "
                               "temp_publications_to_sync)"
                             : "choice='ALL' or choice='SELECTED'",
                  countries);
        // The reports run from 4 to 98: a country with updates takes eight
        // steps and reports seven of them, one without takes one, so the
        // last report of the last country lands on 98 at most. Computed
        // from the step count, not summed, so no rounding drift.
        const double steps = 8.0 * double(countries.size()) - 1.0;
        long step = 0;
        const auto report = [&](long at) {
            progress(std::min(99, int(4.0 + 94.0 * double(at) / steps)));
            interruptionPoint();
        };
        for (const DBCountry& country : countries) {
            db.exec("BEGIN;");
            m_updatedPublisherIDs.clear();
            m_updatedPublicationIDs.clear();
            m_updatedMechSpecIDs.clear();
            const bool any =
                determineUpdates(db, country.code, country.name,
                                 country.choice == ustring("SELECTED"), toSyncOnly, forceAll);
            report(step++);
            if (any) {
                // the reload changes the tables
                m_publicationRows.reset();
                m_publisherRows.reset();
                insertPublishers(db);
                report(step++);
                insertColours(db);
                report(step++);
                insertPublications(db);
                report(step++);
                insertSections(db);
                report(step++);
                if (!m_updatedMechSpecIDs.empty()) {
                    insertMechSpecs(db);
                    report(step++);
                    insertSizes(db);
                    report(step);
                    insertStyles(db);
                } else {
                    report(step++);
                    report(step);
                }
                report(step + 1);
                db.exec("DROP TABLE updated_mechspec_ids;");
                m_state = kUpdated;
                step += 2;
            }
            db.exec("DROP TABLE updated_publisher_ids;");
            db.exec("DROP TABLE updated_publication_ids;");
            db.commitTransaction();
        }
    }
    syncColourProfiles(db, dataFolder);
    progress(100);
}

void TSDBUpdater::execForRowIDs(SQLDB& db, const char* head, const std::vector<int64_t>& rowIDs) {
    constexpr std::size_t kPerStatement = 500;
    for (std::size_t at = 0; at < rowIDs.size(); at += kPerStatement) {
        const std::size_t count = std::min(kPerStatement, rowIDs.size() - at);
        std::string sql = head;
        sql += '?';
        for (std::size_t i = 1; i < count; ++i)
            sql += ",?";
        sql += ");";
        db.exec(ustring(std::string_view(sql)),
                std::vector<SQLValue>(rowIDs.begin() + std::ptrdiff_t(at),
                                      rowIDs.begin() + std::ptrdiff_t(at + count)));
    }
}

void TSDBUpdater::applySelection(SQLDB& db) {
    m_publicationRows.reset();
    m_publisherRows.reset();
    db.exec("BEGIN;");
    // Every publication of the publishers of the countries taken whole and
    // every publication chosen on its own is included, every other one not.
    // One pass over the table reads each row's flag as it is and as it
    // should be, with the IDs the later steps need; only the rows whose
    // flag changes are written.
    std::vector<int64_t> include, exclude;
    std::size_t excluded = 0; // rows whose flag becomes 0: they go below
    std::unordered_set<int64_t> includedPublishers;
    bool publishersPlain = true; // every included row's publisher ID an integer or NULL
    auto rows = std::make_shared<std::vector<PublicationRow>>();
    {
        // The flag's two lists, read once. While they hold only integers
        // (and NULLs, which equal nothing), the flag is worked out here: an
        // integer ID is in a list or not, and any other value equals no
        // integer. Else the store works it out for every row.
        std::unordered_set<int64_t> wholePublishers, chosen;
        const bool flagHere =
            readIntegerSet(db,
                           "SELECT publisherID, publisherID IS NULL FROM publisher WHERE "
                           "countryCode IN (SELECT code FROM country WHERE choice='ALL');",
                           wholePublishers) &&
            readIntegerSet(db,
                           "SELECT publicationID, publicationID IS NULL FROM selectedPublication;",
                           chosen);
        std::unique_ptr<SQLDB::select_statement> select = db.queryStatement(
            flagHere ? ustring("SELECT rowid, include, publisherID, publisherID IS NULL, "
                               "publicationID, publicationID IS NULL FROM publication;")
                     : ustring("SELECT rowid, include, publisherID, publisherID IS NULL, "
                               "publicationID, publicationID IS NULL, " TS_INCLUDE_FLAG_SQL
                               " FROM publication;"),
            {});
        while (select->step()) {
            int64_t rowID = 0, flag = 0, was = 0, isNull = 0;
            PublicationRow row;
            select->columnInteger(0, rowID);
            const bool publisherIsInteger = select->columnInteger(2, row.publisherID);
            const bool publicationIsInteger = select->columnInteger(4, row.publicationID);
            if (!flagHere)
                select->columnInteger(6, flag);
            else if ((publisherIsInteger && wholePublishers.count(row.publisherID) != 0) ||
                     (publicationIsInteger && chosen.count(row.publicationID) != 0))
                flag = 1;
            // "include IS NOT flag": a NULL or any other value than the
            // integer differs.
            if (!(select->columnInteger(1, was) && was == flag))
                (flag == 1 ? include : exclude).push_back(rowID);
            if (flag != 1) {
                ++excluded;
                continue;
            }
            row.rowID = rowID;
            if (!publisherIsInteger) {
                if (!(select->columnInteger(3, isNull) && isNull == 1))
                    publishersPlain = false;
                continue; // in no country and in no list of included publishers
            }
            includedPublishers.insert(row.publisherID);
            if (publicationIsInteger)
                row.kind = PublicationRow::integer;
            else if (select->columnInteger(5, isNull) && isNull == 1)
                row.kind = PublicationRow::null;
            else
                row.kind = PublicationRow::other;
            rows->push_back(row);
        }
    }
    execForRowIDs(db, "UPDATE publication SET include = 1 WHERE rowid IN (", include);
    execForRowIDs(db, "UPDATE publication SET include = 0 WHERE rowid IN (", exclude);

    db.exec("CREATE TEMPORARY TABLE obsolete_publication_ids (publicationID INTEGER);");
    if (excluded > 0)
        db.exec("INSERT INTO obsolete_publication_ids SELECT publicationID FROM publication WHERE "
                "include = 0;");
    // The publishers without an included publication: with integer IDs on
    // both sides, those whose ID is not among the included rows' publisher
    // IDs; any other value has the store compare.
    db.exec("CREATE TEMPORARY TABLE obsolete_publisher_ids (publisherID INTEGER);");
    bool publishersDone = false;
    auto stamps = std::make_shared<std::vector<PublisherRow>>();
    if (publishersPlain) {
        std::vector<int64_t> obsolete;
        bool plain = true;
        {
            std::unique_ptr<SQLDB::select_statement> select =
                db.queryStatement(ustring("SELECT publisherID, lastModified, countryCode, "
                                          "typeof(countryCode) = 'text' FROM publisher;"),
                                  {});
            while (plain && select->step()) {
                int64_t id = 0;
                if (!select->columnInteger(0, id)) {
                    plain = false;
                } else if (includedPublishers.count(id) == 0) {
                    obsolete.push_back(id);
                } else {
                    // The stamp as a record reads it: the integer, else
                    // from its trimmed text.
                    DBPublisher stamp;
                    if (!select->columnInteger(1, stamp.lastModified)) {
                        try {
                            stamp.setColumn(ustring("lastModified"),
                                            ustring::trimmed(select->columnText(1)));
                        } catch (const std::exception&) {
                            // the stamp stays 0
                        }
                    }
                    int64_t isText = 0;
                    const bool text = select->columnInteger(3, isText) && isText == 1;
                    stamps->push_back(
                        {id, stamp.lastModified, text ? select->columnText(2) : ustring(), text});
                }
            }
        }
        if (plain) {
            const ustring column("publisherID");
            std::unique_ptr<SQLDB::insert_statement> insert =
                db.insertStatement(ustring("obsolete_publisher_ids"));
            for (int64_t id : obsolete) {
                insert->bindText(column, tsdb::integerText(id));
                insert->step();
                insert->clear();
            }
            publishersDone = true;
        }
    }
    // NULL IDs stay out of the list, as no publisher's ID can equal them.
    if (!publishersDone)
        db.exec("INSERT INTO obsolete_publisher_ids SELECT publisherID FROM publisher WHERE "
                "publisherID NOT IN (SELECT publisherID FROM publication WHERE include = 1 AND "
                "publisherID IS NOT NULL);");
    db.exec("CREATE TEMPORARY TABLE obsolete_mechSpec_ids (mechSpecID INTEGER);");
    // Looked up through the mech specs' publisher index, not a pass over
    // every mech spec.
    db.exec("INSERT INTO obsolete_mechSpec_ids SELECT DISTINCT mechSpecID FROM mechspec WHERE "
            "publisherID IN (SELECT publisherID FROM obsolete_publisher_ids);");
    db.exec("DELETE FROM size WHERE mechSpecID IN (SELECT mechSpecID FROM obsolete_mechSpec_ids);");
    db.exec(
        "DELETE FROM style WHERE mechSpecID IN (SELECT mechSpecID FROM obsolete_mechSpec_ids);");
    db.exec("DELETE FROM mechspec WHERE mechSpecID IN (SELECT mechSpecID FROM "
            "obsolete_mechSpec_ids);");
    db.exec("DELETE FROM section WHERE publicationID IN (SELECT publicationID FROM "
            "obsolete_publication_ids);");
    db.exec("DELETE FROM publication WHERE publicationID IN (SELECT publicationID FROM "
            "obsolete_publication_ids);");
    db.exec("DELETE FROM colour WHERE publisherID IN (SELECT publisherID FROM "
            "obsolete_publisher_ids);");
    db.exec("DELETE FROM publisher WHERE publisherID IN (SELECT publisherID FROM "
            "obsolete_publisher_ids);");
    db.exec("DROP TABLE obsolete_publisher_ids;");
    db.exec("DROP TABLE obsolete_publication_ids;");
    db.exec("DROP TABLE obsolete_mechSpec_ids;");
    db.commitTransaction();
    m_state = kUpdated;
    // Nothing deleted from the table: the rows read are what it holds.
    if (m_inRun && excluded == 0 && publishersPlain)
        m_publicationRows = std::move(rows);
    // The publishers that stay, with their stamps and countries.
    if (m_inRun && publishersDone)
        m_publisherRows = std::move(stamps);
}
