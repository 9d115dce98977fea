// An update service on loopback: answers the lookup's GET with scripted
// replies, keeps every request as it arrived (raw header included), and
// serves small news pages under "/news/" for the updates window.
#pragma once

#include "peers/LoopbackServer.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peers {

class UpdatePeer {
  public:
    enum class Kind {
        text,   // 200 with the text
        status, // the status with an error page
        stall,  // the header and nothing more, until the peer stops
        huge,   // 200 with 1 MiB of key=value lines
        empty,  // 200 with an empty body
        refuse, // the connection is closed at once
    };
    struct Reply {
        Kind kind = Kind::text;
        std::string text;
        int status = 200;
    };
    static Reply text(std::string body) { return {Kind::text, std::move(body), 200}; }
    static Reply status(int code) { return {Kind::status, std::string(), code}; }
    static Reply stall() { return {Kind::stall, std::string(), 200}; }
    static Reply huge() { return {Kind::huge, std::string(), 200}; }
    static Reply empty() { return {Kind::empty, std::string(), 200}; }
    static Reply refuse() { return {Kind::refuse, std::string(), 0}; }

    UpdatePeer();
    ~UpdatePeer();
    UpdatePeer(const UpdatePeer&) = delete;
    UpdatePeer& operator=(const UpdatePeer&) = delete;

    // The lookup's address (without a query).
    std::string url() const { return m_server->url("/update/check"); }
    // A news page's address.
    std::string newsURL(const std::string& name) const { return m_server->url("/news/" + name); }

    // Replies of the next lookups, in order; the last one repeats.
    void script(std::vector<Reply> replies);
    // The lookup requests received (news pages left out).
    std::vector<HttpRequestRecord> lookups() const;
    bool waitForLookups(std::size_t n) const;
    // Stops the listener and wakes stalled replies.
    void stop() { m_server->stop(); }

  private:
    void serve(PeerConnection& connection);

    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::unique_ptr<LoopbackServer> m_server;
};

} // namespace peers
