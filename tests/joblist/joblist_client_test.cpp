// The job-list client against the job-list peer: what goes on the wire, how
// replies of every shape are read, and how failures end a call.
#include "joblist_support.h"

#include "jobListClient/JobListBounds.h"
#include "log_sink_guard.h"
#include "peers/TestCertificate.h"
#include "run_program.h"
#include "soapH.h"
#include "soapTessarinSoapProxy.h"

#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace joblistclienttest {

using namespace joblisttest;
using peers::JobListJob;
using peers::JobListScript;

// Drives the job-list client against a loopback peer that records every request and can be
// scripted to fault, stall or cut its reply short. Address, time-out and size limit come from
// configuration values, which a case sets before it opens the session that uses them. After the
// calls, a case compares the client's results and error texts with what the peer recorded. Where a
// call may hang, it runs under endsWithin, and in the closing cases a second thread waits for the
// request to arrive before it closes the session. The last fixture repeats the basic calls over
// HTTPS.
class JobListClientTest : public PeerFixture {};

// The operation element of a request body, as a document of its own.
std::string operationDocument(const std::string& body, const std::string& operation) {
    // The ">" is left off so that open.size() is the place right after the element's name, where
    // the namespace declaration is inserted below.
    const std::string open = "<ns1:" + operation;
    const std::string close = "</ns1:" + operation + ">";
    const auto begin = body.find(open);
    const auto end = body.find(close);
    // The empty result tells the caller that the operation was not found; it asserts on that
    // before writing a file.
    if (begin == std::string::npos || end == std::string::npos)
        return {};
    std::string element = body.substr(begin, end + close.size() - begin);
    // The cut-out element no longer has the envelope around it that declared ns1. Without a
    // declaration of its own, xmllint could not resolve the prefix.
    element.insert(open.size(), std::string(" xmlns:ns1=\"") + peers::kJobListNamespace + "\"");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element + "\n";
}

TEST_F(JobListClientTest, EveryRequestMatchesTheSchemaAndCarriesTheHeaderFields) {
    mPeer.setJobs(threeJobs());
    JobListClient session("user 1", "", "install-7");
    DTEntityList list;
    ASSERT_TRUE(session.GetJobs(list, true));
    EXPECT_EQ(session.GetLastUpdate(), "stamp-1");
    EXPECT_TRUE(session.Reset("K1"));
    EXPECT_TRUE(session.ReportProgress("K2", true));

    const auto calls = mPeer.calls();
    ASSERT_EQ(calls.size(), 7u); // GetAllJobs, three tickets, stamp, reset, progress
    const std::string folder = ::testing::TempDir() + "/joblist-requests";
    std::filesystem::create_directories(folder);
    // The command line grows by one file per request, so a single xmllint run checks them all
    // after the loop.
    std::vector<std::string> lint{"xmllint", "--noout", "--schema",
                                  std::string(TS_TEST_DATA_DIR) + "/joblist/joblist.xsd"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& call = calls[i];
        SCOPED_TRACE(call.operation);
        EXPECT_EQ(call.refusal, "");
        EXPECT_EQ(call.soapVersion, "1.2");
        // The credentials always travel, an empty one as an empty element.
        EXPECT_EQ(call.fields.at("firstPart"), "user 1");
        ASSERT_TRUE(call.fields.count("secondPart"));
        EXPECT_EQ(call.fields.at("secondPart"), "");
        EXPECT_EQ(call.fields.at("tessarinID"), "install-7");

        const auto& http = call.http;
        EXPECT_EQ(http.requestLine, "POST /Dovetrack/tessarin.asmx HTTP/1.1");
        const std::string action =
            "\"" + std::string(peers::kJobListNamespace) + call.operation + "\"";
        std::vector<std::string> names;
        for (const auto& [name, value] : http.headers)
            names.push_back(name);
        // The whole list of names is compared, in order, so a header that is added, dropped or
        // moved fails the case.
        EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Content-Type",
                                                   "Content-Length", "Connection", "SOAPAction"}));
        EXPECT_EQ(http.header("User-Agent"), "gSOAP/2.8");
        EXPECT_EQ(http.header("Host"), "127.0.0.1:" + std::to_string(mPeer.server().port()));
        EXPECT_EQ(http.header("Content-Type"),
                  "application/soap+xml; charset=utf-8; action=" + action);
        EXPECT_EQ(http.header("Content-Length"), std::to_string(http.body.size()));
        EXPECT_EQ(http.header("Connection"), "close");
        EXPECT_EQ(http.header("SOAPAction"), action);
        EXPECT_EQ(http.body.find("SOAP-ENV:Header"), std::string::npos);

        const std::string document = operationDocument(http.body, call.operation);
        ASSERT_FALSE(document.empty()) << http.body;
        const std::string file = folder + "/" + std::to_string(i) + ".xml";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before xmllint reads it.
        std::ofstream(file, std::ios::binary) << document;
        lint.push_back(file);
    }
    // Calls are indexed in the order made: 0 is the list, 1 to 3 the tickets of K1 to K3, 4 the
    // stamp, 5 the reset and 6 the progress report.
    EXPECT_EQ(calls[0].fields.at("showOnlyMyJobs"), "true");
    EXPECT_EQ(calls[1].fields.at("TicketID"), "K1");
    EXPECT_EQ(calls[5].order,
              (std::vector<std::string>{"id", "firstPart", "secondPart", "tessarinID"}));
    EXPECT_EQ(calls[6].fields.at("isComplete"), "false"); // in progress: not complete
    const auto run = pdfroundtrip::RunProgram(lint);
    ASSERT_TRUE(run.started) << "xmllint is not installed (scripts/setup)";
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(JobListClientTest, AnsweredJobsBecomeEntitiesInTheServiceOrder) {
    auto jobs = threeJobs();
    jobs[1].ticket.clear(); // an empty ticket leaves its job out
    jobs.push_back({"K4", "Newjob", "Booking 4", "", "", "not a ticket at all"});
    jobs.push_back({"K5", "Newjob", "Booking 5", "", "", "", true});
    jobs.push_back(
        {"K6", "Newjob", "Cl\xc3\xa9ment", "Zeitung \xc3\xbc", "", ticketText("P\xc3\xa9")});
    // A reply that is not UTF-8 is malformed: its job is left out rather
    // than read with other characters.
    jobs.push_back({"K7", "Newjob", "Latin", "", "", ticketText("P\xa0")});
    mPeer.setJobs(jobs);
    auto session = client();
    // The list starts with one entity in it, so the size of 3 below also shows that GetJobs
    // replaces the contents instead of adding to them.
    DTEntityList list{DTEntity(DTJobRecord{}, WTicketT())};
    ASSERT_TRUE(session.GetJobs(list, false));
    // Of the seven jobs K1 to K7, the ones without a readable ticket (K2, K4, K5 and K7) are
    // missing, and the others keep their order.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].jobKey(), "K1");
    EXPECT_EQ(list[1].jobKey(), "K3");
    EXPECT_EQ(list[2].jobKey(), "K6");
    EXPECT_EQ(list[1].destinationName(), "Kelvarn Post");
    EXPECT_EQ(list[1].status(), "Returned");
    // Bytes above 127 arrive unchanged in both directions.
    EXPECT_EQ(list[2].bookingName(), "Cl\xc3\xa9ment");
    EXPECT_EQ(list[2].destinationName(), "Zeitung \xc3\xbc");
    ustring own;
    // Entry 0 is the publication from the ticket itself; the service's name was paired behind it
    // as entry 1.
    list[2].ticket().destination(0)->get_string("publication", 0, own);
    EXPECT_EQ(own, "P\xc3\xa9");
}

