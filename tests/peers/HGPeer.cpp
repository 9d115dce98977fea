/*
 * Plays the HG sync service for tests on a loopback server, answering from tab-separated sample
 * tables loaded once in the constructor. Each connection carries one request, which serve() logs
 * and routes by target to the sync, live-sync or image handler before closing. A sync request is
 * parsed and checked, answered from the tables of the current revision, recorded, and only then
 * sent, possibly spoiled by a hook the test has set. Revision, hooks, attempt counts and recorded
 * requests are shared with the test under m_mutex, while the loaded tables stay unchanged after
 * construction and are read without copying.
 */
#include "peers/HGPeer.h"

#include "peers/TestCertificate.h"
#include "utils/record/umessage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace peers {

namespace {

// The operations the service knows: ordinal, reply-layout version, the
// sample table that answers it and how the parameters select its rows.
enum class Select { None, User, Country, IDs };
struct Operation {
    int ordinal;
    int version;
    const char* table;
    Select select;
    const char* idColumn; // the column an ID list or a country code selects by
};
// The table name is also the file name without ".tsv" and the key in each revision's map. The
// constructor loads a file for every entry, so a new operation needs its sample file or
// construction throws. An empty idColumn goes with Select::None, where no index is used.
constexpr Operation kOperations[] = {
    {1, 1, "user", Select::User, "USERID"},
    {2, 1, "country", Select::None, ""},
    {5, 1, "countryPublications", Select::Country, "_COUNTRY"},
    {6, 1, "publisherUpdates", Select::Country, "_COUNTRY"},
    {8, 2, "publisher", Select::IDs, "PUBLISHERID"},
    {9, 2, "publication", Select::IDs, "NID"},
    {10, 3, "section", Select::IDs, "NID"},
    {11, 1, "colour", Select::IDs, "PUBLISHERID"},
    {12, 1, "mechspec", Select::IDs, "MECHSPECID"},
    {13, 1, "size", Select::IDs, "MECHSPECID"},
    {14, 1, "style", Select::IDs, "MECHSPECID"},
    {24, 1, "date", Select::None, ""},
    {25, 2, "colourProfile", Select::IDs, "PROFILEID"},
};

const Operation* findOperation(int ordinal) {
    for (const Operation& op : kOperations)
        if (op.ordinal == ordinal)
            return &op;
    return nullptr;
}

std::string trimmed(std::string_view text) {
    const std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const std::size_t e = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(b, e - b + 1));
}

// Accepts plain digits only, so a sign, a space or an empty text fails. The limit of 18 digits
// keeps the sum within long long without an overflow check. On a bad character out already holds
// the digits before it, so callers must not use it after a failure.
bool parseInt(const std::string& text, long long& out) {
    if (text.empty() || text.size() > 18)
        return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Gives one part more than there are separators and keeps empty ones: "a\t\tb" gives "a", "", "b",
// and an empty text gives one empty part. Callers whose text ends with a separator must drop the
// last part or cut the separator first.
std::vector<std::string> splitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands: "%41%4" becomes "A%4".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Collects six bits per character and puts out a byte whenever eight are waiting. For "TWE=", T
// and W give 12 bits, of which the top 8 are 77, "M"; E brings the 4 left over to 10, giving 97,
// "a", and "=" ends the text. A character outside the alphabet makes the whole result empty.
std::string base64Decode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const std::size_t at = alphabet.find(c);
        if (at == std::string::npos)
            return {};
        // Old bits shift out at the top of the unsigned value, which is harmless because at most
        // 13 low bits are still needed.
        value = (value << 6) | unsigned(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// The callers put the result straight after a JSON colon and add no quotes of their own.
std::string jsonString(const std::string& text) {
    std::ostringstream out;
    write_json_string(out, ustring(std::string_view(text)));
    return out.str();
}

// The body is the tail of the returned text, and HGHook::EarlyClose relies on that when it cuts
// bytes off the end. Content-Length counts the bytes of the body as given.
std::string replyWithStatus(int status, const char* reason, const std::string& body,
                            const char* type) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

} // namespace

int HGTable::column(const std::string& name) const {
    const auto it = std::find(columns.begin(), columns.end(), name);
    return it == columns.end() ? -1 : int(it - columns.begin());
}

// Reads the header line and then the rows, each of which must have as many fields as the header.
// On failure the rows read so far stay in the table, so it should be used only after true. An
// empty file fails with "no header"; error may be null.
bool HGTable::load(const std::string& file, std::string* error) {
    // Binary mode leaves line ends alone, so the files need a bare newline: a CR would stay in the
    // last field of the row, or in the last column name.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + file;
        return false;
    }
    columns.clear();
    rows.clear();
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> fields = splitOn(line, '\t');
        if (number == 1) {
            columns = std::move(fields);
            continue;
        }
        if (fields.size() != columns.size()) {
            if (error)
                *error = file + ":" + std::to_string(number) + ": " +
                         std::to_string(fields.size()) + " fields for " +
                         std::to_string(columns.size()) + " columns";
            return false;
        }
        rows.push_back(std::move(fields));
    }
    if (columns.empty() && error)
        *error = file + ": no header";
    return !columns.empty();
}

