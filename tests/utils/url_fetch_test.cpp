/*
 * Runs FetchURL against loopback servers and compares its true or false result, the bytes that
 * reached the output stream and the ERROR records it logged; a final table checks toAnsiString.
 * The fixture provides a scratch folder and clears the proxy variables, so that requests go
 * straight to the peer. Answers are registered on the peer by path before the fetch, and its list
 * of received requests shows afterwards what was sent. Log capture swaps the sink of the global
 * logger, so captures have to nest, the later one ending first.
 */
#include "utils/net/FetchURL.h"

#include "helpers/http_test_peer.h"
#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace url_fetch_test {

namespace {

using url_fetch_test::HttpTestAnswer;
using url_fetch_test::HttpTestPeer;

// m_lines must stay declared before m_previous: members are built in declaration order, and the
// initialiser of m_previous already hands the address of m_lines to the logger. The destructor
// puts the old sink back before m_lines goes away.
class LogCapture {
  public:
    LogCapture() : m_previous(tsu::g_logger.redirect_sink_for_testing(&m_lines)) {}
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(m_previous); }
    // The texts of the ERROR records of FetchURL.
    std::vector<std::string> errors() const {
        std::vector<std::string> found;
        std::istringstream lines(m_lines.str());
        for (std::string line; std::getline(lines, line);) {
            // A record ending in ":FetchURL:12] read error" yields "read error": the search for "]
            // " starts at the site, so earlier brackets are passed over, and the 2 skips the
            // bracket and the space.
            const std::size_t site = line.find(":FetchURL:");
            if (line.find("][ERROR][") != std::string::npos && site != std::string::npos)
                found.push_back(line.substr(line.find("] ", site) + 2));
        }
        return found;
    }

  private:
    std::ostringstream m_lines;
    std::ostream* m_previous;
};

// Collects what is written and the size of every write; can be made to fail.
class RecordingBuffer : public std::streambuf {
  public:
    std::string data;
    std::vector<std::size_t> writes;
    bool failing = false;

  protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        // Taking 0 bytes makes std::ostream::write set badbit, which is how the writing code gets
        // to see the failure.
        if (failing)
            return 0;
        writes.push_back(static_cast<std::size_t>(count));
        data.append(bytes, static_cast<std::size_t>(count));
        return count;
    }
    // The buffer has no put area, so single characters arrive here and are recorded as writes of
    // one byte.
    int_type overflow(int_type c) override {
        if (failing || traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::eof();
        char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
};

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0 and byte 256 is 1, where
// 7 * i alone would give 0 again. A lost, doubled or swapped block of 4096 bytes therefore changes
// the text.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

HttpTestAnswer ok(std::string body, HttpTestAnswer::Kind kind = HttpTestAnswer::Kind::Normal) {
    return {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n", std::move(body), kind};
}

HttpTestAnswer redirect(const std::string& location) {
    return {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n", "moved"};
}

// A loopback port on which nothing listens.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one on bind, and getsockname reads back which
    // it was. The caller gets it in host byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

const char* const kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                                       "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

class FetchURLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array.
        char templ[] = "/tmp/url_fetch_test_XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_folder = templ;
        // Loopback requests go straight to the peer unless a test says otherwise.
        for (const char* name : kProxyVariables) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv can invalidate the pointer. An empty optional
            // means the variable was unset, which TearDown keeps apart from one set to an empty
            // text.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        UFileSpecCore(m_folder.c_str()).remove();
    }

    std::string m_folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// An HTTP error status is no failure: the 404 gives true and its body is copied. The body of a
// redirect is dropped, so /moved yields the 10000 bytes of /big and not "moved".
TEST_F(FetchURLTest, CopiesBodiesOfEveryStatus) {
    HttpTestPeer peer(false, m_folder);
    const std::string big = pattern(10000);
    peer.answer("/empty", ok(""));
    peer.answer("/big", ok(big));
    peer.answer("/missing", {"HTTP/1.1 404 Not Found\r\n", "not here"});
    peer.answer("/moved", redirect("/big"));
    struct Case {
        const char* path;
        std::string body;
    };
    for (const Case& c : {Case{"/empty", ""}, Case{"/big", big}, Case{"/missing", "not here"},
                          Case{"/moved", big}}) {
        SCOPED_TRACE(c.path);
        RecordingBuffer buffer;
        std::ostream out(&buffer);
        LogCapture log;
        EXPECT_TRUE(FetchURL(ustring(peer.base_url() + c.path), out));
        EXPECT_EQ(buffer.data, c.body);
        for (std::size_t size : buffer.writes)
            EXPECT_LE(size, 4096u);
        EXPECT_TRUE(log.errors().empty());
    }
    const std::vector<std::string> requests = peer.requests();
    // Four fetches make five requests, because /moved is followed by a second one for /big.
    ASSERT_EQ(requests.size(), 5u);
    for (const std::string& head : requests) {
        EXPECT_EQ(head.rfind("GET /", 0), 0u) << head;
        EXPECT_NE(head.find("\r\nUser-Agent: Maravel Software Updater\r\n"), std::string::npos)
            << head;
    }
}

TEST_F(FetchURLTest, SecureServerNeedsATrustedCertificate) {
    HttpTestPeer peer(true, m_folder);
    peer.answer("/catalogue.json", ok("{\"plugins\": []}"));
    const ustring url(peer.base_url() + "/catalogue.json");

    FetchURLOptions trusting;
    trusting.ca_file = peer.ca_file();
    std::ostringstream body;
    EXPECT_TRUE(FetchURL(url, body, trusting));
    EXPECT_EQ(body.str(), "{\"plugins\": []}");

    // Without the test certificate among the trusted ones the server is refused
    // before any request is sent.
    LogCapture log;
    std::ostringstream refused;
    EXPECT_FALSE(FetchURL(url, refused));
    EXPECT_EQ(refused.str(), "");
    EXPECT_EQ(log.errors(), std::vector<std::string>{"open url error"});
    // The one request is that of the trusting fetch.
    EXPECT_EQ(peer.requests().size(), 1u);
}

// With no trust store (a machine without the certificate authorities, or a
// named file that is missing or empty) the client gives up right after its
// first handshake message and hangs up while the peer is still answering:
// the peer's write meets a closed connection, which must end that
// connection only, never the process by SIGPIPE. Both test peers are
// tried, each several times, since the race goes either way.
TEST_F(FetchURLTest, ClientWithoutATrustStoreHangsUpMidHandshake) {
    const std::string empty = m_folder + "/empty.pem";
    { std::ofstream touch(empty); }
    HttpTestPeer peer(true, m_folder);
    peer.answer("/catalogue.json", ok("{}"));
    peers::LoopbackServer loopback(peers::answerWith("HTTP/1.0 200 OK\r\n\r\n{}"),
                                   peers::TestCertificate::instance().serverContext());
    const std::string urls[] = {peer.base_url() + "/catalogue.json",
                                loopback.url("/catalogue.json", "https")};
    for (const std::string& url : urls) {
        for (const std::string& trust : {m_folder + "/missing.pem", empty}) {
            FetchURLOptions options;
            options.ca_file = trust;
            // Two servers, two unusable trust files and ten attempts make 40 fetches.
            for (int attempt = 0; attempt < 10; ++attempt) {
                LogCapture log;
                std::ostringstream body;
                EXPECT_FALSE(FetchURL(ustring(url), body, options)) << url << " " << trust;
                EXPECT_EQ(body.str(), "");
                EXPECT_EQ(log.errors(), std::vector<std::string>{"open url error"});
            }
        }
    }
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_TRUE(loopback.requests().empty());
}

// "open url error" stands for failures before the final body starts, "read error" for those in the
// middle of it. Comparing with a one-element list also requires exactly one ERROR record per
// fetch.
TEST_F(FetchURLTest, FailuresAnswerFalseAndLogTheirText) {
    HttpTestPeer peer(false, m_folder);
    const std::string body = pattern(6000);
    peer.answer("/hang-up", {"", "", HttpTestAnswer::Kind::HangUp});
    peer.answer("/cut", ok(body, HttpTestAnswer::Kind::Cut));
    peer.answer("/stall", ok(body, HttpTestAnswer::Kind::Stall));
    peer.answer("/to-file", redirect("file:///etc/passwd"));
    peer.answer("/loop", redirect("/loop"));
    FetchURLOptions quick;
    // Limits how long the /stall case holds up the test.
    quick.stall_timeout_seconds = 1;
    quick.connect_timeout_seconds = 5;
    struct Case {
        const char* title;
        std::string url;
        const char* error;
        std::string partial; // what stays in the output
    };
    // The cut and stalled answers deliver the first 3000 of 6000 bytes, and those stay in the
    // output although the fetch fails, so a caller must not take a non-empty output for success.
    const std::vector<Case> cases = {
        {"nobody listens", "http://127.0.0.1:" + std::to_string(closed_port()) + "/",
         "open url error", ""},
        {"closed without answer", peer.base_url() + "/hang-up", "open url error", ""},
        {"body cut short", peer.base_url() + "/cut", "read error", body.substr(0, 3000)},
        {"body stalls", peer.base_url() + "/stall", "read error", body.substr(0, 3000)},
        {"local file", "file:///etc/passwd", "open url error", ""},
        {"redirect to a local file", peer.base_url() + "/to-file", "open url error", ""},
        {"endless redirects", peer.base_url() + "/loop", "open url error", ""},
        {"empty URL", "", "open url error", ""},
        {"not a URL", "http://[::1", "open url error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        LogCapture log;
        std::ostringstream out;
        EXPECT_FALSE(FetchURL(ustring(c.url), out, quick));
        EXPECT_EQ(out.str(), c.partial);
        EXPECT_EQ(log.errors(), std::vector<std::string>{c.error});
    }
}

// A body of 10000 bytes takes at least three writes of up to 4096 bytes, yet a single "write
// error" is expected, not one per block.
TEST_F(FetchURLTest, FailingOutputStreamIsAFailure) {
    HttpTestPeer peer(false, m_folder);
    peer.answer("/big", ok(pattern(10000)));
    RecordingBuffer buffer;
    buffer.failing = true;
    std::ostream out(&buffer);
    LogCapture log;
    EXPECT_FALSE(FetchURL(ustring(peer.base_url() + "/big"), out));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"write error"});
}

TEST_F(FetchURLTest, FollowsTheProxyOfTheEnvironment) {
    HttpTestPeer proxy(false, m_folder);
    // A client sends a proxy the full URL in the request line, so the answer is registered under
    // the whole URL instead of a path. Names under .invalid do not resolve, so this text has to
    // come through the proxy.
    proxy.answer("http://updates.example.invalid/check?v=1", ok("via proxy"));
    ::setenv("http_proxy", proxy.base_url().c_str(), 1);
    std::ostringstream out;
    EXPECT_TRUE(FetchURL("http://updates.example.invalid/check?v=1", out));
    EXPECT_EQ(out.str(), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].rfind("GET http://updates.example.invalid/check?v=1 ", 0), 0u);
}

TEST(ToAnsiString, CopiesAsciiAndConvertsTheRestToWindows1252) {
    struct Case {
        const char* utf8;
        std::string ansi;
    };
    // Two characters of three bytes each give two question marks, one per character. The last
    // literal is split because a hex escape takes in as many hex digits as follow: \xFFcd would be
    // read as one escape.
    const std::vector<Case> cases = {
        {"http://host/path?q=1&r=%20", "http://host/path?q=1&r=%20"},
        {"", ""},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"}, // é and the euro sign
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},           // no exact mapping
        {"a\x7F\xC3\xBF", "a\x7F\xFF"},               // DEL starts the conversion
        {"ab\xFF"
         "cd",
         "ab"}, // stops at ill-formed UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(toAnsiString(c.utf8), c.ansi) << c.utf8;
}

} // namespace

} // namespace url_fetch_test
