// The SQL layer over record descriptors, run on the SQLite store: table
// creation, inserts, row reading, selects, and values kept out of the SQL.
#include "log_sink_guard.h"
#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Runs the record layer against a real SQLite file: SetUp opens a fresh keyed database in a
// scratch folder before each test, so no test sees another's tables. Tests write through exec, the
// descriptor-driven insert or a statement with bound columns, then read back through the typed
// selects. Where the stored form matters they ask SQLite itself, with sqlite_master, quote() or
// typeof(), because a typed read would hide the difference between NULL, empty text and an empty
// blob. Several tests expect an SQLException and then check that no row or table changed.
class SQLLayer : public ::testing::Test {
  protected:
    // The non-empty pad sends the statements below through the page codec as well, so the SQL
    // behaviour is checked on a keyed file, not a plain one.
    void SetUp() override {
        SQLiteDB::Options options;
        options.pad = "0123456789ab";
        db = std::make_unique<SQLiteDB>(UFileSpecCore(scratch.file("db").c_str()), options);
    }
    // Answers the CREATE text as SQLite keeps it, or an empty string when nothing has that name.
    // The name is spliced into the SQL, which is fine only for the fixed names used here.
    std::string schemaOf(const std::string& table) {
        std::set<ustring> sql;
        db->singleColumnQuery(
            ustring("SELECT sql FROM sqlite_master WHERE name='") + table.c_str() + "';", sql);
        return sql.empty() ? std::string() : sql.begin()->str();
    }
    // Declared before db so that it outlives it: members are destroyed in reverse order, and the
    // connection closes before the folder object goes.
    tsdbtest::ScratchFolder scratch;
    std::unique_ptr<SQLiteDB> db;
};

TEST_F(SQLLayer, ColumnDefinitionsFromDescriptors) {
    DBFieldDescriptorList list = {{"a", "DBID", "A", true}, {"b", "ustring", "B", true}};
    db->columnDefinitions("CREATE TABLE t", list, true);
    db->columnDefinitions("CREATE TABLE u", list, false);
    // The last argument decides the UNIQUE rule: with true it spans the listed columns and ignores
    // conflicts, with false it is left out. DBID becomes the integer primary key and ustring
    // becomes TEXT.
    EXPECT_EQ(schemaOf("t"),
              "CREATE TABLE t (a INTEGER PRIMARY KEY,b TEXT,UNIQUE(a,b) ON CONFLICT IGNORE)");
    EXPECT_EQ(schemaOf("u"), "CREATE TABLE u (a INTEGER PRIMARY KEY,b TEXT)");
    DBFieldDescriptorList bad = {{"a b", "int", "NA", false}};
    // A column name with a space is refused with an exception; it is neither quoted nor passed on
    // to SQLite.
    EXPECT_THROW(db->columnDefinitions("CREATE TABLE v", bad, false), SQLException);
}

TEST_F(SQLLayer, SchemaHasTenTablesUserAndNineIndexes) {
    tsdb::createUserTable(*db);
    tsdb::createTables(*db);
    tsdb::createIndexes(*db);
    std::set<ustring> names;
    db->singleColumnQuery("SELECT name FROM sqlite_master WHERE type='table';", names);
    // Ten tables from createTables and the user table, which has its own function, make eleven.
    EXPECT_EQ(names.size(), 11u);
    // SQLite makes its own indexes for UNIQUE rules and stores NULL as their sql; the filter
    // leaves those out, so only indexes made by CREATE INDEX count. Nine, not twenty, also shows
    // that a query replaces the content of the set it is given.
    db->singleColumnQuery("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL;",
                          names);
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(schemaOf("colourProfile"),
              "CREATE TABLE colourProfile (profileID INTEGER,ownerID INTEGER,dateModified "
              "TEXT,fileName TEXT,remotePath TEXT,md5 TEXT)");
    EXPECT_EQ(schemaOf("style"),
              "CREATE TABLE style (mechSpecID INTEGER,style INTEGER,UNIQUE(mechSpecID,style) ON "
              "CONFLICT IGNORE)");
    EXPECT_NE(schemaOf("publisher").find("lastModified BIGINT"), std::string::npos);

    // A second "IF NOT EXISTS" user table keeps the row; the UNIQUE rules
    // drop equal rows silently.
    db->exec("INSERT INTO user(userID) VALUES (?);", {ustring("u1")});
    tsdb::createUserTable(*db);
    db->exec("INSERT INTO style VALUES (1,3); INSERT INTO style VALUES (1,3);");
    // The first two rows are equal and the third differs only in its last column. Two rows remain,
    // so that column belongs to the UNIQUE rule too.
    db->exec("INSERT INTO section VALUES (1,2,'A','n','c','u'); INSERT INTO section VALUES "
             "(1,2,'A','n','c','u'); INSERT INTO section VALUES (1,2,'A','n','c','v');");
    std::set<ustring> counts;
    db->singleColumnQuery("SELECT (SELECT count(*) FROM user) || '/' || (SELECT count(*) FROM "
                          "style) || '/' || (SELECT count(*) FROM section);",
                          counts);
    // One user, one style row of two equal ones, two section rows of three: 1/1/2.
    EXPECT_EQ(counts, std::set<ustring>{ustring("1/1/2")});
    tsdb::dropIndexes(*db);
    db->singleColumnQuery("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL;",
                          names);
    EXPECT_TRUE(names.empty());
}

