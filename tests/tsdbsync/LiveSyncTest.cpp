// The live synchronisation of missing publications: the lookups against the
// HG peer's JSON service, what the run asks of the updater, the reply reader,
// the gates (right, preference, configured database) and several tickets
// synchronised as one.
#include "PeerFixture.h"

#include "liveSync/SyncMissingPublications.h"
#include "log_sink_guard.h"
#include "peers/HGPeer.h"
#include "peers/TestCertificate.h"
#include "ticketHandling/LongOperation.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "utils/net/ServiceTrust.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace live_sync_test {

namespace {

using umessage_details::type_string;

// The directory comes from a macro the build has to define. HGPeer serves from it, so the names
// and codes expected below have to agree with the sample data there.
const char* const kSample = TS_HG_SAMPLE_DIR;

// The updater's operations as the run asks for them.
struct UpdaterRecord {
    // Calls in the order they were made. Tests compare the whole list, so an extra, missing or
    // swapped call fails them.
    std::vector<std::string> calls;
    std::map<std::string, std::vector<bool>> selections; // include flags per country
    std::vector<std::string> synced;                     // "publicationID country"
    // Counts how often the factory was asked, including the times it answered with nullptr.
    int made = 0;
};

// Stands in for the real updater: it answers from prepared lists and writes down what it is asked.
// The record belongs to the fixture and is held by reference, because tests read it when the run,
// and with it the updater, may be over.
class RecordingUpdater : public LiveSyncUpdater {
  public:
    RecordingUpdater(UpdaterRecord& record, std::vector<DBCountry> countries,
                     std::map<std::string, std::vector<DBPublisherPublication>> publications,
                     bool syncResult)
        : mRecord(record), mCountries(std::move(countries)), mPublications(std::move(publications)),
          mSyncResult(syncResult) {}
    void synchroniseCountryList() override { mRecord.calls.push_back("synchroniseCountryList"); }
    void getCountries(std::vector<DBCountry>& countries) override {
        mRecord.calls.push_back("getCountries");
        countries = mCountries;
    }
    void getCountryPublications(const ustring& code,
                                std::vector<DBPublisherPublication>& out) override {
        // The record is written before the answer is given, so a country without publications
        // still shows up in the calls.
        mRecord.calls.push_back("getCountryPublications " + code.str());
        // operator[] makes an empty list for a country without an entry. This is how "AT" becomes
        // a country the server knows but lists nothing of.
        out = mPublications[code.str()];
    }
    ustring setPublicationSelection(const ustring& code,
                                    std::vector<DBPublisherPublication>& list) override {
        mRecord.calls.push_back("setPublicationSelection " + code.str());
        // Flags are appended in the order of the list handed over, so {true, false, false} for GB
        // means 1001 chosen, 1013 and 1004 not. A second call for the same country would lengthen
        // the list rather than replace it.
        for (const auto& entry : list)
            mRecord.selections[code.str()].push_back(entry.include);
        return ustring();
    }
    bool syncPublications(const UFileSpecCore&,
                          const std::vector<DBPublisherPublication>& list) override {
        // An entry appears as "1001 GB", or "1001 GB excluded" if its include flag is off. Since
        // entry() sets neither flag nor country, a plain "1001 GB" also proves that the run filled
        // in both.
        mRecord.calls.push_back("syncPublications");
        for (const auto& entry : list)
            mRecord.synced.push_back(std::to_string(entry.publicationID) + " " +
                                     entry.countryCode.str() + (entry.include ? "" : " excluded"));
        // The result is given after recording, so a synchronisation told to fail still leaves its
        // entries in synced.
        return mSyncResult;
    }
    bool commit() override {
        mRecord.calls.push_back("commit");
        return true;
    }

