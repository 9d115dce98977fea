// The HG query client against the test peer that serves the sample set: the
// rows a sound query gets, the peer's damaged replies and failures each met
// by the right error or retry, the service's credential rejections, https
// verification, and the live-synchronisation and profile paths.
#include "tsdb/source/sync/HGDLLTCPQuery.h"
#include "tsdb/source/sync/HGExchange.h"

#include "peers/HGPeer.h"
#include "peers/TestCertificate.h"
#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/UserAgent.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the HG query client against a peer that serves the sample folder, and compares the rows it
// delivers with rows worked out from the peer's own tables. SampleQuery collects what the client
// hands over, and performCode turns a thrown error into a number. sampleRows and received then
// bring expected and actual rows into the same shape, so that == compares them, order included.
// Tests on the fixture get a fresh peer each, and its TearDown fails them if the peer refused a
// request they did not account for. The failure table and the https test start their own peers,
// and the last test runs the peer as a separate program.
extern char** environ;

namespace {

const char* const kSample = TS_HG_SAMPLE_DIR;

struct Credentials {
    const char* part1;
    const char* part2;
    const char* password;
};
constexpr Credentials kUser{"sample", "GB", "s3cret pass"};

// Keeps each delivered row in arrival order. Nothing here clears rows, so a second perform on the
// same object would add to the first one's; the tests build a new query for each exchange.
class SampleQuery : public HGDLLHTTPQuery {
  public:
    SampleQuery(const std::string& url, int ordinal, int version, std::vector<std::string> params,
                Credentials who = kUser)
        : HGDLLHTTPQuery(settingsFor(url), ordinal, version, ustring("sample")) {
        // The base constructor gets no credentials or parameters, so these inherited members must
        // be filled before perform is called.
        part1 = ustring(who.part1);
        part2 = ustring(who.part2);
        password = ustring(who.password);
        for (const std::string& p : params)
            parameters.emplace_back(p);
    }
    // Stores the row untouched, so padding or a stray column left by the client shows up in the
    // comparisons.
    void handleReply(const HGDLLRow& row) override { rows.push_back(row); }
    std::vector<HGDLLRow> rows;

  private:
    // Static because it runs while the base class is being constructed, before this object's own
    // members exist.
    static ServerConnectionSettings settingsFor(const std::string& url) {
        ServerConnectionSettings s;
        s.syncURL = ustring(url);
        // A hundredth of a second between attempts keeps the cases that force retries quick.
        s.retryWaitSeconds = 0.01;
        return s;
    }
};

// The error code of perform, or -1 when it succeeded.
int performCode(SampleQuery& query) {
    // Only the client's own exception becomes a code; any other type escapes and fails the test.
    try {
        query.perform();
    } catch (const HGDLL_exception& e) {
        return e.code();
    }
    return -1;
}

// Strips spaces, tabs and line ends from both ends and keeps inner ones; a blank or empty text
// gives an empty string.
std::string trim(const std::string& text) {
    const std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    // For "  ab " the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// The sample rows whose key column is one of keys, as the client must see
// them (values trimmed, the peer's own "_" columns absent).
std::vector<std::map<std::string, std::string>> sampleRows(const peers::HGTable& table,
                                                           const std::string& keyColumn,
                                                           const std::set<std::string>& keys) {
    std::vector<std::map<std::string, std::string>> out;
    // A negative index switches the filter off, which is how the cases with an empty key column
    // come to expect the whole table.
    const int key = table.column(keyColumn);
    for (const auto& row : table.rows) {
        // The cell is trimmed before the lookup because sample values may be padded. Rows come out
        // in table order, whatever the order of the keys, so the reply must follow table order
        // too.
        if (key >= 0 && !keys.count(trim(row[std::size_t(key)])))
            continue;
        std::map<std::string, std::string> values;
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (!table.columns[i].starts_with("_"))
                values[table.columns[i]] = trim(row[i]);
        out.push_back(std::move(values));
    }
    return out;
}

// Converts names and values to plain strings without trimming: the client has to have removed the
// padding itself for these to equal sampleRows.
std::vector<std::map<std::string, std::string>> received(const SampleQuery& query) {
    std::vector<std::map<std::string, std::string>> out;
    for (const HGDLLRow& row : query.rows) {
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : row)
            values[name.str()] = value.str();
        out.push_back(std::move(values));
    }
    return out;
}

class HGPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so the bodies can use
        // peer without a null check.
        ASSERT_TRUE(std::filesystem::exists(std::string(kSample) + "/scenarios.json"))
            << "the HG sample set is missing: " << kSample;
        peer = std::make_unique<peers::HGPeer>(kSample);
    }
    void TearDown() override {
        // TearDown runs even after a failed SetUp, when peer is still null. A test that provokes
        // refusals on purpose also resets peer to skip this check.
        if (peer) {
            const auto refused = peer->refusals();
            // The message is evaluated only when the expectation fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(refused.empty()) << refused.front();
        }
    }
    std::unique_ptr<peers::HGPeer> peer;
};

