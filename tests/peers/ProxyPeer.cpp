/*
 * Forwards one request per connection to a fixed loopback port and hands the reply back unchanged.
 * serve() records the request, cuts scheme and host from the target, filters the header fields and
 * passes the text to exchangeUpstream(). That function takes the upstream's close as the end of
 * the reply, which is why the forwarded request asks for it; otherwise each exchange would last
 * until the time limit.
 */
#include "peers/ProxyPeer.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace peers {

namespace {

using Clock = std::chrono::steady_clock;

bool sameName(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size())
        return false;
    // The casts matter: tolower() is undefined for the negative values that bytes above 127 can
    // have as plain char.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

// Sends the request to 127.0.0.1:port and answers everything the upstream
// sent until it closed (or 10 s passed); empty when it could not be reached.
std::string exchangeUpstream(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            // Sending stops, but the reply is still read below, since the upstream may have
            // answered before it hung up.
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        char buffer[16384];
        while (Clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            // Waiting in slices of 50 ms lets the loop look at the deadline again while the
            // upstream is silent.
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close, a negative value an error; in both cases the bytes so far
            // are the reply.
            if (got <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return reply;
}

} // namespace

ProxyPeer::ProxyPeer(int upstreamPort)
    : m_upstreamPort(upstreamPort),
      m_server(std::make_unique<LoopbackServer>([this](PeerConnection& c) { serve(c); })) {}

ProxyPeer::~ProxyPeer() = default;

void ProxyPeer::serve(PeerConnection& connection) {
    HttpRequestRecord request;
    if (!connection.readRequest(request))
        return;
    connection.server().record(request);
    const std::string scheme = "http://";
    const std::size_t path = request.target.rfind(scheme, 0) == 0
                                 ? request.target.find('/', scheme.size())
                                 : std::string::npos;
    if (path == std::string::npos) {
        connection.send(httpReply(501, "Not Implemented"));
        connection.close();
        return;
    }
    std::string forwarded =
        request.method + " " + request.target.substr(path) + " " + request.version + "\r\n";
    // The client's Connection field is dropped because the one added below would contradict it.
    for (const auto& [name, value] : request.headers)
        if (!sameName(name, "Proxy-Authorization") && !sameName(name, "Proxy-Connection") &&
            !sameName(name, "Connection"))
            forwarded += name + ": " + value + "\r\n";
    forwarded += "Connection: close\r\n\r\n" + request.body;
    const std::string reply = exchangeUpstream(m_upstreamPort, forwarded);
    // Empty covers both a failed connection and an upstream that closed without sending a byte.
    connection.send(reply.empty() ? httpReply(502, "Bad Gateway") : reply);
    connection.close();
}

} // namespace peers
