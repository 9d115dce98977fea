// A blocking TCP client connection whose every operation ends within the
// socket's time-out and reports one of the TCP result codes instead of
// throwing:
//     0 success, 1 time-out, 2 connection closed or interrupted, 3 other failure.
//
// The connection is plain TCP unless TLS is switched on with setTLS; then the
// handshake runs right after the connection (or later, through startTLS, when
// the plain connection first has to open a proxy tunnel).
//
// TCPSocket_bidirectional turns a connected socket into a Boost.Iostreams
// device so that callers read and write it as a std::iostream.
#pragma once

#include <boost/iostreams/categories.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

class TCPSocketImpl;

// Result codes of the socket operations.
enum TCPResult : int {
    kTCPSuccess = 0,
    kTCPTimeout = 1,
    kTCPClosed = 2,
    kTCPFailure = 3,
};

// Maps a Boost.System error to a result code; codes 3 are logged at ERROR.
int boostErrorToTCPError(const boost::system::error_code& error);

// How a TLS connection is made: the server name that the certificate must
// carry (and that is sent as SNI unless it is an IP address), an extra file
// of trusted certificates in PEM form besides the system's, and whether the
// handshake runs as part of connect.
struct TCPTLSOptions {
    std::string serverName;
    std::string caFile;
    bool handshakeAtConnect = true;
};

class TCPSocket {
  public:
    TCPSocket();
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;
    virtual ~TCPSocket();

    // Resolves the host (IPv4 first, then any family) and connects to the
    // first address that accepts. A time-out below 1 means 120 seconds; the
    // value stays for every later read and write. A host that cannot be
    // resolved raises boost::system::system_error.
    int connect(const char* host, int port, int timeoutSeconds);

    // Drops the connection and starts over with a fresh, closed socket.
    void reset();

    // Writes all bytes.
    int write(const void* data, std::size_t size);

    // One receive of at most size bytes; size becomes the count read.
    int read(void* data, std::size_t& size);

    // TLS for the connections made from now on (nullopt: plain TCP).
    void setTLS(std::optional<TCPTLSOptions> options);
    // Runs the TLS handshake over the current plain connection; used when
    // the handshake was put off (handshakeAtConnect false).
    int startTLS();

    int timeout() const noexcept { return m_timeout; }

  private:
    int m_timeout = -1;
    std::unique_ptr<TCPSocketImpl> m_impl;
    std::optional<TCPTLSOptions> m_tls;
};

// A Boost.Iostreams device over a connected TCPSocket (not owned). With a
// trace stream, every transfer is copied into it, each change of direction
// headed by a blank line, "output" or "input", and a line of hyphens.
class TCPSocket_bidirectional {
  public:
    using char_type = char;
    using category = boost::iostreams::bidirectional_device_tag;

    explicit TCPSocket_bidirectional(TCPSocket& socket, std::ostream* trace = nullptr)
        : m_socket(&socket), m_trace(trace) {}

    // The count read, or -1 at the end of the input (any result other than 0).
    std::streamsize read(char* buffer, std::streamsize n);
    // n; a failed write throws std::ios_base::failure, which sets the
    // stream's bad bit.
    std::streamsize write(const char* data, std::streamsize n);

  private:
    void traceTransfer(int direction, const char* data, std::streamsize n);

    TCPSocket* m_socket;
    std::ostream* m_trace;
    int m_direction = -1; // -1 none, 1 output, 2 input
};