TEST_F(SQLLayer, InsertAndReadBackRecords) {
    tsdb::createTables(*db);
    DBColourProfile profile;
    profile.profileID = 7;
    // The quote, semicolon and comment marks would break or end the statement if the value were
    // written into the SQL text; as a bound value it comes back unchanged.
    profile.fileName = "O'Neil; DROP TABLE colourProfile; --.icc";
    // Filled with ones so that a zero after reading shows that the field kept its default and was
    // not loaded from the table.
    profile.md5.fill(1);
    db->insert<DBColourProfile>("colourProfile", profile);
    auto back = db->selectOne<DBColourProfile>("colourProfile", {"profileID=?", {int64_t(7)}});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileName, profile.fileName);
    EXPECT_EQ(back->md5[0], 0); // md5 is never read
    std::set<ustring> md5;
    db->singleColumnQuery("SELECT quote(md5) FROM colourProfile;", md5);
    // quote() tells empty text ('') from NULL and from an empty blob (X''). The insert stores
    // empty text although the record held non-zero bytes.
    EXPECT_EQ(md5, std::set<ustring>{ustring("''")});

    std::vector<DBPublisherPublication> rows(3);
    for (int i = 0; i < 3; ++i) {
        rows[i].publicationID = i;
        rows[i].publisherName = "P";
        // True for i == 1 only, so the condition include=1 must find exactly the row with
        // publicationID 1. That holds only if the flag is stored as the integer 1.
        rows[i].include = i == 1;
    }
    db->insert("selectedPublication", rows);
    std::vector<DBPublisherPublication> read;
    db->select(DBPublisherPublication::fieldDescriptors(), "selectedPublication", "include=1",
               read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].publicationID, 1);
    // publisherID was never set on the record, and the row reads back as -1, not 0.
    EXPECT_EQ(read[0].publisherID, -1);
}

TEST_F(SQLLayer, RowReadingTrimsConvertsAndSkips) {
    // Columns without a declared type keep values as they were inserted, so ' 12\t' stays text and
    // the reader has to convert it. The order and the extra column also differ from a plain record
    // layout, so fields must be matched by name.
    db->exec("CREATE TABLE size (mechSpecID, columns, name, width, extra, settingsBlob);");
    db->exec("INSERT INTO size VALUES (1, ' 12\t', NULL, 'x', 'ignored', X'00AB');");
    std::vector<DBSize> sizes;
    db->select(DBSize::fieldDescriptors(), "size", "", sizes);
    ASSERT_EQ(sizes.size(), 1u);
    // Blank and tab around the digits are trimmed before conversion: ' 12\t' becomes 12.
    EXPECT_EQ(sizes[0].columns, 12);
    EXPECT_EQ(sizes[0].name, ustring());
    EXPECT_EQ(sizes[0].width, 0); // 'x' is no number
    EXPECT_EQ(sizes[0].depth, 0); // no such column: the default stays

    db->exec("CREATE TABLE mechspec (mechSpecID, settingsBlob);");
    // The first blob starts with a zero byte, so code that treated it as a C string would read
    // length 0 instead of 2. The other two rows check that an empty blob and NULL both read as
    // empty.
    db->exec("INSERT INTO mechspec VALUES (1, X'00AB'), (2, X''), (3, NULL);");
    std::vector<DBMechSpec> specs;
    db->select(DBMechSpec::fieldDescriptors(), "mechspec", "", specs);
    ASSERT_EQ(specs.size(), 3u);
    ASSERT_EQ(specs[0].settingsBlob.length, 2u);
    EXPECT_EQ(specs[0].settingsBlob.data()[1], 0xAB);
    EXPECT_TRUE(specs[1].settingsBlob.empty());
    EXPECT_TRUE(specs[2].settingsBlob.empty());
}

