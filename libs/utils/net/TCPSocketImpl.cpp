/*
 * Makes asynchronous Asio operations look blocking. Connects, handshakes, reads and writes pass a
 * start function to runWithDeadline(), which arms a timer, starts the operation and serves m_io on
 * the calling thread until the completion handler has run. A pending operation is stopped by
 * closing the socket, so a time-out or interruption costs the connection. In the TLS variant
 * m_secured selects between the TLS stream and the plain socket beneath it, and plainAllowed()
 * decides whether the latter may be used at all.
 */
#include "utils/net/TCPSocketImpl.h"

#include "utils/net/TLSClient.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

using error_code = boost::system::error_code;
using tcp = boost::asio::ip::tcp;

// Largest piece handed to one send.
constexpr std::size_t kWritePiece = 65536;

// How often the calling thread looks for an interruption while it waits.
constexpr auto kInterruptionPoll = std::chrono::milliseconds(100);

// Sends one piece and lets its completion handler send the next, so done runs once, after the last
// byte or at the first error. A send may take less than it was offered; the next one starts after
// what was written. If each takes all it is given, 150000 bytes go out as 65536, 65536 and 18928.
// The caller's buffer is not copied and has to outlive the operation.
template <class Stream>
void writePieces(Stream& stream, const char* data, std::size_t left,
                 std::function<void(const error_code&)> done) {
    if (left == 0) {
        done(error_code());
        return;
    }
    std::size_t piece = std::min(left, kWritePiece);
    stream.async_write_some(
        boost::asio::buffer(data, piece), [&stream, data, left, done = std::move(done)](
                                              const error_code& ec, std::size_t written) mutable {
            if (ec) {
                done(ec);
                return;
            }
            writePieces(stream, data + written, left - written, std::move(done));
        });
}

// size is the limit at the start and the result in the handler, so it has to stay alive until done
// has run.
template <class Stream>
void readOnce(Stream& stream, void* data, std::size_t& size,
              std::function<void(const error_code&)> done) {
    stream.async_read_some(boost::asio::buffer(data, size),
                           [&size, done = std::move(done)](const error_code& ec, std::size_t n) {
                               size = n;
                               done(ec);
                           });
}

} // namespace

// ---- TCPSocketImpl ------------------------------------------------------------

TCPSocketImpl::TCPSocketImpl() = default;
TCPSocketImpl::~TCPSocketImpl() = default;

TCPSocketImpl::error_code TCPSocketImpl::handshake(int) {
    return error_code();
}

TCPSocketImpl::error_code
TCPSocketImpl::runWithDeadline(int timeoutSeconds, const std::function<void(Completion)>& start) {
    boost::asio::steady_timer timer(m_io);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = 1;
        if (timeoutSeconds > 0) {
            timer.expires_after(std::chrono::seconds(timeoutSeconds));
            timer.async_wait([this](const error_code& ec) {
                if (ec)
                    return; // cancelled: the operation ended in time
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_state == 1) {
                    abortSocket();
                    m_state = 2;
                }
            });
        }
    }

    bool finished = false;
    error_code result;
    // A context that ran out of work earlier stays stopped, and would run no handlers, until it is
    // restarted.
    m_io.restart();
    start([&finished, &result](const error_code& ec) {
        finished = true;
        result = ec;
    });
    bool interrupted = false;
    // Waits for the handler even after the socket was closed: the operation still holds references
    // to finished, result and the caller's buffer, so returning sooner would leave them dangling.
    // Closing makes it complete with an error.
    while (!finished) {
        m_io.run_one_for(kInterruptionPoll);
        if (m_io.stopped())
            m_io.restart();
        // Looks at the request without consuming it, so it stays pending for the caller's next
        // interruption point; the flag keeps the socket from being closed again on each round.
        if (!finished && !interrupted && boost::this_thread::interruption_requested()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            abortSocket();
            interrupted = true;
        }
    }
    // The timer's handler must not outlive this call: one that had already expired would otherwise
    // run during the next operation, find m_state at 1 and close the socket.
    timer.cancel();
    m_io.restart();
    m_io.poll(); // lets the cancelled timer's handler run now

    std::lock_guard<std::mutex> lock(m_mutex);
    // The time-out wins over an interruption, and over a success that came in at the same moment,
    // because the socket is closed by now.
    if (m_state == 2) {
        result = error_code(ETIMEDOUT, boost::system::system_category());
    } else if (interrupted) {
        result = error_code(EINTR, boost::system::system_category());
    }
    m_state = 0;
    return result;
}

TCPSocketImpl::error_code TCPSocketImpl::noteEndOfInput(const error_code& ec) {
    if (ec == boost::asio::error::eof || ec == boost::asio::ssl::error::stream_truncated)
        m_inputEnded = true;
    return ec;
}

// Raises for a socket that is not open, so a second close() fails. A failing shutdown raises
// before the close; the destructor's abortSocket() still closes the socket.
void TCPSocketImpl::shutdownAndClose(tcp::socket& socket) {
    if (!socket.is_open())
        throw boost::system::system_error(boost::asio::error::bad_descriptor, "shutdown");
    error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    if (ec)
        throw boost::system::system_error(ec, "shutdown");
    socket.close(ec);
    if (ec)
        throw boost::system::system_error(ec, "close");
}

// ---- TCPRAWSocketImpl ---------------------------------------------------------

