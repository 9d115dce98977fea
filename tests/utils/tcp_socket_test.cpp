// TCPSocket against loopback peers: result codes, deadlines on every
// operation, interruption, the iostream device with its trace, and TLS.
#include "utils/log/Logger.h"
#include "utils/net/TCPSocket.h"

#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"

#include <boost/asio/error.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Named after the file: it shares a unity batch with other tests that have
// their own LogCapture.
namespace tcp_socket_test {
namespace {

using peers::LoopbackServer;
using peers::Millis;
using peers::PeerConnection;
using Clock = std::chrono::steady_clock;

// Holds the global logger's output for its lifetime, so it has to be created before the call whose
// records are to be counted.
class LogCapture {
  public:
    LogCapture() : m_previous(tsu::g_logger.redirect_sink_for_testing(&m_lines)) {}
    ~LogCapture() { tsu::g_logger.redirect_sink_for_testing(m_previous); }
    int count(const std::string& needle) const {
        const std::string text = m_lines.str();
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count
        // separately: "aa" occurs twice in "aaa".
        for (std::size_t at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + 1))
            ++n;
        return n;
    }

  private:
    // Has to stay ahead of m_previous, whose initializer passes the address of this stream to the
    // logger.
    std::ostringstream m_lines;
    std::ostream* m_previous;
};

// Uses the steady clock, so a change of the system time during a test does not distort the
// measured span.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Makes a single read call and returns its result code. The size goes in as the room available and
// comes back as the number of bytes delivered, to which out is then cut, so out holds just the
// received data.
int readOnce(TCPSocket& socket, std::string& out, std::size_t max = 4096) {
    out.assign(max, '\0');
    std::size_t size = max;
    int result = socket.read(out.data(), size);
    out.resize(size);
    return result;
}

// Pins down the codes that the other tests compare with: 0 for success, 1 for a passed deadline, 2
// for a connection that was closed or interrupted, and 3 for other failures.
TEST(TCPSocketTest, ErrorCodesMapToResults) {
    using boost::system::error_code;
    const auto& sys = boost::system::system_category();
    struct Case {
        error_code error;
        int expected;
    };
    const Case cases[] = {
        {error_code(), 0},
        {error_code(ETIMEDOUT, sys), 1},
        {error_code(EINTR, sys), 2},
        {error_code(EPIPE, sys), 2},
        {error_code(ECONNRESET, sys), 2},
        {boost::asio::error::eof, 2},
        {error_code(ECONNREFUSED, sys), 3},
        {boost::asio::error::host_not_found, 3},
    };
    // Has to exist before the loop, because the conversion itself writes the log records counted
    // afterwards.
    LogCapture log;
    for (const auto& c : cases)
        EXPECT_EQ(boostErrorToTCPError(c.error), c.expected) << c.error.message();
    EXPECT_EQ(log.count("[ERROR]"), 2); // only the codes 3 are logged
}

TEST(TCPSocketTest, ExchangesDataLargerThanOneSendPiece) {
    const std::string payload(300000, 'x'); // several 64 KiB pieces
    LoopbackServer server([&](PeerConnection& c) {
        std::string received, piece;
        // A single read may bring any part of the payload, so the peer collects until all 300000
        // bytes are there. A failed or timed-out read ends the loop early, and the count sent back
        // then shows how much arrived.
        while (received.size() < payload.size() && c.readSome(piece, 1 << 16, Millis(5000)))
            received += piece;
        c.send("got " + std::to_string(received.size()));
        c.close();
    });
    TCPSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 0), 0);
    EXPECT_EQ(socket.timeout(), 120); // 0 means the default, kept for later operations
    EXPECT_EQ(socket.write(payload.data(), payload.size()), 0);
    std::string reply, piece;
    // Reads on until the peer's close gives a result other than 0, so a reply that arrives in
    // several parts is still put together.
    while (readOnce(socket, piece) == 0)
        reply += piece;
    EXPECT_EQ(reply, "got 300000");
}

TEST(TCPSocketTest, PeerCloseGivesClosedAndEndOfStreamInput) {
    LoopbackServer server([](PeerConnection& c) {
        c.send("bye");
        c.close();
    });
    TCPSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 5), 0);
    boost::iostreams::stream<TCPSocket_bidirectional> stream(TCPSocket_bidirectional(socket), 64);
    std::string word;
    // No whitespace follows "bye", so the extraction can only finish by reaching the end of the
    // input. That is why eof is already set although the word was read successfully.
    stream >> word;
    EXPECT_EQ(word, "bye");
    EXPECT_TRUE(stream.eof());
    std::string rest;
    EXPECT_EQ(readOnce(socket, rest), 2);
    EXPECT_EQ(readOnce(socket, rest), 2); // and again, without waiting for the deadline
}

