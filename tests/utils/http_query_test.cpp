// TCPQuery (HTTP/1.0 requests and the multipart upload) and the process-wide
// user agent, against loopback peers: direct, through a forwarding proxy,
// through a CONNECT tunnel, and over TLS.
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/net/HTTPProxyInfo.h"
#include "utils/net/HttpClient.h"
#include "utils/net/TCPQuery.h"
#include "utils/net/UserAgent.h"
#include "utils/system/BuildInfo.h"

#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"
#include "peers/UploadForm.h"

#include "../support/pipe_watchdog.h"

#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace http_query_test {

namespace {

using peers::HttpRequestRecord;
using peers::LoopbackServer;
using peers::Millis;
using peers::PeerConnection;

ustring U(const std::string& text) {
    return ustring(std::string_view(text));
}

class QuietLog {
  public:
    QuietLog() : m_previous(tsu::g_logger.redirect_sink_for_testing(&m_lines)) {}
    ~QuietLog() { tsu::g_logger.redirect_sink_for_testing(m_previous); }

  private:
    std::ostringstream m_lines;
    std::ostream* m_previous;
};

// ---- URL helpers ----------------------------------------------------------------------

TEST(TCPQueryTest, ParseURLTakesHostAndPort) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        bool secure;
    };
    const Case cases[] = {
        {"HTTP://Example:8080/path/x", "Example", 8080, false},
        {"http://host.example/a:b", "host.example", 80, false},
        {"http://host.example", "host.example", 80, false},
        {"http://host.example:abc/x", "host.example", 80, false},
        {"http://host.example:0/x", "host.example", 80, false},
        {"http://host.example:99999/x", "host.example", -1, false}, // refused at connect
        {"https://secure.example/up", "secure.example", 443, true},
        {"HTTPS://secure.example:8443", "secure.example", 8443, true},
        {"ftp://files.example/x", "", 80, false},
        {"host.example/x", "", 80, false},
        {"http://evil.example\r\nX-Injected: 1/x", "", 80, false},
        {"http://evil.example/x\ny", "", 80, false},
    };
    for (const auto& c : cases) {
        ustring host("unchanged");
        int port = 1;
        bool secure = !c.secure;
        TCPQuery::parseURL(c.url, host, port, secure);
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(secure, c.secure) << c.url;
    }
}

