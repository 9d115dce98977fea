// Test-only stand-ins (see ReloadStandIns.h). The change detection asks the
// server for the country's change stamps ("temp_this_country_publication_updates",
// rows with RID, NID, an optional MECHSPECID and an optional COUNTRY that
// limits the row to that country): a country has updates when the server
// lists any for it. The publisher reload replaces the listed publishers
// by the server's "publisher" rows of those IDs; the other steps only note
// their call.
#include "ReloadStandIns.h"

#include "tsdb/source/sync/TSDBUpdater.h"
#include "tsdb/source/sync/TSDBUpdaterQueries.h"

namespace tsdbsynctest {
std::vector<std::string>& standInCalls() {
    static std::vector<std::string> calls;
    return calls;
}
} // namespace tsdbsynctest

using tsdbsynctest::standInCalls;

bool TSDBUpdater::determineUpdates(SQLDB& db, const ustring& countryCode, const ustring&, bool,
                                   bool, bool forceAll) {
    standInCalls().push_back(std::string("determineUpdates ") + countryCode.c_str());
    db.exec("CREATE TEMPORARY TABLE updated_publisher_ids (publisherID INTEGER);");
    db.exec("CREATE TEMPORARY TABLE updated_publication_ids (publicationID INTEGER);");
    std::vector<HGDLLRow> stamps;
    performUpdaterQuery(m_settings, _user, "temp_this_country_publication_updates",
                        {countryCode, _user.userID},
                        [&stamps](const HGDLLRow& row) { stamps.push_back(row); });
    for (const HGDLLRow& row : stamps) {
        auto country = row.find("COUNTRY");
        if (country != row.end() && !(country->second == countryCode))
            continue;
        m_updatedPublisherIDs.insert(row.at("RID"));
        m_updatedPublicationIDs.insert(row.at("NID"));
        auto spec = row.find("MECHSPECID");
        if (spec != row.end())
            m_updatedMechSpecIDs.insert(spec->second);
    }
    (void)forceAll;
    const bool any = !m_updatedPublicationIDs.empty();
    if (any)
        db.exec("CREATE TEMPORARY TABLE updated_mechspec_ids (mechSpecID INTEGER);");
    return any;
}

void TSDBUpdater::insertPublishers(SQLDB& db) {
    standInCalls().push_back("insertPublishers");
    for (const ustring& id : m_updatedPublisherIDs)
        db.exec("DELETE FROM publisher WHERE publisherID = ?;", {id});
    std::unique_ptr<SQLDB::insert_statement> statement = db.insertStatement("publisher");
    performUpdaterQuery(m_settings, _user, "publisher", {"0", ""}, [&](const HGDLLRow& row) {
        auto id = row.find("PUBLISHERID");
        if (id != row.end() && m_updatedPublisherIDs.count(id->second) != 0)
            insertReplyRow<DBPublisher>(*statement, row);
    });
}

void TSDBUpdater::insertColours(SQLDB&) {
    standInCalls().push_back("insertColours");
}
void TSDBUpdater::insertPublications(SQLDB&) {
    standInCalls().push_back("insertPublications");
}
void TSDBUpdater::insertSections(SQLDB&) {
    standInCalls().push_back("insertSections");
}
void TSDBUpdater::insertMechSpecs(SQLDB&) {
    standInCalls().push_back("insertMechSpecs");
}
void TSDBUpdater::insertSizes(SQLDB&) {
    standInCalls().push_back("insertSizes");
}
void TSDBUpdater::insertStyles(SQLDB&) {
    standInCalls().push_back("insertStyles");
}
