// Change detection and the batched reload of one country: which publishers
// and publications the server's change stamps mark, what is deleted, how the
// marked rows of the seven tables are replaced and in which batches the IDs
// travel, that no server error reaches the deletion, that the country code is
// a value and never SQL, and that a cancel ends a step between requests.
#include "UpdaterFixture.h"

#include "log_sink_guard.h"
#include "peers/LoopbackServer.h"
#include "tsdb/source/TSDBException.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace updater_reload_test {

namespace {

// Exposes the steps and the three ID sets.
class Steps : public TSDBUpdater {
  public:
    using TSDBUpdater::determineUpdates;
    using TSDBUpdater::insertColours;
    using TSDBUpdater::insertMechSpecs;
    using TSDBUpdater::insertPublications;
    using TSDBUpdater::insertPublishers;
    using TSDBUpdater::insertSections;
    using TSDBUpdater::insertSizes;
    using TSDBUpdater::insertStyles;
    using TSDBUpdater::TSDBUpdater;
    // These three hand out references to the updater's own sets, so what they show changes with
    // later steps. A test that needs an earlier state has to copy the set, as the batch test does.
    const std::set<ustring>& publisherIDs() const { return m_updatedPublisherIDs; }
    const std::set<ustring>& publicationIDs() const { return m_updatedPublicationIDs; }
    const std::set<ustring>& mechSpecIDs() const { return m_updatedMechSpecIDs; }
};

using Fields = std::vector<std::string>;

// An HG reply; every field ends with its TAB, so empty fields count.
std::string hgReply(const std::string& columns, const std::vector<Fields>& rows) {
    // A row {"1", ""} under the columns "A", "B" becomes "1", TAB, TAB, "~". The column names have
    // a TAB only between them, the fields one after each. Without rows both record markers are
    // still written, so the result is a complete, empty reply and not a damaged one.
    std::string body = "[COL_NAMES]" + columns + "~[_COL_NAMES][RECORD]";
    for (const Fields& row : rows) {
        for (const std::string& field : row)
            body += field + "\t";
        body += "~";
    }
    return body + "[_RECORD]";
}

// The order here is the order in which changeRows() fills its fields: publisher, its code,
// publication, its code, stamp. determineUpdates() refuses a reply that lacks these columns, even
// one without rows, so an empty change list has to be sent under this heading.
const char* const kChangeColumns = "RID\tRCODE\tNID\tNCODE\tLASTVISITED";

// Change-list rows: publisher, its stamp, its publications.
std::vector<Fields> changeRows(int publisher, const std::string& stamp,
                               const std::vector<int>& publications) {
    // Each publication gives one row that repeats its publisher's stamp: changeRows(2, "201",
    // {201, 202}) gives 2, R2, 201, N201, 201 and 2, R2, 202, N202, 201. A publisher with no
    // publications gives no row and so does not appear in the list at all.
    std::vector<Fields> rows;
    for (int nid : publications)
        rows.push_back({std::to_string(publisher), "R" + std::to_string(publisher),
                        std::to_string(nid), "N" + std::to_string(nid), stamp});
    return rows;
}

std::vector<Fields> operator+(std::vector<Fields> a, const std::vector<Fields>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Empty pieces are kept, and n separators give n + 1 pieces: "10~2~" becomes "10", "2" and "".
// Text that ends with its separator therefore leaves an empty last piece, which both callers drop.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

// One HG request as the peer saw it.
struct HGRequest {
    int ordinal = 0;
    // For the change list these are the country code and the user ID. For an ID-list request they
    // are the number of IDs and the IDs themselves, each followed by "~", such as "2" and "10~2~".
    std::vector<std::string> parameters;
    // The IDs of an ID-list request, in the order sent.
    std::vector<std::string> ids() const {
        // Meant for ID-list requests: at(1) throws when there is no second parameter, and for a
        // change-list request the user ID would be taken as the dropped tail and the result would
        // be empty.
        std::vector<std::string> out = split(parameters.at(1), '~');
        out.pop_back(); // the text after the last "~"
        return out;
    }
};

// The query service on loopback: each request's reply comes from the
// test's responder; onRequest runs before the reply is sent.
class HGPeer {
  public:
    using Responder = std::function<std::string(const HGRequest&)>;

    HGPeer() : mServer([this](peers::PeerConnection& c) { serve(c); }) {}

    void respond(Responder responder) {
        // The lock is needed because serve() reads the responder while the test may be replacing
        // it. A request that has already taken its copy is still answered by the old responder;
        // the new one counts from the next request on.
        std::lock_guard<std::mutex> lock(mMutex);
        mResponder = std::move(responder);
    }
    // Passing nullptr stores an empty function, which serve() skips. A test whose hook refers to
    // its own local variables has to clear it this way before they go out of scope.
    void onRequest(std::function<void(const HGRequest&)> hook) {
        std::lock_guard<std::mutex> lock(mMutex);
        mHook = std::move(hook);
    }
    std::string url() const { return mServer.url("/hg"); }
    // The list covers the whole test, not just the last step. Tests that look at one step note the
    // size beforehand and start reading from there.
    std::vector<HGRequest> requests() const {
        std::vector<HGRequest> out;
        for (const peers::HttpRequestRecord& r : mServer.requests())
            out.push_back(parse(r.body));
        return out;
    }
    std::vector<int> ordinals() const {
        std::vector<int> out;
        for (const HGRequest& r : requests())
            out.push_back(r.ordinal);
        return out;
    }

  private:
    // "POST=" part1, part2, password, ordinal, version, parameters, each
    // followed by a TAB.
    static HGRequest parse(const std::string& body) {
        // The first five characters are "POST=". A body with part1, part2, password, 6, version,
        // DE and u-1, each with its TAB, splits into eight pieces; the empty last one is dropped,
        // field 3 gives ordinal 6, and everything from field 5 on, DE and u-1, becomes the
        // parameters. The body needs at least the five leading fields.
        std::vector<std::string> fields = split(body.substr(5), '\t');
        fields.pop_back();
        HGRequest request;
        request.ordinal = std::stoi(fields.at(3));
        request.parameters.assign(fields.begin() + 5, fields.end());
        return request;
    }
    void serve(peers::PeerConnection& c) {
        peers::HttpRequestRecord record;
        if (!c.readRequest(record))
            return;
        // Recorded before the hook and the reply, so a request is in the list by the time the step
        // gets its answer, and also when the hook asks for a cancel.
        c.server().record(record);
        const HGRequest request = parse(record.body);
        Responder responder;
        std::function<void(const HGRequest&)> hook;
        {
            // Both functions are copied under the lock and called after it is released. The mutex
            // is not recursive, so a hook or responder that called respond() or onRequest() would
            // otherwise block itself, and a slow one would hold up the test's thread.
            std::lock_guard<std::mutex> lock(mMutex);
            responder = mResponder;
            hook = mHook;
        }
        if (hook)
            hook(request);
        const std::string reply = responder ? responder(request) : hgReply("X", {});
        c.send(peers::httpReply(200, "OK", reply, "HTTP/1.1", {"Connection: close"}));
        c.close();
    }

    std::mutex mMutex;
    Responder mResponder;
    std::function<void(const HGRequest&)> mHook;
    // Declared last, so it is built after the mutex and the two functions and destroyed before
    // them: serve() finds them alive as long as the server exists.
    peers::LoopbackServer mServer;
};

// The reference data with country DE holding publishers 1 (stamp 100,
// publications 101-104) and 2 (stamp 200, publications 201-204), and GB
// holding publisher 3 (stamp 300, publications 301-304). Every step runs
// inside a transaction the test rolls back, as a country's run would.
class Reload : public tsdbsynctest::UpdaterFixture {
  protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        writeShared(4, "UPDATE publisher SET countryCode='DE' WHERE publisherID=2;"
                       "UPDATE publisher SET lastModified=publisherID*100;");
        access = open();
        ASSERT_TRUE(access);
        settings.syncURL = ustring(peer.url().c_str());
        settings.retryWaitSeconds = 0.01;
        // Has to come before readUser(), which takes the user row as it is then. The permission is
        // locked by hand because the updater is built directly here and not through
        // createUpdater().
        db().exec("UPDATE user SET part2='second';");
        ASSERT_TRUE(access->lockUpdate());
        steps = std::make_unique<Steps>(access, settings);
        steps->readUser();
        steps->setCommentaryCallback([this](const ParamString& text) {
            std::string line = text.text.str();
            // The placeholders are not filled in; the arguments are appended in order, each after
            // a "|". Two updates for Germany are kept as "%0 publisher updates for %1|2|Germany",
            // so a test checks the text and the values separately.
            for (const ucomposed_argument& a : text.arguments)
                line += "|" + (a.plain ? a.plain->str() : std::string());
            comments.push_back(line);
        });
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, so access may still be
        // null. A test that left early through an ASSERT may have its transaction open; it is
        // rolled back before the updater goes.
        if (access && access->store()->inTransaction())
            db().rollbackIfOpen();
        steps.reset();
    }

    SQLDB& db() { return *access->store(); }
    // The result is a set: order is lost and equal rows count once. Where the number of rows
    // matters, the query has to put count(*) into the text itself.
    std::set<ustring> column(const std::string& sql) {
        std::set<ustring> out;
        db().singleColumnQuery(ustring(sql.c_str()), out);
        return out;
    }
    // A publication stored without an ID shows as "NULL".
    std::set<ustring> publications() {
        return column("SELECT ifnull(publicationID, 'NULL') FROM publication");
    }
    std::set<ustring> indexes() {
        return column("SELECT name FROM sqlite_master WHERE type='index'");
    }
    // The rows are captured by value because the responder outlives this call. It gives the same
    // list whatever the ordinal, so a test that goes on to the reload steps has to set another
    // responder first.
    void serveChangeList(const std::vector<Fields>& rows) {
        peer.respond([rows](const HGRequest&) { return hgReply(kChangeColumns, rows); });
    }

    HGPeer peer;
    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<Steps> steps;
    std::vector<std::string> comments;
};

// Bits that can be combined: kToSyncOnly | kForceAll is 6 and sets both arguments of
// determineUpdates().
enum { kSelectedOnly = 1, kToSyncOnly = 2, kForceAll = 4 };

// 301 to 304 belong to GB. Their presence in each expected remainder shows that a run for DE
// leaves other countries alone.
const std::set<ustring> kAllPublications{"101", "102", "103", "104", "201", "202",
                                         "203", "204", "301", "302", "303", "304"};

// A stamp marks when it differs from the stored one, not just when it is higher: "inf" reads as 0
// and still marks publisher 2, stored with 200. Marking goes row by row: in the last case "0200"
// equals 200 and leaves 201 unmarked, while the stamp 201 on the next row marks publisher 2 and
// publication 202 alone. Deletion does not depend on the stamps: publisher 1 is unchanged in the
// first case, yet 104 goes because it is not listed.
TEST_F(Reload, ChangeStampsMarkWhatIsReloadedAndUnlistedPublicationsGo) {
    struct Case {
        const char* what;
        const char* setup; // SQL run first
        std::vector<Fields> changes;
        int flags; // kSelectedOnly, kToSyncOnly, kForceAll
        bool result;
        // The second set holds the publications marked for reload, the third those still stored
        // afterwards, in all countries. A new publication such as 1001 is in the second only,
        // since detection marks it but does not store it.
        std::set<ustring> publishers, publicationIDs, remaining;
    } cases[] = {
        {"a changed, an unchanged and a new publisher; unlisted publications go",
         "",
         changeRows(1, "100", {101, 102, 103}) + changeRows(2, "201", {201, 202}) +
             changeRows(10, "5", {1001}),
         0,
         true,
         // Ordered as texts: "10" before "2".
         {"10", "2"},
         {"1001", "201", "202"},
         {"101", "102", "103", "201", "202", "301", "302", "303", "304"}},
        {"all stamps match",
         "",
         changeRows(1, "100", {101, 102, 103, 104}) + changeRows(2, "200", {201, 202, 203, 204}),
         0,
         false,
         {},
         {},
         kAllPublications},
        {"forceAll ignores the stamps",
         "",
         changeRows(1, "100", {101, 102, 103, 104}) + changeRows(2, "200", {201, 202, 203, 204}),
         kForceAll,
         true,
         {"1", "2"},
         {"101", "102", "103", "104", "201", "202", "203", "204"},
         kAllPublications},
        {"selected only: unlisted ones still go",
         "DELETE FROM selectedPublication; INSERT INTO selectedPublication(publisherID, "
         "publicationID, countryCode) VALUES (1, 102, 'DE'), (1, 104, 'DE');",
         changeRows(1, "101", {101, 102, 103}) + changeRows(2, "200", {201, 202, 203, 204}),
         kSelectedOnly,
         true,
         {"1"},
         {"102"},
         {"101", "102", "103", "201", "202", "203", "204", "301", "302", "303", "304"}},
        {"requested only, whatever the stamps",
         "CREATE TEMPORARY TABLE temp_publications_to_sync (publicationID INTEGER); INSERT INTO "
         "temp_publications_to_sync VALUES (202);",
         changeRows(1, "100", {101, 102, 103, 104}) + changeRows(2, "200", {201, 202, 203, 204}),
         kToSyncOnly | kForceAll,
         true,
         {"2"},
         {"202"},
         kAllPublications},
        // Stamps that are no finite number read as 0.
        {"stamps that are not numbers read as 0",
         "UPDATE publisher SET lastModified=0 WHERE publisherID=1;",
         changeRows(1, "nan", {101, 102}) + changeRows(1, "1e999", {103}) +
             changeRows(1, "-inf", {104}) + changeRows(2, "inf", {201, 202, 203, 204}),
         0,
         true,
         {"2"},
         {"201", "202", "203", "204"},
         kAllPublications},
        {"the server lists nothing: the country's publications go, one without an ID too",
         "INSERT INTO publication (publicationID, publisherID) VALUES (NULL, 1);",
         {},
         0,
         false,
         {},
         {},
         {"301", "302", "303", "304"}},
        // The list is compared as "NOT IN" compares: a stored ID that is no
        // number never equals a listed one, a missing one is never unequal.
        {"a publication without an ID stays, one with a text ID goes",
         "INSERT INTO publication (publicationID, publisherID) VALUES (NULL, 1), ('x', 2);",
         changeRows(1, "100", {101, 102, 103, 104}) + changeRows(2, "200", {201, 202, 203, 204}),
         0,
         false,
         {},
         {},
         {"101", "102", "103", "104", "201", "202", "203", "204", "301", "302", "303", "304",
          "NULL"}},
        {"a chosen publication without an ID narrows nothing",
         "DELETE FROM selectedPublication; INSERT INTO selectedPublication(publisherID, "
         "publicationID, countryCode) VALUES (1, 102, 'DE'), (1, NULL, 'DE');",
         changeRows(1, "101", {101, 102, 103}) + changeRows(2, "200", {201, 202, 203, 204}),
         kSelectedOnly,
         true,
         {"1"},
         {"101", "102", "103"},
         {"101", "102", "103", "201", "202", "203", "204", "301", "302", "303", "304"}},
        {"a chosen ID stored as text matches no listed one",
         "DELETE FROM selectedPublication; INSERT INTO selectedPublication(publisherID, "
         "publicationID, countryCode) VALUES (1, 102, 'DE'), (1, 'N103', 'DE');",
         changeRows(1, "101", {101, 102, 103}) + changeRows(2, "200", {201, 202, 203, 204}),
         kSelectedOnly,
         true,
         {"1"},
         {"102"},
         {"101", "102", "103", "201", "202", "203", "204", "301", "302", "303", "304"}},
        {"IDs and stamps in other spellings read as the store reads them",
         "",
         std::vector<Fields>{{"1", "R1", "0101", "N", "+100"},
                             {"1", "R1", "102", "N", "100"},
                             {"2", "R2", "201", "N", "0200"},
                             {"02", "R2", "202", "N", "201"}},
         0,
         true,
         {"2"},
         {"202"},
         {"101", "102", "201", "202", "301", "302", "303", "304"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        comments.clear();
        serveChangeList(c.changes);
        db().exec("BEGIN;");
        // Runs inside the transaction, so the rollback at the end of the round also takes back the
        // setup, including the temporary table of requested publications, which would otherwise
        // narrow the cases that follow.
        db().exec(ustring(c.setup));
        EXPECT_EQ(steps->determineUpdates(db(), "DE", "Germany", (c.flags & kSelectedOnly) != 0,
                                          (c.flags & kToSyncOnly) != 0, (c.flags & kForceAll) != 0),
                  c.result);
        EXPECT_EQ(steps->publisherIDs(), c.publishers);
        EXPECT_EQ(steps->publicationIDs(), c.publicationIDs);
        EXPECT_EQ(publications(), c.remaining);
        // The marked publishers are kept twice, in the set and in this temporary table, and the
        // two have to agree.
        EXPECT_EQ(column("SELECT publisherID FROM updated_publisher_ids"), c.publishers);
        // Exactly one line is expected, also when nothing is marked; it then reports 0 updates.
        EXPECT_EQ(comments,
                  std::vector<std::string>{"%0 publisher updates for %1|" +
                                           std::to_string(c.publishers.size()) + "|Germany"});
        // The change list is gone; the ID tables stay for the reload.
        EXPECT_TRUE(column("SELECT name FROM sqlite_temp_master WHERE name="
                           "'temp_this_country_publication_updates'")
                        .empty());
        db().rollbackIfOpen();
    }
    // Checked once for all cases: detection sends nothing but ordinal 6, and neither the flags nor
    // the setup change its parameters.
    for (const HGRequest& r : peer.requests()) {
        EXPECT_EQ(r.ordinal, 6);
        EXPECT_EQ(r.parameters, (std::vector<std::string>{"DE", "u-1"}));
    }
}

TEST_F(Reload, OnlyTheChangedPublishersAreReloadedInEverySevenTables) {
    serveChangeList(changeRows(1, "100", {101, 102, 103}) + changeRows(2, "201", {201, 202}) +
                    changeRows(10, "5", {1001}));
    db().exec("BEGIN;");
    // Marks publishers 10 and 2 and publications 1001, 201 and 202. The insert steps below take
    // their IDs from this result, so it has to come first and has to return true.
    ASSERT_TRUE(steps->determineUpdates(db(), "DE", "Germany", false, false, false));

    // What the server holds now for the marked IDs; a row of an ID nobody
    // asked for is never stored.
    peer.respond([](const HGRequest& r) {
        std::vector<Fields> rows;
        for (const std::string& id : r.ids()) {
            const int n = std::stoi(id);
            switch (r.ordinal) {
            case 8:
                // The last field is the stamp that ends up in lastModified: publisher 2 is stored
                // with 7, from this reply, and not with the 201 of the change list.
                rows.push_back({id, "R" + id, "DE", "Publisher " + id + " v2", "7"});
                break;
            case 11:
                rows.push_back({id, "1", "Colour " + id + " v2", "10"});
                break;
            case 9:
                rows.push_back({id, std::to_string(n == 1001 ? 10 : n / 100), "N" + id,
                                "Publication " + id + " v2"});
                break;
            // The mech spec IDs of the later requests come from these rows: 201 brings 21 and 0,
            // 202 brings 22, and 1001 brings 100.
            case 10:
                // Publication 201's second section has no mech spec (0).
                for (int mid : n == 201   ? std::vector<int>{21, 0}
                               : n == 202 ? std::vector<int>{22}
                                          : std::vector<int>{100})
                    rows.push_back({std::to_string(mid), id, "S" + std::to_string(mid), "Section"});
                break;
            case 12:
                // Dividing by ten leads back to the publisher: 21 and 22 belong to publisher 2,
                // and 100 to publisher 10.
                rows.push_back({id, std::to_string(n / 10), "Spec " + id + " v2"});
                break;
            // The width of 100 with a BLD_WIDTH of 106 is stored as a left bleed of 3.0, half the
            // difference. For spec 100 all three values read as 0, and so does the bleed.
            case 13:
                // Spec 100 sends widths that are no finite number: 0.
                rows.push_back({id, "1", "Full", n == 100 ? "nan" : "100", n == 100 ? "inf" : "200",
                                n == 100 ? "1e999" : "106"});
                break;
            case 14:
                rows.push_back({id, "7"});
                break;
            }
        }
        // Added to each reply. Six fields are as many as the widest table, the sizes, has columns,
        // so one row serves all ordinals. If a step stored it, 99999 would turn up in the mech
        // spec set or in the tables compared below.
        rows.push_back({"99999", "1", "not asked for", "0", "0", "0"});
        // Holds the seven reload ordinals only. The lookup with at() throws for any other, such as
        // 6, so this responder can be set only after the change list has been fetched.
        static const std::map<int, std::string> columns{
            {8, "PUBLISHERID\tRCODE\tCOUNTRY\tNAME\tLASTVISITED"},
            {11, "PUBLISHERID\tTYPE\tNAME\tCYAN"},
            {9, "NID\tRID\tNCODE\tNNAME"},
            {10, "MID\tNID\tSCODE\tSNAME"},
            {12, "MECHSPECID\tPUBLISHERID\tNAME"},
            {13, "MECHSPECID\tCOLUMNS\tSIZENAME\tWIDTH\tDEPTH\tBLD_WIDTH"},
            {14, "MECHSPECID\tSTYLE"}};
        return hgReply(columns.at(r.ordinal), rows);
    });
    // insertSections() has to run before the last three steps: it collects the mech spec IDs that
    // they send.
    steps->insertPublishers(db());
    steps->insertColours(db());
    steps->insertPublications(db());
    steps->insertSections(db());
    // Ordered as texts; a section without a mech spec adds none.
    EXPECT_EQ(steps->mechSpecIDs(), (std::set<ustring>{"100", "21", "22"}));
    // Unlike the set, the table does hold the 0 of the section without a mech spec. The requests
    // follow the set, which is why they count three IDs and not four.
    EXPECT_EQ(column("SELECT mechSpecID FROM updated_mechspec_ids"),
              (std::set<ustring>{"0", "100", "21", "22"}));
    steps->insertMechSpecs(db());
    steps->insertSizes(db());
    steps->insertStyles(db());
    // Committed here, not rolled back, so the checks below read the finished state and TearDown
    // finds no open transaction.
    db().exec("COMMIT;");

    const std::vector<HGRequest> requests = peer.requests();
    // Fatal on purpose: the loop below uses the request's index for the eight entries of sent, so
    // the number of requests has to be right first.
    ASSERT_EQ(peer.ordinals(), (std::vector<int>{6, 8, 11, 9, 10, 12, 13, 14}));
    const std::vector<std::string> sent[] = {
        {"DE", "u-1"},          {"2", "10~2~"},      {"2", "10~2~"},      {"3", "1001~201~202~"},
        {"3", "1001~201~202~"}, {"3", "100~21~22~"}, {"3", "100~21~22~"}, {"3", "100~21~22~"}};
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].parameters, sent[i]) << "request " << i;

    EXPECT_EQ(column("SELECT publisherID || ' ' || name || ' ' || lastModified FROM publisher"),
              (std::set<ustring>{"1 Publisher R1 100", "10 Publisher 10 v2 7", "2 Publisher 2 v2 7",
                                 "3 Publisher R3 300"}));
    // One row for publisher 2 shows that its old colours were removed and not merely added to.
    // Publishers 1 and 3 keep their three.
    EXPECT_EQ(column("SELECT publisherID || ' ' || count(*) FROM colour GROUP BY publisherID"),
              (std::set<ustring>{"1 3", "10 1", "2 1", "3 3"}));
    // 104, 203 and 204 are missing because the change list did not name them. Publisher 1's other
    // publications keep their old names, as its stamp matched.
    EXPECT_EQ(column("SELECT publicationID || ' ' || publisherID || ' ' || name FROM publication "
                     "WHERE publisherID <> 3"),
              (std::set<ustring>{"101 1 Publication N1_1", "102 1 Publication N1_2",
                                 "103 1 Publication N1_3", "1001 10 Publication 1001 v2",
                                 "201 2 Publication 201 v2", "202 2 Publication 202 v2"}));
    EXPECT_EQ(column("SELECT publicationID || ':' || mechSpecID FROM section WHERE publicationID "
                     "IN (101, 201, 202, 1001)"),
              (std::set<ustring>{"101:11", "101:12", "1001:100", "201:0", "201:21", "202:22"}));
    EXPECT_EQ(column("SELECT mechSpecID || ' ' || name FROM mechspec"),
              (std::set<ustring>{"100 Spec 100 v2", "11 Spec R1", "12 Spec R1", "21 Spec 21 v2",
                                 "22 Spec 22 v2", "31 Spec R3", "32 Spec R3"}));
    // The six old sizes of 21 and 22 have given way to the single row sent for each; 11 and 12
    // belong to the unchanged publisher and keep theirs.
    EXPECT_EQ(column("SELECT mechSpecID || ' ' || count(*) FROM size GROUP BY mechSpecID"),
              (std::set<ustring>{"100 1", "11 6", "12 6", "21 1", "22 1", "31 6", "32 6"}));
    EXPECT_EQ(column("SELECT mechSpecID || ' ' || width || ' ' || depth || ' ' || bleedLeft FROM "
                     "size WHERE mechSpecID IN (21, 100)"),
              (std::set<ustring>{"21 100.0 200.0 3.0", "100 0.0 0.0 0.0"}));
    EXPECT_EQ(column("SELECT mechSpecID || ' ' || style FROM style WHERE mechSpecID IN (11, 21)"),
              (std::set<ustring>{"11 1", "11 3", "21 7"}));
    // Every index is back.
    const std::set<ustring> made = indexes();
    for (const char* index :
         {"idx_publisher_ID", "idx_colour_publisherID", "idx_publication_ID",
          "idx_section_publicationID", "idx_mechspec_id", "idx_mechspec_publisherID",
          "idx_size_mechSpecID", "idx_style_mechSpecID"})
        EXPECT_EQ(made.count(ustring(index)), 1u) << index;
}

// A complete reply without rows is a valid list and deletes all of the country's publications. A
// failed or damaged reply must therefore end in an exception before the deletion, or it would have
// the same effect. The server's own error keeps its number, "Q5" giving 5; the other replies here
// give 3.
TEST_F(Reload, NoServerErrorReachesTheDeletion) {
    const std::string header = std::string("[COL_NAMES]") + kChangeColumns + "~[_COL_NAMES]";
    struct Case {
        const char* what;
        std::string reply;
        int code;
    } cases[] = {
        {"the server's error",
         "[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD]Q5\tNo such country\t~"
         "[_RECORD]",
         5},
        {"an error reply without its row", "[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD][_RECORD]",
         3},
        {"no record marker", header, 3},
        {"cut inside the rows", header + "[RECORD]1\tR1\t101\tN1\t100\t~2\tR2", 3},
        {"no change-list columns", "[COL_NAMES]ID\tNAME~[_COL_NAMES][RECORD]1\tA\t~[_RECORD]", 3},
        {"no change-list columns and no rows", "[COL_NAMES]ID~[_COL_NAMES][RECORD][_RECORD]", 3},
        {"not a reply at all", "<html>Service unavailable</html>", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        comments.clear();
        peer.respond([&c](const HGRequest&) { return c.reply; });
        db().exec("BEGIN;");
        try {
            steps->determineUpdates(db(), "DE", "Germany", false, false, false);
            // Not FAIL(), which would leave the test function at once: the rollback below has to
            // run and the remaining cases are still to be tried.
            ADD_FAILURE() << "the reply was taken for a change list";
        } catch (const HGDLL_exception& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_EQ(publications(), kAllPublications);
        EXPECT_TRUE(comments.empty());
        db().rollbackIfOpen();
    }
}

TEST_F(Reload, AChangeListThatCannotBeStoredDeletesNothing) {
    // The temporary database may grow by a few pages only, so the later stamp
    // rows (every publication of the country) fail to be stored while the
    // first ones are. Outside a transaction the store ends only the failing
    // statement: the list read back would lack the later publications.
    // The first stamp is written "+100", which only the store reads, so
    // the list goes to the change list table from its first row.
    const std::string code(2000, 'R');
    std::vector<Fields> rows;
    // A hundred rows with a code of 2000 characters come to about 200,000 bytes, while sixteen
    // pages of 4096 bytes hold 65,536, so the space runs out among these rows and the ones added
    // next are not reached.
    for (int i = 0; i < 100; ++i)
        rows.push_back({"1", code, "101", "N", i == 0 ? "+100" : "100"});
    // Together these name all eight publications of DE. A list stored in full would delete
    // nothing, so a missing publication can only come from a list that was cut short.
    for (int nid : {101, 102, 103, 104, 201, 202, 203, 204})
        rows.push_back({std::to_string(nid / 100), code, std::to_string(nid), "N", "1"});
    serveChangeList(rows);
    // Creating and dropping a table brings the temporary database into being, so that the page
    // limit on the next line has something to apply to.
    db().exec("CREATE TEMPORARY TABLE warm_up (x INTEGER); DROP TABLE warm_up;");
    db().exec("PRAGMA temp.max_page_count = 16;");
    EXPECT_THROW(steps->determineUpdates(db(), "DE", "Germany", false, false, false), SQLException);
    EXPECT_EQ(publications(), kAllPublications);
}

TEST_F(Reload, TheCountryCodeIsAValueNeverSQL) {
    // The server lists nothing: only the publications of publishers whose
    // country is exactly the code would go, and no publisher has these.
    serveChangeList({});
    // Each code would change the meaning of a statement it was pasted into: the first would name
    // the column and compare it with itself, the next two would close a quote and add a condition
    // that is true for every row, and the last would turn the rest of the line into a comment.
    for (const char* code : {"countryCode", "x\" OR 1=1 OR \"", "DE' OR '1'='1", "DE\"--"}) {
        SCOPED_TRACE(code);
        db().exec("BEGIN;");
        EXPECT_FALSE(steps->determineUpdates(db(), code, "Nowhere", false, false, false));
        EXPECT_EQ(publications(), kAllPublications);
        db().rollbackIfOpen();
        EXPECT_EQ(peer.requests().back().parameters.at(0), code);
    }
}

// The limit is 1000 IDs for the colours and 10000 for the sections. 1001 publishers give batches
// of 1000 and 1, and the short last one is logged as final. 20000 publications divide evenly, so
// both batches are full and no final one is logged or sent.
TEST_F(Reload, IDsTravelInBatchesOfTheirStepsLimit) {
    struct Case {
        const char* what;
        int publishers, publicationsEach;
        std::function<void(Steps&, SQLDB&)> step;
        int ordinal;
        std::vector<std::size_t> batches;
        std::vector<std::string> logged, notLogged;
    } cases[] = {
        {"1000 publishers: the colours in one request",
         1000,
         1,
         [](Steps& s, SQLDB& db) { s.insertColours(db); },
         11,
         {1000},
         {},
         {"Batching "}},
        {"1001 publishers: a full and a final colour batch",
         1001,
         1,
         [](Steps& s, SQLDB& db) { s.insertColours(db); },
         11,
         {1000, 1},
         {"Batching 1001 publishers into 2 batches of up to 1000 for ordinal 11 (colours)",
          "Processing colours batch 1 with 1000 publishers",
          "Processing final colours batch 2 with 1 publishers"},
         {"Processing colours batch 2"}},
        {"20000 publications: two full batches",
         1000,
         20,
         [](Steps& s, SQLDB& db) { s.insertSections(db); },
         10,
         {10000, 10000},
         {"Batching 20000 publications into 2 batches of up to 10000 for ordinal 10 (sections)",
          "Processing sections batch 1 with 10000 publications",
          "Processing sections batch 2 with 10000 publications"},
         {"Processing final sections batch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Fields> changes;
        // None of these IDs is in the reference data, so all count as new and are marked. With at
        // most 20 publications each, p * 100 + k stays unique: publisher 1000 ends at 100019 and
        // 1001 starts at 100100.
        for (int p = 1000; p < 1000 + c.publishers; ++p)
            for (int k = 0; k < c.publicationsEach; ++k)
                changes.push_back({std::to_string(p), "R", std::to_string(p * 100 + k), "N", "1"});
        serveChangeList(changes);
        db().exec("BEGIN;");
        ASSERT_TRUE(steps->determineUpdates(db(), "DE", "Germany", false, false, false));
        const std::set<ustring> all =
            c.ordinal == 11 ? steps->publisherIDs() : steps->publicationIDs();
        const std::size_t before = peer.requests().size();
        peer.respond([](const HGRequest&) { return hgReply("X", {}); });
        std::ostringstream log;
        {
            // Set up after the change list was handled and gone before the log is read, so the
            // text searched below is that of the step alone.
            testsupport::LogSinkGuard guard(&log);
            c.step(*steps, db());
        }
        db().rollbackIfOpen();

        const std::vector<HGRequest> requests = peer.requests();
        std::vector<std::size_t> batches;
        std::vector<std::string> sent;
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].ordinal, c.ordinal);
            const std::vector<std::string> ids = requests[i].ids();
            // The count sent is that of the batch, not of the whole set: 1000 and then 1, not 1001
            // twice.
            EXPECT_EQ(requests[i].parameters.at(0), std::to_string(ids.size()));
            batches.push_back(ids.size());
            sent.insert(sent.end(), ids.begin(), ids.end());
        }
        EXPECT_EQ(batches, c.batches);
        // The batches cut the set in its (text) order, each ID once.
        std::vector<std::string> expected;
        for (const ustring& id : all)
            expected.push_back(id.str());
        EXPECT_EQ(sent, expected);
        for (const std::string& line : c.logged)
            EXPECT_NE(log.str().find(line), std::string::npos) << line;
        for (const std::string& line : c.notLogged)
            EXPECT_EQ(log.str().find(line), std::string::npos) << line;
    }
}

TEST_F(Reload, ACancelEndsAStepBeforeOrAfterARequest) {
    struct Case {
        const char* what;
        std::vector<Fields> changes; // reloads: the change list detected first
        std::function<void(Steps&, SQLDB&)> step;
        int interruptAt;           // ordinal whose request asks for the cancel; 0: before the step
        std::vector<int> ordinals; // the step's requests
        std::function<void()> check;
    } cases[] = {
        {"pending before the change list: nothing is sent",
         {},
         [](Steps& s, SQLDB& db) { s.determineUpdates(db, "DE", "Germany", false, false, false); },
         0,
         {},
         [this] { EXPECT_EQ(publications(), kAllPublications); }},
        {"during the change list: nothing is deleted",
         {},
         [](Steps& s, SQLDB& db) { s.determineUpdates(db, "DE", "Germany", false, false, false); },
         6,
         {6},
         [this] { EXPECT_EQ(publications(), kAllPublications); }},
        {"between two colour batches",
         [] {
             // 1001 publishers need two colour batches. The cancel is asked for during the first,
             // so a single request 11 shows that the second was not sent.
             std::vector<Fields> rows;
             for (int p = 1000; p < 2001; ++p)
                 rows.push_back({std::to_string(p), "R", std::to_string(p * 100), "N", "1"});
             return rows;
         }(),
         [](Steps& s, SQLDB& db) { s.insertColours(db); },
         11,
         {11},
         [] {}},
        {"after the sections: their tail does not run",
         changeRows(2, "201", {201}),
         [](Steps& s, SQLDB& db) { s.insertSections(db); },
         10,
         {10},
         [this] {
             EXPECT_TRUE(column("SELECT name FROM sqlite_temp_master WHERE "
                                "name='updated_mechspec_ids'")
                             .empty());
             EXPECT_EQ(indexes().count(ustring("idx_section_publicationID")), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("BEGIN;");
        if (!c.changes.empty()) {
            serveChangeList(c.changes);
            // Runs on the test's own thread and before the hook is set, so the cancel cannot hit
            // this preparation. Its request is left out of the step's, because the count is taken
            // afterwards.
            ASSERT_TRUE(steps->determineUpdates(db(), "DE", "Germany", false, false, false));
        }
        const std::size_t before = peer.requests().size();

        // Atomic because the hook reads it while serving a request, not on the thread that sets
        // it. It is filled in once the worker exists, and the worker is held back until then.
        std::atomic<boost::thread*> running{nullptr};
        peer.onRequest([&](const HGRequest& r) {
            if (r.ordinal == c.interruptAt)
                running.load()->interrupt();
        });
        peer.respond([](const HGRequest& r) {
            // The empty list is valid and would delete all of DE's publications. If the cancel
            // during ordinal 6 came too late, the check for kAllPublications would notice.
            return r.ordinal == 6 ? hgReply(kChangeColumns, {}) : hgReply("X", {});
        });
        std::promise<void> go;
        std::shared_future<void> ready = go.get_future().share();
        bool interrupted = false;
        boost::thread worker([&] {
            // Keeps the step from starting before the thread's address is stored and an early
            // cancel is pending. The wait is on a standard future, which is no interruption point
            // of Boost, so the cancel is not used up here, outside the try, but is met inside the
            // step.
            ready.wait();
            try {
                c.step(*steps, db());
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            }
        });
        running = &worker;
        if (c.interruptAt == 0)
            worker.interrupt();
        go.set_value();
        worker.join();
        // The hook holds references to running and c, which end with this round, and the next
        // round's change list must not meet it.
        peer.onRequest(nullptr);

        EXPECT_TRUE(interrupted);
        std::vector<int> ordinals;
        const std::vector<HGRequest> requests = peer.requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            ordinals.push_back(requests[i].ordinal);
        EXPECT_EQ(ordinals, c.ordinals);
        // Has to come before the rollback, which would bring back deleted publications and a
        // dropped index and so hide what the cancelled step had done.
        c.check();
        db().rollbackIfOpen();
    }
}

} // namespace

} // namespace updater_reload_test