// Columns whose name starts with "_" select rows but are never sent. With columns NID, _COUNTRY,
// NAME and a row 7, XX, A the body is
// "[COL_NAMES]NID\tNAME~[_COL_NAMES]\r\n[RECORD]7\tA\t~\r\n[_RECORD]". With no rows, "[_RECORD]"
// follows "[RECORD]" directly, which the TildeInValue hook checks for.
std::string hgReplyBody(const HGTable& table, const std::vector<std::size_t>& rowIndexes) {
    std::vector<std::size_t> sent;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (!table.columns[i].starts_with("_"))
            sent.push_back(i);
    std::string body = "[COL_NAMES]";
    for (std::size_t n = 0; n < sent.size(); ++n)
        body += (n ? "\t" : "") + table.columns[sent[n]];
    body += "~[_COL_NAMES]\r\n[RECORD]";
    // Every value is followed by a TAB, so an empty last value keeps its
    // place (a reader drops what follows the last TAB only when it is empty).
    for (std::size_t row : rowIndexes) {
        const std::vector<std::string>& values = table.rows[row];
        for (std::size_t n : sent) {
            body += values[n];
            body += '\t';
        }
        body += "~\r\n";
    }
    body += "[_RECORD]";
    return body;
}

// Same frame as a data reply, but on one line: its single row has no TAB after the last value and
// no line break after "~".
std::string hgErrorBody(const std::string& code, const std::string& message) {
    return "[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD]" + code + "\t" + message + "~[_RECORD]";
}

// One table with the index of the column its requests select by.
struct IndexedTable {
    HGTable table;
    // Stays -1 when the table lacks the column; byKey is then empty and rowsOf() finds nothing.
    int keyColumn = -1;
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;

    void index(const char* column) {
        keyColumn = table.column(column);
        if (keyColumn < 0)
            return;
        // Cells are trimmed before they become keys, but the keys given to rowsOf() are not. The
        // match is on text, so "012" does not find "12".
        for (std::size_t i = 0; i < table.rows.size(); ++i)
            byKey[trimmed(table.rows[i][std::size_t(keyColumn)])].push_back(i);
    }
    // A key without rows is skipped silently, and a key given twice would yield its rows twice.
    // The ID list check in answer() refuses repeats before it gets here.
    std::vector<std::size_t> rowsOf(const std::vector<std::string>& keys) const {
        std::vector<std::size_t> out;
        for (const std::string& key : keys) {
            const auto it = byKey.find(key);
            if (it != byKey.end())
                out.insert(out.end(), it->second.begin(), it->second.end());
        }
        std::sort(out.begin(), out.end()); // the server's row order
        return out;
    }
};

// Filled by the constructor and not changed afterwards, so handlers may read it while the test
// thread does, and pointers handed out by table() last as long as the peer.
struct HGPeer::Data {
    // Revision -> table name -> table (revision 2 shares revision 1's
    // unchanged tables).
    std::map<int, std::map<std::string, std::shared_ptr<const IndexedTable>>> revisions;
    HGTable credentials;
};