TEST(TCPSocketTest, SilentPeerTimesOutReadAndSocketIsClosedAfterwards) {
    LoopbackServer server([](PeerConnection& c) { c.stall(); });
    TCPSocket socket;
    // The one second given to connect stays in force as the deadline of the read below.
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 1), 0);
    std::string data;
    const auto start = Clock::now();
    EXPECT_EQ(readOnce(socket, data), 1);
    const double elapsed = secondsSince(start);
    // The lower bound shows that the read really waited, with a little slack for timing. The upper
    // one is wide, so that a busy machine does not fail the test.
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LT(elapsed, 10.0);
    // Keeps whatever the next two calls log out of the normal sink; the text is not examined.
    LogCapture log;
    // After a timeout the socket counts as closed: the next operations give 3 rather than waiting
    // for a second deadline and giving 1 again.
    EXPECT_EQ(readOnce(socket, data), 3);
    EXPECT_EQ(socket.write("x", 1), 3);
}

TEST(TCPSocketTest, PeerThatStopsReadingTimesOutWrite) {
    LoopbackServer server([](PeerConnection& c) { c.stall(); });
    TCPSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 1), 0);
    // This is 64 * 1048576 = 67108864 bytes. The first part goes into the kernel's buffers, and
    // once these are full the write can only wait until its deadline.
    const std::string flood(64u << 20, 'z'); // more than the socket buffers hold
    const auto start = Clock::now();
    EXPECT_EQ(socket.write(flood.data(), flood.size()), 1);
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(TCPSocketTest, ResetByPeerGivesClosed) {
    LoopbackServer server([](PeerConnection& c) {
        std::string request;
        // The peer waits for the request before it resets the connection, so the client's write
        // can still succeed and the reset shows up in the read.
        c.readSome(request, 16, Millis(5000));
        c.reset();
    });
    TCPSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 5), 0);
    ASSERT_EQ(socket.write("hello", 5), 0);
    std::string data;
    EXPECT_EQ(readOnce(socket, data), 2);
}

TEST(TCPSocketTest, RefusedConnectionGivesFailureWithOneErrorRecord) {
    const int port = peers::unusedLoopbackPort();
    LogCapture log;
    TCPSocket socket;
    EXPECT_EQ(socket.connect("127.0.0.1", port, 5), 3);
    // A refused connection is to leave exactly one error record, the one naming
    // boostErrorToTCPError. A second record from connect itself would break the first count.
    EXPECT_EQ(log.count("[ERROR]"), 1);
    EXPECT_EQ(log.count("boostErrorToTCPError"), 1);
}

TEST(TCPSocketTest, UnresolvableHostRaises) {
    TCPSocket socket;
    // A failed name resolution leaves connect as an exception and not as a result code, even
    // though boostErrorToTCPError has the value 3 for host_not_found.
    EXPECT_THROW(socket.connect("", 80, 5), boost::system::system_error);
}

TEST(TCPSocketTest, ConnectToListenerWithFullBacklogTimesOut) {
    // Nobody accepts and the backlog is full, so further SYNs are dropped.
    LoopbackServer server(nullptr, nullptr, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that connect returns at once. A blocking connect would itself hang as
        // soon as the queue is full.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(server.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // The fillers connect in the background, so the test waits until the listener's queue is
    // occupied. Without this the measured connect could take the free place and succeed.
    ASSERT_TRUE(server.waitForQueuedConnection());
    TCPSocket socket;
    const auto start = Clock::now();
    EXPECT_EQ(socket.connect("127.0.0.1", server.port(), 1), 1);
    EXPECT_LT(secondsSince(start), 10.0);
    for (int fd : fillers)
        ::close(fd);
}

TEST(TCPSocketTest, InterruptionEndsBlockedReadAsClosed) {
    LoopbackServer server([](PeerConnection& c) { c.stall(); });
    TCPSocket socket;
    // The 60 second deadline lies far beyond the 10 second limit checked at the end, so a prompt
    // return can only come from the interruption.
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 60), 0);
    // Starts at a value that is no result code. The reader thread writes it, and it is read only
    // after the join.
    int result = -1;
    std::promise<void> reading;
    // A boost::thread is needed here because std::thread offers no interrupt().
    boost::thread reader([&] {
        std::string data;
        reading.set_value();
        result = readOnce(socket, data);
    });
    // An interruption that comes before the read blocks ends it just the same.
    reading.get_future().wait();
    const auto start = Clock::now();
    reader.interrupt();
    reader.join();
    EXPECT_EQ(result, 2);
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(TCPSocketTest, TraceHeadsEachDirectionOnce) {
    LoopbackServer server([](PeerConnection& c) {
        std::string request;
        c.readSome(request, 64, Millis(5000));
        c.send("PONG\n");
        c.close();
    });
    TCPSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 5), 0);
    std::ostringstream trace;
    boost::iostreams::stream<TCPSocket_bidirectional> stream(
        TCPSocket_bidirectional(socket, &trace), 4096);
    // The flush sends the line through the device at once; left in the stream's buffer, it would
    // not reach the peer, which waits for it before answering.
    stream << "PING\n" << std::flush;
    std::string line;
    std::getline(stream, line);
    EXPECT_EQ(line, "PONG");
    const std::string hyphens(42, '-');
    // Each direction starts with two newlines, its name and a row of 42 hyphens, followed by the
    // bytes as they passed. The blank lines before "input" come from its own heading, after the
    // newline that ends PING.
    EXPECT_EQ(trace.str(), "\n\noutput\n" + hyphens + "\nPING\n\n\ninput\n" + hyphens + "\nPONG\n");
}

