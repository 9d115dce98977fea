// The user's choice of countries and, per country, of publications. The next
// synchronisation run acts on what is stored here.
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/HGDLLInsert.h"
#include "tsdb/source/sync/SQLSavepoint.h"
#include "tsdb/source/sync/TSDBUpdater.h"

#include <map>

// Reads and rewrites the stored choice: a country row holds "ALL", "SELECTED" or an empty choice,
// and selectedPublication holds the individual publications behind "SELECTED". Every function
// first takes the access lock, which also supplies the database pointer, and gives up quietly
// without it. The setters change both tables inside one savepoint, because applySelection later
// includes whatever selectedPublication lists without looking at the country's choice.
void TSDBUpdater::getCountries(std::vector<DBCountry>& countries) {
    countries.clear();
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access)
        return;
    db->select(DBCountry::fieldDescriptors(), "country", "", countries);
}

// Without access the caller's vector is left as it was, unlike in getCountries, which empties it
// first.
void TSDBUpdater::getCountryPublications(const ustring& countryCode,
                                         std::vector<DBPublisherPublication>& publications) {
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access)
        return;
    db->createTempTable<DBPublisherPublication>("temp_countryPublications");
    {
        HGDLLInsert<DBPublisherPublication> query(m_settings, *db, _user,
                                                  ustring("temp_countryPublications"));
        query.appendParameter(countryCode);
        query.appendParameter(_user.userID);
        performQuery(query);
    }
    // Marks the publications already chosen; the others get no value, which
    // reads as not included.
    db->exec("UPDATE temp_countryPublications SET include = (SELECT include FROM "
             "selectedPublication WHERE selectedPublication.publicationID = "
             "temp_countryPublications.publicationID);");
    db->select(DBPublisherPublication::fieldDescriptors(), "temp_countryPublications", "",
               publications);
    db->exec("DROP TABLE temp_countryPublications;");
}

// Walks the stored countries, so a code the database lacks is ignored and a stored country missing
// from the argument keeps its choice.
void TSDBUpdater::setCountryChoices(const std::vector<DBCountry>& countries) {
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access)
        return;
    std::vector<DBCountry> stored;
    db->select(DBCountry::fieldDescriptors(), "country", "", stored);
    // The first wanted entry of each code.
    std::map<ustring, const DBCountry*> wanted;
    // The map points into the caller's vector, which must stay unchanged until the loop below
    // ends.
    for (const DBCountry& country : countries)
        wanted.emplace(country.code, &country);
    for (const DBCountry& country : stored) {
        auto found = wanted.find(country.code);
        if (found == wanted.end() || found->second->choice == country.choice)
            continue;
        const ustring& choice = found->second->choice;
        SQLSavepoint change(*db, "country_choice");
        db->exec("UPDATE country SET choice = ? WHERE code = ?;", {choice, country.code});
        // Rows left behind under another choice would still count as chosen in the next run.
        if (choice != ustring("SELECTED"))
            db->exec("DELETE FROM selectedPublication WHERE countryCode = ?;", {country.code});
        change.release();
    }
}

ustring TSDBUpdater::setPublicationSelection(const ustring& countryCode,
                                             std::vector<DBPublisherPublication>& publications) {
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access)
        return ustring();
    // With five publications, five included give "ALL", three give "SELECTED" and none gives an
    // empty choice. An empty list also ends up empty, since the zero count is tested before the
    // comparison with the size.
    std::size_t included = 0;
    for (DBPublisherPublication& publication : publications) {
        // The caller's records are stamped too; later deletes find the rows by this code.
        publication.countryCode = countryCode;
        if (publication.include)
            ++included;
    }
    ustring choice;
    if (included > 0)
        choice = included == publications.size() ? "ALL" : "SELECTED";

    // The old selection goes only together with the new one's arrival.
    SQLSavepoint change(*db, "publication_selection");
    db->exec("DELETE FROM selectedPublication WHERE countryCode=?;", {countryCode});
    if (choice == ustring("SELECTED")) {
        db->createTempTable<DBPublisherPublication>("temp_selectedPublication");
        db->insert("temp_selectedPublication", publications);
        db->dropIndex("idx_selectedPublication");
        // The temporary table holds the full list, so the filter drops what is not included.
        // SELECT * matches columns by position, so both tables need the same column order.
        db->exec("INSERT INTO selectedPublication SELECT * FROM temp_selectedPublication WHERE "
                 "include = 1;");
        db->exec("CREATE INDEX idx_selectedPublication ON selectedPublication (publicationID);");
        db->exec("DROP TABLE temp_selectedPublication;");
    }
    db->exec("UPDATE country SET choice = ? WHERE code = ?;", {choice, countryCode});
    change.release();
    return choice;
}
