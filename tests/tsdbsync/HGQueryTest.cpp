// The query protocol against a loopback peer: the request as sent, the rows
// handed over, retries and their waits, server errors, cancel and traces.
#include "tsdb/source/sync/HGDLLTCPQuery.h"
#include "tsdb/source/sync/HGExchange.h"
#include "tsdb/source/sync/HGTrace.h"

#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/UserAgent.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace hgquery_test {

namespace fs = std::filesystem;

namespace {

// A complete frame with two rows, the reply that counts as success throughout these tests.
const std::string kGood = "[COL_NAMES]ID\tNAME~[_COL_NAMES][RECORD]1\tA~2\tB~[_RECORD]";

// Answers each request with the next scripted reply ("STALL" stalls, "CLOSE"
// closes without answering); the last reply repeats.
class ScriptedPeer {
  public:
    // The tls flag sets up only the server side. The scheme is chosen separately in url(), so a
    // TLS peer needs url("https").
    explicit ScriptedPeer(std::vector<std::string> replies, bool tls = false)
        : mReplies(std::move(replies)),
          mServer([this](peers::PeerConnection& c) { serve(c); },
                  tls ? peers::TestCertificate::instance().serverContext() : nullptr) {}
    std::string url(const char* scheme = "http") const { return mServer.url("/hg", scheme); }
    std::vector<peers::HttpRequestRecord> requests() const { return mServer.requests(); }
    std::vector<std::chrono::steady_clock::time_point> arrivals() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mArrivals;
    }

  private:
    // Serves one request per connection. The arrival time and the reply are taken under one lock,
    // so the times and the script advance together. A request that cannot be read uses up no
    // reply.
    void serve(peers::PeerConnection& c) {
        peers::HttpRequestRecord request;
        if (!c.readRequest(request))
            return;
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mArrivals.push_back(std::chrono::steady_clock::now());
            // The index stops at the last reply: with three replies, the fourth request gets the
            // third one again. The list must not be empty, because size() - 1 would wrap around.
            reply = mReplies[std::min(mNext++, mReplies.size() - 1)];
        }
        // Recorded before the reply is acted on, so stalled and closed requests count in
        // requests() as well.
        c.server().record(request);
        if (reply == "STALL") {
            c.stall();
            return;
        }
        if (reply == "CLOSE") {
            c.close();
            return;
        }
        // The HTTP response is complete even when the HG frame inside it is cut, so such a reply
        // fails in the frame reader and not in the transport.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) +
               "\r\nConnection: close\r\n\r\n" + reply);
        c.close();
    }

    std::vector<std::string> mReplies;
    mutable std::mutex mMutex;
    std::size_t mNext = 0;
    std::vector<std::chrono::steady_clock::time_point> mArrivals;
    // Declared last on purpose: the handler uses the members above, so they must exist before the
    // server starts and outlive it when the peer is destroyed.
    peers::LoopbackServer mServer;
};

// A query with ordinal 7 and version 3 that just collects its rows. With its fixed credentials
// each body starts "POST=user\tGB\ts3cret\t7\t3\t".
class TestQuery : public HGDLLHTTPQuery {
  public:
    TestQuery(const std::string& url, std::vector<ustring> params = {}, double wait = 0.01,
              bool trace = false)
        : HGDLLHTTPQuery(settingsFor(url, wait, trace), 7, 3, ustring("publisher")) {
        part1 = ustring("user");
        part2 = ustring("GB");
        password = ustring("s3cret");
        parameters = std::move(params);
    }
    void handleReply(const HGDLLRow& row) override { rows.push_back(row); }
    void clearPassword() { password = ustring(); }
    std::vector<HGDLLRow> rows;

  private:
    // Static because it runs while the base class is being constructed, before this object's own
    // members exist.
    static ServerConnectionSettings settingsFor(const std::string& url, double wait, bool trace) {
        ServerConnectionSettings s;
        s.syncURL = ustring(url);
        s.retryWaitSeconds = wait;
        s.trace = trace;
        return s;
    }
};

// Returns -1 when the query succeeds. Exceptions of other types pass through to the test.
int codeOf(TestQuery& query) {
    try {
        query.perform();
    } catch (const HGDLL_exception& e) {
        return e.code();
    }
    return -1;
}

} // namespace

