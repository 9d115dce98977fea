/*
 * Listens on a loopback port chosen by the kernel and passes accepted connections to the handler,
 * each on its own thread, after a TLS handshake when a context was given. The connection's reads
 * share one routine that waits in short slices, so a blocked handler soon notices the stop flag.
 * Handlers record requests under a mutex, and the test's thread polls that list. Destruction
 * raises the flag, joins the accept thread and then the workers, which keeps the server alive for
 * as long as a connection refers to it.
 */
#include "peers/LoopbackServer.h"

#include "peers/NoSignalSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace peers {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait lasts before the stop flag is looked at again.
constexpr int kPollSliceMs = 20;
// Largest request header the peer accepts.
constexpr std::size_t kMaxHeader = 1 << 20;
// Largest request body the peer accepts.
constexpr std::size_t kMaxBody = 256u << 20;

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    std::size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Splits the request line at its first and last space, so "GET /a b HTTP/1.1" yields the target
// "/a b". A line with fewer than two spaces is rejected, as is a header line without a colon.
bool parseHeader(const std::string& raw, HttpRequestRecord& out) {
    std::size_t lineEnd = raw.find("\r\n");
    if (lineEnd == std::string::npos)
        return false;
    out.requestLine = raw.substr(0, lineEnd);
    std::size_t s1 = out.requestLine.find(' ');
    std::size_t s2 = out.requestLine.rfind(' ');
    if (s1 == std::string::npos || s2 == s1)
        return false;
    out.method = out.requestLine.substr(0, s1);
    out.target = out.requestLine.substr(s1 + 1, s2 - s1 - 1);
    out.version = out.requestLine.substr(s2 + 1);
    std::size_t pos = lineEnd + 2;
    while (pos < raw.size()) {
        std::size_t end = raw.find("\r\n", pos);
        // The empty line that ends the header puts the next line break right at pos, which ends
        // the loop.
        if (end == std::string::npos || end == pos)
            break;
        std::string line = raw.substr(pos, end - pos);
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            return false;
        out.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        pos = end + 2;
    }
    return true;
}

} // namespace

// ---- HttpRequestRecord -------------------------------------------------------------

std::string HttpRequestRecord::header(const std::string& name) const {
    const std::string key = lower(name);
    for (const auto& [n, v] : headers)
        if (lower(n) == key)
            return v;
    return std::string();
}

bool HttpRequestRecord::hasHeader(const std::string& name) const {
    return headerCount(name) > 0;
}

// Counts repeated fields separately, so a test can tell a header sent twice from one sent once;
// header() would show just the first value.
int HttpRequestRecord::headerCount(const std::string& name) const {
    const std::string key = lower(name);
    return static_cast<int>(std::count_if(headers.begin(), headers.end(),
                                          [&](const auto& h) { return lower(h.first) == key; }));
}

// ---- PeerConnection -----------------------------------------------------------------

PeerConnection::PeerConnection(int fd, LoopbackServer& server) : m_fd(fd), m_server(server) {}

PeerConnection::~PeerConnection() {
    close();
}

// Waits in slices of kPollSliceMs so that both the deadline and the server's stop flag are checked
// between them. A stop is reported as -1, like a timeout, and a read error as 0, like a close.
long PeerConnection::receive(char* buffer, std::size_t n, Clock::time_point deadline) {
    for (;;) {
        if (m_fd < 0)
            return 0;
        // Bytes that OpenSSL has already decrypted no longer show up in poll, so they are taken
        // first; otherwise the loop could wait out the deadline with data at hand.
        if (m_ssl && ::SSL_pending(m_ssl) > 0) {
            int got = ::SSL_read(m_ssl, buffer, static_cast<int>(n));
            if (got > 0)
                return got;
        }
        auto now = Clock::now();
        if (now >= deadline || m_server.stopping())
            return -1;
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, kPollSliceMs);
        if (ready <= 0)
            continue;
        if (m_ssl) {
            int got = ::SSL_read(m_ssl, buffer, static_cast<int>(n));
            if (got > 0)
                return got;
            int error = ::SSL_get_error(m_ssl, got);
            // Readable bytes may be just part of a TLS record, which yields no data yet; the loop
            // then waits for the rest.
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                continue;
            return 0;
        }
        ssize_t got = ::recv(m_fd, buffer, n, 0);
        if (got > 0)
            return static_cast<long>(got);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return 0;
    }
}

