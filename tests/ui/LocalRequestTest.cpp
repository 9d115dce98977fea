// The local server's record reader and the server itself, fed by a raw
// socket client (tests/data/gui/local_client.py) so that the records do not
// come from our own JSON writer.
#include "desktop/LocalRequest.h"
#include "desktop/LocalRequestServer.h"
#include "gui_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace {

using Kind = LocalRequest::Kind;

TEST(LocalRequestReader, RecordsAsSent) {
    struct Case {
        const char* json;
        bool read;
        Kind kind;
        const char* message;
        bool flag;
        const char* sender;
        int64_t window;
    };
    // "aGVsbG8=" is "hello".
    const Case cases[] = {
        {R"({"what":"about"})", true, Kind::About, "", false, "", 0},
        {R"({"what":"joblist"})", true, Kind::JobList, "", false, "", 0},
        {R"({"what":"details","v":"aGVsbG8=","x":true,"sender":"InDesignCS","hwnd":"0"})", true,
         Kind::Details, "hello", true, "InDesignCS", 0},
        {R"({"what":"details","v":"aGVsbG8=","sender":"Other","hwnd":"42"})", true, Kind::Details,
         "hello", false, "Other", 42},
        {R"({"what":"details","hwnd":"-7"})", true, Kind::Details, "", false, "", -7},
        {R"({"what":"details","hwnd":"x9","x":"yes"})", true, Kind::Details, "", false, "", 0},
        {R"({"what":"exported","v":"aGVsbG8=","x":true,"hwnd":"12ab"})", true, Kind::Exported,
         "hello", false, "", 12},
        {R"({"what":"details","v":5,"sender":7,"hwnd":3})", true, Kind::Details, "", false, "", 0},
        {R"({"what":"shutdown"})", true, Kind::Unknown, "", false, "", 0},
        {R"({"other":1})", true, Kind::Unknown, "", false, "", 0},
        {"not json", false, Kind::Unknown, "", false, "", 0},
        {"", false, Kind::Unknown, "", false, "", 0},
        {R"({"what":"about")", false, Kind::Unknown, "", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto request = readLocalRequest(c.json);
        ASSERT_EQ(request.has_value(), c.read);
        if (!request)
            continue;
        EXPECT_EQ(request->kind, c.kind);
        EXPECT_EQ(request->message, c.message);
        EXPECT_EQ(request->flag, c.flag);
        EXPECT_EQ(std::string(request->sender.c_str()), c.sender);
        EXPECT_EQ(request->window, c.window);
    }
}

TEST(LocalRequestReader, WindowHandlesAndUserNames) {
    const std::pair<const char*, int64_t> handles[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"+8", 8},
        {"x9", 0},
        {"", 0},
        {"-", 0},
        {"17x", 17},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
        {"99999999999999999999999", 0},
    };
    for (const auto& [text, value] : handles)
        EXPECT_EQ(parseWindowHandle(text), value) << text;

    EXPECT_EQ(localServerUser("anna", "bert"), "anna");
    EXPECT_EQ(localServerUser("", "bert"), "bert");
    EXPECT_EQ(localServerUser(nullptr, nullptr), "123");
    EXPECT_EQ(localServerUser("", ""), "123");
    EXPECT_EQ(localServerUser("../etc/x y", nullptr), ".._etc_x_y");
    EXPECT_EQ(localServerUser("J\xC3\xBCrgen", nullptr), "J__rgen");
    EXPECT_EQ(localServerName("bert"), std::string(kLocalServerPrefix) + ".bert");
}

// This thread's time on a processor and its time runnable but waiting for
// one, in nanoseconds (the scheduler's statistics); zeros where the system
// does not say.
struct ThreadTimes {
    qint64 running = 0;
    qint64 waiting = 0;
};
ThreadTimes threadTimes() {
    std::ifstream in("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    if (!(in >> running >> waiting))
        return {};
    return {qint64(running), qint64(waiting)};
}

// A server in a private folder of its own, with the records it served.
class LocalServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(folder_.path()).constData(), 0700), 0);
        server_.setIdleTimeout(1500);
        server_.setHandler([this](const LocalRequest& r) { served_.push_back(r); });
        ASSERT_TRUE(server_.listen(folder_.path(), "srv"));
        client_ = QString::fromUtf8(TS_TEST_DATA_DIR "/gui/local_client.py");
        ASSERT_TRUE(QFile::exists(client_));
    }

    // Starts the raw client with these arguments; it runs while the test's
    // event loop turns.
    QProcess* send(QStringList arguments) {
        auto* process = new QProcess(&server_);
        arguments.prepend(server_.socketPath());
        arguments.prepend(client_);
        process->start(QStringLiteral("/usr/bin/python3"), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    bool settle(int served, int dropped, int ms = 10000) {
        return testsupport::waitUntil(
            [&] { return server_.served() >= served && server_.dropped() >= dropped; }, ms);
    }

    QTemporaryDir folder_;
    LocalRequestServer server_;
    std::vector<LocalRequest> served_;
    QString client_;
};

TEST_F(LocalServerTest, SocketIsPrivateAndRecordsAreServedAsTheyBecomeWhole) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(server_.socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, ::getuid());

    // The first client sends half a record and holds its connection open;
    // the two that connect after it are served before it, each as soon as
    // its record is whole, and the first when its object closes.
    server_.setIdleTimeout(20000);
    QLocalSocket first;
    first.connectToServer(server_.socketPath());
    ASSERT_TRUE(first.waitForConnected(5000));
    first.write(R"({"what":"details","v":"aGVsbG8=",)");
    ASSERT_TRUE(first.waitForBytesWritten(5000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server_.waiting() == 1; }));
    send({R"({"what":"joblist"})"});
    ASSERT_TRUE(settle(1, 0)) << "a record waited for an earlier connection";
    send({R"({"what":"exported",)", R"("hwnd":"42"})", "--pause", "100"});
    ASSERT_TRUE(settle(2, 0));
    EXPECT_EQ(server_.waiting(), 1);
    first.write(R"("x":true,"sender":"InDesignCS","hwnd":"0"})");
    ASSERT_TRUE(first.waitForBytesWritten(5000));
    ASSERT_TRUE(settle(3, 0)) << server_.served() << " served, " << server_.dropped() << " dropped";
    ASSERT_EQ(served_.size(), 3u);
    EXPECT_EQ(served_[0].kind, Kind::JobList);
    EXPECT_EQ(served_[1].kind, Kind::Exported);
    EXPECT_EQ(served_[1].window, 42);
    EXPECT_EQ(served_[2].kind, Kind::Details);
    EXPECT_EQ(served_[2].message, "hello");
    EXPECT_TRUE(served_[2].flag);
    EXPECT_EQ(server_.dropped(), 0);
}

