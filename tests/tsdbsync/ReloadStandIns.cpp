// Test-only stand-ins (see ReloadStandIns.h): the change stamps of the
// country decide which publishers and publications are reloaded (a stored
// publisher with the listed stamp is unchanged), publications the server no
// longer lists are deleted, and each reload step replaces its table's rows
// of the ID set with the server's, in one query without batching.
#include "ReloadStandIns.h"

#include "tsdb/source/sync/HGDLLQueries.h"
#include "tsdb/source/sync/TSDBUpdater.h"

#include <boost/thread/thread.hpp>

namespace {

// Runs one server query between two cancel checks: a cancel already pending sends nothing, and one
// that arrives during the query stops the update before the next step. Either leaves as
// boost::thread_interrupted.
template <class Query> void reload(Query&& query) {
    boost::this_thread::interruption_point();
    query.perform();
    boost::this_thread::interruption_point();
}

} // namespace

// Loads the server's list for the country into a temporary table, narrows it to what must be
// reloaded and leaves the result in two ID tables and two members for the insert steps, which must
// run after it.
bool TSDBUpdater::determineUpdates(SQLDB& db, const ustring& countryCode, const ustring&,
                                   bool selectedOnly, bool toSyncOnly, bool forceAll) {
    db.createTempTable<DBPublisherUpdate>("temp_this_country_publication_updates");
    reload(HGDLLGetAllPublishersForUpdate(m_settings, db, _user,
                                          "temp_this_country_publication_updates", countryCode));
    // Must run on the full list, before the narrowing below. If the server lists 1, 2 and 3 and
    // only 2 is selected, deleting later would remove 1 and 3 as well. An empty list removes every
    // publication of the country.
    db.exec("DELETE FROM publication WHERE publicationID NOT IN (SELECT publicationID FROM "
            "temp_this_country_publication_updates) AND publisherID IN (SELECT publisherID FROM "
            "publisher WHERE countryCode = ?);",
            {countryCode});
    // Needs temp_publications_to_sync to exist already. With selectedOnly set too, only
    // publications in both tables remain.
    if (toSyncOnly)
        db.exec("DELETE FROM temp_this_country_publication_updates WHERE publicationID NOT IN "
                "(SELECT publicationID FROM temp_publications_to_sync);");
    if (selectedOnly)
        db.exec("DELETE FROM temp_this_country_publication_updates WHERE publicationID NOT IN "
                "(SELECT publicationID FROM selectedPublication);");
    // Any difference in the stamp counts as a change, even an older one. A publisher not yet
    // stored matches no row and so stays in the list.
    if (!forceAll)
        db.exec("DELETE FROM temp_this_country_publication_updates WHERE EXISTS (SELECT 1 FROM "
                "publisher p WHERE p.publisherID = "
                "temp_this_country_publication_updates.publisherID AND p.lastModified = "
                "temp_this_country_publication_updates.lastModified);");
    // Plain CREATE fails if the table is still there, so both ID tables must be dropped before
    // another run on the same connection.
    db.exec("CREATE TEMPORARY TABLE updated_publisher_ids (publisherID INTEGER);");
    // A publisher with three listed publications appears three times, which does not matter to the
    // IN tests that read the table.
    db.exec("INSERT INTO updated_publisher_ids SELECT publisherID FROM "
            "temp_this_country_publication_updates;");
    db.exec("CREATE TEMPORARY TABLE updated_publication_ids (publicationID INTEGER);");
    db.exec("INSERT INTO updated_publication_ids SELECT publicationID FROM "
            "temp_this_country_publication_updates;");
    db.exec("DROP TABLE temp_this_country_publication_updates;");
    // The IDs are kept twice: the tables serve the local deletes and the members the server
    // queries, so both must hold the same IDs.
    db.singleColumnQuery("SELECT publisherID FROM updated_publisher_ids", m_updatedPublisherIDs);
    db.singleColumnQuery("SELECT publicationID FROM updated_publication_ids",
                         m_updatedPublicationIDs);
    comment(ParamString("%0 publisher updates for %1"));
    return !m_updatedPublisherIDs.empty();
}

