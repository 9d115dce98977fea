// Booking and metadata queries against loopback peers of the service:
// what the request carries, how replies convert, and that a failed request
// (transport, time-out, non-2xx, not JSON) yields no reply and names its
// cause without ever showing the password.
#include "ticketHandling/BookingQuery.h"
#include "ticketHandling/MetadataDefinition.h"
#include "ticketHandling/UserFields.h"

#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"
#include "ticket_test_support.h"
#include "utils/net/HttpClient.h"
#include "utils/net/UserAgent.h"

#include <chrono>
#include <memory>

using namespace tickettest;
using peers::LoopbackServer;
using peers::PeerConnection;

namespace {

// Tests search error texts, log lines and request bodies for this exact text, so it has to be one
// that would not turn up there by chance.
constexpr const char* kPassword = "s3cret-PW";

// Configuration values for one scope. The destructor clears values instead of putting earlier ones
// back, and names none of them, so scopes are used one after another and not nested: the end of an
// inner one would take the outer one's settings with it.
class ConfigScope {
  public:
    ConfigScope(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [key, value] : values)
            setConfigValue(key, ustring(value));
    }
    ~ConfigScope() { clearConfigValues(); }
};

// The reason phrase is "OK" for 200 alone and "Error" for any other status; the tests look for the
// number, not the phrase.
std::string reply(int status, const std::string& body) {
    return peers::httpReply(status, status == 200 ? "OK" : "Error", body, "HTTP/1.1");
}

// Runs one booking query with the settings it needs and returns the reply; the outcome goes to
// result. The timeout is text because that is how the setting is held, and an empty caFile stands
// for no configured CA file.
umessage query(BookingQueryResult& result, const std::string& url, const char* timeout = "5",
               const std::string& caFile = "") {
    // Has to outlive the call below, as its destructor clears the address, time-out and CA file.
    ConfigScope config(
        {{"METADATAQUERYURL", url}, {"TIMEOUT", timeout}, {"METADATACAFILE", caFile}});
    umessage parameters;
    parameters.append<ustring>("BkNo", umessage_details::type_string, "B 1");
    umessage answer;
    // A field left over from before the query. The failure tests expect an empty answer, so they
    // also prove that a failed query clears what the caller passed in, not just that it adds
    // nothing.
    answer.add_string("stale", "x");
    result = queryBookingNumber("plug", "first second", kPassword, parameters, answer);
    return answer;
}

// Checks the request as the peer received it: method, encoded target, headers and the JSON body.
TEST(BookingQuery, RequestCarriesTheFiveFieldsWithBasicAuth) {
    DataFolder data;
    LoopbackServer server(peers::answerWith(reply(200, R"({"destinations":[]})")));
    BookingQueryResult result;
    // The space and the brackets are not allowed raw in a request target, so the peer must see
    // them as %20, %5B and %5D while the slashes stay.
    query(result, server.url("/book ing/[q]"));
    EXPECT_TRUE(result.error.empty()) << result.error;
    // Stops the test when no request came, since front() on an empty list is undefined.
    ASSERT_TRUE(server.waitForRequests(1));
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/book%20ing/%5Bq%5D");
    // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
    // with".
    EXPECT_EQ(request.header("Authorization").rfind("Basic ", 0), 0u);
    EXPECT_EQ(request.header("User-Agent").rfind("Tessarin/", 0), 0u)
        << request.header("User-Agent");
    umessage body = fromJson(request.body);
    // Compares the whole list, so an additional field fails the test just as a lacking one does.
    EXPECT_EQ(body.names(), (std::vector<ustring>{"parameters", "password", "plugincode",
                                                  "pluginmethod", "username"}));
    EXPECT_EQ(body.string_value("pluginmethod"), "GetBookingInfo");
    EXPECT_EQ(body.string_value("username"), "first second");
    EXPECT_EQ(body.get_message("parameters").string_value("BkNo"), "B 1");
}

