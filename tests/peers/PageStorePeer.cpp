/*
 * Plays the server of a page upload, reading one request from each connection and answering it as
 * the test's script decides. serve() runs the path: parse() splits the body into fields and data
 * and judges its form, the script picks a reply, and for a reply number of 0 or 1 apply() checks
 * the fields and merges the data into the file of that upload ID. Both checks report by a text in
 * a problem string, which problems() gathers for the test. The mutex guards the counter, the
 * records and the files, and is free while the script runs.
 */
#include "peers/PageStorePeer.h"

#include "peers/TestCertificate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace peers {

namespace {

// Compared byte for byte, line ends included. kXmlStart is an array whose sizeof counts the
// closing NUL, so parse() subtracts one to get the text length.
const char kXmlStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<request>\r\n";
const char kXmlEnd[] = "</request>\r\n";

// The fields in the order the client writes them; the credentials come as
// a pair or not at all, the segment fields only with "upload".
std::string expectedNames(bool credentials, bool segment) {
    // A notify without credentials must therefore read
    // "securityLevel,operation,sendoption,ID,filename,totallength"; apply() compares the whole
    // string, so a missing, extra, repeated or misplaced field shows as a difference.
    std::string names = "securityLevel";
    if (credentials)
        names += ",vmolname,vmolpassword";
    names += ",operation,sendoption,ID,filename,totallength";
    if (segment)
        names += ",blockstart,blocklimit,CRC";
    return names;
}

bool isDecimal(const std::string& text, bool allowSign) {
    // A lone "-" starts at 1 with size 1 and is refused just like the empty text.
    std::size_t i = allowSign && !text.empty() && text[0] == '-' ? 1 : 0;
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

std::string replyBytes(const PageStoreReply& reply) {
    switch (reply.kind) {
    case PageStoreReply::Number:
        return httpReply(200, "OK", std::to_string(reply.number) + "\r\n");
    case PageStoreReply::Text:
        return httpReply(200, "OK", reply.text);
    case PageStoreReply::HttpStatus:
        return httpReply(reply.number, reply.number == 500 ? "Internal Server Error" : "Error");
    // Close and Stall have no bytes to send; serve() handles both before it would call this.
    default:
        return std::string();
    }
}

} // namespace

std::string PageStoreRequest::field(const std::string& name) const {
    // The first of several equal names wins. An absent field and an empty one look the same here;
    // has() tells them apart.
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return std::string();
}

bool PageStoreRequest::has(const std::string& name) const {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const auto& entry) { return entry.first == name; });
}

std::string PageStoreRequest::fieldNames() const {
    std::string names;
    for (const auto& entry : fields)
        names += (names.empty() ? "" : ",") + entry.first;
    return names;
}

PageStorePeer::PageStorePeer(Script script, bool tls) : m_script(std::move(script)), m_tls(tls) {
    // Created in the body, once the mutex, the script and the containers exist, because the
    // handler works on them. A null context stands for plain HTTP.
    m_server = std::make_unique<LoopbackServer>(
        [this](PeerConnection& connection) { serve(connection); },
        tls ? TestCertificate::instance().serverContext() : nullptr);
}

PageStorePeer::~PageStorePeer() {
    // Handlers use the other members through this, so the server has to go while these are still
    // alive.
    m_server.reset();
}

std::string PageStorePeer::uploadURL() const {
    return m_server->url("/vmol/upload", m_tls ? "https" : "http");
}

std::string PageStorePeer::notifyURL() const {
    return m_server->url("/vmol/notify", m_tls ? "https" : "http");
}

std::vector<PageStoreRequest> PageStorePeer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so a test can look at it while further requests are being
    // handled.
    return m_requests;
}

std::map<std::string, PageStoreFile> PageStorePeer::files() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files;
}

std::string PageStorePeer::problems() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    for (const PageStoreRequest& request : m_requests)
        if (!request.problem.empty())
            text += request.problem + "\n";
    return text;
}