  private:
    // A reference, so the record has to outlive the updater; the lists below are the updater's own
    // copies.
    UpdaterRecord& mRecord;
    std::vector<DBCountry> mCountries;
    std::map<std::string, std::vector<DBPublisherPublication>> mPublications;
    bool mSyncResult;
};

// Builds a publication as the server would list it. The include flag and countryCode keep their
// defaults; the run is expected to set them.
DBPublisherPublication entry(DBID publisher, const char* publisherName, DBID publication,
                             const char* publicationName) {
    DBPublisherPublication p;
    p.publisherID = publisher;
    p.publisherName = publisherName;
    p.publicationID = publication;
    p.publicationName = publicationName;
    return p;
}

// Position carries the meaning in these repeated fields: index 0 is the code, index 1 the name.
// destination({}, {"P101"}, {"N1001"}) therefore has codes but no names and needs a lookup, while
// {"P101", "Northern Press 0"} brings its name along. An empty list appends nothing, leaving the
// field without values.
std::shared_ptr<umessage> destination(std::vector<std::string> country,
                                      std::vector<std::string> publisher,
                                      std::vector<std::string> publication) {
    auto d = std::make_shared<umessage>();
    for (const auto& v : country)
        d->append<ustring>("country", type_string, ustring(v.c_str()), true);
    for (const auto& v : publisher)
        d->append<ustring>("publisher", type_string, ustring(v.c_str()), true);
    for (const auto& v : publication)
        d->append<ustring>("publication", type_string, ustring(v.c_str()), true);
    return d;
}

// The destinations go in as shared pointers, so names the run writes into the ticket can be read
// through the pointer the test kept. An empty list gives a ticket with an operator and no
// destinations field.
WTicketT ticketOf(const std::vector<std::shared_ptr<umessage>>& destinations) {
    auto message = std::make_shared<umessage>();
    message->append<ustring>("operator", type_string, ustring("op"));
    for (const auto& d : destinations)
        message->append<umessage>("destinations", umessage_details::type_message, d, true);
    return WTicketT(message);
}

std::vector<std::string> texts(const umessage& d, const char* field) {
    std::vector<std::string> out;
    // Starts at 0 so that an absent field reads as an empty list even if value_count leaves the
    // number untouched.
    uint64_t n = 0;
    d.value_count(field, n);
    for (uint64_t i = 0; i < n; ++i) {
        ustring v;
        d.get_string(field, i, v);
        out.push_back(v.str());
    }
    return out;
}

// A database whose user is the peer's approved sample user, the HG peer
// serving the JSON lookups, and a recording updater.
class LiveSync : public tsdbsynctest::UpdaterFixture {
  protected:
    // The order matters: the user row is written before the database is opened, and the peer has
    // to exist before its address can be put into the configuration.
    void SetUp() override {
        UpdaterFixture::SetUp();
        writeShared(4, userSql());
        access = open();
        ASSERT_TRUE(access);
        peer = std::make_unique<peers::HGPeer>(kSample);
        setConfigValue("YKJSONSERVICEURL", peer->liveSyncURL().c_str());
        // The mode is reset here so that a test which sets none starts from the same state
        // whatever ran before it.
        setConfigValue("LIVESYNCMODE", "");
        // The third value is the country's choice. GB has none and DE has "ALL", which is what
        // separates the two when the mode is ALL.
        countries = {{"GB", "United Kingdom", ""}, {"DE", "Deutschland", "ALL"}};
        // Blanks around some names are deliberate: 1013 belongs to the same publisher as 1001 but
        // spells it " Northern Press 0 ", so comparing names without trimming would miss it. The
        // order here is also the order of the recorded selection flags.
        publications["GB"] = {entry(101, "Northern Press 0", 1001, "Tägliche Zeitung 0"),
                              entry(101, " Northern Press 0 ", 1013, "Daily 12"),
                              entry(104, "Northern Press 4", 1004, " Padded Weekly 4   ")};
        publications["DE"] = {entry(102, "Zeitungsverlag Süd 1", 1002, "Daily 1"),
                              entry(102, "Zeitungsverlag Süd 1", 1014, "Daily 13")};
    }
    // The configuration lives outside the fixture and still points at this test's peer, so it has
    // to be cleared before the next test.
    void TearDown() override {
        clearConfigValues();
        access.reset();
    }
    // Virtual so that a derived fixture can put other user data into the database before SetUp
    // opens it. The peer has to accept the user and password given here.
    virtual const char* userSql() {
        return "UPDATE user SET part1='sample', part2='GB', password='s3cret pass';";
    }

