// The HG query classes: what each sends, which reply rows reach its table and
// how reply values become column values; the server's date; the query
// service of the database access.
#include "tsdb/source/sync/HGDLLQueries.h"

#include "tsdb/source/DBSchema.h"
#include "tsdb/source/SQLiteDB.h"

#include "peers/LoopbackServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Frames a complete reply: the column names end with "~", then each row does. Nothing is escaped,
// so a tab in a row starts the next value. Without rows the record block is present but empty:
// hgReply("X", {}) gives "[COL_NAMES]X~[_COL_NAMES][RECORD][_RECORD]".
std::string hgReply(const std::string& columns, const std::vector<std::string>& rows) {
    std::string body = "[COL_NAMES]" + columns + "~[_COL_NAMES][RECORD]";
    for (const std::string& row : rows)
        body += row + "~";
    return body + "[_RECORD]";
}

// Answers every request with the same HG reply and records the requests.
class Peer {
  public:
    explicit Peer(const std::string& body)
        : mServer(peers::answerWith(peers::httpReply(200, "OK", body))) {}
    // The URL belongs to this peer's server, so the peer must outlive the queries run with these
    // settings. The short wait keeps any retry from slowing the tests.
    ServerConnectionSettings settings() const {
        ServerConnectionSettings s;
        s.syncURL = ustring(mServer.url("/hg").c_str());
        s.retryWaitSeconds = 0.01;
        return s;
    }
    // Copies the bodies in the order in which the server recorded them; the ordinal test matches
    // them to its cases by index.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& request : mServer.requests())
            out.push_back(request.body);
        return out;
    }

  private:
    peers::LoopbackServer mServer;
};

// part1, part2 and password open each request as "POST=first\tsecond\tpw\t". The userID is not
// among these credentials; it is sent only where a query has it as a parameter.
DBUser serviceUser() {
    DBUser user;
    user.userID = "U7";
    user.part1 = "first";
    user.part2 = "second";
    user.password = "pw";
    return user;
}

// A fresh local database with every table, in a folder of its own.
class QueriesTest : public ::testing::Test {
  protected:
    // The folder name joins the process ID and the test name, so tests running in parallel
    // processes do not share a database. What an earlier run left under the same name is removed
    // first.
    void SetUp() override {
        mFolder = fs::temp_directory_path() /
                  ("hg-queries-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        SQLiteDB::Options options;
        options.busyLimit = std::chrono::milliseconds(2000);
        db = std::make_unique<SQLiteDB>(UFileSpecCore((mFolder / "db").c_str()), options);
        // Only tables are made here, no indexes. A test that depends on a unique column has to
        // call createIndexes itself.
        tsdb::createUserTable(*db);
        tsdb::createTables(*db);
    }
    void TearDown() override {
        // The database is closed before its folder is deleted, so no files are removed under an
        // open connection.
        db.reset();
        fs::remove_all(mFolder);
    }
    // Reads a whole table back through the type's own field descriptors. The condition "1=1" holds
    // for each row and is there to carry the ORDER BY. The order is pasted into the SQL as text,
    // not bound, so pass only a column name written in the test.
    template <class T> std::vector<T> rows(const char* table, const char* order) {
        std::vector<T> out;
        db->select(T::fieldDescriptors(), table, SQLCondition(ustring("1=1 ORDER BY ") + order, {}),
                   out);
        return out;
    }

    std::unique_ptr<SQLiteDB> db;

  private:
    fs::path mFolder;
};

TEST_F(QueriesTest, EachQuerySendsItsOrdinalVersionAndParameters) {
    // A valid reply without rows lets each query finish normally with nothing to store, so one
    // peer can serve all the cases.
    Peer peer(hgReply("X", {}));
    const DBUser user = serviceUser();
    const ServerConnectionSettings s = peer.settings();
    const std::set<ustring> ids{"3", "12"};
    const std::set<ustring> none;
    struct Case {
        // What follows the credentials: ordinal, version, then the parameters, each ended by a
        // tab. An ID set takes two fields, its size and its IDs with "~" after each: "2\t12~3~\t".
        // An empty set still sends both, as "0\t\t".
        const char* expected;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"1\t1\t", [&] { HGDLLReplace<DBUser>(s, *db, user, "user").perform(); }},
        {"2\t1\tU7\t", [&] { HGDLLGetCountries(s, *db, user, "country").perform(); }},
        {"5\t1\tGB\tU7\t",
         [&] {
             HGDLLInsert<DBPublisherPublication> q(s, *db, user, "selectedPublication");
             q.appendParameter("GB");
             q.appendParameter(user.userID);
             q.perform();
         }},
        {"6\t1\tGB\tU7\t",
         [&] {
             // The query is given "updates" as its table, so the table is made before the query
             // runs.
             db->createTempTable<DBPublisherUpdate>("updates");
             HGDLLGetAllPublishersForUpdate(s, *db, user, "updates", "GB").perform();
         }},
        // The IDs in text order: "12" sorts before "3".
        {"8\t2\t2\t12~3~\t",
         [&] {
             HGDLLInsert<DBPublisher>(s, *db, user, "publisher", &ids, "PUBLISHERID").perform();
         }},
        {"9\t2\t2\t12~3~\t",
         [&] { HGDLLInsert<DBPublication>(s, *db, user, "publication", &ids, "NID").perform(); }},
        {"10\t3\t2\t12~3~\t",
         [&] { HGDLLInsert<DBSection>(s, *db, user, "section", &ids, "NID").perform(); }},
        {"11\t1\t0\t\t",
         [&] { HGDLLInsert<DBColour>(s, *db, user, "colour", &none, "PUBLISHERID").perform(); }},
        {"12\t1\t2\t12~3~\t",
         [&] { HGDLLInsertMechSpecs(s, *db, user, "mechspec", &ids, "MECHSPECID").perform(); }},
        {"13\t1\t2\t12~3~\t",
         [&] { HGDLLInsertSizes(s, *db, user, "size", &ids, "MECHSPECID").perform(); }},
        {"14\t1\t2\t12~3~\t",
         [&] { HGDLLInsert<DBStyle>(s, *db, user, "style", &ids, "MECHSPECID").perform(); }},
        {"24\t1\t", [&] { HGDLLGetDate(s, user).perform(); }},
        {"25\t2\t2\t12~3~\t",
         [&] {
             HGDLLGetColourProfiles(s, *db, user, "colourProfile", &ids, "PROFILEID").perform();
         }},
    };
    for (const Case& c : cases)
        c.run();
    const std::vector<std::string> bodies = peer.bodies();
    // Equal counts mean one request per query. A retry would add a body and shift the later ones
    // against their cases, so the comparison by index stops here if the counts differ.
    ASSERT_EQ(bodies.size(), std::size(cases));
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i], std::string("POST=first\tsecond\tpw\t") + cases[i].expected);
}

