/*
 * Forwards each call to an implementation object, plain or TLS, and folds the Boost error it
 * returns into one of the four result codes. connect() comes before any transfer: it stores the
 * time-out that read(), write() and startTLS() use, builds a new implementation for each address
 * it tries and leaves the connected one in m_impl. While m_impl is empty those calls report a
 * failure. The stream device at the end translates the codes again, a bad read into the end of
 * input and a bad write into an exception.
 */
#include "utils/net/TCPSocket.h"

#include "utils/log/Logger.h"
#include "utils/net/TCPSocketImpl.h"

#include <boost/asio/ssl/error.hpp>

#include <cerrno>
#include <ios>
#include <ostream>

namespace {

using error_code = boost::system::error_code;
using tcp = boost::asio::ip::tcp;

// Time-out used when the caller passes none.
constexpr int kDefaultTimeoutSeconds = 120;

bool isErrno(const error_code& error, int value) {
    return error.value() == value && (error.category() == boost::system::system_category() ||
                                      error.category() == boost::system::generic_category());
}

} // namespace

// Only errors that none of the tests recognises reach the log line; a bad port, for example,
// arrives as invalid_argument and ends as 3.
int boostErrorToTCPError(const error_code& error) {
    if (!error)
        return kTCPSuccess;
    if (isErrno(error, ETIMEDOUT))
        return kTCPTimeout;
    // EINTR is what runWithDeadline() reports after an interruption; it has closed the socket by
    // then, so the connection counts as closed.
    if (isErrno(error, EINTR) || isErrno(error, EPIPE) || isErrno(error, ECONNRESET))
        return kTCPClosed;
    if (error == boost::asio::error::eof)
        return kTCPClosed;
    // A TLS peer that closes without saying goodbye has closed the connection.
    if (error == boost::asio::ssl::error::stream_truncated)
        return kTCPClosed;
    TS_LOG_ERROR("boostErrorToTCPError") << error.message();
    return kTCPFailure;
}

// ---- TCPSocket ----------------------------------------------------------------

TCPSocket::TCPSocket() = default;
TCPSocket::~TCPSocket() = default;

void TCPSocket::reset() {
    m_impl.reset(); // closes the old socket before the new one exists
    if (m_tls)
        m_impl = std::make_unique<TCPSSLSocketImpl>(*m_tls);
    else
        m_impl = std::make_unique<TCPRAWSocketImpl>();
}

// An existing implementation keeps the options it copied when it was built; new ones take effect
// at the next reset(), which connect() runs for each address.
void TCPSocket::setTLS(std::optional<TCPTLSOptions> options) {
    m_tls = std::move(options);
}

int TCPSocket::connect(const char* host, int port, int timeoutSeconds) {
    m_timeout = timeoutSeconds < 1 ? kDefaultTimeoutSeconds : timeoutSeconds;
    if (port < 1 || port > 65535)
        return boostErrorToTCPError(boost::asio::error::invalid_argument);
    const std::string hostName = host ? host : "";

    // Starts as a failure so that the first address is tried and an empty result list is not taken
    // for success.
    error_code error = boost::asio::error::host_not_found;
    auto tryEach = [&](const tcp::resolver::results_type& results) {
        for (const auto& entry : results) {
            if (!error)
                break;
            // A time-out closes the socket, so each address gets a new one, and the full time-out
            // again: three silent addresses at 10 seconds can take 30.
            reset();
            tcp::endpoint endpoint = entry.endpoint();
            // The lookup names no service, so the port has to be filled in here.
            endpoint.port(static_cast<unsigned short>(port));
            error = m_impl->connect(endpoint, m_timeout);
        }
    };

    boost::asio::io_context io;
    tcp::resolver resolver(io);
    // IPv4 first; a host without IPv4 addresses goes on to any family.
    error_code resolveError;
    auto v4 = resolver.resolve(tcp::v4(), hostName, "", tcp::resolver::flags(), resolveError);
    if (!resolveError)
        tryEach(v4);
    // Also reached when IPv4 addresses were found but none accepted.
    if (error)
        tryEach(resolver.resolve(hostName, "")); // raises when the host is unknown

    if (error)
        return boostErrorToTCPError(error);
    return boostErrorToTCPError(m_impl->afterConnect());
}

int TCPSocket::startTLS() {
    if (!m_impl)
        return boostErrorToTCPError(boost::asio::error::not_connected);
    return boostErrorToTCPError(m_impl->handshake(m_timeout));
}

int TCPSocket::write(const void* data, std::size_t size) {
    if (!m_impl)
        return boostErrorToTCPError(boost::asio::error::not_connected);
    return boostErrorToTCPError(m_impl->write(data, size, m_timeout));
}

int TCPSocket::read(void* data, std::size_t& size) {
    if (!m_impl) {
        size = 0;
        return boostErrorToTCPError(boost::asio::error::not_connected);
    }
    return boostErrorToTCPError(m_impl->read(data, size, m_timeout));
}

// ---- TCPSocket_bidirectional ----------------------------------------------------

void TCPSocket_bidirectional::traceTransfer(int direction, const char* data, std::streamsize n) {
    if (!m_trace)
        return;
    if (direction != m_direction) {
        *m_trace << "\n\n"
                 << (direction == 1 ? "output" : "input") << "\n"
                 << std::string(42, '-') << "\n";
        m_direction = direction;
    }
    m_trace->write(data, n);
}

std::streamsize TCPSocket_bidirectional::read(char* buffer, std::streamsize n) {
    std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    // A time-out or failure looks like the end of input from here on.
    if (m_socket->read(buffer, size) != kTCPSuccess)
        return -1;
    traceTransfer(2, buffer, static_cast<std::streamsize>(size));
    return static_cast<std::streamsize>(size);
}

std::streamsize TCPSocket_bidirectional::write(const char* data, std::streamsize n) {
    if (n <= 0)
        return 0;
    // A device reports a failed write by throwing; the stream catches it and
    // sets its bad bit.
    if (m_socket->write(data, static_cast<std::size_t>(n)) != kTCPSuccess)
        throw std::ios_base::failure("TCP write failed");
    traceTransfer(1, data, n);
    return n;
}
