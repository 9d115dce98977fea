// The implementations behind TCPSocket. This header pulls in Boost.Asio and
// OpenSSL; include it from .cpp files only.
//
// Every operation runs as an asynchronous Asio operation on the
// implementation's own I/O context, which the calling thread serves until the
// operation ends. A deadline timer on the same context closes the socket when
// the time-out passes; the pending operation then fails and is reported as
// ETIMEDOUT. An interruption of the calling Boost thread closes the socket the
// same way and is reported as EINTR.
#pragma once

#include "utils/net/TCPSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <cstddef>
#include <functional>
#include <mutex>

class TCPSocketImpl {
  public:
    using error_code = boost::system::error_code;

    TCPSocketImpl();
    TCPSocketImpl(const TCPSocketImpl&) = delete;
    TCPSocketImpl& operator=(const TCPSocketImpl&) = delete;
    virtual ~TCPSocketImpl();

    // The step after a successful connect.
    virtual error_code afterConnect() = 0;
    // Shuts both directions down and closes the socket; raises
    // boost::system::system_error ("shutdown", "close") when that fails.
    virtual void close() = 0;
    virtual error_code connect(const boost::asio::ip::tcp::endpoint& endpoint,
                               int timeoutSeconds) = 0;
    // Writes the whole buffer, in pieces of at most 65536 bytes.
    virtual error_code write(const void* data, std::size_t size, int timeoutSeconds) = 0;
    // One receive of at most size bytes; size becomes the count received.
    virtual error_code read(void* data, std::size_t& size, int timeoutSeconds) = 0;
    // The TLS handshake over the connection; a plain socket has none.
    virtual error_code handshake(int timeoutSeconds);

    // State of the operation: 0 idle, 1 running, 2 timed out.
    int state() const noexcept { return m_state; }

  protected:
    using Completion = std::function<void(const error_code&)>;

    // Starts one asynchronous operation and serves the I/O context until it
    // completes. With a time-out above 0 a deadline closes the socket when it
    // passes, and the result is ETIMEDOUT whatever the operation reported.
    error_code runWithDeadline(int timeoutSeconds, const std::function<void(Completion)>& start);

    // Closes the socket without raising (deadline action, interruption).
    virtual void abortSocket() noexcept = 0;

    // Shuts down and closes a socket, raising on failure.
    static void shutdownAndClose(boost::asio::ip::tcp::socket& socket);

    // Once the peer has ended the connection, later reads report the end
    // again at once (a new receive would only wait for the deadline).
    error_code noteEndOfInput(const error_code& ec);
    bool m_inputEnded = false;

    boost::asio::io_context m_io;
    std::mutex m_mutex; // guards m_state and the socket against the deadline action
    int m_state = 0;
};

// Plain TCP.
class TCPRAWSocketImpl : public TCPSocketImpl {
  public:
    TCPRAWSocketImpl();
    ~TCPRAWSocketImpl() override;

    error_code afterConnect() override;
    void close() override;
    error_code connect(const boost::asio::ip::tcp::endpoint& endpoint, int timeoutSeconds) override;
    error_code write(const void* data, std::size_t size, int timeoutSeconds) override;
    error_code read(void* data, std::size_t& size, int timeoutSeconds) override;

  protected:
    void abortSocket() noexcept override;

  private:
    boost::asio::ip::tcp::socket m_socket;
};

// TLS over TCP, with the server's certificate checked against the trusted
// certificates and the expected server name. Until the handshake has run,
// reads and writes go to the plain connection (for a proxy tunnel).
class TCPSSLSocketImpl : public TCPSocketImpl {
  public:
    explicit TCPSSLSocketImpl(const TCPTLSOptions& options);
    ~TCPSSLSocketImpl() override;

    error_code afterConnect() override;
    void close() override;
    error_code connect(const boost::asio::ip::tcp::endpoint& endpoint, int timeoutSeconds) override;
    error_code write(const void* data, std::size_t size, int timeoutSeconds) override;
    error_code read(void* data, std::size_t& size, int timeoutSeconds) override;
    error_code handshake(int timeoutSeconds) override;

  protected:
    void abortSocket() noexcept override;

  private:
    // Plain transfers are for the proxy tunnel before the handshake only.
    bool plainAllowed() const;

    TCPTLSOptions m_options;
    boost::asio::ssl::context m_context;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> m_stream;
    error_code m_setupError; // trust store that could not be loaded
    int m_connectTimeout = 0;
    bool m_secured = false;
    bool m_handshakeTried = false;
};