TEST_F(QueriesTest, AnIDSetStoresOnlyTheRowsOfItsIDs) {
    const std::set<ustring> ids{"3", "12"};
    Peer colours(hgReply("PUBLISHERID\tTYPE\tNAME\tCYAN", {"3\t1\tRed\t0", "7\t1\tNot asked\t0",
                                                           "12\t2\tBlue\t100", "\t1\tNone\t0"}));
    {
        // The set does two jobs: it is sent as a parameter, and it filters the reply by the column
        // named last. Of the four rows, 3 and 12 pass, while 7 and the row with an empty
        // PUBLISHERID are dropped, which leaves two inserts.
        HGDLLInsert<DBColour> query(colours.settings(), *db, serviceUser(), "colour", &ids,
                                    "PUBLISHERID");
        query.perform();
        EXPECT_EQ(query.insertedCount(), 2);
    }
    const auto stored = rows<DBColour>("colour", "publisherID");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].publisherID, 3);
    EXPECT_EQ(stored[1].name, ustring("Blue"));
    EXPECT_EQ(stored[1].cyan, 100);

    // Colour profiles too: a profile nobody asked for is not stored.
    Peer profiles(
        hgReply("PROFILEID\tFILENAME\tPATH", {"12\ta.icc\t/p/a.icc", "99\tb.icc\t/p/b.icc"}));
    HGDLLGetColourProfiles query(profiles.settings(), *db, serviceUser(), "colourProfile", &ids,
                                 "PROFILEID");
    query.perform();
    EXPECT_EQ(query.insertedCount(), 1);
    const auto files = rows<DBColourProfile>("colourProfile", "profileID");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].fileName, ustring("a.icc"));
    EXPECT_EQ(files[0].md5, md5Array_t{}); // the server's digest is not kept
}