// Loads everything before the server exists and throws std::runtime_error if a table, the large
// folder or a credentials column is missing. With large set, files in "large" replace their
// namesakes and "rev2" is ignored, so both revisions then hold the same tables.
HGPeer::HGPeer(const std::string& folder, bool tls, bool large)
    : m_folder(folder), m_data(std::make_unique<Data>()), m_tls(tls) {
    auto loadTable = [](const fs::path& file, const char* key) {
        auto table = std::make_shared<IndexedTable>();
        std::string error;
        if (!table->table.load(file.string(), &error))
            throw std::runtime_error("HG sample: " + error);
        table->index(key);
        return std::shared_ptr<const IndexedTable>(std::move(table));
    };
    if (large && !fs::is_directory(fs::path(folder) / "large"))
        throw std::runtime_error("HG sample: no large set in " + folder +
                                 " (make_hg_sample.py --large)");
    auto& first = m_data->revisions[1];
    for (const Operation& op : kOperations) {
        fs::path file = fs::path(folder) / (std::string(op.table) + ".tsv");
        if (large && fs::exists(fs::path(folder) / "large" / file.filename()))
            file = fs::path(folder) / "large" / file.filename();
        first[op.table] = loadTable(file, op.idColumn);
    }
    auto& second = m_data->revisions[2];
    // Copies the shared pointers, not the tables; the loop below then replaces just the entries
    // that have a file in "rev2".
    second = first;
    for (const Operation& op : kOperations) {
        const fs::path file = fs::path(folder) / "rev2" / (std::string(op.table) + ".tsv");
        if (!large && fs::exists(file))
            second[op.table] = loadTable(file, op.idColumn);
    }
    std::string error;
    if (!m_data->credentials.load((fs::path(folder) / "credentials.tsv").string(), &error))
        throw std::runtime_error("HG sample: " + error);
    // answer() and serveLiveSync() turn these column numbers into indexes without testing for -1,
    // so a missing column has to stop construction here.
    for (const char* column : {"PART1", "PART2", "PASSWORD", "USERID", "APPROVED"})
        if (m_data->credentials.column(column) < 0)
            throw std::runtime_error(std::string("HG sample: credentials.tsv lacks ") + column);

    // Made last because its handler calls serve() on this object, which needs the tables to be
    // loaded.
    m_server = std::make_unique<LoopbackServer>([this](PeerConnection& c) { serve(c); },
                                                tls ? TestCertificate::instance().serverContext()
                                                    : nullptr);
}

HGPeer::~HGPeer() {
    // The server goes first, since its handler uses this object's tables, hooks and mutex. The
    // destructor also has to be defined in this file, where Data is a complete type.
    m_server.reset();
}

int HGPeer::port() const {
    return m_server->port();
}

std::string HGPeer::syncURL() const {
    return m_server->url("/hg", m_tls ? "https" : "http");
}

std::string HGPeer::liveSyncURL() const {
    return m_server->url("/livesync/", m_tls ? "https" : "http");
}

std::string HGPeer::imageURL() const {
    return m_server->url("/images/", m_tls ? "https" : "http");
}

// Applies to answers that look up their table after the call; one that has already fetched its
// table finishes with the old revision.
void HGPeer::setRevision(int revision) {
    if (revision != 1 && revision != 2)
        throw std::invalid_argument("HG peer: revision 1 or 2");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_revision = revision;
}

// Attempts are counted from 1 for each ordinal, and attempt 0 covers every attempt that has no
// hook of its own. A second call for the same pair replaces the first. The text is the error code
// for ErrorReply, the milliseconds for Stall and the whole body for ReplaceBody; the other hooks
// ignore it.
void HGPeer::setHook(int ordinal, int attempt, HGHook hook, std::string text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hooks[{ordinal, attempt}] = {hook, std::move(text)};
}

// The attempt counts go on, so a hook set afterwards for attempt 1 does not fire for an ordinal
// that was already requested.
void HGPeer::clearHooks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hooks.clear();
}

std::vector<HGRequest> HGPeer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<HttpRequestRecord> HGPeer::httpRequests() const {
    return m_server->requests();
}

// Takes no lock itself because requests() does, and std::mutex must not be locked twice by one
// thread. Failed logins are not listed: they set credentialCode, not refusal.
std::vector<std::string> HGPeer::refusals() const {
    std::vector<std::string> out;
    for (const HGRequest& request : requests())
        if (!request.refusal.empty())
            out.push_back(request.refusal);
    return out;
}

