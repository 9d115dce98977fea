/*
 * Plays a SOAP job-list service in memory, so that a client can be driven through normal, refused
 * and broken exchanges. A request body goes through parse, which gives a call record holding
 * either the operation with its fields or a refusal. Then normalContent or faultContent supplies
 * the reply, and envelope and soapReply wrap it. serve does this over a connection and applies the
 * scripted behaviour, while answer does it for a bare body and ignores scripts. Both work on the
 * same jobs, stamp and call list under m_mutex, so a status changed by one request shows in the
 * next job list.
 */
#include "peers/JobListPeer.h"

#include "peers/TestCertificate.h"

#include <expat.h>

namespace peers {

// Requests are checked against this URI and replies bind ns1 to it, so changing it alters what is
// accepted and what is sent.
const char* const kJobListNamespace = "http://joblist.tessarin-software.invalid/";

namespace {

// The root element's namespace is compared with these two to find the SOAP version, and envelope
// declares the matching one in the reply.
const char* const kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
const char* const kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr int kMaxDepth = 64;
// 1 << 20 is 1048576 bytes. A body of exactly that size is still parsed, and the bound keeps the
// length that parse casts to int in range.
constexpr std::size_t kMaxBody = 1 << 20;

// Collects what the peer needs of a request while expat reads it.
struct RequestReader {
    JobListCall call;
    std::vector<std::string> path; // expanded names "uri|local"
    std::string text;
    // Taken from the root element. Header and Body must carry the same namespace, so a 1.2 Body
    // inside a 1.1 Envelope is refused.
    std::string envelopeUri;

    // expat joins namespace and local name with the '|' chosen in parse: "urn:x|Reset" gives
    // "urn:x" here and "Reset" in localOf. A name in no namespace has no bar, so its URI is empty.
    static std::string uriOf(const std::string& name) {
        const auto bar = name.find('|');
        return bar == std::string::npos ? std::string() : name.substr(0, bar);
    }
    static std::string localOf(const std::string& name) {
        const auto bar = name.find('|');
        return bar == std::string::npos ? name : name.substr(bar + 1);
    }
    // Keeps the first reason. Parsing goes on after a refusal, and later, more general reasons
    // such as "no operation" must not hide the cause.
    void refuse(const std::string& why) {
        if (call.refusal.empty())
            call.refusal = why;
    }