TEST_F(QueriesTest, ReplyValuesAreBoundAsTheyAreAndNumbersReadSafely) {
    const DBUser user = serviceUser();
    // The rows go straight to handleReply and nothing is sent, so empty settings will do. No ID
    // set is given either, so no row is filtered out.
    HGDLLInsert<DBMechSpec> query({}, *db, user, "mechspec");
    // Text is stored verbatim (bound, never part of the SQL); missing and
    // empty numbers are 0; numbers that are not finite are 0.
    query.handleReply({{"MECHSPECID", "5"},
                       {"NAME", "x'); DROP TABLE mechspec; --"},
                       {"PRINT_MARKS_SIZE", "nan"},
                       {"PRINT_MARKS_OFFSET", "1e999"},
                       {"PG_GREY", ""}});
    query.handleReply(
        {{"MECHSPECID", "6"}, {"PRINT_MARKS_SIZE", "2.5"}, {"PRINT_MARKS_OFFSET", "-inf"}});
    const auto specs = rows<DBMechSpec>("mechspec", "mechSpecID");
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0].name, ustring("x'); DROP TABLE mechspec; --"));
    EXPECT_EQ(specs[0].printerMarkSize, 0);
    EXPECT_EQ(specs[0].printerMarkOffset, 0);
    EXPECT_EQ(specs[0].grayscaleProfileID, 0);
    // The reply has no column for this field at all, in contrast to PG_GREY above, which is
    // present but empty. Both end as 0.
    EXPECT_EQ(specs[0].processProfileType, 0);
    std::set<ustring> texts;
    // Reading an empty text into a number could give 0 as well, so the stored type is checked in
    // the database itself. The result is a set: both rows must be integers for it to hold that
    // single entry.
    db->singleColumnQuery("SELECT typeof(grayscaleProfileID) FROM mechspec;", texts);
    EXPECT_EQ(texts, std::set<ustring>{"integer"});
    EXPECT_EQ(specs[1].printerMarkOffset, 0);
}

TEST_F(QueriesTest, SizesGetTheirBleedAndTypeMargins) {
    // Each margin is half the difference between two measures and applies to both opposite sides.
    // In the first case the bleed is (106 - 100) / 2 = 3 and the type margin (100 - 90) / 2 = 5. A
    // TYP_HEIGHT of 0 counts as not given, so typeY is 0 and not 200 / 2 = 100. In the second case
    // (48.5 - 50.5) / 2 gives -1.
    struct Case {
        HGDLLRow row;
        double width, bleedX, bleedY, typeX, typeY;
    };
    const Case cases[] = {
        {{{"WIDTH", "100"},
          {"DEPTH", "200"},
          {"BLD_WIDTH", "106"},
          {"BLD_HEIGHT", "206"},
          {"TYP_WIDTH", "90"},
          {"TYP_HEIGHT", "0"}},
         100,
         3,
         3,
         5,
         0},
        // No outer measures: no margins; a negative bleed is kept as sent.
        {{{"WIDTH", "50.5"}, {"DEPTH", "20"}, {"BLD_WIDTH", "48.5"}}, 50.5, -1, 0, 0, 0},
        {{{"WIDTH", "nan"}, {"DEPTH", "1e999"}, {"BLD_WIDTH", "inf"}, {"TYP_HEIGHT", "nan"}},
         0,
         0,
         0,
         0,
         0},
        {{}, 0, 0, 0, 0, 0},
    };
    {
        // With a null ID set there is no filtering, so rows without a MECHSPECID are stored too
        // and all four count.
        HGDLLInsertSizes query({}, *db, serviceUser(), "size", nullptr, "MECHSPECID");
        int n = 0;
        for (const Case& c : cases) {
            HGDLLRow row = c.row;
            // The case number is stored in the columns field. Reading the table ordered by it
            // returns the sizes in case order, which the comparison by index below needs.
            row[ustring("COLUMNS")] = ustring(std::to_string(n++).c_str());
            query.handleReply(row);
        }
        EXPECT_EQ(query.insertedCount(), 4);
    }
    const auto sizes = rows<DBSize>("size", "columns");
    ASSERT_EQ(sizes.size(), std::size(cases));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const DBSize& s = sizes[i];
        EXPECT_DOUBLE_EQ(s.width, c.width);
        EXPECT_DOUBLE_EQ(s.bleedLeft, c.bleedX);
        EXPECT_DOUBLE_EQ(s.bleedRight, c.bleedX);
        EXPECT_DOUBLE_EQ(s.bleedTop, c.bleedY);
        EXPECT_DOUBLE_EQ(s.bleedBottom, c.bleedY);
        EXPECT_DOUBLE_EQ(s.typeLeft, c.typeX);
        EXPECT_DOUBLE_EQ(s.typeRight, c.typeX);
        EXPECT_DOUBLE_EQ(s.typeTop, c.typeY);
        EXPECT_DOUBLE_EQ(s.typeBottom, c.typeY);
    }
}