    // The lambda reads the fixture's fields when an updater is asked for, not when the factory is
    // made. Tests can therefore change the lists, noUpdater and syncResult between cases without
    // building a new factory. It captures this, so it must not be called after the fixture is
    // gone.
    LiveSyncUpdaterFactory updaters() {
        return [this](const std::shared_ptr<TSDBAccess>&,
                      const ServerConnectionSettings&) -> std::unique_ptr<LiveSyncUpdater> {
            // Counted before the refusal below, so made is 1 even when no updater is handed out.
            ++record.made;
            if (noUpdater)
                return nullptr;
            return std::make_unique<RecordingUpdater>(record, countries, publications, syncResult);
        };
    }
    // Passes the recording factory explicitly. LiveSyncWithUpdater leaves that argument out to get
    // the access object's own updater.
    SyncMissingPublications work(const WTicketT& ticket) {
        return SyncMissingPublications(access, settings, ticket, updaters());
    }
    // The targets of all requests since the peer was started, in order; nothing is reset between
    // calls.
    std::vector<std::string> liveSyncTargets() {
        std::vector<std::string> out;
        for (const auto& r : peer->httpRequests())
            out.push_back(r.target);
        return out;
    }

    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<peers::HGPeer> peer;
    std::vector<DBCountry> countries;
    std::map<std::string, std::vector<DBPublisherPublication>> publications;
    UpdaterRecord record;
    // Read by the factory at the moment it is asked: noUpdater makes it return nullptr, as while
    // another update runs, and syncResult is what syncPublications will report.
    bool noUpdater = false;
    bool syncResult = true;
};

TEST_F(LiveSync, ATicketThatResolvesLocallyAsksNothing) {
    // R1/N1_1 and R2/N2_1 are in the database; a ticket without destinations
    // has nothing to do either.
    for (const WTicketT& ticket :
         {ticketOf({destination({}, {"R1"}, {"N1_1"}), destination({}, {"R2", "x"}, {"N2_1"})}),
          ticketOf({})}) {
        SyncMissingPublications sync = work(ticket);
        sync.run();
        EXPECT_TRUE(sync.result());
    }
    // The local match comes before any outside work: neither a lookup is sent nor an updater asked
    // for, so such a ticket does not compete with a running update.
    EXPECT_TRUE(peer->httpRequests().empty());
    EXPECT_EQ(record.made, 0);
}

TEST_F(LiveSync, AMissingDestinationIsLookedUpSelectedAndSynchronised) {
    struct Case {
        const char* mode;
        std::vector<std::string> synced;
        std::vector<bool> selection;
    } cases[] = {
        {"", {"1001 GB"}, {true, false, false}},
        // Mode ALL takes every publication of the publisher that is already
        // included; GB has no choice, so only the named one.
        {"aLl", {"1001 GB"}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setConfigValue("LIVESYNCMODE", c.mode);
        // The record gathers over the life of the fixture; without this the second case would see
        // the calls of both.
        record = {};
        auto d = destination({}, {"P101"}, {"N1001"});
        std::ostringstream logged;
        testsupport::LogSinkGuard sink(&logged);
        SyncMissingPublications sync = work(ticketOf({d}));
        sync.run();
        // Logging is given back before the checks, so the stream holds the run's own output and is
        // no longer written to while it is read.
        sink.restore();
        EXPECT_TRUE(sync.result());
        // The lookup yields a country code but no country name. The name's place is filled with an
        // empty text, which keeps code and name at indexes 0 and 1 as in the other fields.
        EXPECT_EQ(texts(*d, "country"), (std::vector<std::string>{"GB", ""}));
        EXPECT_EQ(texts(*d, "publisher"), (std::vector<std::string>{"P101", "Northern Press 0"}));
        EXPECT_EQ(texts(*d, "publication"),
                  (std::vector<std::string>{"N1001", "Tägliche Zeitung 0"}));
        EXPECT_EQ(record.calls, (std::vector<std::string>{"synchroniseCountryList", "getCountries",
                                                          "getCountryPublications GB",
                                                          "setPublicationSelection GB",
                                                          "syncPublications", "commit"}));
        EXPECT_EQ(record.synced, c.synced);
        EXPECT_EQ(record.selections["GB"], c.selection);
        EXPECT_NE(logged.str().find("LIVESYNC for [Northern Press 0 - Tägliche Zeitung 0] "
                                    "succeeded"),
                  std::string::npos);
        // The password goes out with the lookups, yet must not reach the log.
        EXPECT_EQ(logged.str().find("s3cret"), std::string::npos);
    }
    const auto requests = peer->httpRequests();
    // Two cases with two lookups each: first the publisher, then the publication below that
    // publisher.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/livesync/publishers/Code_P101");
    EXPECT_EQ(requests[1].target, "/livesync/publishers/Code_P101/publications/Code_N1001");
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_TRUE(r.header("Authorization").starts_with("Basic "));
        EXPECT_TRUE(r.header("User-Agent").starts_with("Tessarin/"));
    }
}

// Once code and names are present, matching goes by name and not by code: the codes "P1" and "N1"
// with the names "Northern Press 0" and "Daily 12" still find publication 1013. The cases also fix
// how far the run gets, as the expected calls end at the step where it gives up.
TEST_F(LiveSync, FilledDestinationsAreMatchedByNameWithoutRequests) {
    // Country code and both names given: taken as missing as they are.
    struct Case {
        const char* what;
        const char* mode;
        std::shared_ptr<umessage> d;
        // With false the factory returns nullptr, and the run must end without a single updater
        // call.
        bool updater = true;
        // What syncPublications reports. With false the entries are still recorded, but no commit
        // may follow.
        bool sync = true;
        std::vector<std::string> calls;
        std::vector<std::string> synced;
        bool result;
    } cases[] = {
        {"names trimmed",
         "",
         destination({"GB", "UK"}, {"P104", "Northern Press 4 "}, {"N1004", "Padded Weekly 4"}),
         true,
         true,
         {"synchroniseCountryList", "getCountries", "getCountryPublications GB",
          "setPublicationSelection GB", "syncPublications", "commit"},
         {"1004 GB"},
         true},
        {"mode ALL in a country of choice ALL takes the publisher's all",
         "All",
         destination({"DE", ""}, {"P102", "Zeitungsverlag Süd 1"}, {"N1002", "Daily 1"}),
         true,
         true,
         {"synchroniseCountryList", "getCountries", "getCountryPublications DE",
          "setPublicationSelection DE", "syncPublications", "commit"},
         {"1002 DE", "1014 DE"},
         true},
        {"another mode takes the named one",
         "one",
         destination({"DE", ""}, {"P102", "Zeitungsverlag Süd 1"}, {"N1002", "Daily 1"}),
         true,
         true,
         {"synchroniseCountryList", "getCountries", "getCountryPublications DE",
          "setPublicationSelection DE", "syncPublications", "commit"},
         {"1002 DE"},
         true},
        {"an unknown country adds nothing",
         "",
         destination({"NO", ""}, {"P1", "Northern Press 0"}, {"N1", "Daily 12"}),
         true,
         true,
         {"synchroniseCountryList", "getCountries"},
         {},
         false},
        {"a country the server lists nothing of keeps its selection",
         "",
         destination({"AT", ""}, {"P1", "Wiener"}, {"N1", "Blatt"}),
         true,
         true,
         {"synchroniseCountryList", "getCountries", "getCountryPublications AT"},
         {},
         false},
        {"no name matches: the selection is stored again, nothing synchronised",
         "",
         destination({"GB", ""}, {"P1", "Northern Press 0"}, {"N1", "Weekly"}),
         true,
         true,
         {"synchroniseCountryList", "getCountries", "getCountryPublications GB",
          "setPublicationSelection GB"},
         {},
         false},
        {"a failed synchronisation is not committed",
         "",
         destination({"GB", ""}, {"P1", "Northern Press 0"}, {"N1", "Daily 12"}),
         true,
         false,
         {"synchroniseCountryList", "getCountries", "getCountryPublications GB",
          "setPublicationSelection GB", "syncPublications"},
         {"1013 GB"},
         false},
        {"no updater while another update runs",
         "",
         destination({"GB", ""}, {"P1", "Northern Press 0"}, {"N1", "Daily 12"}),
         false,
         true,
         {},
         {},
         false},
    };
    // AT is in the country list without an entry in publications, whereas NO is in neither. So AT
    // gets as far as getCountryPublications and stops at the empty list, while NO stops right
    // after getCountries.
    countries.push_back({"AT", "Österreich", "SELECTED"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setConfigValue("LIVESYNCMODE", c.mode);
        record = {};
        // Both switches have to be set before run(), because the factory reads them when the run
        // asks for its updater.
        noUpdater = !c.updater;
        syncResult = c.sync;
        SyncMissingPublications sync = work(ticketOf({c.d}));
        sync.run();
        EXPECT_EQ(sync.result(), c.result);
        EXPECT_EQ(record.calls, c.calls);
        EXPECT_EQ(record.synced, c.synced);
        // Holds for the refused case too: the run asks once and does not try again.
        EXPECT_EQ(record.made, 1);
    }
    EXPECT_TRUE(peer->httpRequests().empty());
}

TEST_F(LiveSync, LookupsThatFindNothingLeaveTheDestinationAlone) {
    struct Case {
        const char* what;
        std::shared_ptr<umessage> d;
        // Without a publisher or publication code nothing is asked. With both codes two requests
        // go out, even when the publisher itself is unknown.
        std::size_t requests;
    } cases[] = {
        {"no publication code", destination({}, {"P101"}, {}), 0},
        {"no publisher code", destination({"GB"}, {"", "Northern Press 0"}, {"N1001"}), 0},
        {"unknown publication (the peer sends [] with 404)", destination({}, {"P101"}, {"N1002"}),
         2},
        {"unknown publisher", destination({}, {"P999"}, {"N1001"}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the message, not of the pointer: the lookup writes into *c.d directly, and a
        // second pointer would change along with it.
        const umessage before = *c.d;
        // The peer's list keeps growing over the cases, so the difference is what counts.
        const std::size_t asked = peer->httpRequests().size();
        SyncMissingPublications sync = work(ticketOf({c.d}));
        // The user name equals part1 and part2 of the user row joined by a blank, "sample" and
        // "GB". Calling the lookup directly leaves the updater out of the picture.
        EXPECT_FALSE(sync.lookupDestination("sample GB", "s3cret pass", *c.d));
        EXPECT_EQ(*c.d, before);
        EXPECT_EQ(peer->httpRequests().size() - asked, c.requests);
    }
}

TEST_F(LiveSync, CodesTravelAsOnePathSegmentEach) {
    // A code with a space (the sample's publisher "AB C") and codes holding
    // "/", "?" and "#" reach the service whole.
    auto d = destination({}, {"AB C"}, {"N1006"});
    SyncMissingPublications sync = work(ticketOf({d}));
    EXPECT_TRUE(sync.lookupDestination("sample GB", "s3cret pass", *d));
    EXPECT_EQ(texts(*d, "publication"), (std::vector<std::string>{"N1006", "Daily 5"}));
    // This destination is not part of the ticket: lookupDestination works on the message it is
    // given. The peer knows no such codes, so the result is false, but the requests are sent and
    // show the encoding.
    auto odd = destination({}, {"A/B?C#D"}, {"1/2"});
    EXPECT_FALSE(sync.lookupDestination("sample GB", "s3cret pass", *odd));
    // Left as it is, "/" would split the code into two segments, "?" would start a query and "#"
    // would cut the rest off as a fragment. Hence %2F, %3F and %23, and %20 for the blank; the
    // separators around the codes stay plain.
    EXPECT_EQ(liveSyncTargets(),
              (std::vector<std::string>{
                  "/livesync/publishers/Code_AB%20C",
                  "/livesync/publishers/Code_AB%20C/publications/Code_N1006",
                  "/livesync/publishers/Code_A%2FB%3FC%23D",
                  "/livesync/publishers/Code_A%2FB%3FC%23D/publications/Code_1%2F2"}));
    // Encoding works on the UTF-8 bytes: "Ä" is C3 84 and becomes two escapes, while "-", ".", "_"
    // and "~" pass unchanged.
    EXPECT_EQ(encodeLiveSyncPathSegment("Ä-._~"), "%C3%84-._~");
}

TEST_F(LiveSync, ASlashIsAddedToTheServiceAddressAndAnEmptyUserSendsNoAuthorisation) {
    std::string url = peer->liveSyncURL();
    // Takes off the closing slash, which serviceURL() has to put back. Without it the relative
    // path "publishers/..." would run into the last part of the address.
    url.pop_back();
    setConfigValue("YKJSONSERVICEURL", url.c_str());
    SyncMissingPublications sync = work(ticketOf({}));
    EXPECT_EQ(sync.serviceURL().str(), peer->liveSyncURL());
    EXPECT_TRUE(sync.getJSONList("", "", "publishers/Code_P101").empty()); // 401
    // The same object asks again with a user. The earlier refusal leaves nothing behind that would
    // hinder this request.
    EXPECT_EQ(sync.getJSONList("sample GB", "s3cret pass", "publishers/Code_P101").size(), 1u);
    const auto requests = peer->httpRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_TRUE(requests[1].hasHeader("Authorization"));
    // An empty path is turned down before anything is sent, which the unchanged count of 2 below
    // confirms.
    EXPECT_TRUE(sync.getJSONList("sample GB", "s3cret pass", "").empty());
    EXPECT_EQ(peer->httpRequests().size(), 2u);
}

TEST(LiveSyncService, OnlyA2xxReplyIsRead) {
    // An error page shaped like an answer must not rename the destination.
    for (const int status : {200, 404, 500, 302}) {
        SCOPED_TRACE(status);
        // Declared before the server so that it outlives it: the handler refers to status and body
        // from the server's side. The same body answers both lookups, and if it were believed the
        // destination would get the country "ZZ".
        const std::string body = "[{\"Publisher\":{\"Name\":\"Error\",\"CountryCode\":\"ZZ\"}}]";
        peers::LoopbackServer server([&](peers::PeerConnection& connection) {
            peers::HttpRequestRecord request;
            if (!connection.readRequest(request))
                return;
            connection.server().record(request);
            connection.send(peers::httpReply(status, "Status", body));
            // One reply per connection, so the second lookup has to connect anew.
            connection.close();
        });
        setConfigValue("YKJSONSERVICEURL", server.url("/").c_str());
        // No database, ticket or factory is needed, since these tests call the lookup functions
        // directly and not run().
        SyncMissingPublications sync(nullptr, {}, WTicketT(), nullptr);
        EXPECT_EQ(sync.getJSONList("user", "pw", "publishers/Code_P1").size(),
                  status == 200 ? 1u : 0u);
        auto d = destination({}, {"P1"}, {"N1"});
        // Status 302 counts as a failure like 404 and 500, although its body would parse.
        EXPECT_EQ(sync.lookupDestination("user", "pw", *d), status == 200);
        EXPECT_EQ(texts(*d, "country").empty(), status != 200);
        // Cleared within the loop, because the server behind this address ends with the iteration.
        clearConfigValues();
    }
}

TEST(LiveSyncService, APlainHttpServiceElsewhereGetsNoRequestWithCredentials) {
    // A plain http service elsewhere gets no request at all: resolving this
    // name would fail and raise.
    setConfigValue("YKJSONSERVICEURL", "http://livesync.invalid/");
    SyncMissingPublications sync(nullptr, {}, WTicketT(), nullptr);
    auto d = destination({}, {"P1"}, {"N1"});
    // Starts as true so that the check below can succeed only if the call really returned false.
    bool found = true;
    EXPECT_NO_THROW(found = sync.lookupDestination("user", "pw", *d));
    EXPECT_FALSE(found);
    clearConfigValues();
}

TEST(LiveSyncService, TheBodyIsReadAsItIs) {
    // Exactly as long as the limit, to build the two bodies around it. The frame [{"P":""}] takes
    // 10 bytes, so with 10 characters fewer inside the body has exactly kLiveSyncBodyLimit bytes
    // and is still read. With the full text it is 10 bytes over and refused.
    const std::string big(kLiveSyncBodyLimit, 'x');
    struct Case {
        const char* what;
        std::string body;
        // A body is taken whole or not at all: the mixed array gives 0, not the one object in it.
        // So 0 stands both for a valid empty answer and for a refused one. Brackets inside texts
        // do not count as structure, and nesting of 300 objects or 5000 arrays is refused.
        std::size_t objects;
    } cases[] = {
        {"array of objects", "[{\"P\":{\"Name\":\"a\"}}, {\"Q\":1}]", 2},
        {"single object", " {\"P\":{\"Name\":\"a\"}}\r\n", 1},
        {"braces inside texts", "[{\"P\":\"}]{\\\"\"}]", 1},
        {"empty array", "[ ]", 0},
        {"array of texts", "[\"a\",\"b\"]", 0},
        {"mixed array", "[{\"P\":1},\"b\"]", 0},
        {"text after the object, as a wrapper would accept it",
         "{\"P\":{\"Name\":\"a\"}}, \"z\": 0", 0},
        {"a second object", "{\"P\":1}{\"Q\":2}", 0},
        {"closing too much", "[{\"P\":1}]]", 0},
        {"missing comma", "[{\"P\":1} {\"Q\":2}]", 0},
        {"cut", "[{\"P\":{\"Name\":\"a\"}", 0},
        {"a comment that ends the object early", "{\"P\":1 // \"\n} \"}", 0},
        {"number", "42", 0},
        {"empty", "", 0},
        {"deep", std::string(5000, '[') + std::string(5000, ']'), 0},
        {"deep objects", "[" + std::string(300, '{') + std::string(300, '}') + "]", 0},
        {"just below the limit", "[{\"P\":\"" + big.substr(0, big.size() - 10) + "\"}]", 1},
        {"above the limit", "[{\"P\":\"" + big + "\"}]", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readLiveSyncBody(c.body).size(), c.objects) << c.what;
}

// The gates of the free functions and several tickets as one run.
class LiveSyncTickets : public LiveSync {
  protected:
    // Opens every gate: the right, the preference and a configured database that is the fixture's
    // own. The test of the gates then closes one at a time.
    void SetUp() override {
        LiveSync::SetUp();
        TSPreferences& prefs = TSPreferences::instance();
        prefs.setValue("DatabaseSpec", spec.path.path());
        prefs.setValue("private1", "-1");
        prefs.setValue("LiveSync", "true");
        // The free functions take no access, settings or updater, so they get them from this host.
        // The lambdas look at the fixture when called and must be removed before it goes.
        setLiveSyncHost({[this] { return access; }, [this] { return settings; }, updaters()});
        // Replaces the window of a long operation. The work runs on a thread of its own, as it
        // would behind a window, but is joined at once, so the test can read the results without
        // locking.
        LOOMTDialog::setRunner([this](const LOOMTDialog::Action& work, const LOOMTDialog::Action&,
                                      const ustring& label, int grace) {
            ++windows;
            labels.push_back(label.str());
            EXPECT_EQ(grace, 1);
            std::thread worker(work);
            worker.join();
            // Decided after the work has ended: a cancel changes the reported result, not what was
            // done.
            return !cancel;
        });
    }
    void TearDown() override {
        // Runner and host both hold the fixture's this, so they are taken out first, before the
        // base class lets go of the access object they refer to.
        LOOMTDialog::setRunner(nullptr);
        setLiveSyncHost({});
        for (const char* key : {"DatabaseSpec", "private1", "LiveSync"})
            TSPreferences::instance().setValue(key, "");
        LiveSync::TearDown();
    }
    // Counts the runner's calls, one for each long operation started; labels holds their texts in
    // the same order.
    int windows = 0;
    bool cancel = false;
    std::vector<std::string> labels;
};

TEST_F(LiveSyncTickets, TheRightThePreferenceAndTheDatabaseGateTheRun) {
    struct Case {
        const char* key;
        const char* value;
        bool runs;
    } cases[] = {
        {"private1", "-1", true},     {"private1", "16", true},
        {"private1", "239", false},   {"private1", "junk", false},
        {"LiveSync", "false", false}, {"DatabaseSpec", "/nonexistent/tessarin.db", false},
    };
    // Each case changes one key and puts it back at the end, so a refusal can be traced to that
    // key. The values of private1 differ in the bit worth 16: -1 has it, 16 is just that bit, and
    // 239 is 255 less 16. Text that is no number gives no right.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // The value is read between lockForRead and unlockRead and copied out; the lock is
        // released before setValue is called below.
        const ustring kept = [&] {
            TSPreferences::instance().lockForRead();
            ustring v = TSPreferences::instance().value(c.key);
            TSPreferences::instance().unlockRead();
            return v;
        }();
        TSPreferences::instance().setValue(c.key, c.value);
        windows = 0;
        record = {};
        const std::size_t asked = peer->httpRequests().size();
        auto d = destination({}, {"P101"}, {"N1001"});
        EXPECT_EQ(syncMissingPublicationsForTicket(ticketOf({d})), c.runs);
        // A closed gate is noticed before a window opens, so the user sees nothing and the service
        // is not asked.
        EXPECT_EQ(windows, c.runs ? 1 : 0);
        EXPECT_EQ(peer->httpRequests().size() - asked, c.runs ? 2u : 0u);
        EXPECT_EQ(record.made, c.runs ? 1 : 0);
        TSPreferences::instance().setValue(c.key, kept);
    }
    // Cancelled: false, although the work ran to its end.
    cancel = true;
    EXPECT_FALSE(
        syncMissingPublicationsForTicket(ticketOf({destination({}, {"P101"}, {"N1001"})})));
    // The last gated case emptied the record and added nothing to it, so this "commit" comes from
    // the cancelled run.
    EXPECT_EQ(record.calls.back(), "commit");
}

// Mixes tickets that have something to look up with an empty message, a default-made ticket and a
// destination that resolves locally. None of these may stop the others from being handled in the
// one shared run.
TEST_F(LiveSyncTickets, SeveralTicketsRunOnceAndEachGetsItsOwnNames) {
    auto first = destination({}, {"P101"}, {"N1001"});
    auto local = destination({}, {"R1"}, {"N1_1"});
    auto second = destination({}, {"P102"}, {"N1002"});
    WTicketT one = ticketOf({first, local});
    WTicketT empty(std::make_shared<umessage>());
    WTicketT two = ticketOf({second});
    const umessage localBefore = *local;
    EXPECT_TRUE(syncMissingPublicationsForTickets({empty, one, WTicketT(), two}));
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(record.made, 1);
    // DE has the choice "ALL", but the mode is empty, so 1002 is taken without its neighbour 1014.
    EXPECT_EQ(record.synced, (std::vector<std::string>{"1001 GB", "1002 DE"}));
    // The tickets keep their own destinations, now with the names found.
    EXPECT_EQ(one.destinationCount(), 2u);
    EXPECT_EQ(two.destinationCount(), 1u);
    // Compares pointers: the ticket still holds the very same destination object, not a copy made
    // for the joint run.
    EXPECT_EQ(one.destination(0), first);
    EXPECT_EQ(texts(*first, "publisher"), (std::vector<std::string>{"P101", "Northern Press 0"}));
    EXPECT_EQ(texts(*second, "country"), (std::vector<std::string>{"DE", ""}));
    EXPECT_EQ(texts(*second, "publication"), (std::vector<std::string>{"N1002", "Daily 1"}));
    EXPECT_EQ(*local, localBefore);
    // Gathering the destinations must not add a field to a ticket that had none.
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(labels, (std::vector<std::string>{"Syncing missing publications"}));
}

} // namespace

namespace {

// The access object's own updater against the HG peer (the JSON lookups and
// the HG queries): the selection lands in the database, the
// synchronisation takes only the ticket's country and is published.
class LiveSyncWithUpdater : public LiveSync {
  protected:
    // Adds the user ID and country code that the HG requests carry as parameters; the lookups
    // alone do without them.
    const char* userSql() override {
        return "UPDATE user SET userID='U-4711', countryCode='GB', part1='sample', part2='GB', "
               "password='s3cret pass';";
    }
    // The addresses can be set only after the base SetUp has started the peer. The short retry
    // wait keeps a repeated request from slowing the test.
    void SetUp() override {
        LiveSync::SetUp();
        settings.syncURL = ustring(peer->syncURL());
        settings.imageURL = ustring(peer->imageURL());
        settings.retryWaitSeconds = 0.05;
        tsdbsynctest::useSampleShippedProfiles(scratch.path());
    }
    void TearDown() override {
        tsdbsynctest::forgetSampleShippedProfiles();
        LiveSync::TearDown();
    }
    // The values pass through a set, so they come out sorted and without duplicates, joined by
    // commas; no rows give an empty text. "1001 GB" thus means one distinct value, not necessarily
    // one row.
    std::string text(const char* sql) {
        std::set<ustring> values;
        access->store()->singleColumnQuery(sql, values);
        std::string out;
        for (const ustring& v : values)
            out += (out.empty() ? "" : ",") + v.str();
        return out;
    }
    // The parameters of every HG request of the ordinal.
    std::vector<std::vector<std::string>> asked(int ordinal) {
        std::vector<std::vector<std::string>> out;
        for (const peers::HGRequest& r : peer->requests())
            if (r.ordinal == ordinal)
                out.push_back(r.parameters);
        return out;
    }
};

TEST_F(LiveSyncWithUpdater, TheSelectionIsStoredAndOnlyItsCountryIsSynchronised) {
    // Taken before the run, since the proof of publication is that the shared file's stamp differs
    // afterwards.
    const DBFileStamp before = DBFileStamp::of(spec.path);
    auto d = destination({}, {"P101"}, {"N1001"});
    // Without a factory argument the run uses the updater of the access object, so from here on
    // the real database changes.
    SyncMissingPublications sync(access, settings, ticketOf({d}));
    sync.run();
    EXPECT_TRUE(sync.result());
    EXPECT_EQ(texts(*d, "country"), (std::vector<std::string>{"GB", ""}));
    // The choice was not set by the test: storing a selection for GB also marks the country as one
    // with chosen publications.
    EXPECT_EQ(text("SELECT choice FROM country WHERE code='GB';"), "SELECTED");
    EXPECT_EQ(text("SELECT publicationID || ' ' || countryCode FROM selectedPublication;"),
              "1001 GB");
    // The country's publications, then the change stamps of GB alone.
    EXPECT_EQ(asked(5), (std::vector<std::vector<std::string>>{{"GB", "U-4711"}}));
    // DE is absent here, although the service offers it, because the ticket names a publication in
    // GB.
    EXPECT_EQ(asked(6), (std::vector<std::vector<std::string>>{{"GB", "U-4711"}}));
    EXPECT_EQ(text("SELECT name FROM publisher WHERE code='P101';"), "Northern Press 0");
    EXPECT_TRUE(peer->refusals().empty());
    // Committed: the shared file was replaced; the update lock is free.
    EXPECT_FALSE(DBFileStamp::of(spec.path) == before);
    EXPECT_FALSE(access->updateLocked());
    // Another update holds the database: nothing happens.
    auto other = access->createUpdater(settings);
    // The lock is held as long as other lives, so it has to stay in scope until the blocked run is
    // over.
    ASSERT_TRUE(other);
    auto again = destination({}, {"P101"}, {"N1013"});
    SyncMissingPublications blocked(access, settings, ticketOf({again}));
    blocked.run();
    EXPECT_FALSE(blocked.result());
    // Still the selection of the first run: 1013 was not added, so the blocked run stopped before
    // storing anything.
    EXPECT_EQ(text("SELECT publicationID FROM selectedPublication;"), "1001");
}

} // namespace

namespace {

TEST(LiveSyncService, HttpsCarriesTheCredentialsToATrustedServer) {
    peers::HGPeer peer(kSample, true);
    setConfigValue("YKJSONSERVICEURL", peer.liveSyncURL().c_str());
    SyncMissingPublications sync(nullptr, {}, WTicketT(), nullptr);
    EXPECT_TRUE(sync.serviceURL().str().starts_with("https://"));
    // A certificate that is not trusted raises an error, unlike a refused status or an unreadable
    // body, which give an empty list. The same request succeeds below once the certificate is
    // added.
    EXPECT_THROW(sync.getJSONList("sample GB", "s3cret pass", "publishers/Code_P101"),
                 std::runtime_error);
    setExtraTrustedCertificates(peers::TestCertificate::instance().certificateFile());
    const auto found = sync.getJSONList("sample GB", "s3cret pass", "publishers/Code_P101");
    // Taken back right after the request and before ASSERT_EQ, which leaves the test on failure
    // and would otherwise keep the extra trust for later tests.
    setExtraTrustedCertificates("");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.front().has_field("Publisher"));
    clearConfigValues();
}

} // namespace

} // namespace live_sync_test