// Replies of every shape, each the body of GetAllJobs's answer.
struct ReplyCase {
    const char* name;
    std::string body;
    // Whether the reply goes out in a SOAP 1.1 envelope instead of the peer's usual one.
    bool soap11;
    // Whether the call itself ends with SOAP_OK, whatever number of jobs it gives.
    bool succeeds;
    int jobs;
};

std::string jobs(int count, const std::string& job) {
    std::string out;
    // The largest reply repeats a 90-byte record 100002 times, about 9 MB, so the space is
    // reserved once.
    out.reserve(std::size_t(count) * job.size());
    for (int i = 0; i < count; ++i)
        out += job;
    return out;
}

// GetAllJobs through the generated proxy under the client's bounds: the
// call's code and the number of jobs read.
std::pair<int, int> readJobList(const std::string& url) {
    TessarinSoapProxy proxy(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING);
    // The proxy keeps only the pointer, so url has to outlive it; as the caller's string it does.
    proxy.soap_endpoint = url.c_str();
    boundJobListContext(proxy.soap, 30);
    _ns1__GetAllJobs request;
    _ns1__GetAllJobsResponse response;
    const int code = proxy.GetAllJobs(&request, response);
    // Counted before destroy(), which frees the records that the response points to. A failed call
    // and a reply without an array both give -1, and the code tells them apart.
    const int count = code == SOAP_OK && response.GetAllJobsResult
                          ? int(response.GetAllJobsResult->Job.size())
                          : -1;
    proxy.destroy();
    return {code, count};
}