void PageStorePeer::parse(const HttpRequestRecord& http, PageStoreRequest& out) {
    // Set before the first return, so that a request with a problem still shows where it went and
    // what type it claimed.
    out.target = http.target;
    out.contentType = http.header("Content-Type");
    if (http.method != "POST") {
        out.problem = "method " + http.method;
        return;
    }
    const std::string& body = http.body;
    // Only the first NUL separates; the data after it is binary and may hold more of them.
    const std::size_t nul = body.find('\0');
    if (nul == std::string::npos) {
        out.problem = "no NUL after the XML request";
        return;
    }
    const std::string xml = body.substr(0, nul);
    out.data = body.substr(nul + 1);
    // The inner call yields zlib's start value. The sum covers the bytes as received, and apply()
    // later compares it with the CRC field.
    out.dataCrc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                   reinterpret_cast<const Bytef*>(out.data.data()),
                                                   static_cast<uInt>(out.data.size())));
    if (xml.compare(0, sizeof kXmlStart - 1, kXmlStart) != 0) {
        out.problem = "XML request does not start with the declaration and <request>";
        return;
    }
    std::size_t pos = sizeof kXmlStart - 1;
    // "<" name ">" value "</" name ">\r\n" until "</request>\r\n"; a value
    // holds no "<" (escaped as an entity), so the first "</" ends it.
    while (xml.compare(pos, std::string::npos, kXmlEnd) != 0) {
        // With pos at the start of "<ID>7</ID>\r\n", close is 3, the name "ID", the value the one
        // character at 4 and valueEnd 5; the end tag has 7 characters, so pos moves on to 12.
        const std::size_t close = xml.find('>', pos);
        // If the text stops before "</request>", pos equals xml.size() and xml[pos] is the
        // string's own null character, which is no "<", so the loop ends here.
        if (xml[pos] != '<' || close == std::string::npos) {
            out.problem = "broken field at " + std::to_string(pos);
            return;
        }
        const std::string name = xml.substr(pos + 1, close - pos - 1);
        const std::string end = "</" + name + ">\r\n";
        const std::size_t valueEnd = xml.find("</", close + 1);
        // The npos test has to come first, since compare() throws for a position past the end.
        // Text after "</request>\r\n" also ends up here: the loop condition compares the whole
        // rest, so the end tag is then taken for a field named "/request".
        if (valueEnd == std::string::npos || xml.compare(valueEnd, end.size(), end) != 0) {
            out.problem = "field " + name + " not closed";
            return;
        }
        out.fields.emplace_back(name, xml.substr(close + 1, valueEnd - close - 1));
        pos = valueEnd + end.size();
    }
    // Tested last, so a framing problem is reported in preference to a wrong content type.
    if (out.contentType != "application/octet-stream")
        out.problem = "content type " + out.contentType;
}

