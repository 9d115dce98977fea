// Upgrading databases of the earlier schema versions (written by the sqlite3
// shell: tests/data/hg/make_old_dbs.sh) to the current one.
#include "UpdaterFixture.h"

#include "tsdb/source/TSDBException.h"

#include <fstream>

namespace {

std::string oneText(SQLDB& db, const std::string& sql) {
    std::set<ustring> values;
    db.singleColumnQuery(ustring(sql.c_str()), values);
    std::string out;
    for (const ustring& v : values)
        out += (out.empty() ? "" : "|") + std::string(v.c_str());
    return out;
}

class Upgrade : public tsdbsynctest::UpdaterFixture {
  protected:
    void TearDown() override {
        updater.reset();
        access.reset();
    }

    // The shared file becomes the old database of the version, keyed and
    // encoded as the program writes it; extra SQL runs on it first.
    void writeOld(int version, const char* extraSql = "") {
        const std::string source =
            std::string(TS_OLD_DB_DIR) + "/v" + std::to_string(version) + ".db";
        const std::string bytes = tsdbtest::readFile(source);
        ASSERT_FALSE(bytes.empty()) << "missing " << source;
        const std::string build = scratch.file("old.db");
        tsdbtest::writeFile(build, bytes);
        {
            SQLiteDB::Options o;
            o.pad = options.keys.pagePad();
            SQLiteDB db(UFileSpecCore(build.c_str()), o);
            db.exec(extraSql);
        }
        tsdb::writeEncodedCopy(UFileSpecCore(build.c_str()), spec.path, options.keys);
    }

    void openUpdater() {
        updater.reset();
        access.reset();
        access = open();
        ASSERT_TRUE(access);
        updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
    }

    std::string text(const std::string& sql) { return oneText(*access->store(), sql); }
    std::string schema() { return text("SELECT group_concat(sql, ';') FROM sqlite_master;"); }

    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<TSDBUpdater> updater;
};

TEST_F(Upgrade, EarlierVersionsReachTheCurrentSchema) {
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        writeOld(version);
        openUpdater();
        EXPECT_EQ(updater->user().version, version);
        const std::string before = tsdbtest::readFile(spec.path.native_path().c_str());
        updater->upgrade();
        EXPECT_EQ(updater->state(), TSDBUpdater::kUpdated);
        EXPECT_EQ(updater->user().version, 4);
        EXPECT_EQ(updater->user().userID, ustring("u-1"));
        EXPECT_FALSE(access->store()->inTransaction());
        EXPECT_EQ(text("SELECT version FROM user;"), "4");
        EXPECT_EQ(text("SELECT requires2DPSFiles FROM size;"), "0");
        // Colour profiles keep their rows; from version 1 and 2 the md5 goes
        // and becomes a text column.
        EXPECT_EQ(text("SELECT group_concat(profileID || ',' || ownerID || ',' || dateModified || "
                       "',' || fileName || ',' || remotePath, ';') FROM colourProfile;"),
                  "11,1,2020-05-06,Process_R1.icc,/profiles/p11.icc;"
                  "12,1,2020-05-07,Gray_R1.icc,/profiles/p12.icc");
        EXPECT_EQ(text("SELECT type FROM pragma_table_info('colourProfile') WHERE name='md5';"),
                  "TEXT");
        EXPECT_EQ(text("SELECT count(*) FROM colourProfile WHERE md5 IS NOT NULL;"),
                  version == 3 ? "2" : "0");
        // Publishers keep their 22 columns and lose anything else.
        EXPECT_EQ(text("SELECT count(*) FROM pragma_table_info('publisher');"), "22");
        EXPECT_EQ(text("SELECT group_concat(street3 || ',' || lastModified || ',' || "
                       "use_gwg_ticket, ';') FROM publisher;"),
                  "Street 3,1600000000123,1;,1600000000456,0");
        // The other tables and the choices are untouched.
        EXPECT_EQ(text("SELECT group_concat(code || '=' || ifnull(choice, 'NULL')) FROM country;"),
                  "DE=ALL,FR=SELECTED,GB=NULL");
        EXPECT_TRUE(updater->commit());
        EXPECT_NE(tsdbtest::readFile(spec.path.native_path().c_str()), before);
    }
}

TEST_F(Upgrade, TheCurrentVersionAndAMissingUserChangeNoTable) {
    struct Case {
        const char* what;
        const char* extraSql;
        const char* userID;
    } cases[] = {
        {"version 4", "", "u-1"},
        {"no user row", "DELETE FROM user;", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeShared(4, c.extraSql);
        openUpdater();
        const std::string before = schema();
        updater->upgrade();
        EXPECT_EQ(schema(), before);
        EXPECT_EQ(updater->user().userID, ustring(c.userID));
        EXPECT_EQ(updater->state(), TSDBUpdater::kUpdated);
        EXPECT_TRUE(updater->commit());
    }
}

TEST_F(Upgrade, AFailedUpgradeLeavesTheDatabaseAsItWasAndTheNextOneFinishes) {
    // Step B cannot copy the publishers: nothing of steps A and B stays, and
    // the version does not move.
    writeOld(1, "ALTER TABLE publisher DROP COLUMN use_gwg_ticket;");
    openUpdater();
    const std::string before = schema();
    EXPECT_THROW(updater->upgrade(), SQLException);
    EXPECT_FALSE(access->store()->inTransaction());
    EXPECT_EQ(schema(), before);
    EXPECT_EQ(text("SELECT version FROM user;"), "1");
    EXPECT_EQ(text("SELECT count(*) FROM colourProfile WHERE md5 IS NOT NULL;"), "2");
    EXPECT_NE(updater->state(), TSDBUpdater::kUpdated);

    // Mended, the next upgrade runs every step.
    access->store()->exec("ALTER TABLE publisher ADD use_gwg_ticket INTEGER;");
    openUpdater();
    updater->upgrade();
    EXPECT_EQ(text("SELECT version FROM user;"), "4");
    EXPECT_EQ(text("SELECT count(*) FROM pragma_table_info('publisher');"), "22");

    // A database an earlier program left with the size column added but the
    // version not stamped is finished too.
    writeOld(1, "ALTER TABLE size ADD requires2DPSFiles INTEGER DEFAULT 0;");
    openUpdater();
    updater->upgrade();
    EXPECT_EQ(text("SELECT version FROM user;"), "4");
    EXPECT_EQ(text("SELECT count(*) FROM pragma_table_info('size') WHERE "
                   "name='requires2DPSFiles';"),
              "1");
}

} // namespace