TEST_F(JobListClientTest, RepliesOfEveryShapeAreReadOrRefused) {
    // At 90 bytes a record, 100002 jobs stay far below the 64 MiB that a later case finds too
    // large, so it is their number that refuses that reply.
    const std::string job = "<ns1:Job><ns1:key>K1</ns1:key><ns1:height>1</ns1:height>"
                            "<ns1:width>2</ns1:width></ns1:Job>";
    // Elements out of order, one unknown element and no height: the record still counts as a job.
    const std::string reordered = "<ns1:Job><ns1:status>Newjob</ns1:status><ns1:width>1</ns1:width>"
                                  "<ns1:other>skipped</ns1:other><ns1:key>K1</ns1:key></ns1:Job>";
    auto wrap = [](const std::string& inner) {
        return "<ns1:GetAllJobsResponse>" + inner + "</ns1:GetAllJobsResponse>";
    };
    auto result = [&](const std::string& inner) {
        return wrap("<ns1:GetAllJobsResult>" + inner + "</ns1:GetAllJobsResult>");
    };
    // The tags balance, so the reply is well formed and only its depth is unusual. Skipping 200000
    // levels must not use up the stack.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<ns1:x>";
    for (int i = 0; i < 200000; ++i)
        deep += "</ns1:x>";
    // jobs: how many the reply gives (-1: no array).
    const std::vector<ReplyCase> cases = {
        {"no result", wrap(""), false, true, -1},
        {"empty array", result(""), false, true, 0},
        {"one job", result(job), false, true, 1},
        {"reordered, no height", result(reordered), false, true, 1},
        {"SOAP 1.1", result(job), true, true, 1},
        {"100001 jobs", result(jobs(100001, job)), false, true, 100001},
        {"100002 jobs", result(jobs(100002, job)), false, false, -1},
        {"wrong response", "<ns1:GetLastUpdateResponse/>", false, false, -1},
        {"envelope element in a record", result("<ns1:Job><SOAP-ENV:Body/></ns1:Job>"), false,
         false, -1},
        {"malformed", result("<ns1:Job><ns1:key>K1</ns1:Job>"), false, false, -1},
        {"deep unknown elements are skipped", result("<ns1:Job>" + deep + "</ns1:Job>"), false,
         true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A Body script gives only the inside and leaves the envelope to the peer. The SOAP 1.1
        // case needs another envelope, so it is scripted whole.
        mPeer.script("GetAllJobs", c.soap11 ? JobListScript::Envelope : JobListScript::Body,
                     c.soap11 ? peers::JobListPeer::envelope(c.body, true) : c.body);
        const auto [code, count] = readJobList(mPeer.url());
        EXPECT_EQ(code == SOAP_OK, c.succeeds) << code;
        EXPECT_EQ(count, c.jobs);
    }
    // Through the client: a Job without a key asks for the ticket of the
    // empty key; no array is a success with no jobs.
    mPeer.script("GetAllJobs", JobListScript::Body,
                 result("<ns1:Job><ns1:status>Newjob</ns1:status></ns1:Job>"));
    auto session = client();
    DTEntityList list;
    EXPECT_TRUE(session.GetJobs(list, true));
    ASSERT_EQ(mPeer.calls("GetJobTicket").size(), 1u);
    EXPECT_EQ(mPeer.calls("GetJobTicket")[0].fields.at("TicketID"), "");
    mPeer.script("GetAllJobs", JobListScript::Body, wrap(""));
    EXPECT_TRUE(session.GetJobs(list, true));
    EXPECT_TRUE(list.empty());
}

TEST_F(JobListClientTest, TheProgressResultIsABooleanOfTheAcceptedForms) {
    // The second value is whether the call succeeds, not what the service answered. "false" and
    // "0" are readable booleans, so they succeed as well; "yes" and an empty element are not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true}, {"false", true}, {"0", true}, {"1", true}, {"yes", false}, {"", false}};
    for (const auto& [value, succeeds] : cases) {
        SCOPED_TRACE(value);
        mPeer.script("SetInProgress", JobListScript::Body,
                     "<ns1:SetInProgressResponse><ns1:SetInProgressResult>" + value +
                         "</ns1:SetInProgressResult></ns1:SetInProgressResponse>");
        auto session = client();
        EXPECT_EQ(session.ReportProgress("K1", false), succeeds);
    }
}

TEST_F(JobListClientTest, FailuresEndTheCallWithAnErrorNumber) {
    const std::vector<std::pair<const char*, JobListScript>> cases = {
        {"fault", JobListScript::Fault},
        {"SOAP 1.1 fault", JobListScript::Soap11},
        {"HTTP 500 with envelope", JobListScript::Http500Envelope},
        {"HTTP 500 without envelope", JobListScript::Http500Plain},
        {"early close", JobListScript::EarlyClose},
        {"half a reply", JobListScript::HalfReply},
    };
    mPeer.setJobs(threeJobs());
    for (const auto& [name, script] : cases) {
        SCOPED_TRACE(name);
        // For this case the enumerator is only a marker and is not passed to the peer. A SOAP 1.1
        // fault envelope built here is sent in its place.
        const bool soap11Fault = script == JobListScript::Soap11;
        if (soap11Fault)
            mPeer.script("", JobListScript::Envelope,
                         peers::JobListPeer::envelope(
                             "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                             "<faultstring>closed</faultstring></SOAP-ENV:Fault>",
                             true));
        else
            mPeer.script("", script);
        auto session = client();
        // Filled beforehand, so that the empty list below shows a failed fetch clearing old jobs.
        DTEntityList list{DTEntity(DTJobRecord{}, WTicketT())};
        EXPECT_FALSE(session.GetJobs(list, false));
        EXPECT_TRUE(list.empty());
        EXPECT_NE(session.lastError(), 0);
        try {
            // GetLastUpdate returns the stamp itself and has no value to spare for failure, so it
            // throws where the other calls return false.
            session.GetLastUpdate();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // The exception carries only the error number in decimal, "500" for the plain HTTP 500
            // reply; the wording is in lastErrorText().
            EXPECT_EQ(std::string(e.what()), std::to_string(session.lastError()));
        }
        EXPECT_FALSE(session.Reset("K1")); // answers the call's status
        EXPECT_FALSE(session.ReportProgress("K1", true));
        // With no envelope to read, the HTTP status itself becomes the error number.
        if (script == JobListScript::Http500Plain)
            EXPECT_EQ(session.lastError(), 500);
    }
}

TEST_F(JobListClientTest, ACompressedReplyIsRefused) {
    // Compressed bytes are not looked at: the header alone refuses the reply.
    const std::string body = peers::JobListPeer::envelope("<ns1:GetLastUpdateResponse/>");
    peers::LoopbackServer server(peers::answerWith(peers::httpReply(
        200, "OK", body, "HTTP/1.1",
        {"Content-Type: application/soap+xml; charset=utf-8", "Content-Encoding: gzip"})));
    setConfigValue("DOVETRACKURL", ustring(server.url("/Dovetrack/tessarin.asmx")));
    auto session = client();
    EXPECT_THROW(session.GetLastUpdate(), std::runtime_error);
}

TEST_F(JobListClientTest, AFailedTicketLeavesOnlyItsJobOut) {
    mPeer.setJobs(threeJobs());
    // The final 1 limits the script to one call. The ticket of K1 meets the fault, and those of K2
    // and K3 are answered normally.
    mPeer.script("GetJobTicket", JobListScript::Fault, {}, 1);
    auto session = client();
    DTEntityList list;
    ASSERT_TRUE(session.GetJobs(list, false));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].jobKey(), "K2");
}