TEST_F(LocalServerTest, ATricklingClientHoldsUpNoOtherAndIsCutOffAtTheRecordTime) {
    // A byte every 200 ms keeps the idle time from ever running out; the
    // record time (3 s here) ends the connection all the same, and what
    // arrived by then is no record.
    server_.setRecordTimeout(3000);
    QStringList trickle = {"{"};
    for (int i = 0; i < 40; ++i)
        trickle << "#1";
    trickle << "--pause"
            << "200";
    QProcess* trickler = send(trickle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server_.waiting() == 1; }));

    send({R"({"what":"about"})"});
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return server_.waiting() == 2 || server_.served() == 1; }));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(settle(1, 0, 5000)) << "the record waited for the trickling client";
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_EQ(served_.size(), 1u);
    EXPECT_EQ(served_[0].kind, Kind::About);

    // Cut off within its record time (the client sees the server close
    // first), long before its 8 s of trickling end.
    ASSERT_TRUE(settle(1, 1, 6000)) << "the trickling client was not cut off";
    EXPECT_EQ(server_.waiting(), 0);
    ASSERT_TRUE(trickler->waitForFinished(10000));
    EXPECT_EQ(trickler->exitCode(), 1) << "the client sent every byte";
    EXPECT_EQ(server_.served(), 1);
}

TEST_F(LocalServerTest, SilentHugeAndBrokenClientsAreDroppedWithoutHoldingTheLoop) {
    send({"--hold", "2000"});      // connects and says nothing
    send({"not json"});            // not a record
    send({"#17825792"});           // 17 MiB
    send({R"({"what":"about"})"}); // served among them

    // A 10 ms timer keeps ticking while the clients connect and send.
    // Between two ticks the loop works less than 50 ms, and it is never
    // held for long (a wait for a client): the gap, less the time the
    // thread waited for a processor on a busy machine, stays under 500 ms.
    QElapsedTimer clock;
    qint64 busiest = 0, longest = 0, lastTick = 0;
    ThreadTimes last = threadTimes();
    QTimer ticker;
    clock.start();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 tick = clock.nsecsElapsed();
        const ThreadTimes now = threadTimes();
        busiest = std::max(busiest, now.running - last.running);
        longest = std::max(longest, (tick - lastTick) - (now.waiting - last.waiting));
        lastTick = tick;
        last = now;
    });
    ticker.start(10);
    ASSERT_TRUE(settle(1, 3)) << server_.served() << " served, " << server_.dropped() << " dropped";
    ASSERT_EQ(served_.size(), 1u);
    EXPECT_EQ(served_[0].kind, Kind::About);
    EXPECT_LT(busiest / 1000000, 50) << "the event loop was kept busy";
    EXPECT_LT(longest / 1000000, 500) << "the event loop was held";
}

TEST_F(LocalServerTest, AStaleSocketIsReplacedALiveOneLeft) {
    LocalRequestServer second;
    EXPECT_FALSE(second.listen(folder_.path(), "srv")) << "a live server was replaced";

    // A socket file nobody answers, as a crashed program leaves it.
    const QString stale = folder_.path() + "/stale";
    {
        QProcess maker;
        maker.start("/usr/bin/python3",
                    {"-c",
                     "import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])",
                     stale});
        ASSERT_TRUE(maker.waitForFinished(5000));
    }
    ASSERT_TRUE(QFile::exists(stale));
    EXPECT_TRUE(second.listen(folder_.path(), "stale"));

    // Not a private folder, or a name that leaves it: refused.
    QTemporaryDir open;
    ::chmod(QFile::encodeName(open.path()).constData(), 0755);
    LocalRequestServer third;
    EXPECT_FALSE(third.listen(open.path(), "srv"));
    EXPECT_FALSE(third.listen(folder_.path(), "../srv"));
}

TEST_F(LocalServerTest, APeerOfAnotherUserIsDropped) {
    if (::getuid() != 0)
        GTEST_SKIP() << "switching users needs root";
    // Let another user reach the socket, as a careless folder would.
    ::chmod(QFile::encodeName(folder_.path()).constData(), 0711);
    ::chmod(QFile::encodeName(server_.socketPath()).constData(), 0666);
    send({"--uid", "65534", R"({"what":"about"})"});
    ASSERT_TRUE(settle(0, 1));
    EXPECT_TRUE(served_.empty());
}

} // namespace