    // The depth gives an element its role: 1 is the Envelope, 2 the Body, 3 the operation, 4 a
    // field of it. Anything deeper is refused, because fields hold plain text.
    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char**) {
        auto& self = *static_cast<RequestReader*>(data);
        const std::string element(name);
        self.path.push_back(element);
        self.text.clear();
        const std::size_t depth = self.path.size();
        if (depth > kMaxDepth)
            self.refuse("nesting too deep");
        if (depth == 1) {
            if (localOf(element) != "Envelope")
                self.refuse("no Envelope");
            self.envelopeUri = uriOf(element);
            // An unknown namespace leaves the version empty. The call is then refused, and its
            // fault goes out in the 1.2 form, since callers test for "1.1".
            self.call.soapVersion = self.envelopeUri == kSoap12   ? "1.2"
                                    : self.envelopeUri == kSoap11 ? "1.1"
                                                                  : "";
            if (self.call.soapVersion.empty())
                self.refuse("unknown envelope namespace");
        } else if (depth == 2) {
            if (element == self.envelopeUri + "|Header")
                self.refuse("a SOAP Header was sent");
            else if (element != self.envelopeUri + "|Body")
                self.refuse("unexpected " + element);
        } else if (depth == 3 && self.path[1] == self.envelopeUri + "|Body") {
            // A second element in the Body is refused, yet its name still replaces the first as
            // the operation.
            if (!self.call.operation.empty())
                self.refuse("more than one operation");
            if (uriOf(element) != kJobListNamespace)
                self.refuse("operation outside the service namespace");
            self.call.operation = localOf(element);
        } else if (depth == 4) {
            if (uriOf(element) != kJobListNamespace)
                self.refuse("child outside the service namespace: " + element);
        } else if (depth > 4) {
            self.refuse("nested element in a request field");
        }
    }
    // Runs before the path is popped, so a size of 4 means that the element now closing is a field
    // and text holds its content.
    static void XMLCALL end(void* data, const XML_Char*) {
        auto& self = *static_cast<RequestReader*>(data);
        if (self.path.size() == 4) {
            const std::string local = localOf(self.path.back());
            // A repeated field refuses the call. The map then keeps the last value, while order
            // lists the name twice.
            if (self.call.fields.count(local))
                self.refuse("field repeated: " + local);
            self.call.fields[local] = self.text;
            self.call.order.push_back(local);
            // A self-closed element and an empty pair look the same here. The list lets a caller
            // tell an empty field from an absent one.
            if (self.text.empty())
                self.call.emptyElements.push_back(local);
        }
        self.text.clear();
        if (!self.path.empty())
            self.path.pop_back();
    }
    // expat may deliver one text in several pieces, and s is not null-terminated, so each piece is
    // appended by its length. White space between elements at other depths is dropped.
    static void XMLCALL characters(void* data, const XML_Char* s, int len) {
        auto& self = *static_cast<RequestReader*>(data);
        if (self.path.size() == 4)
            self.text.append(s, std::size_t(len));
    }
};

// The ticket is left out of the list; a client gets it through GetJobTicket. Height and width are
// sent as "0" for any job.
std::string jobElement(const JobListJob& job) {
    std::string out = "<ns1:Job>";
    auto field = [&out](const char* name, const std::string& value) {
        out +=
            std::string("<ns1:") + name + ">" + JobListPeer::escape(value) + "</ns1:" + name + ">";
    };
    field("key", job.key);
    field("status", job.status);
    field("description", job.description);
    field("destination", job.destination);
    field("section", job.section);
    field("height", "0");
    field("width", "0");
    out += "</ns1:Job>";
    return out;
}

// SOAP 1.1 wants faultcode and faultstring without a prefix, while 1.2 wants qualified Code and
// Reason elements. Both forms rely on the SOAP-ENV prefix that envelope binds.
std::string faultContent(bool soap11) {
    if (soap11)
        return "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
               "<faultstring>the job list is closed</faultstring></SOAP-ENV:Fault>";
    return "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>"
           "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">the job list is "
           "closed</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>";
}

// The media type must match the envelope: text/xml for 1.1, application/soap+xml for 1.2. A status
// other than 200 or 400 gets the reason text of 500.
std::string soapReply(int status, const std::string& body, bool soap11) {
    const char* reason = status == 200   ? "OK"
                         : status == 400 ? "Bad Request"
                                         : "Internal Server Error";
    return httpReply(status, reason, body, "HTTP/1.1",
                     {soap11 ? "Content-Type: text/xml; charset=utf-8"
                             : "Content-Type: application/soap+xml; charset=utf-8",
                      "Connection: close"});
}

} // namespace

// For element text, not attribute values, as quotes pass unchanged.
std::string JobListPeer::escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // An XML parser turns a literal carriage return into a line feed, so it is sent as a
        // character reference to reach the client intact.
        case '\r':
            out += "&#xD;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The content is inserted as it stands, so the caller must have escaped its values. It may use the
// prefixes SOAP-ENV and ns1, which are bound here.
std::string JobListPeer::envelope(const std::string& content, bool soap11) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
           (soap11 ? kSoap11 : kSoap12) + "\" xmlns:ns1=\"" + kJobListNamespace +
           "\"><SOAP-ENV:Body>" + content + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A refused call may still be partly filled: a body that breaks off after the operation's start
// tag returns that operation together with a "malformed XML" refusal.
JobListCall JobListPeer::parse(const std::string& body) {
    RequestReader reader;
    if (body.size() > kMaxBody) {
        reader.refuse("request too large");
        return reader.call;
    }
    // With namespace processing on, the prefixes a client picks do not matter; the handlers see
    // URIs.
    XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, &RequestReader::start, &RequestReader::end);
    XML_SetCharacterDataHandler(parser, &RequestReader::characters);
    if (XML_Parse(parser, body.data(), int(body.size()), XML_TRUE) == XML_STATUS_ERROR)
        reader.refuse(std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
    if (reader.call.operation.empty())
        reader.refuse("no operation");
    return reader.call;
}

