/*
 * Speaks HTTP/1.0 over one TCPSocket. connectURL must come first: it splits the URL into m_host,
 * m_port and m_secure and opens the connection, with openTunnel putting a CONNECT exchange in
 * front when an https URL goes through a proxy. writeRequestHeader then builds its lines from that
 * state, m_tunnel telling it whether the proxy still reads the request, and readResponseHeader
 * takes the answer line by line through readLine. uploadFile runs the whole sequence for one file
 * and turns a std::exception into a logged false, whereas the pieces it calls report by result
 * code or exception.
 */
#include "utils/net/TCPQuery.h"

#include "utils/file/FileTree.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/net/HeaderText.h"
#include "utils/net/UserAgent.h"
#include "utils/string/TextHelpers.h"

#include <boost/asio/error.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/regex.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/thread.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace {

constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

// Longest response line accepted, and longest proxy reply to CONNECT.
constexpr std::size_t kMaxLineLength = 65536;
constexpr std::size_t kMaxTunnelReply = 65536;

// Block size of the upload stream and of the file copy.
constexpr std::size_t kUploadBlock = 4096;

const char kBoundaryLine[] = "--TESSARIN";

bool startsWithNoCase(const ustring& text, const char* prefix) {
    std::size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The port text as atoi reads it (blanks, sign, digits); values that do not
// fit a port become -1 so that the connection is refused rather than sent to
// some other port.
int parsePort(const std::string& text) {
    // strtol reports overflow only through errno, which it does not clear on success, so it is
    // reset first. "8080" gives 8080, "70000" and "-5" give -1, and empty text gives 0, which
    // parseURL replaces by the scheme's port.
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < 0 || value > 65535)
        return -1;
    return static_cast<int>(value);
}

[[noreturn]] void connectionError() {
    throw std::runtime_error("connection error");
}

void writeText(std::ostream& out, const ustring& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

ustring proxyCredentials(const HTTPProxyInfo& proxy) {
    return "Basic " + encodeBase64(proxy.user + ":" + proxy.password);
}

} // namespace

// ---- free helpers -----------------------------------------------------------------

