// The HTTP/1.1 client and download against loopback peers: request form,
// credentials, time-outs and limits, downloads that leave nothing behind on
// failure, TLS, and both kinds of proxy.
#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/UserAgent.h"

#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

using peers::HttpRequestRecord;
using peers::LoopbackServer;
using peers::Millis;
using peers::PeerConnection;
namespace fs = std::filesystem;

// Runs the call and answers the text of the runtime_error it raised (empty
// when it did not raise).
template <class Call> std::string errorOf(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return std::string();
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

HttpClientSettings defaultSettings() {
    HttpClientSettings settings;
    settings.agent = httpUserAgent().str();
    settings.timeout = 5;
    return settings;
}

std::string reply11(int status, const std::string& reason, const std::string& body) {
    return peers::httpReply(status, reason, body, "HTTP/1.1");
}

TEST(HttpClientTest, ParseURL) {
    struct Case {
        const char* url;
        const char* host;
        const char* port;
        const char* target;
        bool secure;
    };
    const Case good[] = {
        {"http://example.com", "example.com", "80", "/", false},
        {"http://example.com:8080", "example.com", "8080", "/", false},
        {"http://example.com/a/b?x=1&y=2", "example.com", "80", "/a/b?x=1&y=2", false},
        {"https://secure.example/up", "secure.example", "443", "/up", true},
        {"https://secure.example:8443", "secure.example", "8443", "/", true},
    };
    for (const auto& c : good) {
        const HttpUrl url = parse_http_url(c.url);
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.target, c.target) << c.url;
        EXPECT_EQ(url.secure, c.secure) << c.url;
    }
    const std::string bad[] = {
        "HTTP://example.com/",
        "http://user:secret@example.com/",
        "http://user@example.com/",
        "http://example.com?x=1",
        "ftp://example.com/",
        "http://example.com:x/",
        "http://",
        "http://example.com/a\r\nX-Injected: 1",
        "http://example.com/a b",
        std::string("http://example.com/\0", 20),
    };
    for (const auto& url : bad) // (the error text, a C string, ends at a NUL)
        EXPECT_EQ(errorOf([&] { parse_http_url(url); }),
                  "Invalid or unsupported URL: " + std::string(url.c_str()));
    // A long path (server data can make one) parses without deep recursion.
    const std::string path = "/" + std::string(300000, 'a');
    EXPECT_EQ(parse_http_url("http://example.com:81" + path).target, path);
}

