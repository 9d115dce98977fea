/*
 * Performs one HTTP/1.1 request per connection over Boost.Beast and returns the answer in memory
 * or stores its body in a file. An HttpExchange parses the URL, connects directly or through a
 * proxy, adds TLS for a secure URL, then writes the request and reads the response under one
 * deadline. connect() has to come first, because it settles which stream and which request target
 * the later calls use. The steps share one io_context and one read buffer, and block the caller
 * until they end. Network failures leave as std::runtime_error with the failed phase in front;
 * whatever the poll callback throws passes through unchanged.
 */
#include "utils/net/HttpClient.h"

#include "utils/net/HTTPProxyInfo.h"
#include "utils/net/HeaderText.h"
#include "utils/net/TLSClient.h"
#include "utils/string/TextHelpers.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

// Applies to the proxy's CONNECT reply as well as to the final response; a longer header block
// makes the read fail.
constexpr std::uint32_t kHeaderLimit = 8192;
// The read buffer starts with room for the whole body up to this size.
constexpr std::uint64_t kMaxInitialReadBuffer = 16777216;

[[noreturn]] void fail(const char* prefix, const std::string& detail) {
    throw std::runtime_error(prefix + detail);
}

std::string readFailure(const error_code& ec) {
    boost::system::system_error error(ec);
    return std::string(error.what()) + " (" + ec.message() + ")";
}

// A header name is a token: printable characters other than blanks and ':'.
bool isHeaderName(const std::string& name) {
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != ':';
    });
}

// The message on failure carries the field's name but not its value, so a token or password in a
// value does not reach the error text.
void checkHeader(const std::string& name, const std::string& value) {
    if (!isHeaderName(name) || !isSafeHeaderText(value))
        fail("Invalid header field: ", name);
}

// One exchange over one connection: direct, forwarded by a proxy, or through
// a proxy tunnel, with TLS for "https://". Every network step is an
// asynchronous operation under the stream's expiry, served by run().
class HttpExchange {
  public:
    HttpExchange(const std::string& url, const HttpClientSettings& settings)
        : m_url(parse_http_url(url)), m_settings(settings), m_plain(m_io),
          m_context(ssl::context::tls_client) {}

    const HttpUrl& url() const { return m_url; }

    // Requests that a proxy forwards: the proxy gets the absolute URL and
    // the proxy credentials.
    bool forwardedByProxy() const { return m_viaProxy && !m_url.secure; }

    std::string requestTarget() const {
        if (!forwardedByProxy())
            return m_url.target;
        const std::string port = m_url.port == "80" ? std::string() : ":" + m_url.port;
        return "http://" + m_url.host + port + m_url.target;
    }

    void connect() {
        m_viaProxy = !m_settings.proxy_address.empty();
        if (m_viaProxy) {
            if (m_settings.proxy_port < 1 || m_settings.proxy_port > 65535)
                fail("Connection failed: ", "invalid proxy port");
            connectTo(m_settings.proxy_address, std::to_string(m_settings.proxy_port));
            if (m_url.secure)
                openTunnel();
        } else {
            connectTo(m_url.host, m_url.port);
        }
        if (m_url.secure)
            startTLS();
    }

    // Starts the time-out that covers writing the request and reading the
    // response.
    void startExchange() { lowest().expires_after(timeout()); }

    template <class Request> void write(Request& request) {
        error_code ec = withStream(
            [&](auto& stream, auto done) { http::async_write(stream, request, std::move(done)); });
        if (ec)
            fail("Failed to send request: ", ec.message());
    }

    // The read may take in body bytes that follow the header; they stay in m_buffer, where the
    // later read() with the same parser finds them.
    template <class Parser> error_code readHeader(Parser& parser) {
        return withStream([&](auto& stream, auto done) {
            http::async_read_header(stream, m_buffer, parser, std::move(done));
        });
    }

    template <class Parser> error_code read(Parser& parser) {
        return withStream([&](auto& stream, auto done) {
            http::async_read(stream, m_buffer, parser, std::move(done));
        });
    }

    // Reserves the smaller of the body limit and 16777216 bytes, so a large limit does not by
    // itself claim that much memory; the buffer can still grow later.
    void reserveReadBuffer() {
        m_buffer.reserve(
            static_cast<std::size_t>(std::min(m_settings.body_limit, kMaxInitialReadBuffer)));
    }

    // Works on the TCP socket beneath either stream. A peer that has already closed the connection
    // yields not_connected, which is no failure since the response has been read by then.
    void shutdown() {
        error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
        if (ec && ec != asio::error::not_connected)
            fail("Shutdown failed: ", ec.message());
    }

  private:
    std::chrono::seconds timeout() const { return std::chrono::seconds(m_settings.timeout); }

