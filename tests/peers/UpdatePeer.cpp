/*
 * Serves version lookups from a list of scripted replies, and a small page for targets below
 * "/news/". serve() records each request before answering, and lookups() filters the news pages
 * out of those records, so fetching one neither counts as a lookup nor uses up a reply. The mutex
 * guards only the reply list; the records belong to the server.
 */
#include "peers/UpdatePeer.h"

#include <chrono>
#include <thread>

namespace peers {

UpdatePeer::UpdatePeer() {
    m_server = std::make_unique<LoopbackServer>([this](PeerConnection& c) { serve(c); });
}

UpdatePeer::~UpdatePeer() {
    m_server.reset(); // wakes stalled replies and joins the handlers
}

void UpdatePeer::script(std::vector<Reply> replies) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_replies.assign(replies.begin(), replies.end());
}

std::vector<HttpRequestRecord> UpdatePeer::lookups() const {
    std::vector<HttpRequestRecord> out;
    for (const HttpRequestRecord& request : m_server->requests())
        if (request.target.rfind("/news/", 0) != 0)
            out.push_back(request);
    return out;
}

bool UpdatePeer::waitForLookups(std::size_t n) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls the records every 5 ms for up to 10 seconds.
    while (lookups().size() < n) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void UpdatePeer::serve(PeerConnection& connection) {
    HttpRequestRecord request;
    if (!connection.readRequest(request, Millis(10000)))
        return;
    connection.server().record(request);
    if (request.target.rfind("/news/", 0) == 0) {
        // Skips the 6 characters of "/news/": "/news/today" shows "today".
        const std::string name = request.target.substr(6);
        connection.send(httpReply(200, "OK",
                                  "<html><body><h1>News</h1><p>" + name + "</p></body></html>",
                                  "HTTP/1.0", {"Content-Type: text/html"}));
        connection.close();
        return;
    }
    // The answer when nothing was scripted: 200 with an empty body.
    Reply reply = text("");
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_replies.empty()) {
            reply = m_replies.front();
            // The last reply stays and repeats: a script of A, B answers A, B, B and so on.
            if (m_replies.size() > 1)
                m_replies.pop_front();
        }
    }
    switch (reply.kind) {
    case Kind::text:
        connection.send(httpReply(200, "OK", reply.text, "HTTP/1.0", {"Content-Type: text/plain"}));
        break;
    case Kind::status:
        // The error comes with a body in the form of a version answer, so a client that ignores
        // the status would act on it.
        connection.send(httpReply(reply.status, "Server Error",
                                  "latest_version=999999999999\nrelease_date=20991231\n"
                                  "update_url=https://example.invalid/\n"));
        break;
    case Kind::stall:
        // The header names no length, so the body would end only at the close, and the client is
        // left waiting for it.
        connection.send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        connection.stall(Millis(60000));
        break;
    case Kind::huge: {
        std::string body;
        // Each line has 113 bytes, so the loop ends after 9280 lines with 1048640 bytes, just past
        // 1 MiB.
        while (body.size() < (1u << 20))
            body += "padding_key=" + std::string(100, 'x') + "\n";
        connection.send(httpReply(200, "OK", body));
        break;
    }
    case Kind::empty:
        connection.send(httpReply(200, "OK", ""));
        break;
    case Kind::refuse:
        // Returns at once, so the orderly close below is not applied to a reset connection.
        connection.reset();
        return;
    }
    connection.close();
}

} // namespace peers