// Deleting first avoids duplicates and also drops rows the server no longer returns.
void TSDBUpdater::insertPublishers(SQLDB& db) {
    db.exec("DELETE FROM publisher WHERE publisherID IN (SELECT publisherID FROM "
            "updated_publisher_ids);");
    reload(HGDLLInsert<DBPublisher>(m_settings, db, _user, "publisher", &m_updatedPublisherIDs,
                                    "PUBLISHERID"));
}

// Colours hang on the publisher, so a changed publisher has its whole set replaced.
void TSDBUpdater::insertColours(SQLDB& db) {
    db.exec("DELETE FROM colour WHERE publisherID IN (SELECT publisherID FROM "
            "updated_publisher_ids);");
    reload(HGDLLInsert<DBColour>(m_settings, db, _user, "colour", &m_updatedPublisherIDs,
                                 "PUBLISHERID"));
}

void TSDBUpdater::insertPublications(SQLDB& db) {
    db.exec("DELETE FROM publication WHERE publicationID IN (SELECT publicationID FROM "
            "updated_publication_ids);");
    reload(HGDLLInsert<DBPublication>(m_settings, db, _user, "publication",
                                      &m_updatedPublicationIDs, "NID"));
    // Looks at all publications, not just the updated ones, so insertPublishers must already have
    // put its rows back; otherwise their publications would be deleted here.
    db.exec("DELETE FROM publication WHERE publisherID NOT IN (SELECT publisherID FROM "
            "publisher);");
}

void TSDBUpdater::insertSections(SQLDB& db) {
    db.exec("DELETE FROM section WHERE publicationID IN (SELECT publicationID FROM "
            "updated_publication_ids);");
    reload(
        HGDLLInsert<DBSection>(m_settings, db, _user, "section", &m_updatedPublicationIDs, "NID"));
    // Built from the sections just stored, so it has to follow the reload. The mech spec, size and
    // style steps all depend on it.
    db.exec("CREATE TEMPORARY TABLE updated_mechspec_ids (mechSpecID INTEGER);");
    db.exec("INSERT INTO updated_mechspec_ids SELECT DISTINCT mechSpecID FROM section WHERE "
            "publicationID IN (SELECT publicationID FROM updated_publication_ids);");
    db.singleColumnQuery("SELECT mechSpecID FROM updated_mechspec_ids", m_updatedMechSpecIDs);
    // Leaves 0 out of the server queries only; the table keeps it, so the deletes in the later
    // steps still cover rows with ID 0.
    m_updatedMechSpecIDs.erase(ustring("0"));
}

// Needs the IDs gathered by insertSections. A spec shared by several sections is listed once and
// replaced once.
void TSDBUpdater::insertMechSpecs(SQLDB& db) {
    db.exec("DELETE FROM mechspec WHERE mechSpecID IN (SELECT mechSpecID FROM "
            "updated_mechspec_ids);");
    reload(HGDLLInsertMechSpecs(m_settings, db, _user, "mechspec", &m_updatedMechSpecIDs,
                                "MECHSPECID"));
}

void TSDBUpdater::insertSizes(SQLDB& db) {
    // Sizes are keyed by mech spec, not by publication, so the delete uses the same ID table as
    // insertMechSpecs.
    db.exec("DELETE FROM size WHERE mechSpecID IN (SELECT mechSpecID FROM updated_mechspec_ids);");
    reload(HGDLLInsertSizes(m_settings, db, _user, "size", &m_updatedMechSpecIDs, "MECHSPECID"));
}

void TSDBUpdater::insertStyles(SQLDB& db) {
    // Clears the styles of every updated spec, including those for which the server now returns
    // none.
    db.exec("DELETE FROM style WHERE mechSpecID IN (SELECT mechSpecID FROM updated_mechspec_ids);");
    reload(
        HGDLLInsert<DBStyle>(m_settings, db, _user, "style", &m_updatedMechSpecIDs, "MECHSPECID"));
}