TEST_F(JobListClientTest, AnUnreachableHostFailsEveryCall) {
    // Nothing listens on this port, so the connection fails without the case having to wait for a
    // time-out.
    setConfigValue("DOVETRACKURL", ustring("http://127.0.0.1:" +
                                           std::to_string(peers::unusedLoopbackPort()) + "/x"));
    auto session = client();
    EXPECT_THROW(session.GetLastUpdate(), std::runtime_error);
    EXPECT_FALSE(session.Reset("K1"));
    DTEntityList list;
    EXPECT_FALSE(session.GetJobs(list, true));
}

TEST_F(JobListClientTest, TheFirstOfSeveralAddressesThatConnectsCarriesTheCall) {
    const std::string dead =
        "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/dead.asmx";
    // The value may hold several addresses with a space between them. The dead one comes first, so
    // the call has to move on to the second.
    setConfigValue("DOVETRACKURL", ustring(dead + " " + mPeer.url("/other/path.asmx")));
    auto session = client();
    EXPECT_EQ(session.GetLastUpdate(), "stamp-1");
    ASSERT_EQ(mPeer.calls().size(), 1u);
    // The recorded path shows that the second address was used in full, not just its host and
    // port.
    EXPECT_EQ(mPeer.calls()[0].http.target, "/other/path.asmx");
}

TEST_F(JobListClientTest, CloseSocketEndsAStalledCall) {
    using Clock = std::chrono::steady_clock;
    mPeer.script("", JobListScript::Stall);
    auto session = client();
    // Written by the closing thread, hence atomic. It holds the raw tick count, from which the
    // time point is rebuilt after the join.
    std::atomic<Clock::time_point::rep> closedAt{0};
    std::thread closer([&] {
        // Waits for the request to arrive, so that the close meets a call in progress and not one
        // that has yet to start.
        mPeer.server().waitForRequests(1, peers::Millis(10000));
        // Taken before CloseSocket, so the second allowed below includes the time that the close
        // itself needs.
        closedAt = Clock::now().time_since_epoch().count();
        session.CloseSocket();
    });
    bool failed = false;
    Clock::time_point endedAt;
    // The twenty seconds only turn a hang into a failure; the real requirement is the one second
    // measured from the close.
    EXPECT_TRUE(endsWithin(
        [&] {
            DTEntityList list;
            failed = !session.GetJobs(list, true);
            endedAt = Clock::now();
        },
        std::chrono::seconds(20)));
    closer.join();
    EXPECT_TRUE(failed);
    EXPECT_LT(endedAt - Clock::time_point(Clock::duration(closedAt.load())),
              std::chrono::seconds(1));
    // The close holds: the next call fails without reaching the service.
    mPeer.clearScripts();
    EXPECT_THROW(session.GetLastUpdate(), std::runtime_error);
    // The count is still 1: the refused call sent nothing, although the peer would have answered
    // it by then.
    EXPECT_EQ(mPeer.server().requests().size(), 1u);
    // Reopened, the client works again.
    session.Reopen();
    EXPECT_EQ(session.GetLastUpdate(), "stamp-1");
}