TEST_F(HGPeerTest, ASoundQueryYieldsTheSampleRowsItsParametersSelect) {
    struct Case {
        int ordinal, version;
        std::vector<std::string> params;
        const char* table;
        // A name starting with "_" selects rows by a column that sampleRows then leaves out of the
        // expected values.
        const char* key;
        std::set<std::string> keys;
    };
    // List queries send a count and then the IDs in ascending order, each closed by "~": three
    // publishers are "3" and "101~102~103~". The last case asks for none, with "0" and an empty
    // list, and expects no rows.
    const std::vector<Case> cases = {
        {1, 1, {}, "user", "USERID", {"U-4711"}},
        {2, 1, {"U-4711"}, "country", "", {}},
        {5, 1, {"DE", "U-4711"}, "countryPublications", "_COUNTRY", {"DE"}},
        {6, 1, {"AT", "U-4711"}, "publisherUpdates", "_COUNTRY", {"AT"}},
        {8, 2, {"3", "101~102~103~"}, "publisher", "PUBLISHERID", {"101", "102", "103"}},
        {9, 2, {"2", "1005~1008~"}, "publication", "NID", {"1005", "1008"}},
        {10, 3, {"1", "1001~"}, "section", "NID", {"1001"}},
        {11, 1, {"2", "104~110~"}, "colour", "PUBLISHERID", {"104", "110"}},
        {12, 1, {"2", "501~502~"}, "mechspec", "MECHSPECID", {"501", "502"}},
        {13, 1, {"1", "503~"}, "size", "MECHSPECID", {"503"}},
        {14, 1, {"1", "524~"}, "style", "MECHSPECID", {"524"}},
        {24, 1, {}, "date", "", {}},
        {25, 2, {"3", "1~4~8~"}, "colourProfile", "PROFILEID", {"1", "4", "8"}},
        {8, 2, {"0", ""}, "publisher", "PUBLISHERID", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ordinal);
        SampleQuery query(peer->syncURL(), c.ordinal, c.version, c.params);
        query.perform();
        const auto expected = sampleRows(*peer->table(c.table), c.key, c.keys);
        EXPECT_EQ(received(query), expected);
        // Two empty lists would compare equal, so every case but the request for no publishers
        // must also prove that the sample has matching rows.
        if (c.ordinal != 8 || !c.keys.empty()) {
            EXPECT_FALSE(expected.empty());
        }
    }
    // Padding is gone, a "~" inside a value and UTF-8 text arrive whole.
    SampleQuery publishers(peer->syncURL(), 8, 2, {"2", "102~103~"});
    publishers.perform();
    ASSERT_EQ(publishers.rows.size(), 2u);
    EXPECT_EQ(publishers.rows[0].at(ustring("NAME")).str(), "Zeitungsverlag Süd 1");
    EXPECT_EQ(publishers.rows[1].at(ustring("COMMENTS")).str(), "weekly ~ monthly");

    // Revision 2 renames a publisher.
    peer->setRevision(2);
    // The revision changes on the running peer: publisher 101, "Northern Press 0" until then, now
    // arrives under its new name.
    SampleQuery renamed(peer->syncURL(), 8, 2, {"1", "101~"});
    renamed.perform();
    ASSERT_EQ(renamed.rows.size(), 1u);
    EXPECT_EQ(renamed.rows[0].at(ustring("NAME")).str(), "Northern Press Group");

    const auto requests = peer->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].part1, "sample");
    EXPECT_EQ(requests[0].password, "s3cret pass");
}

TEST_F(HGPeerTest, TheServiceRefusesMalformedRequests) {
    // A wrong version, an unsorted ID list and a miscounted one: each is
    // answered with the service's error, which is not retried.
    const std::vector<std::pair<int, std::vector<std::string>>> bad = {
        {9, {"1", "1001~"}}, // ordinal 9 with version 1
        {8, {"2", "102~101~"}},
        {8, {"3", "101~102~"}},
        {5, {"GB", "someone-else"}},
    };
    // Ordinals 8 and 5 go out with the versions that work in the sound queries, so only their
    // parameters are at fault; ordinal 9 is sent with 1 where the sound query uses 2.
    for (const auto& [ordinal, params] : bad) {
        SampleQuery query(peer->syncURL(), ordinal,
                          ordinal == 9   ? 1
                          : ordinal == 8 ? 2
                                         : 1,
                          params);
        EXPECT_EQ(performCode(query), 9);
    }
    EXPECT_EQ(peer->refusals().size(), bad.size());
    // As many requests as bad queries means that each was sent once.
    EXPECT_EQ(peer->requests().size(), bad.size());
    peer.reset(); // the refusals were the point
}