TEST(HGQuery, SendsTheFramedRequestAndHandsOverEveryRow) {
    ScriptedPeer peer({kGood});
    TestQuery query(peer.url(), {ustring("GB"), ustring("20240101")});
    query.perform();
    ASSERT_EQ(query.rows.size(), 2u);
    EXPECT_EQ(query.rows[1].at(ustring("NAME")).str(), "B");
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/hg?getdata");
    // The values travel as they are, separated by tabs; despite the form content type nothing is
    // percent-encoded.
    EXPECT_EQ(requests[0].body, "POST=user\tGB\ts3cret\t7\t3\tGB\t20240101\t");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("User-Agent"), httpUserAgent().str());

    ScriptedPeer bare({kGood});
    TestQuery noParameters(bare.url());
    noParameters.perform();
    EXPECT_EQ(bare.requests().at(0).body, "POST=user\tGB\ts3cret\t7\t3\t");
}

TEST(HGQuery, NothingIsSentWithoutCredentialsOrOverPlainHttpToAnotherHost) {
    ScriptedPeer peer({kGood});
    TestQuery query(peer.url());
    query.clearPassword();
    try {
        // A missing password is reported as a TSDBException with code 8, not as an
        // HGDLL_exception. The handler for the latter comes first so that the wrong type fails the
        // test.
        query.perform();
        ADD_FAILURE() << "sent without a password";
    } catch (const HGDLL_exception&) {
        ADD_FAILURE() << "wrong exception";
    } catch (const TSDBException& e) {
        EXPECT_EQ(e.code(), 8);
    }
    // The other tests send plain http to the loopback peer, so here it is the host that matters.
    // The reserved .invalid domain keeps the test away from any real server.
    TestQuery remote("http://hg.example.invalid/hg");
    EXPECT_EQ(codeOf(remote), 3);
    EXPECT_TRUE(peer.requests().empty());
}

TEST(HGQuery, GarbledRepliesAreRetriedAndNeverDeliverARowTwice) {
    // The first reply is cut after one row: nothing of it reaches the
    // handler, the retry delivers both rows once.
    ScriptedPeer peer({"[COL_NAMES]ID\tNAME~[_COL_NAMES][RECORD]1\tA~2\tB", "CLOSE", kGood});
    TestQuery query(peer.url());
    query.perform();
    EXPECT_EQ(query.rows.size(), 2u);
    // A cut frame and a closed connection each cost one attempt, and the third succeeds. The
    // broken peer below shows that three is also the limit.
    EXPECT_EQ(peer.requests().size(), 3u);

    ScriptedPeer broken({"no header"});
    TestQuery failing(broken.url());
    try {
        failing.perform();
        ADD_FAILURE() << "a garbled reply passed";
    } catch (const HGDLL_exception& e) {
        EXPECT_EQ(e.code(), 3);
        EXPECT_NE(std::string(e.what()).find("unexpected response"), std::string::npos);
    }
    EXPECT_EQ(broken.requests().size(), 3u);
    EXPECT_TRUE(failing.rows.empty());
}

TEST(HGQuery, ServerErrorsEndTheQueryAtOnce) {
    ScriptedPeer peer({"[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD]Q10\tNo such user~[_RECORD]"});
    TestQuery query(peer.url());
    try {
        query.perform();
        ADD_FAILURE() << "the error passed";
    } catch (const HGDLL_exception& e) {
        // The code is the number after the "Q" in the first column, and the message is taken from
        // ERRORMSG.
        EXPECT_EQ(e.code(), 10);
        EXPECT_STREQ(e.what(), "No such user");
    }
    // The server did answer, so asking again would not help: one request, where a garbled reply
    // gets three.
    EXPECT_EQ(peer.requests().size(), 1u);

    // An error reply without its row is an error too, never an empty result.
    ScriptedPeer empty({"[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD][_RECORD]"});
    TestQuery quiet(empty.url());
    EXPECT_EQ(codeOf(quiet), 3);
    EXPECT_EQ(empty.requests().size(), 1u);
}

