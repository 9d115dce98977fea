// A loopback stand-in for the maker's query service, its live-synchronisation
// JSON service and its image server, serving the sample set that
// tests/data/hg/make_hg_sample.py writes.
//
// "/hg?getdata" answers the HG protocol: it checks the request (method,
// Content-Type, agent, the TAB-ended "POST=" body, the ordinal and version of
// a known operation and its parameters) and the credentials (unknown user
// Q1000, wrong password Q1001, user not approved Q1006), then sends the rows
// of the operation's table that the parameters select (country, ID list).
// "/livesync/publishers/Code_R[/publications/Code_N]" answers the JSON lookups
// (HTTP basic authentication with "part1 part2" and the password), and
// "/images/PATH" the profile files of the sample's profiles folder.
//
// Every request is recorded. Hooks, per ordinal and per attempt, damage a
// reply the way a failing server or network would.
#pragma once

#include "peers/LoopbackServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace peers {

// One table of the sample: a reply's column names and its rows.
struct HGTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;

    int column(const std::string& name) const; // -1 when absent
    // Reads a TSV file (header line, then one row per line); false when the
    // file cannot be read or a row's field count differs from the header's.
    bool load(const std::string& file, std::string* error = nullptr);
};

// The framed reply of columns and rows (columns named "_..." left out).
std::string hgReplyBody(const HGTable& table, const std::vector<std::size_t>& rowIndexes);
// An error reply of the service.
std::string hgErrorBody(const std::string& code, const std::string& message);

enum class HGHook {
    None,
    ErrorReply,        // an error reply; the hook's text is the code (default "Q77")
    CutBody,           // the reply cut in the middle, sent as a whole HTTP message
    MissingTerminator, // the reply without its "[_RECORD]" end marker
    TildeInValue,      // the first row's first value holds a "~"
    ExtraColumns,      // every row has one field more than the header
    MissingColumns,    // the last row lacks its last field
    Http500,           // HTTP 500 with an HTML page
    Stall,             // nothing sent for the hook's milliseconds (default 1500), then closed
    EarlyClose,        // the header and half the body, then the connection closes
    Oversize,          // a Content-Length above the client's 100 MiB limit
    RepeatedRows,      // every row sent twice
    ReplaceBody,       // the hook's text sent as the whole reply body
};

// One HG request as the peer read it.
struct HGRequest {
    int ordinal = -1;
    int version = -1;
    std::string part1, part2, password;
    std::vector<std::string> parameters;
    int attempt = 0;            // the how-manieth request of this ordinal
    std::string refusal;        // why the request was refused as malformed; empty when sound
    std::string credentialCode; // the Q code of a credential rejection; empty when accepted
};

class HGPeer {
  public:
    // Loads the sample from folder (revision 2 from folder/rev2, the large
    // set's tables from folder/large when large is set). Throws
    // std::runtime_error when a table is missing or damaged.
    explicit HGPeer(const std::string& folder, bool tls = false, bool large = false);
    ~HGPeer();
    HGPeer(const HGPeer&) = delete;
    HGPeer& operator=(const HGPeer&) = delete;

    int port() const;
    // The query service's address (a query appends "?getdata").
    std::string syncURL() const;
    std::string liveSyncURL() const; // ends with "/"
    std::string imageURL() const;    // ends with "/"

    // Which revision of the data the service answers with (1 or 2).
    void setRevision(int revision);
    // attempt 0: every request of the ordinal; n: its n-th request only.
    void setHook(int ordinal, int attempt, HGHook hook, std::string text = {});
    void clearHooks();

    std::vector<HGRequest> requests() const;
    std::vector<HttpRequestRecord> httpRequests() const;
    // Requests refused as malformed (their refusal texts).
    std::vector<std::string> refusals() const;

    // The sample's table of that name at the current revision (null if none).
    const HGTable* table(const std::string& name) const;

  private:
    struct Data;
    void serve(PeerConnection& connection);
    void serveHG(PeerConnection& connection, const HttpRequestRecord& request);
    void serveLiveSync(PeerConnection& connection, const HttpRequestRecord& request,
                       const std::string& path);
    void serveImage(PeerConnection& connection, const std::string& path);
    std::string answer(HGRequest& request);

    std::string m_folder;
    std::unique_ptr<Data> m_data;
    mutable std::mutex m_mutex;
    int m_revision = 1;
    std::map<std::pair<int, int>, std::pair<HGHook, std::string>> m_hooks;
    std::map<int, int> m_attempts;
    std::vector<HGRequest> m_requests;
    bool m_tls;
    std::unique_ptr<LoopbackServer> m_server; // last: stops first
};

} // namespace peers
