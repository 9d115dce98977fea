// Brings a database written by an earlier version to the current schema:
// the colour-profile and publisher tables are rebuilt, the size table gains
// its column for two-page spreads, and the user row is stamped with the
// current version.
//
// The steps and the stamp are one transaction: a failure leaves the database
// as it was (and the old version in the user row), so the next upgrade runs
// every step again. A database left half-upgraded by an earlier program
// (its steps committed one by one and the stamp missing) is finished too:
// the rebuilds run again harmlessly and a size column already there is kept.
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"

namespace {

// Step A: the colour-profile table with its md5 as a blob.
const char* const kStepA[] = {
    "CREATE TEMPORARY TABLE colourProfile_backup(profileID INTEGER,ownerID INTEGER,dateModified "
    "TEXT,fileName TEXT,remotePath TEXT,md5 BLOB);",
    "INSERT INTO colourProfile_backup SELECT "
    "profileID,ownerID,dateModified,fileName,remotePath,md5 FROM colourProfile;",
    "DROP TABLE colourProfile;",
    "CREATE TABLE colourProfile(profileID INTEGER,ownerID INTEGER,dateModified TEXT,fileName "
    "TEXT,remotePath TEXT,md5 BLOB);",
    "INSERT INTO colourProfile SELECT profileID,ownerID,dateModified,fileName,remotePath,md5 "
    "FROM colourProfile_backup;",
    "DROP TABLE colourProfile_backup;",
};

#define TS_PUBLISHER_COLUMNS                                                                       \
    "publisherID,code,countryCode,name,companyName,primaryContactName,phoneNumber,faxNumber,"      \
    "street,street2,street3,suburb,zip,state,emailAddress,mailURL,comments,unit,compression,"      \
    "miscFlags,lastModified,use_gwg_ticket"
#define TS_PUBLISHER_DEFINITION                                                                    \
    "(publisherID INTEGER,code TEXT,countryCode TEXT,name TEXT,companyName "                       \
    "TEXT,primaryContactName TEXT,phoneNumber TEXT,faxNumber TEXT,street TEXT,street2 "            \
    "TEXT,street3 TEXT,suburb TEXT,zip TEXT,state TEXT,emailAddress TEXT,mailURL "                 \
    "TEXT,comments TEXT,unit INTEGER,compression INTEGER,miscFlags INTEGER,lastModified "          \
    "BIGINT,use_gwg_ticket INTEGER);"

// Step B: the colour-profile table with a text md5 (the old values go) and
// the publisher table with exactly its 22 columns.
const char* const kStepB[] = {
    "CREATE TEMPORARY TABLE colourProfile_backup(profileID INTEGER,ownerID INTEGER,dateModified "
    "TEXT,fileName TEXT,remotePath TEXT);",
    "INSERT INTO colourProfile_backup SELECT profileID,ownerID,dateModified,fileName,remotePath "
    "FROM colourProfile;",
    "DROP TABLE colourProfile;",
    "CREATE TABLE colourProfile (profileID INTEGER,ownerID INTEGER,dateModified TEXT,fileName "
    "TEXT,remotePath TEXT,md5 TEXT);",
    "INSERT INTO colourProfile(profileID,ownerID,dateModified,fileName,remotePath) SELECT "
    "profileID,ownerID,dateModified,fileName,remotePath FROM colourProfile_backup;",
    "DROP TABLE colourProfile_backup;",
    "CREATE TEMPORARY TABLE publisher_backup" TS_PUBLISHER_DEFINITION,
    "INSERT INTO publisher_backup SELECT " TS_PUBLISHER_COLUMNS " FROM publisher;",
    "DROP TABLE publisher;",
    "CREATE TABLE publisher " TS_PUBLISHER_DEFINITION,
    "INSERT INTO publisher SELECT " TS_PUBLISHER_COLUMNS " FROM publisher_backup;",
    "DROP TABLE publisher_backup;",
};

#undef TS_PUBLISHER_COLUMNS
#undef TS_PUBLISHER_DEFINITION

template <std::size_t N> void runStep(SQLDB& db, const char* const (&statements)[N]) {
    for (const char* statement : statements)
        db.exec(statement);
}

// Step C, unless the column is there already.
void addSizeColumn(SQLDB& db) {
    std::set<ustring> present;
    db.singleColumnQuery(
        "SELECT name FROM pragma_table_info('size') WHERE name='requires2DPSFiles';", present);
    if (present.empty())
        db.exec("ALTER TABLE size ADD requires2DPSFiles INTEGER DEFAULT 0;");
}

} // namespace

void TSDBUpdater::upgrade() {
    SQLDB* db = nullptr;
    std::shared_ptr<TSDBAccess> access = lockAccess(db);
    if (!access)
        return;
    upgradeSchema(*db, _user.version);
    m_state = kUpdated;
}

void TSDBUpdater::upgradeSchema(SQLDB& db, int32_t storedVersion) {
    if (storedVersion == kDatabaseVersion)
        return;
    const bool a = storedVersion == 1;
    const bool b = a || storedVersion == 2;
    const bool c = b || storedVersion == 3;
    TS_LOG_INFO("TSDBUpdater::upgradeSchema")
        << "upgrading the database from version " << storedVersion;
    db.exec("BEGIN;");
    try {
        if (a)
            runStep(db, kStepA);
        if (b)
            runStep(db, kStepB);
        if (c)
            addSizeColumn(db);
        db.exec("UPDATE user SET version=?;", {int64_t(kDatabaseVersion)});
        db.commitTransaction();
    } catch (...) {
        db.rollbackIfOpen();
        throw;
    }
    readUserRow(db);
}