TEST(HttpClientTest, BasicCredentials) {
    EXPECT_EQ(proxy_basic_credentials("Aladdin", "open sesame"),
              "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(proxy_basic_credentials("", ""), "Basic Og==");
}

TEST(HttpClientTest, GetSendsTheMinimalRequest) {
    LoopbackServer server(peers::answerWith(reply11(200, "OK", "hello")));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(http_get(url, {}, defaultSettings()), "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    const HttpRequestRecord request = server.requests()[0];
    EXPECT_EQ(request.requestLine, "GET / HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "127.0.0.1"); // the host alone, whatever the port
    EXPECT_EQ(request.header("User-Agent"), "Tessarin/6.0");
    for (const char* absent : {"Content-Length", "Authorization", "Proxy-Authorization"})
        EXPECT_FALSE(request.hasHeader(absent)) << absent;
}

// A test peer serves any number of clients one after another: it limits
// only the connections open at once.
TEST(HttpClientTest, ThePeerServesMoreClientsThanItsLimitInTurn) {
    LoopbackServer server(peers::answerWith(reply11(200, "OK", "hello")));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    const std::size_t clients = 2 * LoopbackServer::kMaxConnections + 1;
    for (std::size_t i = 0; i < clients; ++i)
        ASSERT_EQ(http_get(url, {}, defaultSettings()), "hello") << i;
    EXPECT_EQ(server.requests().size(), clients);
}

TEST(HttpClientTest, PostBodyAndLength) {
    struct Case {
        std::string body;
        const char* length; // empty: no field
    };
    const Case cases[] = {{"{}", "2"}, {"", ""}, {std::string(70000, 'p'), "70000"}};
    for (const auto& c : cases) {
        LoopbackServer server(peers::answerWith(reply11(200, "OK", "done")));
        EXPECT_EQ(http_post(server.url("/api"), {}, c.body, defaultSettings()), "done");
        ASSERT_EQ(server.requests().size(), 1u);
        const HttpRequestRecord request = server.requests()[0];
        EXPECT_EQ(request.requestLine, "POST /api HTTP/1.1");
        EXPECT_EQ(request.header("Content-Length"), c.length);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST(HttpClientTest, CredentialsAreSentOnlyWhenComplete) {
    struct Case {
        const char* user;
        const char* password;
        const char* proxyUser;
        const char* proxyPassword;
        const char* authorization; // empty: none
    };
    const Case cases[] = {
        {"user", "", "", "", ""},
        {"", "secret", "", "", ""},
        {"u", "p", "", "", "Basic dTpw"},
        // Without a proxy, proxy credentials have nobody to go to.
        {"", "", "Aladdin", "open sesame", ""},
    };
    for (const auto& c : cases) {
        LoopbackServer server(peers::answerWith(reply11(200, "OK", "")));
        HttpClientSettings settings = defaultSettings();
        settings.user = c.user;
        settings.password = c.password;
        settings.proxy_user = c.proxyUser;
        settings.proxy_password = c.proxyPassword;
        http_get(server.url("/"), {}, settings);
        ASSERT_EQ(server.requests().size(), 1u);
        const HttpRequestRecord request = server.requests()[0];
        EXPECT_EQ(request.header("Authorization"), c.authorization) << c.user << c.password;
        EXPECT_FALSE(request.hasHeader("Proxy-Authorization"));
    }
}

TEST(HttpClientTest, ExtraHeadersAreSentAndChecked) {
    LoopbackServer server(peers::answerWith(reply11(200, "OK", "")));
    http_get(server.url("/"), {{"X-Trace", "on"}, {"User-Agent", "Custom/1"}, {"Accept", "a/b"}},
             defaultSettings());
    ASSERT_EQ(server.requests().size(), 1u);
    const HttpRequestRecord request = server.requests()[0];
    EXPECT_EQ(request.header("X-Trace"), "on");
    EXPECT_EQ(request.header("Accept"), "a/b");
    EXPECT_EQ(request.headerCount("User-Agent"), 1);
    EXPECT_EQ(request.header("User-Agent"), "Custom/1");

    const HttpHeaders bad[] = {
        {{"X-Bad", "a\r\nX-Injected: 1"}},
        {{"X-Bad", "a\nb"}},
        {{"Bad Name", "v"}},
        {{"X-Bad:", "v"}},
    };
    for (const auto& headers : bad)
        EXPECT_TRUE(
            startsWith(errorOf([&] { http_get(server.url("/"), headers, defaultSettings()); }),
                       "Invalid header field: "));
    HttpClientSettings badAgent = defaultSettings();
    badAgent.agent = "Tessarin\r\nX-Injected: 1";
    EXPECT_TRUE(startsWith(errorOf([&] { http_get(server.url("/"), {}, badAgent); }),
                           "Invalid header field: "));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(HttpClientTest, BodyIsReturnedWhateverTheStatus) {
    LoopbackServer notFound(peers::answerWith(reply11(404, "Not Found", "no such page")));
    EXPECT_EQ(http_get(notFound.url("/x"), {}, defaultSettings()), "no such page");

    LoopbackServer chunked(peers::answerWith("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                             "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
    EXPECT_EQ(http_get(chunked.url("/x"), {}, defaultSettings()), "hello world");
}

// Peers whose exchange fails, and the error each one must produce.
struct FailingPeer {
    const char* what;
    LoopbackServer::Handler handler;
    const char* prefix;
};

std::vector<FailingPeer> failingPeers() {
    return {
        {"silent server", [](PeerConnection& c) { c.stall(); }, "HTTP read failed: "},
        {"closed halfway through the body",
         [](PeerConnection& c) {
             HttpRequestRecord r;
             c.readRequest(r);
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
             c.close();
         },
         "HTTP read failed: "},
        {"stalled halfway through the body",
         [](PeerConnection& c) {
             HttpRequestRecord r;
             c.readRequest(r);
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
             c.stall();
         },
         "HTTP read failed: "},
        {"body over the limit", peers::answerWith(reply11(200, "OK", std::string(5000, 'x'))),
         "HTTP read failed: "},
        {"header over the limit",
         peers::answerWith("HTTP/1.1 200 OK\r\nX-Big: " + std::string(10000, 'h') +
                           "\r\nContent-Length: 0\r\n\r\n"),
         "HTTP read failed: "},
        {"not HTTP", peers::answerWith("SSH-2.0-OpenSSH\r\n\r\n"), "HTTP read failed: "},
    };
}

HttpClientSettings strictSettings() {
    HttpClientSettings settings = defaultSettings();
    settings.timeout = 1;
    settings.body_limit = 4096;
    return settings;
}

TEST(HttpClientTest, FailedExchangesRaiseWithinTheTimeout) {
    for (const auto& peer : failingPeers()) {
        LoopbackServer server(peer.handler);
        const auto start = std::chrono::steady_clock::now();
        const std::string error = errorOf([&] { http_get(server.url("/"), {}, strictSettings()); });
        EXPECT_TRUE(startsWith(error, peer.prefix)) << peer.what << ": " << error;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << peer.what;
    }
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/";
    EXPECT_TRUE(startsWith(errorOf([&] { http_get(refused, {}, defaultSettings()); }),
                           "Connection failed: "));
}

// A poll that throws ends an exchange waiting on a silent server at once,
// in every step, and hands its exception to the caller; the client never
// waits out its time-out.
TEST(HttpClientTest, AThrowingPollEndsAStalledExchange) {
    struct Stop {};
    for (const bool download : {false, true}) {
        LoopbackServer server([](PeerConnection& c) {
            HttpRequestRecord request;
            c.readRequest(request);
            c.stall(Millis(30000));
        });
        HttpClientSettings settings = defaultSettings();
        settings.timeout = 60;
        const auto start = std::chrono::steady_clock::now();
        settings.poll = [start] {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300))
                throw Stop();
        };
        const std::string target =
            (fs::temp_directory_path() / ("tspoll-" + std::to_string(::getpid()) + ".bin"))
                .string();
        EXPECT_THROW(download ? http_download_to_file(server.url("/"), target, settings)
                              : void(http_get(server.url("/"), {}, settings)),
                     Stop);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST(ServiceTrust, CredentialsGoOnlyOverHttpsOrLoopback) {
    using T = UrlTrust;
    const std::pair<const char*, UrlTrust> cases[] = {
        {"https://hg.example.com/hg?getdata", T::https},
        {"https://any/", T::https},
        {"HTTPS://any:8443", T::https},
        {"https://[2001:db8::1]:443/x", T::https},
        {"http://127.0.0.1:8080/hg?getdata", T::loopbackHttp},
        {"http://127.12.0.1/x", T::loopbackHttp},
        {"http://localhost/hg", T::loopbackHttp},
        {"http://localhost:8080/x", T::loopbackHttp},
        {"http://LOCALHOST:81/", T::loopbackHttp},
        {"HTTP://localhost/x", T::loopbackHttp},
        {"http://[::1]:1/", T::loopbackHttp},
        {"http://[::1]", T::loopbackHttp},
        {"http://localhost?x=1", T::loopbackHttp},
        // The host is what follows the user information.
        {"http://127.0.0.1:80@remote/", T::refused},
        {"http://localhost@remote/x", T::refused},
        {"http://remote@localhost/x", T::refused},
        {"https://user@any/", T::refused},
        {"http://remote/", T::refused},
        {"http://hg.example.com/hg?getdata", T::refused},
        {"http://127.0.0.1.evil/", T::refused},
        {"http://127.0.0.1.example.test/", T::refused},
        {"http://127.example.test/", T::refused},
        {"http://localhost./", T::refused},
        {"http://localhost.evil/", T::refused},
        {"http://127.0.0.256/", T::refused},
        {"http://127.0.0/", T::refused},
        {"http://10.0.0.1/", T::refused},
        {"http://[::2]/", T::refused},
        {"http://[::1/", T::refused},
        {"http://[::1]x/", T::refused},
        {"http://[::1]:99999/", T::refused},
        {"http://localhost:8o/", T::refused},
        {"http://localhost:80:81/", T::refused},
        {"http://%6c%6fcalhost/", T::refused},
        {"http://127.0.0.1%2eevil/", T::refused},
        {"http://localhost\\@remote/", T::refused},
        {"http://localhost\t/", T::refused},
        {"http://local host/", T::refused},
        {"http:localhost/", T::refused},
        {"http:///x", T::refused},
        {"https://", T::refused},
        {"httpx://localhost/", T::refused},
        {"ftp://127.0.0.1/", T::refused},
        {"", T::refused},
    };
    // Each address by each route: directly, through a proxy on this machine
    // and through one elsewhere. Only https passes a proxy elsewhere, which
    // reads a plain request whole.
    for (const auto& [url, trust] : cases) {
        EXPECT_EQ(urlTrust(url), trust) << url;
        EXPECT_EQ(maySendCredentials(url, ""), trust != T::refused) << url;
        EXPECT_EQ(maySendCredentials(url, "127.0.0.1"), trust != T::refused) << url;
        EXPECT_EQ(maySendCredentials(url, "proxy.example.com"), trust == T::https) << url;
    }
}

TEST(ServiceTrust, APlainRequestGoesOnlyThroughAProxyOnThisMachine) {
    // The proxy's address is judged as the client connects to it: a name or
    // number that is not the loopback interface's counts as elsewhere, even
    // one that happens to reach this machine ("0.0.0.0", the host's name).
    const std::pair<const char*, bool> proxies[] = {
        {"127.0.0.1", true},
        {"127.3.4.5", true},
        {"localhost", true},
        {"LocalHost", true},
        {"::1", true},
        {"[::1]", true},
        {"0.0.0.0", false},
        {"10.0.0.1", false},
        {"proxy.example.com", false},
        {"127.0.0.1.evil", false},
        {" 127.0.0.1", false},
        {"localhost.", false},
        {"http://127.0.0.1", false},
        {"127.0.0.1:3128", false},
    };
    for (const auto& [proxy, local] : proxies) {
        EXPECT_EQ(maySendCredentials("http://127.0.0.1:8080/hg?getdata", proxy), local) << proxy;
        EXPECT_TRUE(maySendCredentials("https://hg.example.com/hg", proxy)) << proxy;
        EXPECT_FALSE(maySendCredentials("http://hg.example.com/hg", proxy)) << proxy;
    }
}

// ---- downloads -------------------------------------------------------------------------

class HttpDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("tsdownload-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
        m_target = (m_folder / "profile.icc").string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_folder;
    std::string m_target;
};

TEST_F(HttpDownloadTest, BodyReplacesTheFileWhole) {
    std::string content;
    for (int i = 0; i < 300000; ++i)
        content.push_back(static_cast<char>(i * 31));
    std::ofstream(m_target) << "old content";
    LoopbackServer server(peers::answerWith(reply11(200, "OK", content)));
    HttpClientSettings settings = defaultSettings();
    settings.user = "u";
    settings.password = "p";
    http_download_to_file(server.url("/profiles/a.icc"), m_target, settings);
    EXPECT_EQ(contentOf(m_target), content);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"profile.icc"});
    ASSERT_EQ(server.requests().size(), 1u);
    const HttpRequestRecord request = server.requests()[0];
    EXPECT_EQ(request.requestLine, "GET /profiles/a.icc HTTP/1.1");
    EXPECT_EQ(request.header("Authorization"), "Basic dTpw");
}

TEST_F(HttpDownloadTest, FailureLeavesNoFileBehind) {
    auto peersToTry = failingPeers();
    peersToTry.push_back({"error page", peers::answerWith(reply11(404, "Not Found", "error page")),
                          "Download failed: "});
    peersToTry.push_back(
        {"server error", peers::answerWith(reply11(500, "Oops", "trace")), "Download failed: "});
    for (const auto& peer : peersToTry) {
        for (bool existing : {false, true}) {
            if (existing)
                std::ofstream(m_target) << "old content";
            LoopbackServer server(peer.handler);
            const std::string error = errorOf(
                [&] { http_download_to_file(server.url("/a.icc"), m_target, strictSettings()); });
            EXPECT_TRUE(startsWith(error, peer.prefix)) << peer.what << ": " << error;
            if (existing) {
                EXPECT_EQ(contentOf(m_target), "old content") << peer.what;
                EXPECT_EQ(namesInFolder(), std::vector<std::string>{"profile.icc"}) << peer.what;
                fs::remove(m_target);
            } else {
                EXPECT_TRUE(namesInFolder().empty()) << peer.what;
            }
        }
    }
}

TEST_F(HttpDownloadTest, UnwritableFolderIsReported) {
    LoopbackServer server(peers::answerWith(reply11(200, "OK", "data")));
    const std::string target = (m_folder / "missing" / "a.icc").string();
    EXPECT_TRUE(startsWith(
        errorOf([&] { http_download_to_file(server.url("/a.icc"), target, defaultSettings()); }),
        "Failed to open file for writing: "));
}

// ---- TLS and proxies -------------------------------------------------------------------

TEST(HttpClientTest, SecureExchangeVerifiesTheServer) {
    const auto& trusted = peers::TestCertificate::instance();
    HttpClientSettings settings = defaultSettings();
    settings.ca_file = trusted.certificateFile();
    {
        LoopbackServer server(peers::answerWith(reply11(200, "OK", "secure hello")),
                              trusted.serverContext());
        EXPECT_EQ(http_post(server.url("/api", "https"), {}, "{}", settings), "secure hello");
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].body, "{}");
    }
    {
        LoopbackServer server(peers::answerWith(reply11(200, "OK", "")),
                              peers::TestCertificate::untrusted().serverContext());
        settings.user = "u";
        settings.password = "p";
        EXPECT_TRUE(startsWith(errorOf([&] { http_get(server.url("/", "https"), {}, settings); }),
                               "TLS handshake failed: "));
        EXPECT_TRUE(server.requests().empty()); // the credentials never left
    }
}

HttpClientSettings proxySettings(const LoopbackServer& proxy) {
    HttpClientSettings settings = defaultSettings();
    settings.proxy_address = "127.0.0.1";
    settings.proxy_port = proxy.port();
    settings.proxy_user = "Aladdin";
    settings.proxy_password = "open sesame";
    settings.ca_file = peers::TestCertificate::instance().certificateFile();
    return settings;
}

TEST(HttpClientTest, ForwardingProxyGetsAbsoluteTargetAndCredentials) {
    LoopbackServer proxy(peers::answerWith(reply11(200, "OK", "via proxy")));
    EXPECT_EQ(http_get("http://origin.example:8080/x?y=1", {}, proxySettings(proxy)), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const HttpRequestRecord request = proxy.requests()[0];
    EXPECT_EQ(request.requestLine, "GET http://origin.example:8080/x?y=1 HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "origin.example");
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

LoopbackServer::Handler tunnelProxy(std::string connectReply) {
    return [connectReply](PeerConnection& c) {
        HttpRequestRecord connect;
        if (!c.readRequest(connect))
            return;
        c.server().record(connect);
        c.send(connectReply);
        if (connectReply.find(" 200 ") == std::string::npos ||
            !c.startTLS(peers::TestCertificate::instance().serverContext()))
            return;
        HttpRequestRecord inner;
        if (!c.readRequest(inner))
            return;
        c.server().record(inner);
        c.send(reply11(200, "OK", "tunnelled"));
        c.close();
    };
}

TEST(HttpClientTest, TunnelKeepsProxyCredentialsAtTheProxy) {
    LoopbackServer proxy(tunnelProxy("HTTP/1.1 200 Connection established\r\n\r\n"));
    EXPECT_EQ(http_get("https://localhost:8443/x", {}, proxySettings(proxy)), "tunnelled");
    ASSERT_EQ(proxy.requests().size(), 2u);
    const HttpRequestRecord connect = proxy.requests()[0];
    const HttpRequestRecord inner = proxy.requests()[1];
    EXPECT_EQ(connect.requestLine, "CONNECT localhost:8443 HTTP/1.1");
    EXPECT_EQ(connect.header("Proxy-Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(inner.requestLine, "GET /x HTTP/1.1");
    EXPECT_FALSE(inner.hasHeader("Proxy-Authorization"));

    LoopbackServer refusing(tunnelProxy("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                        "Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(errorOf([&] { http_get("https://localhost:8443/x", {}, proxySettings(refusing)); }),
              "Connection failed: proxy refused the tunnel: 407 Proxy Authentication Required");
}

} // namespace