TEST_F(SQLLayer, SelectOneAndFirstReadAtMostTwoRows) {
    tsdb::createTables(*db);
    for (int i = 0; i < 3; ++i)
        db->exec("INSERT INTO country(code, name) VALUES (?, ?);",
                 {ustring("DE"), ustring("Germany")});
    // selectOne answers only for exactly one match: three rows for DE give nothing, and so do zero
    // rows for FR. selectFirst accepts the same three rows and takes one.
    EXPECT_FALSE(db->selectOne<DBCountry>("country", {"code=?", {ustring("DE")}}));
    EXPECT_FALSE(db->selectOne<DBCountry>("country", {"code=?", {ustring("FR")}}));
    EXPECT_TRUE(db->selectFirst<DBCountry>("country", {"code=?", {ustring("DE")}}));
    std::vector<std::shared_ptr<DBCountry>> shared;
    db->selectShared(DBCountry::fieldDescriptors(), "country", "", shared);
    // Three equal inserts leave three rows, so country has no UNIQUE rule that would drop repeats,
    // and the ambiguity above is real.
    EXPECT_EQ(shared.size(), 3u);
}

// One insert statement over rows whose bound columns change: each row
// stores exactly its own values (NULL where it bound none), in any order of
// binding, with the last of two binds of a column, whatever the row before
// held in that column; a row stepped twice is stored twice; the integer
// reader answers only for values stored as integers.
TEST_F(SQLLayer, InsertRowsWithChangingColumnsStoreOnlyTheirOwnValues) {
    // No declared types, so SQLite converts nothing and quote() shows below whether a value was
    // bound as text, number or blob.
    db->exec("CREATE TABLE t (a, b, c);");
    const ustring longText("a text longer than any short string holds, so on the heap");
    auto insert = db->insertStatement("t");
    insert->bindText("a", longText);
    insert->bindDouble("b", 1.5);
    insert->step();
    insert->clear();
    insert->bindText("b", "x");
    insert->step();
    insert->clear();
    // Bound in the opposite order to the table's columns; b, which the row before held, must be
    // NULL here.
    insert->bindText("c", "3");
    insert->bindText("a", "z");
    insert->step();
    insert->clear();
    // The long text is replaced before the step, so row 4 must hold 'last' and nothing of the
    // first bind.
    insert->bindText("a", longText);
    insert->bindText("a", "last");
    insert->bindBlob("b", "\x01\x02", 2);
    insert->step();
    // A step keeps the bound values, so the second one stores an equal row 5.
    insert->step();
    insert->clear();
    insert->bindDouble("b", 2.0);
    insert->step();
    // Without a clear, b stays 2.0 from row 6 while c changes, which gives rows 7 and 8.
    for (const char* c : {"7", "8"}) { // bound again without a clear
        insert->bindText("c", c);
        insert->step();
    }
    std::set<ustring> rows;
    // The result is a set, so the rowid in front keeps the equal rows 4 and 5 apart; without it
    // they would merge into one entry.
    db->singleColumnQuery("SELECT rowid||':'||quote(a)||','||quote(b)||','||quote(c) FROM t;",
                          rows);
    const std::set<ustring> expected{ustring("1:'") + longText + "',1.5,NULL",
                                     "2:NULL,'x',NULL",
                                     "3:'z',NULL,'3'",
                                     "4:'last',X'0102',NULL",
                                     "5:'last',X'0102',NULL",
                                     "6:NULL,2.0,NULL",
                                     "7:NULL,2.0,'7'",
                                     "8:NULL,2.0,'8'"};
    EXPECT_EQ(rows, expected);

    db->exec("CREATE TABLE n (v INTEGER);");
    // INTEGER affinity turns the text '7' into the integer 7, but leaves 'nan' as text and 2.5 as
    // a real, since neither converts without loss. The first value is the smallest int64_t, the
    // edge of the range.
    db->exec("INSERT INTO n VALUES (-9223372036854775808), ('nan'), (2.5), (NULL), ('7');");
    auto select = db->selectStatement("n", "");
    std::vector<std::string> read;
    while (select->step()) {
        // Starts at 42 so that a reader which answered true without writing the value would show
        // up in the list.
        int64_t value = 42;
        read.push_back(select->columnInteger(0, value) ? std::to_string(value)
                                                       : "text " + select->columnText(0).str());
    }
    EXPECT_EQ(read, (std::vector<std::string>{"-9223372036854775808", "text nan", "text 2.5",
                                              "text ", "7"}));
}