ustring url_escape(const ustring& text) {
    static const char kHex[] = "0123456789ABCDEF";
    ustring out;
    for (char c : text.view()) {
        // '%' is not in the list, so a URL that is already escaped is not escaped twice: "a b%20c"
        // becomes "a%20b%20c".
        if (c == ' ' || c == '[' || c == '\\' || c == ']' || c == '{' || c == '}') {
            unsigned char u = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

ustring encodeBase64(const ustring& bytes) {
    return base64_encode(bytes.data(), bytes.size());
}

// ---- TCPQuery -----------------------------------------------------------------------

TCPQuery::TCPQuery(const char* name, std::shared_ptr<HTTPProxyInfo> proxy, int timeoutSeconds)
    : m_name(name ? name : ""), m_proxy(std::move(proxy)), m_timeout(timeoutSeconds) {}

TCPQuery::~TCPQuery() = default;

void TCPQuery::parseURL(const ustring& url, ustring& host, int& port) {
    bool secure = false;
    parseURL(url, host, port, secure);
}

void TCPQuery::parseURL(const ustring& url, ustring& host, int& port, bool& secure) {
    // The results are set before the first check, so each early return leaves an empty host, which
    // connectURL takes as the sign of an unusable URL.
    host.clear();
    port = kHttpPort;
    secure = false;
    if (!isSafeHeaderText(url.view()))
        return;
    std::size_t start;
    if (startsWithNoCase(url, "http://")) {
        start = 7;
    } else if (startsWithNoCase(url, "https://")) {
        start = 8;
        secure = true;
    } else {
        return;
    }
    const int defaultPort = secure ? kHttpsPort : kHttpPort;
    std::size_t slash = url.find_char('/', start);
    ustring authority = url.substr(start, slash == ustring::npos ? ustring::npos : slash - start);
    std::size_t colon = authority.find_char(':');
    if (colon == ustring::npos) {
        host = authority;
        port = defaultPort;
        return;
    }
    host = authority.substr(0, colon);
    port = parsePort(authority.substr(colon + 1).str());
    if (port == 0)
        port = defaultPort;
}

int TCPQuery::connectURL(const ustring& url) {
    parseURL(url, m_host, m_port, m_secure);
    // Cleared for each connection, since writeRequestHeader leaves out the proxy credentials while
    // it is set; a value left from an earlier tunnel would keep them from a forwarding proxy.
    m_tunnel = false;
    if (m_host.empty())
        throw boost::system::system_error(boost::asio::error::host_not_found,
                                          "no server in the URL");

    if (m_secure) {
        TCPTLSOptions tls;
        tls.serverName = m_host.str();
        tls.caFile = m_caFile.str();
        tls.handshakeAtConnect = !m_proxy; // through a proxy, after the tunnel is open
        m_socket.setTLS(tls);
    } else {
        m_socket.setTLS(std::nullopt);
    }

    m_socket.reset();
    if (!m_proxy)
        return m_socket.connect(m_host.c_str(), m_port, m_timeout);

    // From here on the peer is the proxy. For a plain URL this connection is all that is needed;
    // for https the server is reached only once openTunnel succeeds.
    int result = m_socket.connect(m_proxy->address.c_str(), m_proxy->port, m_timeout);
    if (result != kTCPSuccess || !m_secure)
        return result;
    return openTunnel();
}

// Asks the proxy for a tunnel to the server and starts TLS inside it. The
// reply is read byte by byte so that nothing of the TLS exchange that follows
// is taken from the socket.
int TCPQuery::openTunnel() {
    ustring authority = m_host + ":" + ustring::format("%d", m_port);
    ustring request = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority +
                      "\r\nUser-Agent: " + httpUserAgent() + "\r\n";
    if (sendsProxyCredentials(m_proxy->user.view()))
        request += "Proxy-Authorization: " + proxyCredentials(*m_proxy) + "\r\n";
    request += "\r\n";
    int result = m_socket.write(request.data(), request.size());
    if (result != kTCPSuccess)
        return result;

    std::string reply;
    while (reply.find("\r\n\r\n") == std::string::npos && reply.find("\n\n") == std::string::npos) {
        if (reply.size() >= kMaxTunnelReply) {
            TS_LOG_ERROR("TCPQuery::openTunnel") << "proxy reply too long";
            return kTCPFailure;
        }
        char c;
        std::size_t n = 1;
        result = m_socket.read(&c, n);
        if (result != kTCPSuccess)
            return result;
        reply.push_back(c);
    }
    try {
        std::istringstream in(reply);
        int status = readResponseHeader(in);
        // readResponseHeader also lets 1xx, 301, 302 and 307 through, and none of these opens a
        // tunnel. The throw leads to the same log line and kTCPFailure as a status it refuses
        // itself, so the caller sees a result code.
        if (status < 200 || status > 299)
            throw std::runtime_error(ustring::format("%d", status).str());
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TCPQuery::openTunnel") << "proxy refused the tunnel: " << e.what();
        return kTCPFailure;
    }
    // Set before any request is written, so that the header sent through the tunnel carries no
    // proxy credentials to the server.
    m_tunnel = true;
    return m_socket.startTLS();
}

void TCPQuery::writeRequestHeader(const ustring& method, const ustring& target, std::ostream& out) {
    const ustring agent = httpUserAgent();
    if (!isSafeHeaderText(method.view()) || !isSafeHeaderText(target.view()) ||
        !isSafeHeaderText(m_host.view()) || !isSafeHeaderText(agent.view()))
        throw std::invalid_argument("request header text with a line break");

    ustring header = method + " " + target + " HTTP/1.0\r\n";
    header += "Host: " + m_host;
    if (m_port != (m_secure ? kHttpsPort : kHttpPort))
        header += ustring::format(":%d", m_port);
    header += "\r\n";
    header += "User-Agent: " + agent + "\r\n";
    // The proxy credentials are for a proxy that forwards this request; inside
    // a tunnel the request goes to the server itself.
    if (m_proxy && sendsProxyCredentials(m_proxy->user.view()) && !m_tunnel)
        header += "Proxy-Authorization: " + proxyCredentials(*m_proxy) + "\r\n";
    writeText(out, header);
}

void TCPQuery::readLine(std::istream& in, ustring& line) {
    std::string text;
    // The sentry is told not to skip blanks, which would swallow the empty line that ends a
    // header. On a stream that is no longer good it sets failbit, and line keeps its old content.
    std::istream::sentry guard(in, true);
    if (!guard)
        return;
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
        int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // A last line without LF still counts: only eofbit is set and the next call fails.
            // With nothing read, failbit is set as well, so the caller can tell the end from an
            // empty line.
            in.setstate(text.empty() ? (std::ios::eofbit | std::ios::failbit) : std::ios::eofbit);
            break;
        }
        if (c == '\n')
            break;
        if (text.size() >= kMaxLineLength) {
            in.setstate(std::ios::failbit);
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line.assign_bytes(text.data(), text.size());
}

int TCPQuery::readResponseHeader(std::istream& in) {
    // Searched for anywhere in the line, so the first three digits in a row count: "HTTP/1.1 200
    // OK" gives 200 and "OK", as the version has no three digits together.
    static const boost::regex statusPattern(R"((\d\d\d)\s*(.*)\s*$)");

    ustring line;
    readLine(in, line);
    boost::this_thread::interruption_point();
    if (in.fail())
        connectionError();
    const std::string statusLine = line.str();
    boost::smatch match;
    if (!boost::regex_search(statusLine, match, statusPattern))
        connectionError();
    const int status = std::stoi(match[1].str());
    const std::string reason = match[2].str();

    const bool accepted =
        (status >= 100 && status <= 299) || status == 301 || status == 302 || status == 307;
    // 407 passes this check so that its header lines are read before connectionError ends the call
    // below; other refused statuses throw at once, leaving their header unread in the stream.
    if (!accepted && status != 407)
        throw std::runtime_error(
            ustring("%1: %2").arg_int(status).arg(ustring(std::string_view(reason))).str());

    while (!in.fail()) {
        readLine(in, line);
        boost::this_thread::interruption_point();
        if (in.fail())
            connectionError();
        if (line.empty())
            break;
    }
    if (status == 407)
        connectionError();
    return status;
}

bool TCPQuery::uploadFile(const ustring& url, const UFileSpecCore& file) {
    static const char kFunction[] = "TCPQuery::uploadFile";
    try {
        if (!isSafeHeaderText(m_name.view())) {
            TS_LOG_ERROR(kFunction) << "file name with a line break refused";
            return false;
        }
        // Opened once, without waiting, and sent only when what was opened
        // is a regular file: a named pipe or a device put in its place
        // would hold the upload (or never end). The size is the opened
        // file's.
        const int fd = tsu::file::open_regular_file(file.native_path().c_str());
        if (fd < 0) {
            TS_LOG_ERROR(kFunction) << "cannot read the file " << file.path_text();
            return false;
        }
        // The buffer takes over fd and closes it when it goes out of scope, on each return below.
        __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);
        std::istream input(&buffer);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size < 0)
            return false;
        const std::streamoff fileSize = st.st_size;

        const int connected = connectURL(url);
        if (connected != kTCPSuccess) {
            TS_LOG_ERROR(kFunction) << "no connection to the server, result " << connected;
            return false;
        }

        boost::iostreams::stream<TCPSocket_bidirectional> stream(TCPSocket_bidirectional(m_socket),
                                                                 kUploadBlock);
        writeRequestHeader("POST", url_escape(url), stream);

        ustring partHeader = ustring(kBoundaryLine) + "\r\n";
        partHeader +=
            "Content-Disposition: form-data; name=\"FILE1\"; filename=\"" + m_name + "\"\r\n";
        partHeader += "Content-Type: application/octet-stream\r\n";
        partHeader += ustring::format("Content-length: %lld\r\n", static_cast<long long>(fileSize));
        partHeader += "\r\n";
        const ustring closing = ustring("\r\n") + kBoundaryLine + "--\r\n\r\n";
        // Counts what follows the request header: part header, file and closing text. With a part
        // header of 150 bytes, a file of 10000 and the closing text of 18 it is 10168.
        const long long total = static_cast<long long>(partHeader.size() + closing.size()) +
                                static_cast<long long>(fileSize);

        writeText(stream,
                  ustring("Content-type: multipart/form-data; boundary=") + kBoundaryLine + "\r\n");
        writeText(stream, ustring::format("Content-length: %lld\r\n\r\n", total));
        writeText(stream, partHeader);
        char block[kUploadBlock];
        std::streamoff sent = 0;
        // A file of 10000 bytes goes out as 4096, 4096 and 1808. The size was announced above, so
        // bytes added to the file meanwhile are not sent, and a short read ends the loop with sent
        // below fileSize.
        while (sent < fileSize && stream) {
            std::streamsize want = static_cast<std::streamsize>(std::min<std::streamoff>(
                fileSize - sent, static_cast<std::streamoff>(kUploadBlock)));
            input.read(block, want);
            if (input.gcount() != want)
                break;
            stream.write(block, want);
            sent += want;
        }
        if (stream && sent != fileSize) {
            TS_LOG_ERROR(kFunction) << "the file could not be read to its end";
            return false;
        }
        writeText(stream, closing);
        // The closing text may still be in the stream's buffer, and the server would wait for it
        // while this side waits for the answer.
        stream.flush();
        if (!stream) {
            TS_LOG_ERROR(kFunction) << "the request could not be sent";
            return false;
        }
        const int status = readResponseHeader(stream);
        // Redirects come back from readResponseHeader as accepted but are not followed, so a 302
        // counts as a failed upload.
        if (status < 200 || status > 299) {
            TS_LOG_ERROR(kFunction) << "server answered status " << status;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // A failed name lookup in connectURL ends here too. boost::thread_interrupted is not
        // derived from std::exception, so an interruption passes this handler and reaches the
        // caller.
        TS_LOG_ERROR(kFunction) << e.what();
        return false;
    }
}