// Lengths arrive as numbers or as strings, with or without a unit. The three destinations cover
// millimetres with a bleed, no unit with half a bleed size, and values that are not finite
// numbers.
TEST(BookingQuery, RepliesConvertToPoints) {
    DataFolder data;
    LoopbackServer server(peers::answerWith(reply(200, R"({"destinations":[
        {"uom":"mm","width":"100","depth":50,"bleed-width":106,"bleed-depth":"56",
         "BkNo":{"value":"B1"},"Cmts":{"value":""},"publication":"N1_1"},
        {"width":72,"depth":"36","bleed-width":70},
        {"uom":"mm","width":"nan","depth":"1e999"}]})")));
    BookingQueryResult result;
    umessage answer = query(result, server.url("/"));
    ASSERT_TRUE(result.error.empty()) << result.error;
    const umessage first = answer.message_at("destinations", 0);
    const double mm = 72.0 / 25.4;
    EXPECT_DOUBLE_EQ(first.double_value("width"), 100 * mm);
    EXPECT_DOUBLE_EQ(first.double_value("depth"), 50 * mm);
    // The bleed on each side is half of what the bleed size exceeds the trim size by: (106 - 100)
    // / 2 = 3 mm across and (56 - 50) / 2 = 3 mm down. The subtraction and halving may round,
    // hence a tolerance instead of an exact comparison.
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_NEAR(first.double_or("bleed", i, 0), 3 * mm, 1e-9);
    // A booking field moves from the top level of the destination to userFields, where it also
    // gets a title that the reply did not carry.
    EXPECT_EQ(stringAtPathOr(first, "userFields/BkNo/value", ""), "B1");
    EXPECT_EQ(stringAtPathOr(first, "userFields/BkNo/title", ""), "Booking #");
    EXPECT_FALSE(first.has_field("Cmts"));
    // Without a unit the numbers count as points, so 72 stays 72. A bleed width without a bleed
    // depth yields no bleed at all.
    const umessage second = answer.message_at("destinations", 1);
    EXPECT_EQ(second.double_value("width"), 72);
    EXPECT_FALSE(second.has_field("bleed"));
    // "nan" is not a number and "1e999" is beyond the range of a double (about 1.8e308); both
    // fields are dropped instead of reaching the layout as NaN or infinity.
    const umessage third = answer.message_at("destinations", 2);
    EXPECT_FALSE(third.has_field("width"));
    EXPECT_FALSE(third.has_field("depth"));
}