    // Once startTLS() has moved m_plain into m_tls, m_plain no longer holds the connection.
    // Expiry, shutdown and closing therefore go through here so that they reach the live socket.
    beast::tcp_stream& lowest() { return m_tls ? m_tls->next_layer() : m_plain; }

    // Runs one asynchronous operation to its end; its error code is the result.
    template <class Start> error_code run(Start start) {
        // The handler writes into this local by reference, so run() must not return or throw while
        // the operation is still pending.
        error_code result;
        start([&result](const error_code& ec, auto&&...) { result = ec; });
        // The previous run left the context stopped for lack of work; without the restart, run()
        // would return at once and the new operation would never complete.
        m_io.restart();
        if (!m_settings.poll) {
            m_io.run();
            return result;
        }
        // run_for() returns either because the interval elapsed or because no work is left. Only
        // the second leaves the context stopped, and that is how a finished operation is told from
        // one that needs another round.
        while (!m_io.stopped()) {
            m_io.run_for(HttpClientSettings::kPollInterval);
            if (m_io.stopped())
                break;
            try {
                m_settings.poll();
            } catch (...) {
                // The caller's exception is about to unwind result, the request and the parser,
                // which the pending handlers still use, so those handlers have to finish first.
                abandon();
                throw;
            }
        }
        return result;
    }

    // Ends the operation under way: closing the socket completes its
    // handlers with an error, and running them lets go of what they refer to.
    void abandon() {
        error_code ignored;
        lowest().socket().close(ignored);
        m_io.restart();
        m_io.run();
    }

    template <class Start> error_code withStream(Start start) {
        return run([&](auto done) {
            if (m_tls)
                start(*m_tls, std::move(done));
            else
                start(m_plain, std::move(done));
        });
    }

    void connectTo(const std::string& host, const std::string& port) {
        // Resolving is a blocking call made before the expiry is set; the timeout and the poll
        // callback cover the connection attempt that follows it.
        tcp::resolver resolver(m_io);
        error_code ec;
        auto results = resolver.resolve(host, port, ec);
        if (ec)
            fail("DNS resolution failed: ", ec.message());
        m_plain.expires_after(timeout());
        ec = run([&](auto done) { m_plain.async_connect(results, std::move(done)); });
        if (ec)
            fail("Connection failed: ", ec.message());
    }

    // Asks the proxy for a raw connection to the target, always naming the port, as in
    // "example.org:443". The proxy credentials travel in this request only, since what follows
    // inside the tunnel is addressed to the server.
    void openTunnel() {
        const std::string authority = m_url.host + ":" + m_url.port;
        http::request<http::empty_body> request(http::verb::connect, authority, 11);
        request.set(http::field::host, authority);
        request.set(http::field::user_agent, m_settings.agent);
        if (sendsProxyCredentials(m_settings.proxy_user))
            request.set(http::field::proxy_authorization,
                        proxy_basic_credentials(m_settings.proxy_user, m_settings.proxy_password));
        m_plain.expires_after(timeout());
        error_code ec =
            run([&](auto done) { http::async_write(m_plain, request, std::move(done)); });
        if (ec)
            fail("Connection failed: ", ec.message());
        http::response_parser<http::empty_body> reply;
        reply.header_limit(kHeaderLimit);
        reply.skip(true); // a reply to CONNECT has no body
        ec = run([&](auto done) { http::async_read(m_plain, m_buffer, reply, std::move(done)); });
        if (ec)
            fail("Connection failed: ", ec.message());
        const unsigned status = reply.get().result_int();
        if (status < 200 || status > 299)
            fail("Connection failed: ", "proxy refused the tunnel: " + std::to_string(status) +
                                            " " + std::string(reply.get().reason()));
        // The TLS handshake reads from the socket, not from m_buffer. Bytes left here would be
        // missed by the handshake and later be parsed as the start of the decrypted response.
        if (m_buffer.size() != 0)
            fail("Connection failed: ", "unexpected data after the proxy reply");
    }

    // The context is configured before the stream is built, because an SSL object takes its
    // settings from the context at creation; the per-connection preparation with the host name
    // must in turn precede the handshake. The handshake gets a fresh timeout of its own.
    void startTLS() {
        error_code ec = configureClientTLS(m_context, m_settings.ca_file);
        if (ec)
            fail("TLS handshake failed: ", ec.message());
        m_tls.emplace(std::move(m_plain), m_context);
        ec = prepareClientTLS(m_tls->native_handle(), m_url.host);
        if (ec)
            fail("TLS handshake failed: ", ec.message());
        m_tls->next_layer().expires_after(timeout());
        ec = run(
            [&](auto done) { m_tls->async_handshake(ssl::stream_base::client, std::move(done)); });
        if (ec)
            fail("TLS handshake failed: ", ec.message());
    }