TEST(HGQuery, RetriesWaitTwoThenFourSeconds) {
    ScriptedPeer peer({"CLOSE"});
    // The setting is the first wait and the second is twice as long: 2 s, then 4 s. The peer
    // closes at once, so the gaps between arrivals are almost pure waiting; the upper bounds leave
    // 1.5 s for a slow machine.
    TestQuery query(peer.url(), {}, 2.0);
    EXPECT_EQ(codeOf(query), 3);
    const auto at = peer.arrivals();
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(2000));
    EXPECT_LT(at[1] - at[0], std::chrono::milliseconds(3500));
    EXPECT_GE(at[2] - at[1], std::chrono::milliseconds(4000));
    EXPECT_LT(at[2] - at[1], std::chrono::milliseconds(5500));
}

TEST(HGQuery, ACancelEndsAStalledExchangeOrARetryWaitAtOnce) {
    for (const char* reply : {"STALL", "CLOSE"}) {
        SCOPED_TRACE(reply);
        ScriptedPeer peer({reply});
        // "STALL" holds the query inside the exchange, "CLOSE" sends it into its retry wait. At 60
        // s that wait cannot end by itself within the time measured here.
        TestQuery query(peer.url(), {}, 60.0);
        std::atomic<bool> interrupted{false};
        std::atomic<bool> done{false};
        // A Boost thread, because the cancel arrives as Boost's thread interruption, which
        // std::thread does not offer.
        boost::thread worker([&] {
            try {
                query.perform();
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            } catch (...) {
            }
            done = true;
        });
        // Gives the worker time to reach the stall or the wait before it is interrupted.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto start = std::chrono::steady_clock::now();
        worker.interrupt();
        // Polls instead of joining, so that a late cancel is measured. The worker sets done on
        // each way out, whatever it caught.
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        worker.join();
        EXPECT_TRUE(interrupted);
    }
}

TEST(HGQuery, HttpsIsVerified) {
    ScriptedPeer peer({kGood}, true);
    setExtraTrustedCertificates(peers::TestCertificate::instance().certificateFile());
    TestQuery trusted(peer.url("https"));
    trusted.perform();
    EXPECT_EQ(trusted.rows.size(), 2u);
    // The trusted query has already left its request with the peer, so the check below compares
    // with this count and not with zero.
    const std::size_t sent = peer.requests().size();

    // Takes the test certificate out of the trusted ones again. The same peer must now be refused
    // during the handshake, before the password is sent.
    setExtraTrustedCertificates("");
    TestQuery untrusted(peer.url("https"));
    EXPECT_EQ(codeOf(untrusted), 3);
    EXPECT_EQ(peer.requests().size(), sent); // nothing reached the peer
}

TEST(HGQuery, TracesMaskThePasswordAndNeverShareAFile) {
    const fs::path desktop = fs::temp_directory_path() / ("hg-trace-" + std::to_string(::getpid()));
    fs::remove_all(desktop);
    fs::create_directories(desktop / "TS_TRACE");
    // Traces of this second and the next few exist already, so both new
    // traces share their second with another one whenever they run.
    const std::time_t now = std::time(nullptr);
    std::set<std::string> earlier;
    // Trace names are derived from the second, so these ten files cover now to now + 9.
    for (std::time_t t = now; t < now + 10; ++t) {
        earlier.insert(hgTraceBaseName(t));
        std::ofstream(desktop / "TS_TRACE" / hgTraceBaseName(t)) << "earlier";
    }
    ::setenv("TS_DESKTOP_DIR", desktop.c_str(), 1);
    ScriptedPeer peer({kGood});
    TestQuery first(peer.url(), {}, 0.01, true);
    TestQuery second(peer.url(), {}, 0.01, true);
    first.perform();
    second.perform();
    ::unsetenv("TS_DESKTOP_DIR");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(desktop / "TS_TRACE")) {
        if (earlier.count(entry.path().filename().string()) != 0) {
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            // A trace that finds its name taken must pick another one, neither overwriting the
            // file nor appending to it.
            EXPECT_EQ(text, "earlier") << entry.path();
            continue;
        }
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    for (const fs::path& file : files) {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("s3cret"), std::string::npos);
        // The mask has eight stars for a password of six letters, so it does not give away the
        // length.
        EXPECT_NE(text.find("POST=user\tGB\t********\t7\t3\t"), std::string::npos);
        EXPECT_NE(text.find("[_RECORD]"), std::string::npos);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // Only the owner may read or write a trace. The mask 0777 drops the file type bits from
        // st_mode before the comparison.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    fs::remove_all(desktop);
}

} // namespace hgquery_test