void PageStorePeer::apply(const PageStoreRequest& request, std::string& problem) {
    const std::string operation = request.field("operation");
    const bool segment = operation == "upload";
    if (!segment && operation != "notify") {
        problem = "operation " + operation;
        return;
    }
    // The presence of vmolname decides for both credentials: either one of the pair without the
    // other gives a list that differs from the expected one.
    const std::string names = expectedNames(request.has("vmolname"), segment);
    if (request.fieldNames() != names) {
        problem = "fields " + request.fieldNames();
        return;
    }
    const std::string id = request.field("ID");
    if (id.size() != 20 || !isDecimal(id, false)) {
        problem = "upload ID " + id;
        return;
    }
    if (request.field("securityLevel") != "1") {
        problem = "securityLevel " + request.field("securityLevel");
        return;
    }
    const std::string sendoption = request.field("sendoption");
    if (sendoption != "0" && sendoption != "1") {
        problem = "sendoption " + sendoption;
        return;
    }
    if (!isDecimal(request.field("totallength"), true)) {
        problem = "totallength " + request.field("totallength");
        return;
    }
    const long long total = std::atoll(request.field("totallength").c_str());
    // Creates the record on the first request of an ID. Length -1 with an empty name marks it as
    // new, and the entry stays even if a check below refuses the request.
    PageStoreFile& file = m_files[id];
    if (file.totalLength < 0 && file.name.empty()) {
        file.name = request.field("filename");
        file.totalLength = total;
    } else if (file.name != request.field("filename") || file.totalLength != total) {
        problem = "file name or length changed within upload " + id;
        return;
    }
    if (file.notified) {
        problem = "request after the notify of upload " + id;
        return;
    }
    if (!segment) {
        // A notify closes the upload only when the rebuilt file has exactly the announced length;
        // after that, the test above refuses further requests for the ID.
        if (!request.data.empty())
            problem = "notify request with data";
        else if (static_cast<long long>(file.bytes.size()) != total)
            problem = "notify after " + std::to_string(file.bytes.size()) + " of " +
                      std::to_string(total) + " bytes";
        else
            file.notified = true;
        return;
    }
    if (!isDecimal(request.field("blockstart"), false) ||
        !isDecimal(request.field("blocklimit"), false) || !isDecimal(request.field("CRC"), false)) {
        problem = "segment numbers";
        return;
    }
    const unsigned long long start =
        std::strtoull(request.field("blockstart").c_str(), nullptr, 10);
    const unsigned long long limit =
        std::strtoull(request.field("blocklimit").c_str(), nullptr, 10);
    // The limit is exclusive: 4096-8192 needs 4096 bytes of data. The order of the two numbers is
    // tested first because the unsigned difference would wrap around.
    if (limit < start || limit - start != request.data.size() ||
        limit > static_cast<unsigned long long>(total)) {
        problem = "segment " + std::to_string(start) + "-" + std::to_string(limit) + " with " +
                  std::to_string(request.data.size()) + " bytes";
        return;
    }
    if (std::strtoull(request.field("CRC").c_str(), nullptr, 10) != request.dataCrc) {
        problem = "CRC";
        return;
    }
    // Must precede the resize, as it compares with the length before this segment. With 200 bytes
    // held, a start of 200 continues the file and a start of 100 counts as overlapping.
    if (start < file.bytes.size())
        ++file.overlapping;
    // The string only grows, so a repeated earlier segment overwrites its own range and leaves
    // later bytes alone.
    if (file.bytes.size() < limit)
        file.bytes.resize(limit);
    std::copy(request.data.begin(), request.data.end(),
              file.bytes.begin() + static_cast<std::ptrdiff_t>(start));
    ++file.segments;
}

void PageStorePeer::serve(PeerConnection& connection) {
    HttpRequestRecord http;
    // Without a complete request nothing is recorded and no request number is used up.
    if (!connection.readRequest(http, Millis(30000)))
        return;
    PageStoreRequest request;
    parse(http, request);
    int n;
    {
        // The number is taken under the lock, so no two requests share one. The lock is then
        // dropped for the script, which may call requests() or files() itself; holding the mutex
        // here would deadlock them.
        std::lock_guard<std::mutex> lock(m_mutex);
        n = m_count++;
    }
    // A script sees the parse problem in the request and chooses its own answer; only without a
    // script does a malformed request get 17 by itself.
    PageStoreReply reply = PageStoreReply::code(0);
    if (m_script)
        reply = m_script(request, n);
    else if (!request.problem.empty())
        reply = PageStoreReply::code(17); // badXML
    {
        // Recorded before the reply goes out, so a client that has its answer finds the request
        // already listed.
        std::lock_guard<std::mutex> lock(m_mutex);
        // A request the store accepts is kept; a refused one is not.
        if (request.problem.empty()) {
            // The reply is fixed by now: what apply() finds wrong reaches the test through
            // problems(), not the client.
            std::string problem;
            if (reply.kind == PageStoreReply::Number && (reply.number == 0 || reply.number == 1))
                apply(request, problem);
            request.problem = problem;
        }
        PageStoreRequest kept = request;
        // dataCrc is kept and still describes the full data.
        if (kept.data.size() > 4096)
            kept.data.clear(); // large segments live on in the rebuilt file only
        m_requests.push_back(std::move(kept));
    }
    switch (reply.kind) {
    case PageStoreReply::Close:
        connection.close();
        return;
    case PageStoreReply::Stall:
        connection.stall();
        return;
    default:
        connection.send(replyBytes(reply));
        connection.close();
    }
}

} // namespace peers