// The server is created in the body, after the other members are built, because its handler calls
// serve on this object. A null context means plain HTTP.
JobListPeer::JobListPeer(bool tls) : m_tls(tls) {
    m_server = std::make_unique<LoopbackServer>([this](PeerConnection& c) { serve(c); },
                                                tls ? TestCertificate::instance().serverContext()
                                                    : nullptr);
}

JobListPeer::~JobListPeer() {
    // Ends the server while the mutex, jobs and scripts that its handler uses still exist.
    m_server.reset();
}

std::string JobListPeer::url(const std::string& path) const {
    return m_server->url(path, m_tls ? "https" : "http");
}

void JobListPeer::setJobs(std::vector<JobListJob> jobs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs = std::move(jobs);
}

// Returns a copy taken under the lock, including status changes made by Reset and SetInProgress.
std::vector<JobListJob> JobListPeer::jobs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs;
}

void JobListPeer::setStamp(std::string stamp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stamp = std::move(stamp);
}

// Replaces an earlier script of the same operation. An empty operation name sets the fallback for
// operations without their own script. With times at zero or below, the script stays until it is
// replaced or cleared.
void JobListPeer::script(const std::string& operation, JobListScript script, std::string text,
                         int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[operation] = Script{script, std::move(text), times};
}

void JobListPeer::clearScripts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.clear();
}

std::vector<JobListCall> JobListPeer::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<JobListCall> JobListPeer::calls(const std::string& operation) const {
    std::vector<JobListCall> out;
    // calls() takes the lock and returns a copy, so this method must not lock m_mutex itself, and
    // moving elements out leaves the record untouched.
    for (auto& call : calls())
        if (call.operation == operation)
            out.push_back(std::move(call));
    return out;
}

JobListPeer::Script JobListPeer::takeScript(const std::string& operation) {
    // Caller holds m_mutex.
    for (const std::string& name : {operation, std::string()}) {
        auto it = m_scripts.find(name);
        if (it == m_scripts.end())
            continue;
        // Copied first, because the erase below destroys the stored one. With times 2, the first
        // take leaves 1, the second reaches 0 and erases it, and the third finds the fallback or
        // nothing.
        Script script = it->second;
        if (it->second.remaining > 0 && --it->second.remaining == 0)
            m_scripts.erase(it);
        return script;
    }
    return Script{};
}

std::string JobListPeer::normalContent(const JobListCall& call) {
    // Caller holds m_mutex.
    const std::string& op = call.operation;
    std::string out = "<ns1:" + op + "Response>";
    if (op == "GetAllJobs") {
        out += "<ns1:GetAllJobsResult>";
        for (const JobListJob& job : m_jobs)
            out += jobElement(job);
        out += "</ns1:GetAllJobsResult>";
    } else if (op == "GetJobTicket") {
        const auto key = call.fields.find("TicketID");
        // An unknown key, a missing TicketID or a job with omitTicket set gives a Response without
        // a Result element.
        for (const JobListJob& job : m_jobs)
            if (key != call.fields.end() && job.key == key->second && !job.omitTicket)
                out +=
                    "<ns1:GetJobTicketResult>" + escape(job.ticket) + "</ns1:GetJobTicketResult>";
    } else if (op == "GetLastUpdate") {
        out += "<ns1:GetLastUpdateResult>" + escape(m_stamp) + "</ns1:GetLastUpdateResult>";
    } else if (op == "Reset" || op == "SetInProgress") {
        const auto id = call.fields.find("id");
        bool found = false;
        // There is no break, so jobs that share a key all change. Without an id field nothing
        // matches.
        for (JobListJob& job : m_jobs) {
            if (id == call.fields.end() || job.key != id->second)
                continue;
            found = true;
            if (op == "Reset")
                job.status = "Newjob";
            else
                job.status =
                    call.fields.count("isComplete") && call.fields.at("isComplete") == "true"
                        ? "Sent"
                        : "TessarinInProgress";
        }
        if (op == "Reset")
            out += std::string("<ns1:ResetResult>") + (found ? "reset" : "unknown job") +
                   "</ns1:ResetResult>";
        else
            out += std::string("<ns1:SetInProgressResult>") + (found ? "true" : "false") +
                   "</ns1:SetInProgressResult>";
    }
    out += "</ns1:" + op + "Response>";
    return out;
}