TEST_F(QueriesTest, AFailedInsertIsSkippedAndNotCounted) {
    // Without the index the second row with ID 4 would be stored as well, and nothing would fail.
    tsdb::createIndexes(*db); // publisherID is unique
    HGDLLInsert<DBPublisher> query({}, *db, serviceUser(), "publisher");
    query.handleReply({{"PUBLISHERID", "4"}, {"NAME", "First"}});
    // The duplicate throws nothing to the caller: it raises failedCount, the first row stays as it
    // was, and the next row is handled normally.
    query.handleReply({{"PUBLISHERID", "4"}, {"NAME", "Twin"}});
    query.handleReply({{"PUBLISHERID", "5"}, {"NAME", "Next"}});
    EXPECT_EQ(query.insertedCount(), 2);
    EXPECT_EQ(query.failedCount(), 1);
    const auto stored = rows<DBPublisher>("publisher", "publisherID");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, ustring("First"));
    EXPECT_EQ(stored[1].name, ustring("Next"));
}

TEST_F(QueriesTest, TheUserRowIsReplacedOnlyByAReplyWithRows) {
    DBUser old = serviceUser();
    // An ID other than the "U7" of the later reply shows which of the two rows is in the table.
    old.userID = "old";
    old.version = 4;
    db->insert("user", old);
    // The reply is well formed but has no rows. The old row must survive it, or the local database
    // would be left without its user.
    Peer empty(hgReply("USERID\tCOUNTRY", {}));
    HGDLLReplace<DBUser>(empty.settings(), *db, serviceUser(), "user").perform();
    auto users = rows<DBUser>("user", "userID");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].userID, ustring("old"));

    // One row is enough to replace the table's content: the old row goes although its userID
    // differs, so this is not an update matched by ID.
    Peer fresh(hgReply("USERID\tCOUNTRY\tREFRESH_HOURS\tUPLOAD_ON\tKEY_UTYP", {"U7\tGB\t6\t1\t5"}));
    HGDLLReplace<DBUser>(fresh.settings(), *db, serviceUser(), "user").perform();
    users = rows<DBUser>("user", "userID");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].userID, ustring("U7"));
    EXPECT_EQ(users[0].refreshHours, 6);
    EXPECT_TRUE(users[0].trackUploads);
    EXPECT_EQ(users[0].userType, 5);
    EXPECT_EQ(users[0].part1, ustring()); // local columns are the updater's
}

TEST(HGDLLGetDate, ReadsTheThreeHttpDateForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT   ", "1994-11-06T08:49:37Z"},
        {"Sunday, 06-Nov-1994 08:49:37 GMT", "1994-11-06T08:49:37Z"},
        {"Sun Nov  6 08:49:37 1994", "1994-11-06T08:49:37Z"},
        {"2024-01-01", ""},
        {"", ""},
    };
    // The first text has trailing blanks and the third pads its day with a space; both must still
    // be read. A text in none of the three forms gives a date that prints as an empty string, not
    // an error.
    for (const auto& [text, iso] : cases) {
        SCOPED_TRACE(text);
        HGDLLGetDate query({}, serviceUser());
        query.handleReply({{"DATE", text}});
        EXPECT_EQ(query.date().iso8601(true).str(), iso);
    }
    // Before any reply the date is null, so a caller can tell that the server has given none.
    HGDLLGetDate none({}, serviceUser());
    EXPECT_TRUE(none.date().is_null());
}

TEST(HGDLLQueryService, TheDatabaseAccessReachesTheServer) {
    ASSERT_TRUE(std::dynamic_pointer_cast<HGDLLHTTPQueryService>(hgdllQueryService()));
    Peer peer(hgReply("USERID\tCOUNTRY\tREFRESH_HOURS", {"U7\tGB\t12"}));
    std::vector<DBUser> users;
    // Here the rows go into the caller's vector instead of a local table. The request is the same
    // "1\t1\t" that the user query sends.
    HGDLLQuery<DBUser>(peer.settings(), serviceUser(), "user", users).perform();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].countryCode, ustring("GB"));
    EXPECT_EQ(users[0].refreshHours, 12);
    EXPECT_EQ(peer.bodies().at(0), "POST=first\tsecond\tpw\t1\t1\t");

    std::vector<DBCountry> countries;
    try {
        // Reading countries this way is refused with code 3 before anything is sent: the peer
        // still holds only the one request of the user query.
        HGDLLQuery<DBCountry>(peer.settings(), serviceUser(), "country", countries).perform();
        ADD_FAILURE() << "a table without its query was read";
    } catch (const HGDLL_exception& e) {
        EXPECT_EQ(e.code(), 3);
    }
    EXPECT_EQ(peer.bodies().size(), 1u);
}

} // namespace