    HttpUrl m_url;
    // Held by reference: the settings object has to outlive the exchange.
    const HttpClientSettings& m_settings;
    // Declared before the streams, as m_context is before m_tls, so that members are destroyed in
    // reverse and no stream outlives the context it uses.
    asio::io_context m_io;
    beast::tcp_stream m_plain;
    ssl::context m_context;
    std::optional<beast::ssl_stream<beast::tcp_stream>> m_tls;
    beast::flat_buffer m_buffer;
    // Set by connect(); false until then, even when a proxy is configured.
    bool m_viaProxy = false;
};

// Header fields common to every request of the exchange.
template <class Request>
void setCommonFields(Request& request, const HttpExchange& exchange,
                     const HttpClientSettings& settings) {
    request.set(http::field::host, exchange.url().host);
    request.set(http::field::user_agent, settings.agent);
}

// The server's credentials need both a user and a password, while the proxy's need only a user.
// For a secure URL the proxy's are left out here, because openTunnel() has already sent them and
// this request goes to the server itself.
template <class Request>
void setCredentials(Request& request, const HttpExchange& exchange,
                    const HttpClientSettings& settings) {
    if (!settings.user.empty() && !settings.password.empty())
        request.set(http::field::authorization,
                    proxy_basic_credentials(settings.user, settings.password));
    if (exchange.forwardedByProxy() && sendsProxyCredentials(settings.proxy_user))
        request.set(http::field::proxy_authorization,
                    proxy_basic_credentials(settings.proxy_user, settings.proxy_password));
}

// A new file beside path, created exclusively (the process's umask applies),
// and removed again unless kept.
class TemporarySibling {
  public:
    // The name is built in the target's own folder, so the final rename stays within one file
    // system: "/data/a.bin" gives "/data/.a.bin.part-" and 16 hex digits. A path without a slash
    // gives a file in the current directory.
    explicit TemporarySibling(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Sixteen hex digits for a 64-bit value, plus the terminating NUL.
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%016llx",
                          static_cast<unsigned long long>(random()));
            std::string candidate = folder + "." + name + ".part-" + suffix;
            int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                m_path = candidate;
                return;
            }
            // Only a name already taken is worth another try; a missing folder or denied access
            // would fail the same way each time.
            if (errno != EEXIST)
                fail("Failed to open file for writing: ", std::strerror(errno));
        }
        fail("Failed to open file for writing: ", std::strerror(EEXIST));
    }
    // Covers every early exit, including exceptions during the download. The path is empty only
    // after moveTo() succeeded, when there is nothing left to remove.
    ~TemporarySibling() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    // A copy would unlink the same file a second time, or while the other object still needs it.
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    const std::string& path() const { return m_path; }

    // On POSIX, rename replaces an existing target in one step, so readers of path see either the
    // old file or the complete new one. If it fails, m_path is kept and the destructor still
    // removes the temporary file.
    void moveTo(const std::string& path) {
        if (std::rename(m_path.c_str(), path.c_str()) != 0)
            fail("Failed to open file for writing: ", std::strerror(errno));
        m_path.clear();
    }

  private:
    std::string m_path;
};

} // namespace

HttpUrl parse_http_url(const std::string& url) {
    // A plain scan: std::regex recurses per character of a long path and
    // overflows the stack on URLs of some hundred kilobytes.
    const bool printable = std::all_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the comparison; the
        // cast lets UTF-8 bytes in a path through while blanks and control characters are still
        // refused.
        unsigned char u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7F;
    });
    HttpUrl parsed;
    std::size_t at = 0;
    if (printable && url.rfind("https://", 0) == 0) {
        parsed.secure = true;
        at = 8;
    } else if (printable && url.rfind("http://", 0) == 0) {
        at = 7;
    } else {
        fail("Invalid or unsupported URL: ", url);
    }
    const std::size_t hostEnd = url.find_first_of("/:@?#", at);
    parsed.host = url.substr(at, hostEnd == std::string::npos ? std::string::npos : hostEnd - at);
    if (parsed.host.empty())
        fail("Invalid or unsupported URL: ", url);
    at = hostEnd == std::string::npos ? url.size() : hostEnd;
    if (at < url.size() && url[at] == ':') {
        const std::size_t portEnd = url.find('/', at + 1);
        parsed.port =
            url.substr(at + 1, portEnd == std::string::npos ? std::string::npos : portEnd - at - 1);
        if (parsed.port.empty() || !std::all_of(parsed.port.begin(), parsed.port.end(),
                                                [](char c) { return c >= '0' && c <= '9'; }))
            fail("Invalid or unsupported URL: ", url);
        at = portEnd == std::string::npos ? url.size() : portEnd;
    } else {
        parsed.port = parsed.secure ? "443" : "80";
    }
    if (at < url.size() && url[at] != '/')
        fail("Invalid or unsupported URL: ", url); // "@", "?" or "#" right after the host
    parsed.target = at < url.size() ? url.substr(at) : "/";
    return parsed;
}

