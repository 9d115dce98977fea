// A scripted TCP server on 127.0.0.1 for the network client tests.
//
// Every accepted connection runs the test's handler on a thread of its own;
// the handler reads and answers through PeerConnection (plain or TLS) and may
// stall, delay, close early or reset the connection. Reads are bounded by
// deadlines, the connections served at once by kMaxConnections (later ones
// wait in the listener's queue), and destruction
// stops the listener, wakes every handler and joins the threads.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace peers {

using Millis = std::chrono::milliseconds;

// One HTTP request as the peer received it.
struct HttpRequestRecord {
    std::string requestLine;
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers; // in arrival order
    std::string body;
    std::string raw; // header bytes, empty line included

    // Value of the first field of that name (any case); empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    int headerCount(const std::string& name) const;
};

class LoopbackServer;

class PeerConnection {
  public:
    PeerConnection(int fd, LoopbackServer& server);
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    // Reads one request: header up to the empty line, then Content-Length
    // bytes of body. False when the deadline passes, the peer closes or the
    // request is not HTTP.
    bool readRequest(HttpRequestRecord& out, Millis deadline = Millis(5000));
    // Reads whatever arrives within the deadline (at most max bytes); false
    // when the connection closed before anything arrived.
    bool readSome(std::string& out, std::size_t max, Millis deadline);
    // Reads until the connection is closed by the client or the deadline.
    std::string readUntilClosed(Millis deadline);

    bool send(const std::string& bytes);
    // Orderly close.
    void close();
    // Abortive close: the client sees a connection reset.
    void reset();
    // Server-side TLS handshake on this connection (used after a CONNECT).
    bool startTLS(ssl_ctx_st* context, Millis deadline = Millis(5000));
    // Blocks, sending nothing, until the server stops or the time passes.
    void stall(Millis limit = Millis(30000));
    // Sleeps unless the server stops first.
    void delay(Millis time);

    LoopbackServer& server() { return m_server; }

  private:
    // Raw read of up to n bytes; 0 = closed, -1 = nothing within the deadline.
    long receive(char* buffer, std::size_t n, std::chrono::steady_clock::time_point deadline);

    int m_fd;
    ssl_st* m_ssl = nullptr;
    LoopbackServer& m_server;
    std::string m_pending; // bytes read past the end of the last request
};

class LoopbackServer {
  public:
    using Handler = std::function<void(PeerConnection&)>;
    static constexpr std::size_t kMaxConnections = 64; // at once

    // tls: when set, every connection starts with a server-side handshake.
    explicit LoopbackServer(Handler handler, ssl_ctx_st* tls = nullptr, int backlog = 16);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path = "/", const char* scheme = "http") const;
    // Stops accepting: later connections are refused.
    void stop();
    bool stopping() const { return m_stopping.load(); }

    int connectionCount() const { return m_connections.load(); }
    void record(const HttpRequestRecord& request);
    std::vector<HttpRequestRecord> requests() const;
    // Waits until n requests are recorded (or the time passes).
    bool waitForRequests(std::size_t n, Millis limit = Millis(5000)) const;
    // For a server without a handler (nothing accepts): waits until a
    // connection waits in the listener's queue (or the time passes).
    bool waitForQueuedConnection(Millis limit = Millis(5000)) const;

  private:
    void acceptLoop();

    Handler m_handler;
    ssl_ctx_st* m_tls;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    // One thread per connection; finished ones are joined as new clients
    // come, so a long-lived server holds at most kMaxConnections threads.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the finished workers; answers how many still run.
    std::size_t reapFinishedWorkers();
    std::mutex m_threadsMutex;
    std::vector<Worker> m_threads;
    mutable std::mutex m_requestsMutex;
    std::vector<HttpRequestRecord> m_requests;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int unusedLoopbackPort();

// An HTTP reply with Content-Length (version "HTTP/1.0" or "HTTP/1.1").
std::string httpReply(int status, const std::string& reason, const std::string& body = "",
                      const std::string& version = "HTTP/1.0",
                      const std::vector<std::string>& extraHeaderLines = {});

// Handler that reads one request, records it and sends the reply.
LoopbackServer::Handler answerWith(std::string reply);

} // namespace peers