// Returns the table of the current revision, or null for an unknown name. The pointer keeps
// pointing to that revision's table after setRevision().
const HGTable* HGPeer::table(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto& tables = m_data->revisions.at(m_revision);
    const auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second->table;
}

void HGPeer::serve(PeerConnection& connection) {
    HttpRequestRecord request;
    if (!connection.readRequest(request))
        return;
    connection.server().record(request);
    const std::string& target = request.target;
    // The wide prefix is deliberate in effect: a wrong target such as "/hg?other" reaches
    // serveHG(), which records it as a refusal instead of giving a bare 404.
    if (target == "/hg?getdata" || target.starts_with("/hg")) {
        serveHG(connection, request);
    } else if (target.starts_with("/livesync/")) {
        serveLiveSync(connection, request, target.substr(std::strlen("/livesync/")));
    } else if (target.starts_with("/images/")) {
        serveImage(connection, target.substr(std::strlen("/images/")));
    } else {
        connection.send(replyWithStatus(404, "Not Found", "", "text/plain"));
    }
    connection.close();
}

void HGPeer::serveHG(PeerConnection& connection, const HttpRequestRecord& http) {
    HGRequest request;
    const std::string& body = http.body;
    // Keeps the first reason only; later checks still run, so the recorded request shows its
    // fields even when a header was wrong.
    const auto refuse = [&](const std::string& why) {
        if (request.refusal.empty())
            request.refusal = why;
    };
    if (http.method != "POST")
        refuse("method " + http.method);
    if (http.target != "/hg?getdata")
        refuse("target " + http.target);
    if (http.header("Content-Type") != "application/x-www-form-urlencoded")
        refuse("Content-Type " + http.header("Content-Type"));
    if (!http.header("User-Agent").starts_with("Tessarin/"))
        refuse("agent " + http.header("User-Agent"));
    if (!body.starts_with("POST=") || !body.ends_with("\t")) {
        refuse("body not \"POST=\" and TAB-ended fields");
    } else {
        // The fields are part1, part2, password, ordinal, version and then the parameters.
        // "POST=a\tb\tpw\t2\t1\t7\t" splits into seven parts, the last one empty; without it six
        // remain, and the parameters are just "7".
        std::vector<std::string> fields = splitOn(std::string_view(body).substr(5), '\t');
        fields.pop_back(); // the empty text after the last TAB
        long long ordinal = -1, version = -1;
        // The size test must come first, as it guards the reads of fields 3 and 4.
        if (fields.size() < 5 || !parseInt(fields[3], ordinal) || !parseInt(fields[4], version)) {
            refuse("no credentials, ordinal and version");
        } else {
            request.part1 = fields[0];
            request.part2 = fields[1];
            request.password = fields[2];
            request.ordinal = int(ordinal);
            request.version = int(version);
            request.parameters.assign(fields.begin() + 5, fields.end());
        }
    }

    HGHook hook = HGHook::None;
    std::string hookText;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Refused requests count as attempts too. The lock ends with this block because answer()
        // locks the same mutex.
        request.attempt = ++m_attempts[request.ordinal];
        // The hook for this very attempt is looked up before the one for attempt 0, so it wins
        // when both are set.
        for (const std::pair<int, int>& key :
             {std::pair{request.ordinal, request.attempt}, std::pair{request.ordinal, 0}}) {
            const auto it = m_hooks.find(key);
            if (it != m_hooks.end()) {
                hook = it->second.first;
                hookText = it->second.second;
                break;
            }
        }
    }
    // Worked out even when the hook will not send it, because answer() also fills in
    // credentialCode and refusal for the record.
    std::string reply = request.refusal.empty()
                            ? answer(request)
                            : hgErrorBody("Q9", "Bad request: " + request.refusal);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded after answer() has completed it and before anything is sent, so a test that has
        // received the reply finds the request in requests().
        m_requests.push_back(request);
    }

    const auto send = [&](const std::string& bodyText) {
        connection.send(replyWithStatus(200, "OK", bodyText, "text/plain; charset=utf-8"));
    };
    switch (hook) {
    case HGHook::None:
        send(reply);
        return;
    case HGHook::ErrorReply:
        send(hgErrorBody(hookText.empty() ? "Q77" : hookText, "The service failed on purpose."));
        return;
    case HGHook::CutBody:
        // Content-Length is computed for the half, so the HTTP message is complete and only the HG
        // body is cut. EarlyClose is the opposite case.
        send(reply.substr(0, reply.size() / 2));
        return;
    case HGHook::MissingTerminator: {
        const std::size_t end = reply.rfind("[_RECORD]");
        send(end == std::string::npos ? reply : reply.substr(0, end));
        return;
    }
    case HGHook::TildeInValue: {
        const std::size_t records = reply.find("[RECORD]");
        if (records != std::string::npos) {
            const std::size_t at = reply.find_first_not_of("\r\n", records + 8);
            // Puts "~" after the first character of the first row, so "12\tA" becomes "1~2\tA". A
            // reply without rows is sent unchanged.
            if (at != std::string::npos && reply.compare(at, 9, "[_RECORD]") != 0)
                reply.insert(at + 1, "~");
        }
        send(reply);
        return;
    }
    case HGHook::ExtraColumns:
    case HGHook::MissingColumns:
    case HGHook::RepeatedRows: {
        // Rewrite row by row: the rows lie between "[RECORD]" and "[_RECORD]",
        // each ended by "~\r\n".
        const std::size_t records = reply.find("[RECORD]");
        const std::size_t end = reply.rfind("[_RECORD]");
        if (records == std::string::npos || end == std::string::npos) {
            send(reply);
            return;
        }
        std::string out = reply.substr(0, records + 8);
        std::size_t pos = records + 8;
        // Each turn handles one row; pos moves 3 past the "~", over the "~\r\n", and equals end
        // after the last row.
        while (pos < end) {
            std::size_t stop = reply.find("~\r\n", pos);
            if (stop == std::string::npos || stop > end)
                break;
            std::string row = reply.substr(pos, stop - pos);
            if (hook == HGHook::ExtraColumns)
                row += "surplus\t";
            // The last row lacks its last field: the reader looks for it
            // past the end of the rows.
            if (hook == HGHook::MissingColumns && reply.find("~\r\n", stop + 3) > end) {
                // The search starts before the row's closing TAB. "12\tA\t" has size 5, so it
                // looks back from index 3, finds the TAB at 2 and keeps "12\t". A row with a
                // single field becomes empty.
                const std::size_t tab =
                    row.size() > 1 ? row.rfind('\t', row.size() - 2) : std::string::npos;
                row = tab == std::string::npos ? std::string() : row.substr(0, tab + 1);
            }
            out += row + "~\r\n";
            if (hook == HGHook::RepeatedRows)
                out += row + "~\r\n";
            pos = stop + 3;
        }
        out += "[_RECORD]";
        send(out);
        return;
    }
    case HGHook::Http500:
        connection.send(replyWithStatus(500, "Internal Server Error",
                                        "<html><body>Internal Server Error</body></html>",
                                        "text/html"));
        return;
    case HGHook::Stall: {
        long long ms = 1500;
        // parseInt() may leave a partial number behind when it fails, so the default is set again.
        if (!hookText.empty() && !parseInt(hookText, ms))
            ms = 1500;
        connection.delay(Millis(ms));
    }
        return;
    // The header announces the full length, but the last half of the body is left out: of 11
    // bytes, 11 / 2 = 5 are dropped and 6 are sent before serve() closes the connection.
    case HGHook::EarlyClose: {
        const std::string whole = replyWithStatus(200, "OK", reply, "text/plain");
        connection.send(whole.substr(0, whole.size() - reply.size() / 2));
        return;
    }
    case HGHook::ReplaceBody:
        send(hookText);
        return;
    case HGHook::Oversize:
        // Announces 104857601 bytes but sends no more than the normal reply, so a reader has to
        // decide by the header.
        connection.send(
            "HTTP/1.1 200 OK\r\nContent-Length: 104857601\r\nConnection: close\r\n\r\n" + reply);
        return;
    }
}

