// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for the URL fetch
// tests, plain or TLS with a self-signed certificate made at start. It
// answers one connection at a time from a table of canned answers and
// records every request head it reads. Every wait is bounded: reads time out
// after a few seconds and a stalled answer ends when the peer stops.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace url_fetch_test {

struct HttpTestAnswer {
    enum class Kind {
        Normal, // head then the whole body
        Cut,    // head announcing the whole body, then half of it, then close
        Stall,  // head and half the body, then silence until the peer stops
        HangUp, // close without answering
    };
    std::string head; // status line and header lines, each ending in CRLF, no blank line
    std::string body;
    Kind kind = Kind::Normal;
};

class HttpTestPeer {
  public:
    // With tls, a certificate for 127.0.0.1 is made and written as PEM into
    // folder (ca_file() names it), for the client to trust.
    HttpTestPeer(bool tls, const std::string& folder);
    ~HttpTestPeer();
    HttpTestPeer(const HttpTestPeer&) = delete;
    HttpTestPeer& operator=(const HttpTestPeer&) = delete;

    // target is the request target as sent: a path, or an absolute URL when
    // the peer is used as a proxy.
    void answer(const std::string& target, HttpTestAnswer answer);
    int port() const { return m_port; }
    std::string base_url() const;
    const std::string& ca_file() const { return m_ca_file; }
    // The request heads read so far (request line and header lines).
    std::vector<std::string> requests() const;

  private:
    struct Tls;
    void serve();
    void handle(int fd);

    bool m_tls;
    std::unique_ptr<Tls> m_ssl;
    std::string m_ca_file;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, HttpTestAnswer> m_answers;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace url_fetch_test
