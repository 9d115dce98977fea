/*
 * Receives multipart uploads and answers them with scripted statuses. serve() checks the framing,
 * files the upload under packets or errors, takes the next status, records the request and then
 * waits as long as replies are held. One mutex guards the script, the hold flag and both lists;
 * the wait gives it up, so other requests and the test can go on meanwhile.
 */
#include "peers/TransactionPeer.h"

#include "peers/UploadForm.h"

#include <chrono>

namespace peers {

TransactionPeer::TransactionPeer() {
    m_server = std::make_unique<LoopbackServer>([this](PeerConnection& c) { serve(c); });
}

TransactionPeer::~TransactionPeer() {
    // Lets held handlers finish at once, so that stopping the server need not wait for them.
    releaseReplies();
    m_server.reset(); // joins the handlers before the members go
}

void TransactionPeer::scriptStatuses(std::vector<int> statuses) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Replaces whatever is left of an earlier script.
    m_statuses.assign(statuses.begin(), statuses.end());
}

void TransactionPeer::holdReplies() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_hold = true;
}

void TransactionPeer::releaseReplies() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_hold = false;
    }
    m_released.notify_all();
}

std::vector<std::string> TransactionPeer::packets() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_packets;
}

std::vector<std::string> TransactionPeer::formErrors() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_errors;
}

void TransactionPeer::serve(PeerConnection& connection) {
    HttpRequestRecord request;
    if (!connection.readRequest(request, Millis(10000)))
        return;
    UploadForm form;
    std::string error;
    // With another content type the body is not parsed and error stays empty, which selects the
    // "not a TESSARIN form" text below.
    const bool framed =
        request.header("Content-type") == "multipart/form-data; boundary=--TESSARIN" &&
        parseUploadForm(request.body, form, error);
    if (framed && form.disposition.find("name=\"FILE1\"") == std::string::npos) {
        error = "no FILE1 field: " + form.disposition;
    }
    int status = 200;
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        if (framed && error.empty())
            m_packets.push_back(form.data);
        else
            m_errors.push_back(error.empty() ? "not a TESSARIN form" : error);
        // A badly framed upload uses up a status too.
        if (!m_statuses.empty()) {
            status = m_statuses.front();
            m_statuses.pop_front();
        }
    }
    // Recorded before the reply waits, so a test sees the request arrive.
    connection.server().record(request);
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // Only releaseReplies() signals the condition, so the wait is cut into 50 ms pieces to
        // notice a stopping server as well.
        while (m_hold && !connection.server().stopping())
            m_released.wait_for(hold, std::chrono::milliseconds(50));
    }
    if (status >= 200 && status <= 299)
        connection.send(httpReply(status, "OK", "accepted"));
    else
        connection.send(httpReply(status, "Server Error",
                                  "<html><body><h1>Service unavailable</h1></body></html>"));
    connection.close();
}

} // namespace peers