TEST_F(SQLLayer, AWholeSelectReadsChosenColumnsWithBoundValues) {
    db->exec("CREATE TABLE t (a INTEGER, b TEXT);");
    // The doubled quote is SQL escaping: the stored text of row 3 is x'; DROP TABLE t; --, the
    // same string that is bound as the second value below.
    db->exec("INSERT INTO t VALUES (1, 'x'), (2, 'y'), (NULL, 'x''; DROP TABLE t; --');");
    // Run twice: the second use takes the statement kept from the first.
    for (int round = 0; round < 2; ++round) {
        auto select = db->queryStatement(
            "SELECT rowid, a IS NULL, b FROM t WHERE b = ? OR b = ? ORDER BY rowid;",
            {ustring("x"), ustring("x'; DROP TABLE t; --")});
        std::vector<std::string> read;
        while (select->step()) {
            int64_t rowID = 0, isNull = 0;
            ASSERT_TRUE(select->columnInteger(0, rowID));
            ASSERT_TRUE(select->columnInteger(1, isNull));
            read.push_back(std::to_string(rowID) + ":" + std::to_string(isNull) + ":" +
                           select->columnText(2).str());
        }
        // Row 2 matches neither value. Row 1 has a = 1 and row 3 has a NULL, hence the 0 and 1 in
        // the middle.
        EXPECT_EQ(read, (std::vector<std::string>{"1:0:x", "3:1:x'; DROP TABLE t; --"}));
    }
    // A placeholder without a value, a missing table and blank SQL are all refused when the
    // statement is made, before a step.
    EXPECT_THROW(db->queryStatement("SELECT a FROM t WHERE a = ?;", {}), SQLException);
    EXPECT_THROW(db->queryStatement("SELECT nothing FROM missing;", {}), SQLException);
    EXPECT_THROW(db->queryStatement("  ", {}), SQLException);
}

TEST_F(SQLLayer, HostileValuesAreFoundOrNotFoundNeverRun) {
    tsdb::createTables(*db);
    const char* hostile[] = {"x' OR '1'='1", "a'; DROP TABLE country; --", "--", "\"q\"", "b\\'c"};
    // The stored code is itself one of the hostile strings, so the loop checks both sides: the
    // equal value is found, and the others match nothing. Spliced into the SQL, the OR '1'='1'
    // value would match this row.
    db->insert<DBCountry>("country", DBCountry{"a'; DROP TABLE country; --", "n", ""});
    for (const char* code : hostile) {
        auto found = db->selectFirst<DBCountry>("country", {"code=?", {ustring(code)}});
        EXPECT_EQ(found.has_value(), std::string(code) == "a'; DROP TABLE country; --") << code;
    }
    std::set<ustring> tables;
    db->singleColumnQuery("SELECT name FROM sqlite_master WHERE name='country';", tables);
    EXPECT_EQ(tables.size(), 1u);
    // Names are never values: a table or column name that is not a plain
    // identifier is refused before any SQL is made.
    EXPECT_THROW(db->selectStatement("country; DROP TABLE country", ""), SQLException);
    auto insert = db->insertStatement("country");
    // Binding under a bad column name is accepted; the refusal comes at step, so callers must
    // expect the exception there.
    insert->bindText("code) VALUES ('x'); --", "v");
    EXPECT_THROW(insert->step(), SQLException);
    // Two placeholders with one value: a short value list is an error, not a NULL for the rest.
    EXPECT_THROW(db->selectStatement("country", {"code=? AND name=?", {ustring("a")}}),
                 SQLException);
}

TEST_F(SQLLayer, FailedInsertLogsTheStatementWithoutItsValues) {
    // Only one column, so inserting a whole DBUser names columns that the table lacks and must
    // fail.
    db->exec("CREATE TABLE user (userID TEXT);");
    std::ostringstream log;
    testsupport::LogSinkGuard logSink(&log);
    DBUser user;
    user.password = "hunter2-secret";
    EXPECT_THROW(db->insert<DBUser>("user", user), SQLException);
    EXPECT_THROW(db->exec("INSERT INTO user(nope) VALUES (?);", {ustring("hunter2-secret")}),
                 SQLException);
    // The sink points at the local stream; it is put back before the captured text is read.
    logSink.restore();
    EXPECT_NE(log.str().find("INSERT INTO user("), std::string::npos);
    // The statement text may be logged, but bound values may not: a user row carries a password.
    EXPECT_EQ(log.str().find("hunter2"), std::string::npos);
}

