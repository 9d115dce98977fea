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

void TSDBUpdater::applySelection(SQLDB& db) {
    db.exec("BEGIN;");
    // Every publication of the publishers of the countries taken whole and
    // every publication chosen on its own is included, every other one not.
    // Only the rows whose flag changes are written, so a selection that
    // stays as it was costs no page writes; a row already included skips
    // the test in the first statement, so each row is tested about once.
    db.exec("UPDATE publication SET include = 1 WHERE include IS NOT 1 AND " TS_INCLUDE_FLAG_SQL
            " = 1;");
    db.exec("UPDATE publication SET include = 0 WHERE include IS NOT 0 AND " TS_INCLUDE_FLAG_SQL
            " = 0;");
    db.exec("CREATE TEMPORARY TABLE obsolete_publication_ids (publicationID INTEGER);");
    db.exec("INSERT INTO obsolete_publication_ids SELECT publicationID FROM publication WHERE "
            "include = 0;");
    // The publishers without an included publication. A publisher's ID is
    // in the list when one of its publications is included; NULL IDs stay
    // out of the list, as no publisher's ID can equal them.
    db.exec("CREATE TEMPORARY TABLE obsolete_publisher_ids (publisherID INTEGER);");
    db.exec("INSERT INTO obsolete_publisher_ids SELECT publisherID FROM publisher WHERE "
            "publisherID NOT IN (SELECT publisherID FROM publication WHERE include = 1 AND "
            "publisherID IS NOT NULL);");
    db.exec("CREATE TEMPORARY TABLE obsolete_mechSpec_ids (mechSpecID INTEGER);");
    db.exec("INSERT INTO obsolete_mechSpec_ids SELECT DISTINCT m.mechSpecID FROM mechspec m, "
            "obsolete_publisher_ids o WHERE m.publisherID = o.publisherID;");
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
}