// Checks the credentials, then the ordinal and version, then the parameters, and returns an error
// body at the first failure. It writes credentialCode or refusal into the request, so the caller
// must record the request afterwards.
std::string HGPeer::answer(HGRequest& request) {
    // Credentials first, as the service checks them before the operation.
    const HGTable& users = m_data->credentials;
    const int p1 = users.column("PART1"), p2 = users.column("PART2"), pw = users.column("PASSWORD"),
              id = users.column("USERID"), ok = users.column("APPROVED");
    const std::vector<std::string>* user = nullptr;
    for (const auto& row : users.rows)
        if (row[std::size_t(p1)] == request.part1 && row[std::size_t(p2)] == request.part2)
            user = &row;
    if (!user)
        request.credentialCode = "Q1000";
    else if ((*user)[std::size_t(pw)] != request.password)
        request.credentialCode = "Q1001";
    else if ((*user)[std::size_t(ok)] != "1")
        request.credentialCode = "Q1006";
    if (request.credentialCode == "Q1000")
        return hgErrorBody("Q1000", "Unknown user.");
    if (request.credentialCode == "Q1001")
        return hgErrorBody("Q1001", "Wrong password.");
    if (request.credentialCode == "Q1006")
        return hgErrorBody("Q1006", "The user is not approved yet.");
    // With no credential code set, user points to a row here.
    const std::string userID = (*user)[std::size_t(id)];

    const Operation* op = findOperation(request.ordinal);
    const auto bad = [&](const std::string& why) {
        request.refusal = why;
        return hgErrorBody("Q9", "Bad request: " + why);
    };
    if (!op)
        return bad("unknown ordinal " + std::to_string(request.ordinal));
    if (op->version != request.version)
        return bad("ordinal " + std::to_string(op->ordinal) + " has version " +
                   std::to_string(op->version) + ", not " + std::to_string(request.version));

    std::shared_ptr<const IndexedTable> table;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Neither lookup fails for an operation in kOperations, since the constructor loads a
        // table for each one and revision 2 starts as a copy of revision 1.
        table = m_data->revisions.at(m_revision).at(op->table);
    }
    const std::vector<std::string>& p = request.parameters;
    std::vector<std::size_t> rows;
    switch (op->select) {
    case Select::None:
        // Of the operations that select nothing, ordinal 2 still wants the user's ID as its one
        // parameter; the other must come without any.
        if (op->ordinal == 2 ? (p.size() != 1 || p[0] != userID) : !p.empty())
            return bad(op->ordinal == 2 ? "parameters: the user's ID" : "no parameters expected");
        for (std::size_t i = 0; i < table->table.rows.size(); ++i)
            rows.push_back(i);
        break;
    case Select::User:
        if (!p.empty())
            return bad("no parameters expected");
        rows = table->rowsOf({userID});
        break;
    case Select::Country:
        if (p.size() != 2 || p[1] != userID || p[0].empty())
            return bad("parameters: country code and the user's ID");
        rows = table->rowsOf({p[0]});
        break;
    // Expects the count and a list with "~" after each ID, such as "3" and "10~12~9~". An empty
    // list with count "0" is valid and gives a reply without rows. IDs that the table lacks are
    // left out without an error.
    case Select::IDs: {
        long long count = -1;
        if (p.size() != 2 || !parseInt(p[0], count))
            return bad("parameters: ID count and ID list");
        std::vector<std::string> ids;
        if (!p[1].empty()) {
            if (!p[1].ends_with("~"))
                return bad("ID list not ended by ~");
            ids = splitOn(std::string_view(p[1]).substr(0, p[1].size() - 1), '~');
        }
        if (count != (long long)ids.size())
            return bad("ID count " + p[0] + " for " + std::to_string(ids.size()) + " IDs");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            long long value = 0;
            if (!parseInt(ids[i], value))
                return bad("ID \"" + ids[i] + "\" not a number");
            // Compares as text, so "10" comes before "9" and numeric order is refused. The strict
            // "<" also refuses repeats.
            if (i && !(ids[i - 1] < ids[i]))
                return bad("IDs not in ascending order without repeats");
        }
        rows = table->rowsOf(ids);
        break;
    }
    }
    return hgReplyBody(table->table, rows);
}