TEST(TCPSocketTest, WriteToClosedPeerSetsStreamBadBit) {
    // The server may see more than one connection; the first reset is the
    // one the test waits for.
    std::promise<void> resetSent;
    std::once_flag signalled;
    LoopbackServer server([&](PeerConnection& c) {
        c.reset();
        // Setting a promise twice throws, so call_once lets only the first connection do it.
        std::call_once(signalled, [&] { resetSent.set_value(); });
    });
    TCPSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 5), 0);
    // Writing starts only after the reset has been sent. The time limit keeps the test from
    // hanging if no connection reaches the handler.
    ASSERT_EQ(resetSent.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    boost::iostreams::stream<TCPSocket_bidirectional> stream(TCPSocket_bidirectional(socket), 16);
    const std::string block(4096, 'q');
    // A write may still be accepted before the failure shows, so up to 64 blocks, 262144 bytes in
    // all, are tried. The loop ends as soon as the stream has failed.
    for (int i = 0; i < 64 && stream; ++i)
        stream << block << std::flush;
    EXPECT_TRUE(stream.bad());
}

// ---- TLS ----------------------------------------------------------------------------

LoopbackServer::Handler echoLine() {
    // The handler answers one request of up to 64 bytes and closes. If no request arrives, as when
    // the client gives up during the handshake, it closes without sending anything.
    return [](PeerConnection& c) {
        std::string request;
        if (c.readSome(request, 64, Millis(5000)))
            c.send("echo " + request);
        c.close();
    };
}

TEST(TCPSocketTest, TLSConnectionToTrustedServerCarriesData) {
    const auto& certificate = peers::TestCertificate::instance();
    LoopbackServer server(echoLine(), certificate.serverContext());
    TCPSocket socket;
    // The options have to be set before connect. The server's own certificate file serves as the
    // trusted one, and the name matches the address being connected to.
    socket.setTLS(TCPTLSOptions{"127.0.0.1", certificate.certificateFile(), true});
    ASSERT_EQ(socket.connect("127.0.0.1", server.port(), 5), 0);
    ASSERT_EQ(socket.write("secret", 6), 0);
    std::string reply;
    ASSERT_EQ(readOnce(socket, reply), 0);
    EXPECT_EQ(reply, "echo secret");
}

TEST(TCPSocketTest, TLSRefusesUntrustedOrMisnamedServer) {
    const auto& trusted = peers::TestCertificate::instance();
    const auto& stranger = peers::TestCertificate::untrusted();
    struct Case {
        const char* what;
        const peers::TestCertificate& presented;
        std::string serverName;
    };
    // Each case spoils one condition only: the first keeps the right name but presents a
    // certificate missing from the trusted file, the second presents the trusted certificate under
    // a name it does not cover.
    const Case cases[] = {
        {"certificate nobody trusts", stranger, "127.0.0.1"},
        {"certificate for other names", trusted, "files.example.com"},
    };
    for (const auto& c : cases) {
        LoopbackServer server(echoLine(), c.presented.serverContext());
        LogCapture log;
        TCPSocket socket;
        socket.setTLS(TCPTLSOptions{c.serverName, trusted.certificateFile(), true});
        EXPECT_EQ(socket.connect("127.0.0.1", server.port(), 5), 3) << c.what;
        // The refused connection must also be unusable afterwards, so that no data goes to a
        // server whose identity was not confirmed.
        EXPECT_EQ(socket.write("secret", 6), 3) << c.what;
    }
}

} // namespace
} // namespace tcp_socket_test