// Status may be null. A refusal gives 500 for SOAP 1.1 and 400 otherwise, as in serve, and the
// call is recorded either way.
std::string JobListPeer::answer(const std::string& requestBody, int* status) {
    JobListCall call = parse(requestBody);
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool soap11 = call.soapVersion == "1.1";
    std::string body;
    int code = 200;
    if (!call.refusal.empty()) {
        code = soap11 ? 500 : 400;
        body = envelope(faultContent(soap11), soap11);
    } else {
        body = envelope(normalContent(call), soap11);
    }
    m_calls.push_back(std::move(call));
    if (status)
        *status = code;
    return body;
}

void JobListPeer::serve(PeerConnection& connection) {
    HttpRequestRecord request;
    if (!connection.readRequest(request, Millis(10000)))
        return;
    // Recorded before parsing, so the raw request is kept even when the call is refused.
    connection.server().record(request);
    JobListCall call = parse(request.body);
    call.http = request;
    std::string reply;
    Script script;
    {
        // The lock covers the choice of script, the job changes and the call record as one step.
        // It ends before any sending, so a stalled connection does not block other requests or the
        // test's own queries.
        std::lock_guard<std::mutex> lock(m_mutex);
        script = takeScript(call.operation);
        // The Soap11 script forces a 1.1 reply even to a 1.2 request.
        const bool soap11 = call.soapVersion == "1.1" || script.kind == JobListScript::Soap11;
        if (!call.refusal.empty()) {
            reply = soapReply(soap11 ? 500 : 400, envelope(faultContent(soap11), soap11), soap11);
            // Drops the script so that a planned stall or cut does not hit the fault reply.
            // takeScript has already counted it as used.
            script = Script{};
        } else {
            switch (script.kind) {
            case JobListScript::Normal:
            case JobListScript::Soap11:
            case JobListScript::HalfReply:
                reply = soapReply(200, envelope(normalContent(call), soap11), soap11);
                break;
            case JobListScript::Fault:
            case JobListScript::Http500Envelope:
                reply = soapReply(500, envelope(faultContent(soap11), soap11), soap11);
                break;
            case JobListScript::Http500Plain:
                reply = httpReply(500, "Internal Server Error",
                                  "<html><body>Server Error</body></html>", "HTTP/1.1",
                                  {"Content-Type: text/html", "Connection: close"});
                break;
            // Body text goes inside a normal envelope, unescaped; Envelope text below replaces the
            // whole envelope.
            case JobListScript::Body:
                reply = soapReply(200, envelope(script.text, soap11), soap11);
                break;
            case JobListScript::Envelope:
                reply = soapReply(200, script.text, soap11);
                break;
            case JobListScript::Stall:
            case JobListScript::EarlyClose:
                break;
            }
        }
        // Stored before the reply is sent, so a client that has its answer will find the call in
        // calls(). The stalled and closed cases are recorded too.
        m_calls.push_back(std::move(call));
    }
    switch (script.kind) {
    case JobListScript::Stall:
        connection.stall(Millis(60000));
        connection.close();
        return;
    case JobListScript::EarlyClose:
        connection.close();
        return;
    case JobListScript::HalfReply: {
        const auto bodyStart = reply.find("\r\n\r\n");
        // Cuts within the body, leaving the header whole: with the blank line at 100 and 500 bytes
        // in all, 100 + 400 / 2 sends 300 bytes.
        const std::size_t cut = bodyStart == std::string::npos
                                    ? reply.size() / 2
                                    : bodyStart + (reply.size() - bodyStart) / 2;
        connection.send(reply.substr(0, cut));
        connection.close();
        return;
    }
    default:
        connection.send(reply);
        connection.close();
    }
}

} // namespace peers