// Answers publishers/Code_X with one publisher and publishers/Code_X/publications/Code_Y with one
// of its publications, both as a JSON array. Any other path, or an unknown code, leaves the array
// empty and gives 404.
void HGPeer::serveLiveSync(PeerConnection& connection, const HttpRequestRecord& http,
                           const std::string& rawPath) {
    // Basic authentication: "part1 part2" and the password of an approved user.
    const std::string authorization = http.header("Authorization");
    bool authorised = false;
    if (authorization.starts_with("Basic ")) {
        const std::string pair = base64Decode(authorization.substr(6));
        // Splits at the first colon, so a password may contain one but the user parts may not.
        // Text that base64Decode() rejects comes back empty, has no colon and matches nobody.
        const std::size_t colon = pair.find(':');
        const HGTable& users = m_data->credentials;
        for (const auto& row : users.rows)
            if (colon != std::string::npos &&
                pair.substr(0, colon) == row[std::size_t(users.column("PART1"))] + " " +
                                             row[std::size_t(users.column("PART2"))] &&
                pair.substr(colon + 1) == row[std::size_t(users.column("PASSWORD"))] &&
                row[std::size_t(users.column("APPROVED"))] == "1")
                authorised = true;
    }
    if (!authorised || http.method != "GET") {
        connection.send(replyWithStatus(401, "Unauthorized", "{\"error\":\"unauthorised\"}",
                                        "application/json"));
        return;
    }
    // Split before decoding: an encoded "/" belongs to its code.
    std::vector<std::string> parts = splitOn(rawPath, '/');
    // "publishers/Code_A%2FB" stays two parts, the second becoming "Code_A/B"; decoded first, it
    // would be three parts and match neither path form.
    for (std::string& part : parts)
        part = percentDecode(part);
    std::shared_ptr<const IndexedTable> publishers, publications;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        publishers = m_data->revisions.at(m_revision).at("publisher");
        publications = m_data->revisions.at(m_revision).at("publication");
    }
    const auto value = [](const IndexedTable& t, const std::vector<std::string>& row,
                          const char* column) {
        const int at = t.table.column(column);
        return at < 0 ? std::string() : trimmed(row[std::size_t(at)]);
    };
    std::string body = "[]";
    if ((parts.size() == 2 || parts.size() == 4) && parts[0] == "publishers" &&
        parts[1].starts_with("Code_")) {
        const std::string code = parts[1].substr(5);
        for (const auto& r : publishers->table.rows) {
            if (value(*publishers, r, "RCODE") != code)
                continue;
            if (parts.size() == 2) {
                body = "[{\"Publisher\":{\"Code\":" + jsonString(code) +
                       ",\"Name\":" + jsonString(value(*publishers, r, "NAME")) +
                       ",\"CountryCode\":" + jsonString(value(*publishers, r, "COUNTRY")) + "}}]";
                break;
            }
            if (parts[2] != "publications" || !parts[3].starts_with("Code_"))
                break;
            // Publications refer to their publisher by its ID in RID, not by the code in the path,
            // so the publisher row has to be found first.
            const std::string id = value(*publishers, r, "PUBLISHERID");
            for (const auto& n : publications->table.rows)
                if (value(*publications, n, "RID") == id &&
                    value(*publications, n, "NCODE") == parts[3].substr(5))
                    body = "[{\"Publication\":{\"Code\":" + jsonString(parts[3].substr(5)) +
                           ",\"Name\":" + jsonString(value(*publications, n, "NNAME")) + "}}]";
            break;
        }
    }
    // "[]" doubles as the mark for nothing found and decides the status.
    connection.send(replyWithStatus(body == "[]" ? 404 : 200, body == "[]" ? "Not Found" : "OK",
                                    body, "application/json"));
}

void HGPeer::serveImage(PeerConnection& connection, const std::string& rawPath) {
    // Only files inside the profiles folder: no "..", no absolute path.
    const std::string path = percentDecode(rawPath);
    const fs::path root = fs::path(m_folder) / "profiles";
    const fs::path relative(path);
    bool inside = !path.empty() && relative.is_relative();
    for (const auto& part : relative)
        if (part == "..")
            inside = false;
    std::error_code error;
    // The overload with an error code reports a missing file as false instead of throwing; a
    // folder also ends in the 404.
    if (inside && fs::is_regular_file(root / relative, error)) {
        std::ifstream in(root / relative, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        connection.send(replyWithStatus(200, "OK", bytes.str(), "application/vnd.iccprofile"));
        return;
    }
    connection.send(replyWithStatus(404, "Not Found", "<html>Not Found</html>", "text/html"));
}

} // namespace peers