TEST(TCPQueryTest, URLEscapeAndBase64) {
    EXPECT_EQ(url_escape("http://h/a b[c]\\{d}%41"), "http://h/a%20b%5Bc%5D%5C%7Bd%7D%41");
    EXPECT_EQ(url_escape(""), "");
    EXPECT_EQ(encodeBase64("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(encodeBase64(ustring("\xff\x00\x01", 3)), "/wAB");
}

// ---- user agent ----------------------------------------------------------------------

TEST(UserAgentTest, DefaultReplacementAndRefusal) {
    const ustring original = httpUserAgent();
    EXPECT_EQ(original, "Tessarin/6.0");
    EXPECT_EQ(applicationUserAgent(), ustring("Tessarin/") + tsu::buildVersion());
    EXPECT_TRUE(setHttpUserAgent("Tessarin/7.1.2.3"));
    EXPECT_EQ(httpUserAgent(), "Tessarin/7.1.2.3");
    EXPECT_FALSE(setHttpUserAgent("Tessarin/7\r\nX-Injected: 1"));
    EXPECT_FALSE(setHttpUserAgent(ustring("Tessarin/7\0x", 11)));
    EXPECT_EQ(httpUserAgent(), "Tessarin/7.1.2.3");
    setHttpUserAgent(original);
}

// ---- response header -------------------------------------------------------------------

TEST(TCPQueryTest, ReadResponseHeaderAcceptsOrThrows) {
    struct Case {
        std::string response;
        int status;        // 0: throws
        const char* error; // expected text when it throws
        const char* rest;  // what stays in the stream
    };
    const std::string longLine = "HTTP/1.0 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n";
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nServer: peer\r\nX-A: b\r\n\r\nBODY", 200, "", "BODY"},
        {"HTTP/1.0 200 OK\nServer: peer\n\nBODY", 200, "", "BODY"},
        {"HTTP/1.1 100 Continue\r\n\r\n", 100, "", ""},
        {"HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 302, "", ""},
        {"HTTP/1.1 307 Temporary Redirect\r\n\r\n", 307, "", ""},
        {"HTTP/1.0 404 Not Found\r\n\r\nmissing", 0, "404: Not Found", "\r\nmissing"},
        {"HTTP/1.0 500 Internal Server Error\r\n\r\n", 0, "500: Internal Server Error", "\r\n"},
        {"HTTP/1.0 303 See Other\r\n\r\n", 0, "303: See Other", "\r\n"},
        {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\nX", 0,
         "connection error", "X"},
        {"no status here\r\n\r\n", 0, "connection error", "\r\n"},
        {"", 0, "connection error", ""},
        {"HTTP/1.0 200 OK\r\nServer: peer\r\n", 0, "connection error", ""},
        {longLine, 0, "connection error", nullptr},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.response);
        if (c.status) {
            EXPECT_EQ(TCPQuery::readResponseHeader(in), c.status) << c.response;
        } else {
            try {
                TCPQuery::readResponseHeader(in);
                ADD_FAILURE() << "accepted: " << c.response;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error) << c.response;
            }
        }
        if (c.rest) {
            in.clear();
            std::string rest((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            EXPECT_EQ(rest, c.rest) << c.response;
        }
    }
}

// ---- requests against peers ---------------------------------------------------------------

class TCPQueryPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("tsquery-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    UFileSpecCore makeFile(const std::string& name, const std::string& content) {
        const std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return UFileSpecCore(path.c_str());
    }

    std::filesystem::path m_folder;
};

// A peer that records the upload and answers with the given reply.
LoopbackServer::Handler recordAndAnswer(std::string reply) {
    return peers::answerWith(reply);
}

TEST_F(TCPQueryPeerTest, UploadSendsTheExactMultipartRequest) {
    LoopbackServer server(recordAndAnswer(peers::httpReply(200, "OK")));
    const UFileSpecCore file = makeFile("ad.pdf", "%PDF-1.4 data");
    TCPQuery query("report 1.pdf", nullptr, 5);
    const std::string port = std::to_string(server.port());
    ASSERT_TRUE(query.uploadFile(U(server.url("/upload here/{x}")), file));
    ASSERT_EQ(server.requests().size(), 1u);
    const HttpRequestRecord request = server.requests()[0];

    const std::string partHeader = "--TESSARIN\r\n"
                                   "Content-Disposition: form-data; name=\"FILE1\"; "
                                   "filename=\"report 1.pdf\"\r\n"
                                   "Content-Type: application/octet-stream\r\n"
                                   "Content-length: 13\r\n"
                                   "\r\n";
    const std::string closing = "\r\n--TESSARIN--\r\n\r\n";
    const std::string body = partHeader + "%PDF-1.4 data" + closing;
    EXPECT_EQ(request.raw, "POST http://127.0.0.1:" + port +
                               "/upload%20here/%7Bx%7D HTTP/1.0\r\n"
                               "Host: 127.0.0.1:" +
                               port +
                               "\r\n"
                               "User-Agent: Tessarin/6.0\r\n"
                               "Content-type: multipart/form-data; boundary=--TESSARIN\r\n"
                               "Content-length: " +
                               std::to_string(body.size()) +
                               "\r\n"
                               "\r\n");
    EXPECT_EQ(request.body, body);
}

TEST_F(TCPQueryPeerTest, UploadedFilesArriveWhole) {
    std::string binary;
    for (int i = 0; i < 100003; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    const std::string contents[] = {"", "x", std::string(4096, 'b'), binary};
    for (const auto& content : contents) {
        LoopbackServer server(recordAndAnswer(peers::httpReply(201, "Created")));
        TCPQuery query("f.bin", nullptr, 5);
        ASSERT_TRUE(query.uploadFile(U(server.url("/up")), makeFile("f.bin", content)));
        ASSERT_EQ(server.requests().size(), 1u);
        const HttpRequestRecord request = server.requests()[0];
        peers::UploadForm form;
        std::string error;
        ASSERT_TRUE(peers::parseUploadForm(request.body, form, error)) << error;
        EXPECT_EQ(form.data, content);
        EXPECT_EQ(form.disposition, "form-data; name=\"FILE1\"; filename=\"f.bin\"");
        EXPECT_EQ(form.contentType, "application/octet-stream");
        EXPECT_EQ(request.header("Content-length"), std::to_string(request.body.size()));
        if (content.empty()) { // the request is the part header and the closing part only
            EXPECT_EQ(request.body.size(), std::string("--TESSARIN\r\n"
                                                       "Content-Disposition: form-data; "
                                                       "name=\"FILE1\"; filename=\"f.bin\"\r\n"
                                                       "Content-Type: application/octet-stream\r\n"
                                                       "Content-length: 0\r\n\r\n"
                                                       "\r\n--TESSARIN--\r\n\r\n")
                                               .size());
        }
    }
}

TEST_F(TCPQueryPeerTest, FailedUploadsAreNeverReportedAsSuccess) {
    const UFileSpecCore file = makeFile("a.pdf", "content");
    struct Case {
        const char* what;
        LoopbackServer::Handler handler;
    };
    const Case cases[] = {
        {"server error", recordAndAnswer(peers::httpReply(500, "Internal Server Error"))},
        {"redirect",
         recordAndAnswer(peers::httpReply(302, "Found", "", "HTTP/1.0", {"Location: /elsewhere"}))},
        {"closed without reply",
         [](PeerConnection& c) {
             HttpRequestRecord r;
             c.readRequest(r);
             c.close();
         }},
        {"closed before the body",
         [](PeerConnection& c) {
             std::string some;
             c.readSome(some, 10, Millis(5000));
             c.reset();
         }},
        {"no reply within the time-out",
         [](PeerConnection& c) {
             HttpRequestRecord r;
             c.readRequest(r);
             c.stall();
         }},
    };
    QuietLog quiet;
    for (const auto& c : cases) {
        LoopbackServer server(c.handler);
        TCPQuery query("a.pdf", nullptr, 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(query.uploadFile(U(server.url("/up")), file)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
    }
}

TEST_F(TCPQueryPeerTest, UploadRefusesBeforeConnecting) {
    LoopbackServer server(recordAndAnswer(peers::httpReply(200, "OK")));
    const UFileSpecCore file = makeFile("a.pdf", "content");
    QuietLog quiet;
    struct Case {
        const char* what;
        const char* name;
        std::string url;
        UFileSpecCore file;
    };
    // What is not a regular file is refused at once, without waiting for a
    // writer to the pipe, also behind a link.
    const std::string pipe = (m_folder / "pipe.pdf").string();
    ASSERT_TRUE(testsupport::makePipe(pipe));
    std::filesystem::create_symlink(pipe, m_folder / "link.pdf");
    const Case cases[] = {
        {"missing file", "a.pdf", server.url("/up"), UFileSpecCore((m_folder / "none").c_str())},
        {"named pipe", "a.pdf", server.url("/up"), UFileSpecCore(pipe.c_str())},
        {"link to a named pipe", "a.pdf", server.url("/up"),
         UFileSpecCore((m_folder / "link.pdf").c_str())},
        {"folder", "a.pdf", server.url("/up"), UFileSpecCore(m_folder.c_str())},
        {"device", "a.pdf", server.url("/up"), UFileSpecCore("/dev/zero")},
        {"name with line break", "a.pdf\r\nX-Injected: 1", server.url("/up"), file},
        {"URL with line break", "a.pdf", server.url("/up\r\nX-Injected: 1"), file},
        {"URL of another scheme", "a.pdf", "ftp://127.0.0.1/up", file},
    };
    for (const auto& c : cases) {
        TCPQuery query(c.name, nullptr, 5);
        bool uploaded = true;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            uploaded = query.uploadFile(U(c.url), c.file);
        })) << c.what;
        EXPECT_FALSE(uploaded) << c.what;
    }
    EXPECT_EQ(server.connectionCount(), 0);

    TCPQuery refused("a.pdf", nullptr, 5);
    EXPECT_FALSE(refused.uploadFile(
        U("http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/up"), file));
}

TEST_F(TCPQueryPeerTest, RequestHeaderRefusesLineBreaks) {
    LoopbackServer server([](PeerConnection& c) { c.stall(Millis(2000)); });
    TCPQuery query("x", nullptr, 5);
    ASSERT_EQ(query.connectURL(U(server.url("/"))), 0);
    for (const char* target : {"/a\r\nX-Injected: 1", "/a\nb", "/a\rb"}) {
        std::ostringstream out;
        EXPECT_THROW(query.writeRequestHeader("GET", target, out), std::invalid_argument);
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream out;
    query.writeRequestHeader("GET", "/ok", out);
    EXPECT_EQ(out.str(), "GET /ok HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                             "\r\nUser-Agent: Tessarin/6.0\r\n");
    EXPECT_THROW(query.connectURL("ftp://127.0.0.1/"), boost::system::system_error);
}

// ---- proxies ------------------------------------------------------------------------------

// Both clients send the proxy credentials by the one rule: whenever the
// user name is set (an empty password included), as typed, never without
// a user name.
TEST_F(TCPQueryPeerTest, ForwardingProxyGetsTheRequestAndTheCredentialsOfTheOneRule) {
    struct Case {
        const char* user;
        const char* password;
        const char* expected; // Proxy-Authorization value; empty: none
    };
    const Case cases[] = {
        {"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"Aladdin", "", "Basic QWxhZGRpbjo="},
        {" ann ", " pass word ", "Basic IGFubiA6IHBhc3Mgd29yZCA="},
        {"", "ignored", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("user '") + c.user + "' password '" + c.password + "'");
        EXPECT_EQ(sendsProxyCredentials(c.user), *c.expected != 0);
        {
            LoopbackServer proxy(recordAndAnswer(peers::httpReply(200, "OK")));
            auto info = std::make_shared<HTTPProxyInfo>();
            info->address = "127.0.0.1";
            info->port = static_cast<std::uint16_t>(proxy.port());
            info->user = c.user;
            info->password = c.password;
            TCPQuery query("a.pdf", info, 5);
            ASSERT_TRUE(
                query.uploadFile("http://uploads.example:8080/in", makeFile("a.pdf", "data")));
            ASSERT_EQ(proxy.requests().size(), 1u);
            const HttpRequestRecord request = proxy.requests()[0];
            EXPECT_EQ(request.requestLine, "POST http://uploads.example:8080/in HTTP/1.0");
            EXPECT_EQ(request.header("Host"), "uploads.example:8080");
            EXPECT_EQ(request.headerCount("Proxy-Authorization"), *c.expected ? 1 : 0);
            EXPECT_EQ(request.header("Proxy-Authorization"), c.expected);
        }
        {
            LoopbackServer proxy(
                recordAndAnswer(peers::httpReply(200, "OK", "via proxy", "HTTP/1.1")));
            HttpClientSettings settings;
            settings.agent = "Tessarin/6.0";
            settings.timeout = 5;
            settings.proxy_address = "127.0.0.1";
            settings.proxy_port = proxy.port();
            settings.proxy_user = c.user;
            settings.proxy_password = c.password;
            EXPECT_EQ(http_get("http://origin.example:8080/x", {}, settings), "via proxy");
            ASSERT_EQ(proxy.requests().size(), 1u);
            const HttpRequestRecord request = proxy.requests()[0];
            EXPECT_EQ(request.headerCount("Proxy-Authorization"), *c.expected ? 1 : 0);
            EXPECT_EQ(request.header("Proxy-Authorization"), c.expected);
        }
    }
}

TEST_F(TCPQueryPeerTest, ForwardingProxyAsking407FailsTheUpload) {
    LoopbackServer proxy(recordAndAnswer(peers::httpReply(
        407, "Proxy Authentication Required", "", "HTTP/1.0", {"Proxy-Authenticate: Basic"})));
    auto info = std::make_shared<HTTPProxyInfo>();
    info->address = "127.0.0.1";
    info->port = static_cast<std::uint16_t>(proxy.port());
    TCPQuery query("a.pdf", info, 5);
    QuietLog quiet;
    EXPECT_FALSE(query.uploadFile("http://uploads.example/in", makeFile("a.pdf", "data")));
}

// A proxy that opens a tunnel on CONNECT and then plays the TLS server itself.
LoopbackServer::Handler tunnelProxy(std::string connectReply) {
    return [connectReply](PeerConnection& c) {
        HttpRequestRecord connect;
        if (!c.readRequest(connect))
            return;
        c.server().record(connect);
        c.send(connectReply);
        if (connectReply.find(" 200 ") == std::string::npos)
            return;
        if (!c.startTLS(peers::TestCertificate::instance().serverContext()))
            return;
        HttpRequestRecord inner;
        if (!c.readRequest(inner))
            return;
        c.server().record(inner);
        c.send(peers::httpReply(200, "OK"));
        c.close();
    };
}

TEST_F(TCPQueryPeerTest, SecureUploadThroughProxyKeepsCredentialsAtTheProxy) {
    LoopbackServer proxy(tunnelProxy("HTTP/1.0 200 Connection established\r\n\r\n"));
    auto info = std::make_shared<HTTPProxyInfo>();
    info->address = "127.0.0.1";
    info->port = static_cast<std::uint16_t>(proxy.port());
    info->user = "Aladdin";
    info->password = "open sesame";
    TCPQuery query("a.pdf", info, 5);
    query.setTrustedCertificates(peers::TestCertificate::instance().certificateFile().c_str());
    ASSERT_TRUE(query.uploadFile("https://localhost:8443/in", makeFile("a.pdf", "secret data")));
    ASSERT_EQ(proxy.requests().size(), 2u);
    const HttpRequestRecord connect = proxy.requests()[0];
    const HttpRequestRecord inner = proxy.requests()[1];
    EXPECT_EQ(connect.requestLine, "CONNECT localhost:8443 HTTP/1.0");
    EXPECT_EQ(connect.header("Proxy-Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(inner.requestLine, "POST https://localhost:8443/in HTTP/1.0");
    EXPECT_EQ(inner.header("Host"), "localhost:8443");
    EXPECT_FALSE(inner.hasHeader("Proxy-Authorization"));
    peers::UploadForm form;
    std::string error;
    ASSERT_TRUE(peers::parseUploadForm(inner.body, form, error)) << error;
    EXPECT_EQ(form.data, "secret data");
}

TEST_F(TCPQueryPeerTest, RefusedTunnelFailsTheSecureUpload) {
    LoopbackServer proxy(tunnelProxy("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"));
    auto info = std::make_shared<HTTPProxyInfo>();
    info->address = "127.0.0.1";
    info->port = static_cast<std::uint16_t>(proxy.port());
    TCPQuery query("a.pdf", info, 5);
    QuietLog quiet;
    EXPECT_FALSE(query.uploadFile("https://localhost/in", makeFile("a.pdf", "data")));
    EXPECT_EQ(proxy.requests().size(), 1u); // the CONNECT only
}

// ---- TLS ----------------------------------------------------------------------------------

TEST_F(TCPQueryPeerTest, SecureUploadVerifiesTheServer) {
    const auto& trusted = peers::TestCertificate::instance();
    QuietLog quiet;
    {
        LoopbackServer server(recordAndAnswer(peers::httpReply(200, "OK")),
                              trusted.serverContext());
        TCPQuery query("a.pdf", nullptr, 5);
        query.setTrustedCertificates(trusted.certificateFile().c_str());
        EXPECT_TRUE(query.uploadFile(U(server.url("/in", "https")), makeFile("a.pdf", "data")));
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].header("Host"),
                  "127.0.0.1:" + std::to_string(server.port()));
    }
    {
        const auto& stranger = peers::TestCertificate::untrusted();
        LoopbackServer server(recordAndAnswer(peers::httpReply(200, "OK")),
                              stranger.serverContext());
        TCPQuery query("a.pdf", nullptr, 5);
        query.setTrustedCertificates(trusted.certificateFile().c_str());
        EXPECT_FALSE(query.uploadFile(U(server.url("/in", "https")), makeFile("a.pdf", "data")));
        EXPECT_TRUE(server.requests().empty());
    }
}

} // namespace

} // namespace http_query_test