// One deadline covers header and body together, however many reads they take. It starts with the
// bytes left over from the previous request, so several requests sent back to back on one
// connection are returned one per call.
bool PeerConnection::readRequest(HttpRequestRecord& out, Millis limit) {
    const auto deadline = Clock::now() + limit;
    out = HttpRequestRecord();
    std::string data = std::move(m_pending);
    m_pending.clear();
    char buffer[16384];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeader)
            return false;
        long got = receive(buffer, sizeof buffer, deadline);
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    out.raw = data.substr(0, headerEnd + 4);
    if (!parseHeader(out.raw, out))
        return false;
    std::size_t length = 0;
    // Without a Content-Length the length stays 0: the body is empty and whatever follows the
    // header is kept for the next call.
    const std::string lengthText = out.header("Content-Length");
    if (!lengthText.empty()) {
        length = std::stoull(lengthText);
        if (length > kMaxBody)
            return false;
    }
    std::string rest = data.substr(headerEnd + 4);
    while (rest.size() < length) {
        long got = receive(buffer, sizeof buffer, deadline);
        if (got <= 0)
            return false;
        rest.append(buffer, static_cast<std::size_t>(got));
    }
    out.body = rest.substr(0, length);
    // With a length of 5 and 8 bytes after the header, the first 5 become the body and the last 3
    // start the next request.
    m_pending = rest.substr(length);
    return true;
}

bool PeerConnection::readSome(std::string& out, std::size_t max, Millis limit) {
    // A max of 0 is raised to 1, because a read of zero bytes returns 0 and would look like a
    // closed connection.
    std::vector<char> buffer(std::max<std::size_t>(max, 1));
    long got = receive(buffer.data(), buffer.size(), Clock::now() + limit);
    if (got <= 0)
        return false;
    out.assign(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

// Returns what has arrived whether the client closed, the deadline passed or the server is
// stopping; the caller can't tell these apart from the result.
std::string PeerConnection::readUntilClosed(Millis limit) {
    const auto deadline = Clock::now() + limit;
    std::string data = std::move(m_pending);
    m_pending.clear();
    char buffer[16384];
    for (;;) {
        long got = receive(buffer, sizeof buffer, deadline);
        if (got <= 0)
            return data;
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

// Loops because one write may take just part of the bytes. After close() or reset() the descriptor
// is -1, so the result is false for anything but an empty string.
bool PeerConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && m_fd >= 0) {
        if (m_ssl) {
            int n = ::SSL_write(m_ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            // The TLS socket is non-blocking, so a full send buffer shows up here as a wanted
            // write. The loop waits a slice for the direction OpenSSL names and then repeats the
            // call from the same offset.
            int error = ::SSL_get_error(m_ssl, n);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                m_server.stopping())
                return false;
            pollfd p{m_fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            ::poll(&p, 1, kPollSliceMs);
        } else {
            ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
    }
    return sent == bytes.size();
}

// The TLS session goes first because its closing message still needs the open descriptor. Both
// members are cleared afterwards, so the destructor may call this again after a handler has closed
// or reset the connection.
void PeerConnection::close() {
    if (m_ssl) {
        ::SSL_shutdown(m_ssl); // sends close_notify; does not wait for the answer
        ::SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_WR);
        ::close(m_fd);
        m_fd = -1;
    }
}

void PeerConnection::reset() {
    if (m_fd >= 0) {
        // Lingering with a time of zero makes the close discard unsent data and send a reset
        // instead of the normal end of stream. The session is freed without SSL_shutdown, so no
        // close_notify goes out either.
        linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        if (m_ssl) {
            ::SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        ::close(m_fd);
        m_fd = -1;
    }
}

// On failure m_ssl may stay set; close() or reset() frees it later. The handler must not go on
// reading or writing after a false result.
bool PeerConnection::startTLS(ssl_ctx_st* context, Millis limit) {
    const auto deadline = Clock::now() + limit;
    m_ssl = ::SSL_new(context);
    if (!m_ssl)
        return false;
    // Non-blocking, so that a client that stops halfway through a TLS record
    // cannot hold the peer past its deadlines.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    if (!attachSocketWithoutSigpipe(m_ssl, m_fd))
        return false;
    // SSL_get_error also looks at the thread's error queue, so the queue is emptied before each
    // attempt; a stale entry could turn a plain wait into a failure.
    for (;;) {
        ::ERR_clear_error();
        int result = ::SSL_accept(m_ssl);
        if (result == 1)
            return true;
        int error = ::SSL_get_error(m_ssl, result);
        if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
            Clock::now() >= deadline || m_server.stopping())
            return false;
        pollfd p{m_fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&p, 1, kPollSliceMs);
    }
}

void PeerConnection::stall(Millis limit) {
    const auto deadline = Clock::now() + limit;
    while (!m_server.stopping() && Clock::now() < deadline)
        std::this_thread::sleep_for(Millis(kPollSliceMs));
}

void PeerConnection::delay(Millis time) {
    stall(time);
}

// ---- LoopbackServer ------------------------------------------------------------------

LoopbackServer::LoopbackServer(Handler handler, ssl_ctx_st* tls, int backlog)
    : m_handler(std::move(handler)), m_tls(tls) {
    // When the constructor throws, the destructor does not run, so the failure path further down
    // closes the listener itself.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("peer: socket failed");
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, backlog) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("peer: bind or listen failed");
    }
    // Binding to port 0 let the kernel pick a free port; this reads back which one it was.
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Without a handler no thread accepts, and clients stay in the listener's queue, which
    // waitForQueuedConnection relies on.
    if (m_handler)
        m_acceptThread = std::thread([this] { acceptLoop(); });
}

// The order matters: once the accept thread is joined, no worker can be added, and the list taken
// below is complete. The workers end when their handlers see the stop flag or finish.
LoopbackServer::~LoopbackServer() {
    stop();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        workers.swap(m_threads);
    }
    for (Worker& w : workers)
        w.thread.join();
}

