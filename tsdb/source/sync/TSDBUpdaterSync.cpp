// The synchronisation run: the user row and the country list, the selection
// of what the database keeps, then per chosen country the reload of what
// changed on the server (one transaction each), and the colour profiles.
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <algorithm>

namespace {

void interruptionPoint() {
    boost::this_thread::interruption_point();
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
    db.exec("UPDATE publication SET include = 0;");
    // Every publication of the publishers of the countries taken whole, in
    // one statement (not one scan of the publications per publisher).
    db.exec("UPDATE publication SET include = 1 WHERE publisherID IN (SELECT publisherID FROM "
            "publisher WHERE countryCode IN (SELECT code FROM country WHERE choice='ALL'));");
    db.exec("UPDATE publication SET include = 1 WHERE publicationID IN (SELECT publicationID "
            "FROM selectedPublication);");
    db.exec("CREATE TEMPORARY TABLE obsolete_publication_ids (publicationID INTEGER);");
    db.exec("INSERT INTO obsolete_publication_ids SELECT publicationID FROM publication WHERE "
            "include = 0;");
    db.exec("CREATE TEMPORARY TABLE obsolete_publisher_ids (publisherID INTEGER);");
    db.exec("INSERT INTO obsolete_publisher_ids SELECT publisherID FROM publisher WHERE "
            "publisherID NOT IN (SELECT DISTINCT r.publisherID FROM publisher r, publication n "
            "WHERE r.publisherID = n.publisherID AND n.include = 1 );");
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
