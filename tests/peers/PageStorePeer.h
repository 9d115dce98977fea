// A loopback page store: reads each request's XML up to its NUL, checks the
// fields and the segment's CRC-32, rebuilds the files by upload ID and
// answers as the test scripts it (a result number, a line without one, an
// HTTP error, an early close or a stall). Plain HTTP or TLS with the test
// certificate.
#pragma once

#include "peers/LoopbackServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace peers {

// One request as the page store read it.
struct PageStoreRequest {
    std::string target; // the request line's target
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> fields; // in order, values as sent
    std::string data;                                        // bytes after the NUL
    std::uint32_t dataCrc = 0;                               // CRC-32 of data
    std::string problem; // empty when the request was well formed

    // The value of the field (empty when absent).
    std::string field(const std::string& name) const;
    bool has(const std::string& name) const;
    // The field names joined by ",".
    std::string fieldNames() const;
};

// What the page store answers to one request.
struct PageStoreReply {
    enum Kind { Number, Text, HttpStatus, Close, Stall };
    Kind kind = Number;
    int number = 0;
    std::string text;

    static PageStoreReply code(int n) { return {Number, n, {}}; }
    // A body line that is not a number.
    static PageStoreReply line(std::string t) { return {Text, 0, std::move(t)}; }
    static PageStoreReply status(int s) { return {HttpStatus, s, {}}; }
    // Reads the request, then closes without a reply.
    static PageStoreReply close() { return {Close, 0, {}}; }
    // Reads the request and sends nothing until the peer stops.
    static PageStoreReply stall() { return {Stall, 0, {}}; }
};

// A file as the segments and the notify request built it.
struct PageStoreFile {
    std::string name;
    std::int64_t totalLength = -1;
    std::string bytes;   // grown to each segment's limit
    int segments = 0;    // segment requests accepted
    int overlapping = 0; // segments that covered bytes received before
    bool notified = false;
};

class PageStorePeer {
  public:
    // Answers request n (0-based, over the peer's life) with what the
    // script gives; without a script every request gets 0.
    using Script = std::function<PageStoreReply(const PageStoreRequest&, int n)>;

    explicit PageStorePeer(Script script = {}, bool tls = false);
    ~PageStorePeer();
    PageStorePeer(const PageStorePeer&) = delete;
    PageStorePeer& operator=(const PageStorePeer&) = delete;

    std::string uploadURL() const;
    std::string notifyURL() const;

    std::vector<PageStoreRequest> requests() const;
    // The files by upload ID.
    std::map<std::string, PageStoreFile> files() const;
    // Every request's problem, one a line; empty when all were well formed.
    std::string problems() const;

  private:
    void serve(PeerConnection& connection);
    // Reads the XML request and the data; a problem is noted in the record.
    static void parse(const HttpRequestRecord& http, PageStoreRequest& out);
    // Checks fields against the file's earlier requests and stores the data.
    void apply(const PageStoreRequest& request, std::string& problem);

    Script m_script;
    bool m_tls;
    mutable std::mutex m_mutex;
    int m_count = 0;
    std::vector<PageStoreRequest> m_requests;
    std::map<std::string, PageStoreFile> m_files;
    std::unique_ptr<LoopbackServer> m_server; // last: stops before the rest goes
};

} // namespace peers