TEST_F(SQLLayer, FailuresRaiseWithTheEngineText) {
    try {
        db->exec("INSERT INTO missing VALUES (1);");
        FAIL();
    } catch (const SQLException& e) {
        EXPECT_EQ(e.code(), 2);
        // exec passes on the engine's own message, while a failed selectStatement below raises a
        // fixed text that names the call.
        EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos);
    }
    try {
        db->selectStatement("missing", "");
        FAIL();
    } catch (const SQLException& e) {
        EXPECT_STREQ(e.what(), "sqlite3_prepare_v2 error");
    }
    // singleColumnQuery does not throw on bad SQL. It empties the set, so a caller cannot mistake
    // old content for a result, but cannot tell failure from no rows either.
    std::set<ustring> out{ustring("stale")};
    db->singleColumnQuery("SELEC nonsense", out);
    EXPECT_TRUE(out.empty());
}

TEST_F(SQLLayer, DropIndexRemovesTheIndexAndIgnoresFailures) {
    db->exec("CREATE TABLE x (a); CREATE INDEX x_a ON x (a); CREATE INDEX x_b ON x (a);");
    auto indexes = [&] {
        std::set<ustring> names;
        db->singleColumnQuery("SELECT name FROM sqlite_master WHERE type='index';", names);
        return names;
    };
    db->dropIndex("x_a");
    EXPECT_EQ(indexes(), std::set<ustring>{ustring("x_b")});
    // A missing index and a name that is not one are no errors, and run
    // nothing.
    db->dropIndex("no_such_index");
    // Starts with the name of a real index, so running it as SQL would drop both x_b and the
    // table. Both are still there afterwards.
    db->dropIndex("x_b; DROP TABLE x");
    EXPECT_EQ(indexes(), std::set<ustring>{ustring("x_b")});
    EXPECT_EQ(schemaOf("x"), "CREATE TABLE x (a)");
}

TEST_F(SQLLayer, ValuesBindToOneStatementOnly) {
    db->exec("CREATE TABLE t (v);");
    // group_concat over an empty table is NULL, which ends up as the empty string here, so ""
    // means that no value was stored.
    auto rows = [&] {
        std::set<ustring> values;
        db->singleColumnQuery("SELECT group_concat(v) FROM t;", values);
        return values.empty() ? std::string() : values.begin()->str();
    };
    // Refused before the first statement runs.
    EXPECT_THROW(db->exec("INSERT INTO t VALUES (?); INSERT INTO t VALUES (2);", {int64_t(1)}),
                 SQLException);
    // The first statement is valid by itself; the text after it is enough to refuse the whole call
    // before a row is written.
    EXPECT_THROW(db->exec("INSERT INTO t VALUES (?); nonsense", {int64_t(1)}), SQLException);
    EXPECT_EQ(rows(), "");
    // A trailing comment and white space do not count as a second statement, so the value is bound
    // and stored.
    db->exec("INSERT INTO t VALUES (?); -- a comment\n ", {int64_t(3)});
    EXPECT_EQ(rows(), "3");
}

TEST_F(SQLLayer, BlobsBeyondTwoGibibytesAreRefused) {
    tsdb::createTables(*db);
    DBMechSpec spec;
    spec.mechSpecID = 1;
    // Allocated but never touched: the insert must refuse it before reading.
    const uint64_t size = uint64_t(INT32_MAX) + 1;
    // INT32_MAX + 1 is 2147483648, one more than a signed 32-bit length can hold. new[] without an
    // initialiser does not write the memory.
    spec.settingsBlob.bytes = std::shared_ptr<unsigned char[]>(new unsigned char[size]);
    spec.settingsBlob.length = size;
    EXPECT_THROW(db->insert("mechspec", std::vector<DBMechSpec>{spec}), SQLException);
    std::set<ustring> count;
    db->singleColumnQuery("SELECT count(*) FROM mechspec;", count);
    // The refused record leaves no partial row behind.
    EXPECT_EQ(count, std::set<ustring>{ustring("0")});
}

TEST_F(SQLLayer, EmptyAndZeroLengthBlobsAreStoredAsEmptyBlobs) {
    tsdb::createTables(*db);
    DBMechSpec spec;
    // settingsBlob stays unset. SQLite's sqlite3_bind_blob stores NULL for a null pointer, so the
    // insert has to take care of the empty case to get the type blob.
    spec.mechSpecID = 1;
    std::vector<DBMechSpec> specs{spec};
    // mechspec has no insert in production, but the generic insert handles
    // its blob column
    db->insert("mechspec", specs);
    std::set<ustring> type;
    db->singleColumnQuery("SELECT typeof(settingsBlob) FROM mechspec;", type);
    EXPECT_EQ(type, std::set<ustring>{ustring("blob")});
}

} // namespace