TCPRAWSocketImpl::TCPRAWSocketImpl() : m_socket(m_io) {}

// Done here rather than in the base destructor, where the socket member and this override no
// longer exist.
TCPRAWSocketImpl::~TCPRAWSocketImpl() {
    abortSocket();
}

TCPSocketImpl::error_code TCPRAWSocketImpl::afterConnect() {
    return error_code();
}

void TCPRAWSocketImpl::close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    shutdownAndClose(m_socket);
    m_state = 0;
}

void TCPRAWSocketImpl::abortSocket() noexcept {
    error_code ignored;
    m_socket.close(ignored);
}

TCPSocketImpl::error_code TCPRAWSocketImpl::connect(const tcp::endpoint& endpoint,
                                                    int timeoutSeconds) {
    return runWithDeadline(timeoutSeconds, [&](Completion done) {
        m_socket.async_connect(endpoint, std::move(done));
    });
}

TCPSocketImpl::error_code TCPRAWSocketImpl::write(const void* data, std::size_t size,
                                                  int timeoutSeconds) {
    return runWithDeadline(timeoutSeconds, [&](Completion done) {
        writePieces(m_socket, static_cast<const char*>(data), size, std::move(done));
    });
}

TCPSocketImpl::error_code TCPRAWSocketImpl::read(void* data, std::size_t& size,
                                                 int timeoutSeconds) {
    if (m_inputEnded) {
        size = 0;
        return boost::asio::error::eof;
    }
    return noteEndOfInput(runWithDeadline(
        timeoutSeconds, [&](Completion done) { readOnce(m_socket, data, size, std::move(done)); }));
}

// ---- TCPSSLSocketImpl ---------------------------------------------------------

TCPSSLSocketImpl::TCPSSLSocketImpl(const TCPTLSOptions& options)
    : m_options(options), m_context(boost::asio::ssl::context::tls_client),
      m_stream(m_io, m_context) {
    // A constructor has no result to return, so the error waits for handshake(); with a CA file
    // that cannot be loaded, the TCP connect still succeeds and the handshake fails.
    m_setupError = configureClientTLS(m_context, m_options.caFile);
}

TCPSSLSocketImpl::~TCPSSLSocketImpl() {
    abortSocket();
}

void TCPSSLSocketImpl::abortSocket() noexcept {
    error_code ignored;
    m_stream.lowest_layer().close(ignored);
}

void TCPSSLSocketImpl::close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    shutdownAndClose(m_stream.next_layer());
    m_state = 0;
}

TCPSocketImpl::error_code TCPSSLSocketImpl::connect(const tcp::endpoint& endpoint,
                                                    int timeoutSeconds) {
    m_connectTimeout = timeoutSeconds;
    return runWithDeadline(timeoutSeconds, [&](Completion done) {
        m_stream.next_layer().async_connect(endpoint, std::move(done));
    });
}

TCPSocketImpl::error_code TCPSSLSocketImpl::afterConnect() {
    if (!m_options.handshakeAtConnect)
        return error_code();
    return handshake(m_connectTimeout);
}

TCPSocketImpl::error_code TCPSSLSocketImpl::handshake(int timeoutSeconds) {
    if (m_setupError)
        return m_setupError;
    if (m_secured)
        return error_code();
    // Has to precede the handshake, since a host name goes out in its first message and the
    // certificate is checked during it.
    if (error_code ec = prepareClientTLS(m_stream.native_handle(), m_options.serverName))
        return ec;
    // Set before the outcome is known, so that a failed handshake ends plain transfers too.
    m_handshakeTried = true;
    error_code ec = runWithDeadline(timeoutSeconds, [&](Completion done) {
        m_stream.async_handshake(boost::asio::ssl::stream_base::client, std::move(done));
    });
    m_secured = !ec;
    if (ec) {
        // Nothing may travel over a connection whose server was not verified.
        std::lock_guard<std::mutex> lock(m_mutex);
        abortSocket();
    }
    return ec;
}

// Once a handshake has been tried this stays false, as m_handshakeTried is never cleared. With
// handshakeAtConnect true it is false from the start, so an unsecured socket refuses each transfer
// with not_connected.
bool TCPSSLSocketImpl::plainAllowed() const {
    return !m_options.handshakeAtConnect && !m_handshakeTried;
}

TCPSocketImpl::error_code TCPSSLSocketImpl::write(const void* data, std::size_t size,
                                                  int timeoutSeconds) {
    if (!m_secured && !plainAllowed())
        return boost::asio::error::not_connected;
    return runWithDeadline(timeoutSeconds, [&](Completion done) {
        if (m_secured)
            writePieces(m_stream, static_cast<const char*>(data), size, std::move(done));
        else
            writePieces(m_stream.next_layer(), static_cast<const char*>(data), size,
                        std::move(done));
    });
}

TCPSocketImpl::error_code TCPSSLSocketImpl::read(void* data, std::size_t& size,
                                                 int timeoutSeconds) {
    if (!m_secured && !plainAllowed()) {
        size = 0;
        return boost::asio::error::not_connected;
    }
    if (m_inputEnded) {
        size = 0;
        return boost::asio::error::eof;
    }
    return noteEndOfInput(runWithDeadline(timeoutSeconds, [&](Completion done) {
        if (m_secured)
            readOnce(m_stream, data, size, std::move(done));
        else
            readOnce(m_stream.next_layer(), data, size, std::move(done));
    }));
}