// A worker sets its done flag as its last step, so joining it here hardly waits, and running
// workers are left alone.
std::size_t LoopbackServer::reapFinishedWorkers() {
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    std::erase_if(m_threads, [](Worker& w) {
        if (!w.done->load())
            return false;
        w.thread.join();
        return true;
    });
    return m_threads.size();
}

// The exchange lets just the first call act, so a test may stop the server early and the
// destructor can call this again.
void LoopbackServer::stop() {
    if (m_stopping.exchange(true))
        return;
    // The accept thread sees the flag within one poll slice; the listener
    // closes when it has left (or now, when there is none).
    if (!m_acceptThread.joinable() && m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

std::string LoopbackServer::url(const std::string& path, const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::acceptLoop() {
    while (!m_stopping.load()) {
        // At the limit, further clients wait in the listener's queue until
        // a connection ends.
        if (reapFinishedWorkers() >= kMaxConnections) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
            continue;
        }
        pollfd p{m_listenFd, POLLIN, 0};
        // The wait is bounded so that the loop returns to the stop flag even when no client comes.
        if (::poll(&p, 1, kPollSliceMs) <= 0)
            continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++m_connections;
        // The flag is shared between the worker's thread and its list entry, so it stays valid
        // while the entry is moved within the vector.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        m_threads.push_back({std::thread([this, fd, done] {
                                 {
                                     // The inner block destroys the connection, and so closes it,
                                     // before done is set; a reaped worker holds no open
                                     // descriptor. When the handshake fails the handler is not
                                     // called.
                                     PeerConnection connection(fd, *this);
                                     if (!m_tls || connection.startTLS(m_tls))
                                         m_handler(connection);
                                 }
                                 done->store(true);
                             }),
                             done});
    }
    ::close(m_listenFd);
    m_listenFd = -1;
}

// Nothing records a request by itself: a handler has to call this, or requests() and
// waitForRequests() will not see it.
void LoopbackServer::record(const HttpRequestRecord& request) {
    std::lock_guard<std::mutex> lock(m_requestsMutex);
    m_requests.push_back(request);
}

std::vector<HttpRequestRecord> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(m_requestsMutex);
    return m_requests;
}

bool LoopbackServer::waitForRequests(std::size_t n, Millis limit) const {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(m_requestsMutex);
            if (m_requests.size() >= n)
                return true;
        }
        std::this_thread::sleep_for(Millis(5));
    }
    return false;
}

// Poll reports the listener readable once a connection is ready to be accepted, and nothing is
// taken from the queue. With a handler the accept thread would compete for it, so the answer is
// false at once.
bool LoopbackServer::waitForQueuedConnection(Millis limit) const {
    if (m_handler || m_listenFd < 0)
        return false;
    pollfd p{m_listenFd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

// ---- helpers ---------------------------------------------------------------------------

int unusedLoopbackPort() {
    // The socket is bound but never listens, and the number is free again after the close, so
    // another process could take it later.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Extra header lines are given without their line break. A call with 200, "OK" and "hi" produces
// "HTTP/1.0 200 OK", "Content-Length: 2", an empty line and the two bytes.
std::string httpReply(int status, const std::string& reason, const std::string& body,
                      const std::string& version,
                      const std::vector<std::string>& extraHeaderLines) {
    std::string reply = version + " " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& line : extraHeaderLines)
        reply += line + "\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return reply;
}

LoopbackServer::Handler answerWith(std::string reply) {
    return [reply = std::move(reply)](PeerConnection& connection) {
        HttpRequestRecord request;
        if (!connection.readRequest(request))
            return;
        // Recording comes before sending, so a client that has received the reply can count on the
        // request being in the list.
        connection.server().record(request);
        connection.send(reply);
        connection.close();
    };
}

} // namespace peers
