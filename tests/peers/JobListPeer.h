// A loopback stand-in for the job-list web service. It reads every request
// with expat (SOAP 1.1 or 1.2 envelope, the operation element and its
// children in the service namespace) and answers from a scripted job table:
// GetAllJobs lists the jobs, GetJobTicket hands out a job's ticket text,
// GetLastUpdate the stamp, Reset and SetInProgress change a job's status.
//
// Per operation a script replaces the answer the way a failing server or
// network would: a Fault, HTTP 500 with or without an envelope, a reply in
// a SOAP 1.1 envelope, a given body, a stall, an early close. Every request
// is recorded with the fields it carried.
#pragma once

#include "peers/LoopbackServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peers {

// The service namespace of the job list.
extern const char* const kJobListNamespace;

struct JobListJob {
    std::string key;
    std::string status = "Newjob";
    std::string description;
    std::string destination;
    std::string section;
    std::string ticket;      // the text GetJobTicket answers; empty: an empty result
    bool omitTicket = false; // GetJobTicket answers without a result element
};

enum class JobListScript {
    Normal,
    Soap11,          // the normal answer in a SOAP 1.1 envelope
    Fault,           // a SOAP Fault (HTTP 500), in the request's SOAP version
    Http500Envelope, // HTTP 500 with a Fault envelope, Content-Type of SOAP
    Http500Plain,    // HTTP 500 with an HTML page
    Body,            // the script's text as the content of the Body element
    Envelope,        // the script's text as the whole HTTP body
    Stall,           // reads the request, then sends nothing until stopped
    EarlyClose,      // reads the request, then closes
    HalfReply,       // the header and half of the normal answer, then closes
};

struct JobListCall {
    std::string operation;                     // local name of the Body's first child
    std::string soapVersion;                   // "1.1", "1.2" or empty when unreadable
    std::map<std::string, std::string> fields; // children of the operation element
    std::vector<std::string> order;            // their names in arrival order
    std::vector<std::string> emptyElements;    // children written with no text
    std::string refusal;                       // why the request was malformed; empty when sound
    HttpRequestRecord http;
};

class JobListPeer {
  public:
    explicit JobListPeer(bool tls = false);
    ~JobListPeer();
    JobListPeer(const JobListPeer&) = delete;
    JobListPeer& operator=(const JobListPeer&) = delete;

    // The service's address ("/Dovetrack/tessarin.asmx" unless path is given).
    std::string url(const std::string& path = "/Dovetrack/tessarin.asmx") const;
    LoopbackServer& server() { return *m_server; }

    void setJobs(std::vector<JobListJob> jobs);
    std::vector<JobListJob> jobs() const;
    void setStamp(std::string stamp);
    // Replaces the answer of an operation ("" for every operation); times:
    // how many requests it holds for (0: all).
    void script(const std::string& operation, JobListScript script, std::string text = {},
                int times = 0);
    void clearScripts();

    std::vector<JobListCall> calls() const;
    std::vector<JobListCall> calls(const std::string& operation) const;

    // The answer the peer gives to a request body, without the network
    // (for tools that save replies). status receives the HTTP status.
    std::string answer(const std::string& requestBody, int* status = nullptr);

    // Reads a request body as the peer does.
    static JobListCall parse(const std::string& body);
    // The SOAP envelope around a body's content.
    static std::string envelope(const std::string& content, bool soap11 = false);
    static std::string escape(const std::string& text);

  private:
    struct Script {
        JobListScript kind = JobListScript::Normal;
        std::string text;
        int remaining = 0; // 0: unlimited
    };
    void serve(PeerConnection& connection);
    std::string normalContent(const JobListCall& call);
    Script takeScript(const std::string& operation);

    mutable std::mutex m_mutex;
    std::vector<JobListJob> m_jobs;
    std::string m_stamp = "stamp-1";
    std::map<std::string, Script> m_scripts;
    std::vector<JobListCall> m_calls;
    bool m_tls;
    std::unique_ptr<LoopbackServer> m_server; // last: stops first
};

} // namespace peers