TEST_F(HGPeerTest, CredentialRejectionsCarryTheirCodesAndAreNotRetried) {
    const struct {
        Credentials who;
        int code;
    } cases[] = {
        {{"nobody", "GB", "s3cret pass"}, 1000},
        {{"sample", "GB", "wrong"}, 1001},
        {{"waiting", "DE", "later"}, 1006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // One peer serves all the cases and its log keeps growing, so the check is on the
        // increase: exactly one request per rejection.
        const std::size_t before = peer->requests().size();
        SampleQuery query(peer->syncURL(), 1, 1, {}, c.who);
        EXPECT_EQ(performCode(query), c.code);
        EXPECT_TRUE(query.rows.empty());
        EXPECT_EQ(peer->requests().size(), before + 1);
    }
}

TEST_F(HGPeerTest, EachFailureOfTheServiceGetsItsErrorOrRetry) {
    using peers::HGHook;
    struct Case {
        const char* name;
        HGHook hook;
        int attempt; // 0: every attempt
        int code;    // -1: the query succeeds
        std::size_t requests;
        std::string text = {};
    };
    // The client gives up after three requests: a body cut every time costs 3 and ends in code 3,
    // while one cut only on the first attempt costs 2 and succeeds. An error reply is final after
    // 1, and its code follows the "Q", so "Q1234" gives 1234.
    const std::vector<Case> cases = {
        {"error reply", HGHook::ErrorReply, 0, 77, 1},
        {"error reply with code", HGHook::ErrorReply, 0, 1234, 1, "Q1234"},
        {"cut body", HGHook::CutBody, 1, -1, 2},
        {"cut body every time", HGHook::CutBody, 0, 3, 3},
        {"missing terminator", HGHook::MissingTerminator, 1, -1, 2},
        {"missing columns", HGHook::MissingColumns, 2, -1, 3},
        {"HTTP 500", HGHook::Http500, 1, -1, 2},
        {"stall", HGHook::Stall, 1, -1, 2, "300"},
        {"early close", HGHook::EarlyClose, 1, -1, 2},
        {"oversize", HGHook::Oversize, 1, -1, 2},
        {"extra columns", HGHook::ExtraColumns, 0, -1, 1},
        {"tilde in value", HGHook::TildeInValue, 0, -1, 1},
        {"repeated rows", HGHook::RepeatedRows, 0, -1, 1},
        {"a given body", HGHook::ReplaceBody, 0, 55, 1,
         "[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD]Q55\tgiven~[_RECORD]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A peer per case starts the request count at zero and keeps one case's hook out of the
        // next.
        peers::HGPeer hooked(kSample);
        hooked.setHook(11, c.attempt, c.hook, c.text);
        // The table sets this hook for attempt 2; setting it for attempt 1 as well makes two
        // replies fail, so the third succeeds and the count is 3.
        if (c.hook == HGHook::MissingColumns)
            hooked.setHook(11, 1, HGHook::MissingColumns, c.text);
        SampleQuery query(hooked.syncURL(), 11, 1, {"2", "101~102~"});
        EXPECT_EQ(performCode(query), c.code);
        EXPECT_EQ(hooked.requests().size(), c.requests);
        const auto expected = sampleRows(*hooked.table("colour"), "PUBLISHERID", {"101", "102"});
        if (c.code != -1) {
            // A query that ends in an error must not have handed over rows from any of its
            // attempts.
            EXPECT_TRUE(query.rows.empty());
        } else if (c.hook == HGHook::RepeatedRows) {
            // Repeated rows are passed on, not merged: each arrives twice in succession, so the
            // first two are equal.
            ASSERT_EQ(query.rows.size(), 2 * expected.size());
            EXPECT_EQ(received(query)[0], received(query)[1]);
        } else if (c.hook == HGHook::TildeInValue) {
            ASSERT_EQ(query.rows.size(), expected.size());
            // The peer puts a "~" inside 101. A client that split the reply at every "~" would
            // break the value here and misplace the fields after it, which the NAME check would
            // reveal.
            EXPECT_EQ(query.rows[0].at(ustring("PUBLISHERID")).str(), "1~01");
            EXPECT_EQ(query.rows[0].at(ustring("NAME")).str(), expected[0].at("NAME"));
        } else {
            // Retried replies deliver each row once, and only the good reply's.
            EXPECT_EQ(received(query), expected);
        }
        EXPECT_TRUE(hooked.refusals().empty());
    }
}

TEST(HGPeerTls, AnUntrustedCertificateSendsNothing) {
    peers::HGPeer peer(kSample, true);
    // The trust setting is not tied to a peer or query, so it is emptied before the first query
    // and again at the end, to keep other tests unaffected.
    setExtraTrustedCertificates("");
    SampleQuery untrusted(peer.syncURL(), 2, 1, {"U-4711"});
    EXPECT_EQ(performCode(untrusted), 3);
    // The connection has to fail before any HTTP request goes out, since the request would carry
    // the credentials.
    EXPECT_TRUE(peer.httpRequests().empty());

    setExtraTrustedCertificates(peers::TestCertificate::instance().certificateFile());
    SampleQuery trusted(peer.syncURL(), 2, 1, {"U-4711"});
    EXPECT_EQ(performCode(trusted), -1);
    EXPECT_EQ(trusted.rows.size(), 4u);
    // The checks above do not return on failure, so this reset is reached even when one of them
    // fails.
    setExtraTrustedCertificates("");
}

TEST_F(HGPeerTest, LiveSyncLookupsNeedBasicAuthAndProfilesStayInTheirFolder) {
    HttpClientSettings client;
    client.agent = httpUserAgent().str();
    client.timeout = 10;
    const std::string base = peer->liveSyncURL();
    // Publisher 106's code holds a space.
    EXPECT_EQ(http_get(base + "publishers/Code_P101", {}, client), "{\"error\":\"unauthorised\"}");
    // The user name for basic authentication is part1 and part2 joined by a space.
    client.user = "sample GB";
    client.password = "s3cret pass";
    EXPECT_EQ(http_get(base + "publishers/Code_P101", {}, client),
              "[{\"Publisher\":{\"Code\":\"P101\",\"Name\":\"Northern Press 0\","
              "\"CountryCode\":\"GB\"}}]");
    EXPECT_EQ(http_get(base + "publishers/Code_AB%20C/publications/Code_N1006", {}, client),
              "[{\"Publication\":{\"Code\":\"N1006\",\"Name\":\"Daily 5\"}}]");
    // A publication not found under the given publisher yields an empty array, not an error text.
    EXPECT_EQ(http_get(base + "publishers/Code_P101/publications/Code_N1002", {}, client), "[]");

    const std::string profile =
        http_get(peer->imageURL() + "press/v2/Press%20Coated.icc", {}, client);
    // Fatal, because substr throws when its start lies past the end. An ICC profile carries the
    // signature "acsp" at bytes 36 to 39.
    ASSERT_GE(profile.size(), 44u);
    EXPECT_EQ(profile.substr(36, 4), "acsp");
    // The parent folder is tried both plainly and percent-encoded, as a check made before decoding
    // would miss the second form.
    EXPECT_EQ(http_get(peer->imageURL() + "../credentials.tsv", {}, client),
              "<html>Not Found</html>");
    EXPECT_EQ(http_get(peer->imageURL() + "%2E%2E/credentials.tsv", {}, client),
              "<html>Not Found</html>");
}

TEST(HGPeerProgram, ServesTheSampleOnThePortItPrints) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the child drops the read end,
    // which only the test uses.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = TS_HG_PEER_PROGRAM;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(kSample),
                               const_cast<char*>("--revision"), const_cast<char*>("2"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    // Stops at the newline because the program keeps running and the pipe would not end by itself.
    // If the program dies early, the read returns 0 and the loop ends too.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    // atoi gives 0 for an empty or non-numeric line, which the next check reports along with the
    // text.
    const int port = std::atoi(line.c_str());
    EXPECT_GT(port, 0) << line;

    SampleQuery query("http://127.0.0.1:" + std::to_string(port) + "/hg", 8, 2, {"1", "101~"});
    EXPECT_EQ(performCode(query), -1);
    ASSERT_EQ(query.rows.size(), 1u);
    EXPECT_EQ(query.rows[0].at(ustring("NAME")).str(), "Northern Press Group");

    ::kill(pid, SIGTERM);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The program must handle SIGTERM and exit with 0; if the signal itself killed it, WIFEXITED
    // would be false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