// One close ends a caller's whole run of calls: marking three jobs against a
// stalled service waits for the first mark only, however long the time-out.
TEST_F(JobListClientTest, OneCloseEndsEveryCallUntilReopen) {
    using Clock = std::chrono::steady_clock;
    // If a close ended just one call, K2 and K3 would each stall for this time-out, about four
    // seconds together, and miss the one-second limit below.
    setConfigValue("TIMEOUT", "2");
    mPeer.script("SetInProgress", JobListScript::Stall);
    auto session = client();
    std::thread closer([&] {
        mPeer.server().waitForRequests(1, peers::Millis(10000));
        session.CloseSocket();
    });
    std::vector<bool> marked;
    Clock::time_point start;
    Clock::duration took{};
    EXPECT_TRUE(endsWithin(
        [&] {
            for (const char* key : {"K1", "K2", "K3"}) {
                // The clock starts at K2, which leaves out the time K1 waits for the closing
                // thread. The key is a char pointer, so it is compared through std::string.
                if (key == std::string("K2"))
                    start = Clock::now();
                marked.push_back(session.ReportProgress(key, true));
            }
            took = Clock::now() - start;
        },
        std::chrono::seconds(20)));
    closer.join();
    EXPECT_EQ(marked, (std::vector<bool>{false, false, false}));
    // K2 and K3 were refused at once, without a connection.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(mPeer.server().requests().size(), 1u);
    EXPECT_TRUE(session.isClosed());
    session.Reopen();
    mPeer.clearScripts();
    EXPECT_TRUE(session.ReportProgress("K2", true));
}

TEST_F(JobListClientTest, CloseSocketDuringTheTicketsEndsTheWholeFetch) {
    mPeer.setJobs(threeJobs());
    mPeer.script("GetJobTicket", JobListScript::Stall, {}, 1);
    auto session = client();
    std::thread closer([&] {
        // The first request is the job list and the second the ticket of K1, so the close falls
        // between the tickets.
        mPeer.server().waitForRequests(2, peers::Millis(10000));
        session.CloseSocket();
    });
    DTEntityList list;
    bool read = true;
    EXPECT_TRUE(endsWithin([&] { read = session.GetJobs(list, true); }, std::chrono::seconds(20)));
    closer.join();
    // Unlike a ticket that fails, which costs only its own job, a close fails the whole fetch. The
    // tickets of K2 and K3 are not even asked for.
    EXPECT_FALSE(read);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(mPeer.calls("GetJobTicket").size(), 1u);
}

