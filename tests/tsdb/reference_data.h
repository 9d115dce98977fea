// A realistic reference database for tests and benchmarks: countries,
// publishers with colours and colour profiles, publications, sections, and
// mechanical specs with sizes, styles and check-settings blobs.
#pragma once

#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLDB.h"
#include "utils/record/umessage.h"

#include <string>

namespace tsdbtest {

inline umessage settingEntry(const char* sev, std::initializer_list<const char*> p = {},
                             double warn = -1) {
    umessage entry;
    entry.append<ustring>("sev", umessage_details::type_string, ustring(sev));
    for (const char* text : p)
        entry.append<ustring>("P", umessage_details::type_string, ustring(text), true);
    if (warn >= 0)
        entry.append<double>("warn", umessage_details::type_double, warn);
    return entry;
}

// The settings of spec number n: some thirty checks, one key sent as a pair,
// the TAC sample size as two parameters and a PDF/X version.
inline umessage specSettings(int n) {
    umessage s;
    const char* sev[] = {"note", "warn", "fault", "ignore"};
    for (int i = 0; i < 30; ++i)
        s.append_message_copy(ustring(("Check_" + std::to_string(i)).c_str()),
                              settingEntry(sev[(i + n) % 4], {"p"}, i));
    s.append_message_copy("Check_Pair", settingEntry("warn", {"a", ""}));
    s.append_message_copy("Check_Pair", settingEntry("fault", {"b", "c"}));
    s.append_message_copy("Setting_TACSampleSize", settingEntry("note", {"5", "10"}));
    s.append_message_copy("Setting_PDFXVersion", settingEntry("fault", {"PDF/X-1a:2001"}));
    return s;
}

struct ReferenceShape {
    int publishersPerCountry = 3;
    int publicationsPerPublisher = 4;
    int sectionsPerPublication = 3;
    int specsPerPublisher = 2;
};

// Ids: publisher p (from 1), publication p*100+k, spec p*10+m, profiles
// p*10+1 (process, type 0) and p*10+2 (gray, type 1). Codes: "R<p>",
// "N<p>_<k>", sections "S<j>".
inline void fillReferenceData(SQLDB& db, const ReferenceShape& shape = {}) {
    tsdb::createUserTable(db);
    tsdb::createTables(db);
    db.exec("BEGIN;");
    DBUser user;
    user.userID = "u-1";
    user.countryCode = "DE";
    user.version = tsdb::kDatabaseVersion;
    user.part1 = "first";
    user.password = "secret";
    db.exec("INSERT INTO user(userID, countryCode, version, part1, password, refreshHours) "
            "VALUES (?,?,?,?,?,?);",
            {user.userID, user.countryCode, int64_t(user.version), user.part1, user.password,
             int64_t(6)});
    const char* countries[] = {"DE", "FR", "GB"};
    int p = 0;
    for (const char* country : countries) {
        db.insert<DBCountry>("country", DBCountry{country, ustring("Country ") + country,
                                                  ustring(country) == ustring("DE") ? "ALL" : ""});
        for (int i = 0; i < shape.publishersPerCountry; ++i) {
            ++p;
            const int64_t pid = p;
            const std::string r = "R" + std::to_string(p);
            db.exec("INSERT INTO publisher(publisherID, code, countryCode, name, unit) VALUES "
                    "(?,?,?,?,?);",
                    {pid, ustring(r.c_str()), ustring(country), ustring(("Publisher " + r).c_str()),
                     int64_t(2)});
            db.exec("INSERT INTO colour VALUES (?,1,'Kestrel Blue',100,58,0,6), "
                    "(?,1,'Nordtor Rot',0,92,80,3), (?,2,'cyan',90,0,0,0);",
                    {pid, pid, pid});
            DBColourProfile process;
            process.profileID = pid * 10 + 1;
            process.fileName = ("Process_" + r + ".icc").c_str();
            DBColourProfile gray;
            gray.profileID = pid * 10 + 2;
            gray.fileName = ("Gray_" + r + ".icc").c_str();
            db.insert("colourProfile", process);
            db.insert("colourProfile", gray);
            for (int m = 1; m <= shape.specsPerPublisher; ++m) {
                DBMechSpec spec;
                spec.mechSpecID = pid * 10 + m;
                spec.setSettings(specSettings(m));
                const std::string blob(reinterpret_cast<const char*>(spec.settingsBlob.data()),
                                       spec.settingsBlob.length);
                db.exec("INSERT INTO mechspec VALUES (?,?,?,?,?,?,?,?,?,?,?);",
                        {int64_t(spec.mechSpecID), pid, ustring(("Spec " + r).c_str()), 8.5, 3.0,
                         pid * 10 + 2, int64_t(1), pid * 10 + 1, int64_t(0), int64_t(m == 1),
                         Blob_t{blob}});
                db.exec("INSERT INTO style VALUES (?,3), (?,1);",
                        {spec.mechSpecID, spec.mechSpecID});
                for (int c = 1; c <= 6; ++c)
                    db.exec("INSERT INTO size(mechSpecID, columns, name, width, depth, bleedLeft) "
                            "VALUES (?,?,?,?,?,?);",
                            {spec.mechSpecID, int64_t(c == 6 ? 0 : c),
                             ustring(("Size " + std::to_string(c)).c_str()), 45.0 * c, 280.0,
                             c == 2 ? 3.0 : 0.0});
            }
            for (int k = 1; k <= shape.publicationsPerPublisher; ++k) {
                const int64_t nid = pid * 100 + k;
                const std::string n = "N" + std::to_string(p) + "_" + std::to_string(k);
                db.exec("INSERT INTO publication(publicationID, publisherID, code, name, include) "
                        "VALUES (?,?,?,?,1);",
                        {nid, pid, ustring(n.c_str()), ustring(("Publication " + n).c_str())});
                for (int j = 1; j <= shape.sectionsPerPublication; ++j)
                    db.exec("INSERT INTO section(mechSpecID, publicationID, code, name) VALUES "
                            "(?,?,?,?);",
                            {pid * 10 + 1 + (j % shape.specsPerPublisher), nid,
                             ustring(("S" + std::to_string(j)).c_str()),
                             ustring(("Section " + std::to_string(j)).c_str())});
            }
        }
    }
    db.exec("COMMIT;");
    tsdb::createIndexes(db);
}

// What the ticket tests need beyond the reference data: a publisher "G1"
// (id 900, country FR) that asks for the GWG ticket, with publication "GP"
// (id 90001) and section "S1" on spec 9001 (printer marks 8.5/3). The spec's
// sizes: 1 column "Asym" with bleed left 3, top 5, right 4, bottom 6 and a
// fixed 100 x 200 pt; 2 columns "Even" with bleed 3/5/3/5; 0 columns
// "Variable" without fixed width or depth. Styles 1 to 4; colours
// "Blue.1.2.3.4.5" and "Spot Red". Publication "N2_1" also asks for GWG.
inline void fillTicketReferenceData(SQLDB& db) {
    db.exec("BEGIN;");
    db.exec("INSERT INTO publisher(publisherID, code, countryCode, name, unit, use_gwg_ticket) "
            "VALUES (900,'G1','FR','GWG Publisher',2,1);");
    db.exec("INSERT INTO publication(publicationID, publisherID, code, name, include) "
            "VALUES (90001,900,'GP','GWG Publication',1);");
    db.exec("UPDATE publication SET use_gwg_ticket=1 WHERE code='N2_1';");
    DBMechSpec spec;
    spec.mechSpecID = 9001;
    spec.setSettings(specSettings(1));
    const std::string blob(reinterpret_cast<const char*>(spec.settingsBlob.data()),
                           spec.settingsBlob.length);
    db.exec("INSERT INTO mechspec VALUES (9001,900,'GWG Spec',8.5,3.0,0,1,0,0,1,?);",
            {Blob_t{blob}});
    db.exec("INSERT INTO section(mechSpecID, publicationID, code, name) VALUES "
            "(9001,90001,'S1','Section 1');");
    db.exec("INSERT INTO style VALUES (9001,1),(9001,2),(9001,3),(9001,4);");
    db.exec("INSERT INTO size(mechSpecID, columns, name, width, fixedWidth, depth, fixedDepth, "
            "bleedLeft, bleedTop, bleedRight, bleedBottom, typeLeft, typeTop, typeRight, "
            "typeBottom) VALUES "
            "(9001,1,'Asym',100,1,200,1,3,5,4,6,1,2,3,4),"
            "(9001,2,'Even',150,1,200,1,3,5,3,5,0,0,0,0),"
            "(9001,0,'Variable',0,0,0,0,0,0,0,0,0,0,0,0);");
    db.exec("INSERT INTO colour VALUES (900,1,'Blue.1.2.3.4.5',100,50,0,0),"
            "(900,1,'Spot Red',0,100,100,0);");
    db.exec("COMMIT;");
}

} // namespace tsdbtest