// Every failed request leaves no reply at all and names its cause; no log
// line and no cause text holds the password.
TEST(BookingQuery, FailedRequestsDiscardTheReply) {
    DataFolder data;
    // The bodies are chosen so that only the intended check can reject them: the 500 reply holds
    // valid JSON with a destination, and the "not JSON" one has status 200 but breaks off after a
    // complete destination.
    struct Case {
        const char* name;
        LoopbackServer::Handler handler;
        const char* cause;
    } cases[] = {
        {"500", peers::answerWith(reply(500, R"({"destinations":[{"publication":"X"}]})")),
         "HTTP status 500"},
        {"not JSON", peers::answerWith(reply(200, R"({"destinations":[{"publication":"X"}],)")),
         "not JSON"},
        {"stall",
         [](PeerConnection& c) {
             // Reading the request first puts the client into its wait for the reply, so the stall
             // is met as a read failure and not while sending.
             peers::HttpRequestRecord request;
             c.readRequest(request);
             c.stall(peers::Millis(10000));
         },
         "HTTP read failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.handler);
        LogCapture log;
        BookingQueryResult result;
        const auto start = std::chrono::steady_clock::now();
        umessage answer = query(result, server.url("/"), "1");
        // With a time-out of 1 second the query must end well before the 10 seconds of the stall;
        // 8 seconds leaves room for a slow machine and still tells the two apart.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_TRUE(answer.empty()) << answer.one_line();
        EXPECT_NE(result.error.find(c.cause), ustring::npos) << result.error;
        EXPECT_EQ(result.error.find(kPassword), ustring::npos);
        EXPECT_FALSE(log.contains(kPassword));
    }
    // A refused connection has no peer to answer it, so this case stands outside the table and
    // uses a port nobody listens on.
    BookingQueryResult refused;
    query(refused, "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/");
    EXPECT_NE(refused.error.find("Connection failed"), ustring::npos) << refused.error;
}

// Over https the service's certificate must verify against the configured
// CA file (or the system's); a service that does not gets no request, and
// the query fails with the handshake's cause instead of taking the reply.
TEST(BookingQuery, SecureServiceMustVerify) {
    DataFolder data;
    const auto& trusted = peers::TestCertificate::instance();
    const auto& untrusted = peers::TestCertificate::untrusted();
    // presented is the certificate context the peer serves with, caFile the configured setting.
    // The last two rows present the same certificate as the first, so their failure comes from the
    // CA setting alone.
    struct Case {
        const char* name;
        ssl_ctx_st* presented;
        std::string caFile;
        bool answered;
    } cases[] = {
        {"trusted", trusted.serverContext(), trusted.certificateFile(), true},
        {"untrusted", untrusted.serverContext(), trusted.certificateFile(), false},
        {"no CA file", trusted.serverContext(), "", false},
        {"CA file missing", trusted.serverContext(), data.path() + "/missing.pem", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(
            peers::answerWith(reply(200, R"({"destinations":[{"publication":"N1_1"}]})")),
            c.presented);
        BookingQueryResult result;
        const umessage answer = query(result, server.url("/", "https"), "5", c.caFile);
        // Starts at 0 because a failed query leaves no "destinations" field to count.
        uint64_t destinations = 0;
        answer.value_count("destinations", destinations);
        if (c.answered) {
            EXPECT_TRUE(result.error.empty()) << result.error;
            EXPECT_EQ(destinations, 1u);
            EXPECT_EQ(server.requests().size(), 1u);
        } else {
            // Position 0 means that the error text begins with the handshake's cause.
            EXPECT_EQ(result.error.find("TLS handshake failed"), 0u) << result.error;
            EXPECT_TRUE(answer.empty()) << answer.one_line();
            EXPECT_TRUE(server.requests().empty()); // the password never left
        }
    }
}

// The preferences' proxy for one test: 127.0.0.1 at the port given; the
// preferences are put back as they were afterwards.
class ProxyScope {
  public:
    explicit ProxyScope(int port) {
        // The copy is taken before the first change, and it covers all preferences, so the
        // destructor also undoes other changes made during the scope.
        mSaved.copyAll(TSPreferences::instance());
        TSPreferences& preferences = TSPreferences::instance();
        preferences.setValue("UseProxy", "true");
        preferences.setValue("ProxyAddress", "127.0.0.1");
        preferences.setValue("ProxyPort", ustring(std::to_string(port)));
    }
    ~ProxyScope() { TSPreferences::instance().copyAll(mSaved); }

  private:
    TSPreferences mSaved;
};

// The service's user name and password go over https, or plain http on this
// machine, and nowhere else: a plain-http address on another machine (here
// reached through a loopback proxy, which would see them) gets no request
// from the booking query nor from the metadata-definition download.
TEST(ServiceCredentials, GoOnlyOverHttpsOrToThisMachine) {
    DataFolder data;
    const auto& authority = peers::TestCertificate::instance();
    // In the rows with viaProxy the peer plays the proxy, so any request that did leave for the
    // other machine would be recorded there and counted.
    struct Case {
        const char* name;
        bool tls;
        bool viaProxy;
        std::string address; // the service's address; empty: the peer's own
        bool sent;
    };
    const Case cases[] = {
        {"plain http on this machine", false, false, "", true},
        {"plain http to localhost", false, false, "localhost", true},
        {"https on this machine", true, false, "", true},
        {"plain http to another machine", false, true, "http://bookings.test/q", false},
        {"plain http to another machine, port given", false, true, "http://bookings.test:8080/q",
         false},
        {"plain http to a host that only starts like this machine", false, true,
         "http://127.0.0.1.bookings.test/q", false},
    };
    const std::string basic = proxy_basic_credentials("first second", kPassword);
    for (const Case& c : cases) {
        // The booking query and the definition download are separate clients, so every row runs
        // once for each.
        for (const bool booking : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (booking ? ", booking query" : ", definitions"));
            // Each client gets a reply in the form it accepts. The definition array holds one
            // entry, so an entry count of 1 shows that the download was taken and 0 that it was
            // not.
            LoopbackServer server(
                peers::answerWith(reply(200, booking ? R"({"destinations":[]})" : R"([{"a":1}])")),
                c.tls ? authority.serverContext() : nullptr);
            // Three ways to the address: the peer's own by default, the name localhost with the
            // peer's port, or the row's text unchanged.
            std::string url = server.url("/q", c.tls ? "https" : "http");
            if (c.address == "localhost")
                url = "http://localhost:" + std::to_string(server.port()) + "/q";
            else if (!c.address.empty())
                url = c.address;
            // Held by pointer so that the proxy is set only in the rows that need it, yet stays in
            // force until the end of the round.
            std::unique_ptr<ProxyScope> proxy;
            if (c.viaProxy)
                proxy = std::make_unique<ProxyScope>(server.port());
            LogCapture log;
            if (booking) {
                BookingQueryResult result;
                query(result, url, "5", authority.certificateFile());
                EXPECT_EQ(result.error.empty(), c.sent) << result.error;
                if (!c.sent)
                    EXPECT_NE(result.error.find("not https"), ustring::npos) << result.error;
            } else {
                ConfigScope config({{"METADATADEFINITIONURL", url},
                                    {"METADATACAFILE", authority.certificateFile()}});
                fetchMetadataDefinition("first second", kPassword);
                // The fetch returns no result; its outcome shows only in the entries read
                // afterwards.
                EXPECT_EQ(metadataDefinitionEntries().size(), c.sent ? 1u : 0u);
            }
            if (c.sent)
                EXPECT_TRUE(server.waitForRequests(1));
            const auto requests = server.requests();
            EXPECT_EQ(requests.size(), c.sent ? 1u : 0u);
            // EXPECT_EQ above does not stop the test, so the list may still be empty here.
            if (c.sent && !requests.empty()) {
                EXPECT_EQ(requests[0].header("Authorization"), basic);
                // The booking query carries the password in its JSON body as well as in the
                // header; for the definitions only the header is checked.
                if (booking)
                    EXPECT_NE(requests[0].body.find(kPassword), std::string::npos);
            }
            EXPECT_FALSE(log.contains(kPassword));
        }
    }
}

// Leading digits count and the rest is ignored, so "30s" gives 30. Empty, zero, negative and
// non-numeric texts fall back to 120 seconds.
TEST(BookingQuery, TimeoutSetting) {
    struct Case {
        const char* text;
        int seconds;
    } cases[] = {{"", 120}, {"0", 120}, {"-5", 120}, {"30s", 30}, {"abc", 120}, {"7", 7}};
    for (const Case& c : cases) {
        ConfigScope config({{"TIMEOUT", c.text}});
        EXPECT_EQ(bookingTimeoutSetting(), c.seconds) << c.text;
    }
}

// The order of the cases matters: the first leaves two entries, so the 0 expected from the next
// shows that a new fetch replaces the earlier entries.
TEST(MetadataDefinition, DownloadsOfEveryKind) {
    struct Case {
        const char* name;
        std::string body;
        std::size_t entries;
    } cases[] = {{"array", R"([{"pcode":"R1","ncode":["*"],"plugin":"A"},{"plugin":"B"}])", 2},
                 {"empty", "[]", 0},
                 {"garbage", "<html>", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(peers::answerWith(reply(200, c.body)));
        ConfigScope config({{"METADATADEFINITIONURL", server.url("/defs")}});
        fetchMetadataDefinition("u", kPassword);
        EXPECT_EQ(metadataDefinitionEntries().size(), c.entries);
        EXPECT_EQ(metadataDefinitionEntries().size(), c.entries); // cached
    }
    // With no address configured, a fetch leaves the list empty.
    ConfigScope none({{"METADATADEFINITIONURL", ""}});
    fetchMetadataDefinition("u", kPassword);
    EXPECT_TRUE(metadataDefinitionEntries().empty());
}

TEST(MetadataDefinition, SecureServiceMustVerify) {
    const auto& trusted = peers::TestCertificate::instance();
    // The CA file is the same in both rounds; only the certificate presented by the peer changes.
    // The refused one must yield neither an entry nor a recorded request.
    for (ssl_ctx_st* presented :
         {trusted.serverContext(), peers::TestCertificate::untrusted().serverContext()}) {
        const bool isTrusted = presented == trusted.serverContext();
        SCOPED_TRACE(isTrusted ? "trusted" : "untrusted");
        LoopbackServer server(peers::answerWith(reply(200, R"([{"plugin":"A"}])")), presented);
        ConfigScope config({{"METADATADEFINITIONURL", server.url("/defs", "https")},
                            {"METADATACAFILE", trusted.certificateFile()}});
        fetchMetadataDefinition("u", kPassword);
        EXPECT_EQ(metadataDefinitionEntries().size(), isTrusted ? 1u : 0u);
        EXPECT_EQ(server.requests().size(), isTrusted ? 1u : 0u);
    }
}

// A stalled download ends the waiting reader at the overall deadline.
TEST(MetadataDefinition, StalledDownloadEndsAtTheDeadline) {
    LoopbackServer server([](PeerConnection& c) {
        peers::HttpRequestRecord request;
        c.readRequest(request);
        c.stall(peers::Millis(20000));
    });
    ConfigScope config({{"METADATADEFINITIONURL", server.url("/defs")}});
    // Set before the fetch. 500 ms lies far below both the 5 second limit checked and the 20
    // second stall, so ending in time can only be due to the deadline.
    setMetadataDefinitionDeadline(std::chrono::milliseconds(500));
    fetchMetadataDefinition("u", kPassword);
    // Timing starts after the fetch, so it covers just the read of the entries, which is where the
    // wait takes place.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(metadataDefinitionEntries().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // No scope object puts the deadline back, so the checks above are EXPECT and not ASSERT: a
    // failing ASSERT would return early and leave 500 ms in force for later tests.
    setMetadataDefinitionDeadline(std::chrono::milliseconds(120000));
}

} // namespace