TEST_F(JobListClientTest, TheConfiguredTimeoutEndsAStalledCall) {
    setConfigValue("TIMEOUT", "1");
    mPeer.script("", JobListScript::Stall);
    auto session = client();
    bool failed = false;
    // With a time-out of one second the call should end long before the twenty allowed here, which
    // are there to catch a hang.
    EXPECT_TRUE(endsWithin([&] { failed = !session.Reset("K1"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(failed);
}

TEST_F(JobListClientTest, RepliesAbove64MiBAreRefused) {
    std::string ticket = ticketText("P1");
    // The padding alone is 16 bytes more than 64 MiB, so the reply passes the limit whatever the
    // ticket and envelope add. Only K1 is lost by it.
    ticket.insert(ticket.size() - 2, std::string((64u << 20) + 16, ' '));
    mPeer.setJobs({{"K1", "Newjob", "big", "", "", ticket},
                   {"K2", "Newjob", "small", "", "", ticketText("P2")}});
    auto session = client();
    DTEntityList list;
    ASSERT_TRUE(session.GetJobs(list, true));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].jobKey(), "K2");
}

// A job's ticket is bounded as a ticket file is: one above kMaxTicketBytes
// is not read and leaves only its job out, with a log line naming the job.
TEST_F(JobListClientTest, ATicketAboveTheTicketFileLimitLeavesItsJobOut) {
    auto padded = [](const std::string& key, std::uint64_t bytes) {
        std::string ticket = ticketText(key);
        // Fills up with spaces to exactly the size asked for. The size must not be below that of
        // the plain ticket, or the unsigned subtraction would wrap to a huge count.
        ticket.insert(ticket.size() - 2, std::string(bytes - ticket.size(), ' '));
        return ticket;
    };
    mPeer.setJobs({{"K1", "Newjob", "over", "", "", padded("P1", kMaxTicketBytes + 1)},
                   {"K2", "Newjob", "at", "", "", padded("P2", kMaxTicketBytes)},
                   {"K3", "Newjob", "small", "", "", ticketText("P3")}});
    std::ostringstream log;
    // The stream is declared before the guard and so outlives it, even when an ASSERT leaves the
    // test early.
    testsupport::LogSinkGuard guard(&log);
    auto session = client();
    DTEntityList list;
    ASSERT_TRUE(session.GetJobs(list, true)) << session.lastErrorText().str();
    guard.restore();
    // K2 has exactly kMaxTicketBytes and is kept, while K1 has one byte more and is not: the limit
    // itself is still allowed.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].jobKey(), "K2");
    EXPECT_EQ(list[1].jobKey(), "K3");
    EXPECT_NE(log.str().find("key=K1 sent a ticket of " + std::to_string(kMaxTicketBytes + 1) +
                             " bytes, larger than 16 MiB"),
              std::string::npos)
        << log.str();
}

// How the reply travels does not decide whether it is text: the HTTP header
// and the chunk framing are not looked at, a character split over two
// chunks is read whole, and a byte of the body that is not UTF-8 still
// refuses the reply, as does a body that ends inside a character after the
// envelope, however its end is told (its length, the last chunk, the close).
TEST_F(JobListClientTest, OnlyTheReplysBodyMustBeUtf8) {
    // The three ways to tell where a body ends: a Content-Length header, a last chunk of size
    // zero, or the closing of the connection.
    enum class Framing { length, chunked, close };
    struct Case {
        const char* name;
        std::string booking;     // the job's description on the wire
        std::string extraHeader; // one more header line of every reply
        Framing framing;
        // Whether the fetch should succeed. Otherwise it has to end with the UTF-8 error and an
        // empty list.
        bool read;
        std::string tail = ""; // bytes of the body after the envelope
    };
    const std::string cafe = "Caf\xc3\xa9 Booking";
    // The rows with a tail add bytes after a complete envelope, where the XML has already ended,
    // so they show that the check covers the body to its last byte.
    const Case cases[] = {
        {"split inside a character", cafe, "", Framing::chunked, true},
        {"Latin-1 header", cafe, "X-Served-By: Caf\xe9\r\n", Framing::length, true},
        {"Latin-1 header, chunked", cafe, "X-Served-By: Caf\xe9\r\n", Framing::chunked, true},
        {"bad body byte", "Caf\xe9 Booking", "", Framing::length, false},
        {"bad body byte, chunked", "Caf\xe9 Booking", "", Framing::chunked, false},
        {"bad body byte, to the close", "Caf\xe9 Booking", "", Framing::close, false},
        {"ends in a lone C3", cafe, "", Framing::length, false, "\n\xc3"},
        {"ends in a lone 80, chunked", cafe, "", Framing::chunked, false, "\n\x80"},
        {"ends in a lone FF, to the close", cafe, "", Framing::close, false, "\n\xff"},
        {"ends two bytes into three, to the close", cafe, "", Framing::close, false, "\n\xe2\x82"},
        {"ends three bytes into four", cafe, "", Framing::length, false, "\n\xf0\x9f\x98"},
        {"ends in a whole character", cafe, "", Framing::length, true, "\n\xc3\xa9"},
        {"ends in a whole character, to the close", cafe, "", Framing::close, true,
         "\n\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ticket = ticketText("P1");
        // The handler uses c and ticket by reference. The server is declared after both and is
        // therefore destroyed before them on each pass.
        peers::LoopbackServer server([&](peers::PeerConnection& connection) {
            peers::HttpRequestRecord request;
            if (!connection.readRequest(request))
                return;
            connection.server().record(request);
            // A fetch that succeeds makes two requests, first the list and then the ticket of K1;
            // whatever is not the list request is answered with the ticket.
            const bool list = request.body.find("GetAllJobs") != std::string::npos;
            const std::string body =
                peers::JobListPeer::envelope(
                    list ? "<ns1:GetAllJobsResponse><ns1:GetAllJobsResult><ns1:Job><ns1:key>K1"
                           "</ns1:key><ns1:status>Newjob</ns1:status><ns1:description>" +
                               c.booking +
                               "</ns1:description></ns1:Job></ns1:GetAllJobsResult>"
                               "</ns1:GetAllJobsResponse>"
                         : "<ns1:GetJobTicketResponse><ns1:GetJobTicketResult>" + ticket +
                               "</ns1:GetJobTicketResult></ns1:GetJobTicketResponse>") +
                c.tail;
            // The header block is left open here. An extra header brings its own line end, and
            // each framing below adds the blank line that closes the block.
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; "
                                "charset=utf-8\r\nConnection: close\r\n" +
                                c.extraHeader;
            if (c.framing == Framing::length) {
                reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            } else if (c.framing == Framing::close) {
                // No length is given, so the body runs until the connection is closed.
                reply += "\r\n" + body;
            } else {
                // Two chunks, the first ending inside the booking's last
                // character when it has two bytes.
                const std::size_t at = body.find("Caf") + 4;
                const auto chunk = [](const std::string& part) {
                    char size[32];
                    // Chunk sizes are written in hexadecimal, as chunked transfer coding requires.
                    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                    return size + part + "\r\n";
                };
                reply += "Transfer-Encoding: chunked\r\n\r\n" + chunk(body.substr(0, at)) +
                         chunk(body.substr(at)) + "0\r\n\r\n";
            }
            connection.send(reply);
            // Ends the body in the close framing and keeps the promise of the Connection header in
            // the others.
            connection.close();
        });
        setConfigValue("DOVETRACKURL", ustring(server.url("/Dovetrack/tessarin.asmx")));
        auto session = client();
        DTEntityList list;
        EXPECT_EQ(session.GetJobs(list, false), c.read) << session.lastError();
        if (c.read) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].bookingName().str(), cafe);
        } else {
            EXPECT_TRUE(list.empty());
            // The exact code matters: a broken connection or malformed XML would fail the fetch
            // too, but for another reason.
            EXPECT_EQ(session.lastError(), SOAP_UTF_ERROR);
            EXPECT_NE(session.lastErrorText().str().find("not UTF-8"), std::string::npos)
                << session.lastErrorText().str();
        }
    }
}

