// A transaction service on loopback: takes the multipart upload of a
// transaction packet exactly as the client frames it ("--TESSARIN", the form
// field "FILE1"), keeps every packet it received and answers with scripted
// statuses. Replies can be held back to keep a client waiting in the
// network exchange.
#pragma once

#include "peers/LoopbackServer.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peers {

class TransactionPeer {
  public:
    TransactionPeer();
    ~TransactionPeer();
    TransactionPeer(const TransactionPeer&) = delete;
    TransactionPeer& operator=(const TransactionPeer&) = delete;

    std::string url() const { return m_server->url("/tx/upload"); }

    // Statuses of the next replies, in order; 200 once they are used up. A
    // status outside 2xx comes with an HTML error page.
    void scriptStatuses(std::vector<int> statuses);
    // While held, a request is read and kept but its reply waits.
    void holdReplies();
    void releaseReplies();
    // Waits until n requests arrived (or 5 seconds passed).
    bool waitForRequests(std::size_t n) const { return m_server->waitForRequests(n); }

    // The file bytes of every upload whose form was well framed, in order.
    std::vector<std::string> packets() const;
    // What was wrong with every upload that was not.
    std::vector<std::string> formErrors() const;
    std::vector<HttpRequestRecord> requests() const { return m_server->requests(); }

  private:
    void serve(PeerConnection& connection);

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_hold = false;
    std::deque<int> m_statuses;
    std::vector<std::string> m_packets;
    std::vector<std::string> m_errors;
    std::unique_ptr<LoopbackServer> m_server;
};

} // namespace peers