std::string proxy_basic_credentials(const std::string& user, const std::string& password) {
    const std::string plain = user + ":" + password;
    return "Basic " + base64_encode(plain.data(), plain.size()).str();
}

// The URL and all header texts are checked before connect(), so bad input fails without any
// network traffic. The status is handed back unexamined; an error answer is a normal return here.
HttpResponse http_exchange(bool post, const std::string& url, const HttpHeaders& headers,
                           const std::string& body, const HttpClientSettings& settings) {
    HttpExchange exchange(url, settings);
    checkHeader("User-Agent", settings.agent);
    for (const auto& [name, value] : headers)
        checkHeader(name, value);
    exchange.connect();

    http::request<http::string_body> request(post ? http::verb::post : http::verb::get,
                                             exchange.requestTarget(), 11);
    setCommonFields(request, exchange, settings);
    // set() replaces a field of the same name, so a caller's header overrides the common fields
    // above, and the credentials set below override the caller's.
    for (const auto& [name, value] : headers)
        request.set(name, value);
    setCredentials(request, exchange, settings);
    if (post && !body.empty()) {
        request.body() = body;
        // Derives Content-Length from the body, so it has to follow the assignment.
        request.prepare_payload();
    }

    // Sets one deadline that the write and the whole read share; it is not renewed as data
    // arrives.
    exchange.startExchange();
    exchange.write(request);

    http::response_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(settings.body_limit);
    exchange.reserveReadBuffer();
    if (error_code ec = exchange.read(parser))
        fail("HTTP read failed: ", readFailure(ec));
    exchange.shutdown();
    HttpResponse response;
    response.status = parser.get().result_int();
    response.body = parser.release().body();
    return response;
}

// Drops the status, so callers of this, http_get and http_post cannot tell an error page's body
// from a successful one.
std::string http_request(bool post, const std::string& url, const HttpHeaders& headers,
                         const std::string& body, const HttpClientSettings& settings) {
    return http_exchange(post, url, headers, body, settings).body;
}

std::string http_get(const std::string& url, const HttpHeaders& headers,
                     const HttpClientSettings& settings) {
    return http_request(false, url, headers, std::string(), settings);
}

std::string http_post(const std::string& url, const HttpHeaders& headers, const std::string& body,
                      const HttpClientSettings& settings) {
    return http_request(true, url, headers, body, settings);
}

// The body goes to a temporary file first and takes the place of path only after the last step
// succeeded; on any failure an existing file at path stays as it was.
void http_download_to_file(const std::string& url, const std::string& path,
                           const HttpClientSettings& settings) {
    HttpExchange exchange(url, settings);
    checkHeader("User-Agent", settings.agent);
    exchange.connect();

    http::request<http::empty_body> request(http::verb::get, exchange.requestTarget(), 11);
    setCommonFields(request, exchange, settings);
    setCredentials(request, exchange, settings);

    exchange.startExchange();
    exchange.write(request);

    http::response_parser<http::file_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(settings.body_limit);
    exchange.reserveReadBuffer();
    // Reading the header on its own lets a status outside 200 to 299 fail before any file is
    // created.
    if (error_code ec = exchange.readHeader(parser))
        fail("HTTP read failed: ", readFailure(ec));
    const unsigned status = parser.get().result_int();
    if (status < 200 || status > 299)
        fail("Download failed: ",
             "HTTP status " + std::to_string(status) + " " + std::string(parser.get().reason()));

    // Declared after the parser and so destroyed before it: on an error the file is unlinked while
    // the parser still has it open, which POSIX permits.
    TemporarySibling partial(path);
    error_code ec;
    // The parser writes body bytes straight into this file, so it must be open before the read
    // continues.
    parser.get().body().open(partial.path().c_str(), beast::file_mode::write, ec);
    if (ec)
        fail("Failed to open file for writing: ", ec.message());
    ec = exchange.read(parser);
    if (ec)
        fail("HTTP read failed: ", readFailure(ec));
    // Closed explicitly so that an error reported at close stops the call before the file is moved
    // into place.
    parser.get().body().file().close(ec);
    if (ec)
        fail("Failed to open file for writing: ", ec.message());
    exchange.shutdown();
    partial.moveTo(path);
}