// What one fetch keeps is bounded in total: tickets that pass the configured
// limit together fail the fetch, which then keeps nothing and says why.
TEST_F(JobListClientTest, AFetchPastItsTotalLimitKeepsNothing) {
    // One MiB for the whole fetch. Each ticket is padded with 400 KiB, so two of them (800 KiB)
    // fit and the third, at 1200 KiB, goes past it.
    setConfigValue("JOBLISTMAXMB", "1");
    std::vector<JobListJob> jobs;
    for (const char* key : {"K1", "K2", "K3"}) {
        std::string ticket = ticketText(key);
        ticket.insert(ticket.size() - 2, std::string(400u << 10, ' '));
        jobs.push_back({key, "Newjob", key, "", "", ticket});
    }
    mPeer.setJobs({jobs[0], jobs[1]});
    auto session = client();
    DTEntityList list;
    ASSERT_TRUE(session.GetJobs(list, true)) << session.lastErrorText().str();
    EXPECT_EQ(list.size(), 2u);

    mPeer.setJobs(jobs);
    // The list still holds the two jobs of the fetch before, so finding it empty shows that a
    // failed fetch drops them as well.
    EXPECT_FALSE(session.GetJobs(list, true));
    EXPECT_TRUE(list.empty());
    EXPECT_NE(session.lastErrorText().str().find("larger than 1 MiB"), std::string::npos)
        << session.lastErrorText().str();
}

// A failed call says in words which service could not be reached and why.
TEST_F(JobListClientTest, AFailureSaysWhatFailedInWords) {
    const std::string dead =
        "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/x";
    setConfigValue("DOVETRACKURL", ustring(dead));
    auto unreachable = client();
    EXPECT_THROW(unreachable.GetLastUpdate(), std::runtime_error);
    const std::string refused = unreachable.lastErrorText().str();
    EXPECT_NE(refused.find("Could not reach the job-list service at " + dead), std::string::npos)
        << refused;
    // The system's own words for a refused connection have to be part of the text, after the
    // address that was tried.
    EXPECT_NE(refused.find(std::strerror(ECONNREFUSED)), std::string::npos) << refused;

    setConfigValue("DOVETRACKURL", ustring(mPeer.url()));
    // Scripted for one call only, so the same session fails first and then succeeds.
    mPeer.script("", JobListScript::Http500Plain, {}, 1);
    auto session = client();
    EXPECT_FALSE(session.ReportProgress("K1", true));
    EXPECT_NE(session.lastErrorText().str().find("answered with HTTP status 500"),
              std::string::npos)
        << session.lastErrorText().str();
    EXPECT_TRUE(session.ReportProgress("K1", true));
    // A call that succeeds clears the text left by the failure before it.
    EXPECT_TRUE(session.lastErrorText().empty());
    // A fault is the service's answer, not a connection failure.
    mPeer.script("", JobListScript::Fault, {}, 1);
    EXPECT_FALSE(session.ReportProgress("K1", true));
    EXPECT_NE(session.lastErrorText().str().find("refused the request: "), std::string::npos)
        << session.lastErrorText().str();
}

TEST_F(JobListClientTest, CredentialsNeverReachTheLog) {
    std::ostringstream log;
    testsupport::LogSinkGuard guard(&log);
    mPeer.setJobs(threeJobs());
    // The two fetches fail at different places, first at one ticket and then at the job list, so
    // both kinds of log line are written.
    mPeer.script("GetJobTicket", JobListScript::Fault, {}, 1);
    auto session = client();
    DTEntityList list;
    session.GetJobs(list, true);
    mPeer.script("", JobListScript::Http500Plain);
    session.GetJobs(list, true);
    guard.restore();
    // The failure lines are looked for first: that a credential is absent would prove nothing
    // about an empty log.
    EXPECT_NE(log.str().find("[SOAP] GetAllJobs failed with error: 500"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("[SOAP] GetJobTicket failed for key=K1"), std::string::npos);
    EXPECT_EQ(log.str().find("secret-part"), std::string::npos);
}

TEST_F(JobListClientTest, CallsGoThroughTheProxyOfThePreferences) {
    // The service's own address does not resolve; only the proxy reaches it.
    setConfigValue("DOVETRACKURL", "http://joblist.invalid/Dovetrack/tessarin.asmx");
    auto& preferences = TSPreferences::instance();
    preferences.setValue("UseProxy", "true");
    preferences.setValue("ProxyAddress", "127.0.0.1");
    preferences.setValue("ProxyPort", ustring(std::to_string(mPeer.server().port())));
    std::string stamp;
    {
        auto session = client();
        stamp = session.GetLastUpdate().c_str();
    }
    // Switched off before the checks, so that a failed one cannot leave the shared preferences
    // pointing at this peer.
    preferences.setValue("UseProxy", "false");
    EXPECT_EQ(stamp, "stamp-1");
    ASSERT_EQ(mPeer.calls().size(), 1u);
    // A proxy is sent the whole address in the request line, where a direct call would carry only
    // the path.
    EXPECT_EQ(mPeer.calls()[0].http.target, "http://joblist.invalid/Dovetrack/tessarin.asmx");
}

TEST_F(JobListClientTest, TheFactoryOpensSessionsThatReachTheService) {
    mPeer.setJobs(threeJobs());
    // Takes the present factory out and keeps it, so that it can be put back once the session
    // opened below is gone.
    const auto previous = setDTSoapSessionFactory({});
    installJobListSessions();
    {
        auto session = openDTSoapSession("user 1", "secret-part", "install-7");
        ASSERT_TRUE(session);
        session->SetInProgress("K2", false);
    }
    setDTSoapSessionFactory(previous);
    const auto calls = mPeer.calls("SetInProgress");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fields.at("id"), "K2");
    // The argument false means no longer in progress, which travels as isComplete "true" and makes
    // the peer mark K2 as sent.
    EXPECT_EQ(calls[0].fields.at("isComplete"), "true");
    EXPECT_EQ(mPeer.jobs()[1].status, "Sent");
}

TEST_F(JobListClientTest, ThePeerAnswersASavedRequestPostedByCurl) {
    mPeer.setJobs(threeJobs());
    {
        auto session = client();
        DTEntityList list;
        ASSERT_TRUE(session.GetJobs(list, true));
    }
    const auto saved = mPeer.calls("GetAllJobs").at(0).http.body;
    const std::string file = ::testing::TempDir() + "/joblist-saved-request.xml";
    std::ofstream(file, std::ios::binary) << saved;
    // curl's --data-binary posts the file byte for byte, while plain --data would strip its line
    // breaks.
    const auto run = pdfroundtrip::RunProgram({"curl", "-s", "--data-binary", "@" + file, "-H",
                                               "Content-Type: application/soap+xml; charset=utf-8",
                                               mPeer.url()});
    ASSERT_TRUE(run.started) << "curl is not installed";
    EXPECT_EQ(run.exitCode, 0);
    // The peer's reply over the network must equal the one it computes directly for the same
    // request.
    EXPECT_EQ(run.output, mPeer.answer(saved));
    EXPECT_NE(run.output.find("<ns1:key>K3</ns1:key>"), std::string::npos);
}

class JobListTlsTest : public PeerFixture {
  protected:
    JobListTlsTest() : PeerFixture(true) {}
    void TearDown() override {
        // Done in TearDown so that it also happens when an ASSERT ends the test early; the
        // variable would otherwise reach later tests in this process.
        unsetenv("SSL_CERT_FILE");
        PeerFixture::TearDown();
    }
};

TEST_F(JobListTlsTest, HttpsIsCheckedAgainstTheTrustedAuthorities) {
    // rfind with position 0 looks only at the start, so this tests for the prefix. Over plain HTTP
    // the rest would prove nothing about certificates.
    ASSERT_EQ(mPeer.url().rfind("https://", 0), 0u);
    // The system's authorities do not know the test certificate.
    {
        auto session = client();
        EXPECT_THROW(session.GetLastUpdate(), std::runtime_error);
    }
    // OpenSSL takes its default authorities from this variable. It is set before the second
    // session is opened, and the one that failed is already gone.
    setenv("SSL_CERT_FILE", peers::TestCertificate::instance().certificateFile().c_str(), 1);
    auto session = client();
    EXPECT_EQ(session.GetLastUpdate(), "stamp-1");
    mPeer.setJobs(threeJobs());
    DTEntityList list;
    ASSERT_TRUE(session.GetJobs(list, true));
    EXPECT_EQ(list.size(), 3u);
}

} // namespace joblistclienttest
