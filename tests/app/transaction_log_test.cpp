// The job transaction log: our three files compared byte for byte with
// those of the independent script tests/data/txlog/make_txlog.py for a table
// of job sequences, the item forms, the lock file held by another process,
// and an append that fails part way.
#include "child_body.h"
#include "txlog_support.h"
#include "utils/file/LockFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace txlogtest;

Job job(const DBUser& u, std::vector<Dest> dests) {
    Job j;
    j.user = u;
    j.op = "Operator One";
    for (const Dest& d : dests) {
        j.trimWidth = std::max(j.trimWidth, d.width.value_or(0));
        j.trimDepth = std::max(j.trimDepth, d.depth.value_or(0));
    }
    j.destinations = std::move(dests);
    return j;
}

std::uint32_t header(const std::string& bytes) {
    if (bytes.size() < 4)
        return 0xFFFFFFFF;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return (std::uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

// The BUMP numbers of the records, as the script reads them.
std::string bumps(const std::string& log) {
    const std::string out = script({"records", log});
    std::string numbers;
    for (std::size_t at = out.find("<qBUMP>"); at != std::string::npos;
         at = out.find("<qBUMP>", at + 1)) {
        const std::size_t end = out.find("</qBUMP>", at);
        numbers += (numbers.empty() ? "" : " ") + out.substr(at + 7, end - at - 7);
    }
    return numbers;
}

struct GoldenCase {
    const char* name;
    std::vector<Job> jobs;
    std::string oldLog;   // a log of the plain-XML form present before the jobs
    const char* bumps;    // the record numbers of the final log
    std::uint32_t header; // its header
};

std::vector<GoldenCase> goldenCases() {
    const DBUser u1 = user("user-one");
    const DBUser u2 = user("second user");
    std::vector<GoldenCase> cases;

    cases.push_back({"first transaction", {job(u1, {dest("P1")})}, "", "0", 1});

    cases.push_back({"three destinations continue the numbering",
                     {job(u1, {dest("P1")}), job(u1, {dest("P1"), dest("P2"), dest("P3")})},
                     "",
                     "0 1 2 3",
                     4});

    Job afterUpload = job(u1, {dest("P4")});
    afterUpload.removeLogFirst = true;
    cases.push_back({"after an upload the counter numbers the new log",
                     {job(u1, {dest("P1"), dest("P2"), dest("P3")}), job(u1, {dest("P1")}),
                      job(u1, {dest("P1"), dest("P2"), dest("P3")}), afterUpload},
                     "",
                     "7",
                     8});

    cases.push_back({"old XML log is moved aside",
                     {job(u1, {dest("P1")}), job(u1, {dest("P2")})},
                     "<?xml version=\"1.0\"?><data><job>old</job></data>",
                     "0 1",
                     2});

    Job untracked = job(user("user-one", true, false), {dest("P1")});
    untracked.discarded = true;
    Job tracked = untracked;
    tracked.user.trackDiscards = true;
    cases.push_back({"discarded jobs follow trackDiscards", {untracked, tracked}, "", "0", 1});

    Job bare = job(u1, {});
    cases.push_back({"ticket without destinations", {bare}, "", "0", 1});

    Dest spotAsProcess = dest("P1"), upper = dest("P2"), none = dest("P3");
    spotAsProcess.style = "spot_as_process";
    upper.style = "Process";
    none.style = "";
    Dest zero = dest("P4", 0, 0);
    cases.push_back({"styles and sizes",
                     {job(u1, {spotAsProcess, upper, none}), job(u1, {zero})},
                     "",
                     "0 1 2 3",
                     4});

    Job escaped = job(u1, {dest("P1")});
    escaped.outputName = "A&B/c \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 x'(),-._.pdf";
    escaped.op = "Op\tTab";
    escaped.destinations[0].section = "S\r\nX";
    escaped.destinations[0].identifier = "id\twith\ttabs";
    escaped.user.countryCode = "<DE>";
    escaped.time = 1780000000; // in summer time
    escaped.user.syncTime = "2026-05-27T23:59:59+02:00";
    cases.push_back({"escaping and plain text-log fields", {escaped}, "", "0", 1});

    cases.push_back(
        {"two service users keep their own counters",
         {job(u1, {dest("P1"), dest("P2")}), job(u2, {dest("P1")}), job(u1, {dest("P3")})},
         "",
         "0 1 2 3",
         4});

    const std::string longID(70, 'a');
    const std::string sameStart = std::string(63, 'a') + "bbbbbbb";
    cases.push_back(
        {"user IDs of 64 bytes and more",
         {job(user(longID), {dest("P1")}), job(user(std::string(63, 'z')), {dest("P1")}),
          job(user(sameStart), {dest("P2")}), job(user(std::string(64, 'q')), {dest("P3")})},
         "",
         "0 1 2 3",
         4});

    Job noTicket = job(u1, {});
    noTicket.hasTicket = false;
    Job badSync = job(u1, {dest("P1")});
    badSync.user.syncTime = "never";
    cases.push_back({"no ticket, no sync time", {noTicket, badSync}, "", "0 1", 2});
    return cases;
}

// Local time with a zone offset and summer time, for our code and the script.
struct ZoneGuard {
    explicit ZoneGuard(const char* zone) {
        env.emplace().set("TZ", zone);
        ::tzset();
    }
    ~ZoneGuard() {
        env.reset();
        ::tzset();
    }
    std::optional<apptest::EnvGuard> env;
};

TEST(TransactionLog, FilesEqualTheScriptsForJobSequences) {
    ZoneGuard zone("Europe/Vienna");
    for (const GoldenCase& c : goldenCases()) {
        SCOPED_TRACE(c.name);
        World world;
        Golden golden;
        if (!c.oldLog.empty()) {
            world.scratch.write("data/.TransactionLog", c.oldLog);
            golden.scratch.write("data/.TransactionLog", c.oldLog);
        }
        for (const Job& j : c.jobs)
            EXPECT_EQ(world.record(j), "");
        writeGolden(golden, c.jobs);

        for (const char* name : {".TransactionLog", "TS Checked Jobs.txt", ".TransactionLog.xml"}) {
            EXPECT_EQ(exists(world.data(name)), exists(golden.file(name))) << name;
            EXPECT_EQ(bytes(world.data(name)), bytes(golden.file(name))) << name;
        }
        EXPECT_EQ(bytes(world.counters()), bytes(golden.roaming + "/VAV Preferences"));
        EXPECT_EQ(bumps(world.data(".TransactionLog")), c.bumps);
        EXPECT_EQ(header(bytes(world.data(".TransactionLog"))), c.header);
        if (!c.oldLog.empty()) {
            EXPECT_EQ(bytes(world.data(".TransactionLog.xml")), c.oldLog);
        }
    }
}

TEST(TransactionLog, FirstTransactionWritesHeaderRecordAndCounter) {
    World world;
    EXPECT_EQ(world.record(job(user("user-one"), {dest("P1")})), "");
    const std::string counters = bytes(world.counters());
    ASSERT_EQ(counters.size(), 68u);
    EXPECT_EQ(counters.substr(0, 9), std::string("user-one\0", 9));
    EXPECT_EQ(counters.substr(64), std::string("\x01\0\0\0", 4));
    const std::string records = script({"records", world.data(".TransactionLog")});
    EXPECT_NE(records.find("<job><qBUMP>0</qBUMP><qUSER>user-one</qUSER>"
                           "<qTSVR>5.7.0(770)&#x2F;PC</qTSVR><qVERS>5</qVERS>"),
              std::string::npos)
        << records;
    EXPECT_NE(records.find("<qAWID>210.5</qAWID><qADEP>297.25</qADEP>"), std::string::npos);
    const std::vector<std::string> lines = apptest::lines(bytes(world.data("TS Checked Jobs.txt")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\tprocess\t21\t210.5\t297.25\t3\tHalf page\t1\t"), std::string::npos)
        << lines[0];
}

TEST(TransactionLog, ItemForms) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case texts[] = {
        {"plain Name_1 (x), 'y'-z.pdf", "plain Name_1 (x), 'y'-z.pdf"},
        {"a&b/c", "a&#x26;b&#x2F;c"},
        {"\xC3\xA9\xE2\x82\xAC", "&#xE9;&#x20AC;"},
        {"\xF0\x9F\x98\x80", "&#xD83D;&#xDE00;"},
        {"<\t>", "&#x3C;&#x09;&#x3E;"},
    };
    for (const Case& c : texts)
        EXPECT_EQ(escapeXmlChar(c.text).str(), c.escaped) << c.text;

    const std::pair<const char*, int> styles[] = {
        {"mono", 1}, {"spot", 2},      {"process", 3}, {"spot_as_process", 4},
        {"hifi", 5}, {"multispot", 6}, {"Process", 0}, {"", 0}};
    for (const auto& [style, number] : styles)
        EXPECT_EQ(colourStyleNumber(style), number) << style;

    const std::pair<double, const char*> numbers[] = {{297.25, "297.25"}, {210.50, "210.5"},
                                                      {99.999, "100"},    {0, "0"},
                                                      {-0.001, "0"},      {-3.5, "-3.5"}};
    for (const auto& [value, text] : numbers) {
        QueryItemList list;
        list.addNumber(itemCode("AWID"), value);
        EXPECT_EQ(list.items.at(0).str(), std::string("<qAWID>") + text + "</qAWID>") << value;
    }
}

// Holds the lock file of its first argument and writes '1' to the
// descriptor of the second (or '0' when it could not take the lock); then
// waits to be killed.
TS_CHILD_BODY(holdTheLockFile) {
    LockFile lock(UFileSpecCore(ustring(arguments.at(0).c_str())));
    const char answer = lock.acquire() ? '1' : '0';
    (void)!::write(std::atoi(arguments.at(1).c_str()), &answer, 1);
    for (;;)
        ::pause();
}

// The job whose record the file size limit cuts.
Job secondOfTheCutJob() {
    return job(user("user-one"), {dest("P2"), dest("P3")});
}

// Records that job in the world of the test's folder (first argument) with
// the files it writes limited to the size of the second argument; a write
// past it fails instead of raising SIGXFSZ.
TS_CHILD_BODY(recordUnderAFileSizeLimit) {
    World world(true, arguments.at(0));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = std::strtoull(arguments.at(1).c_str(), nullptr, 10);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    world.record(secondOfTheCutJob());
    return 0;
}

// A child process holds the database lock file for longer than the five
// attempts last: the text line is written, no record, the counter is
// written back unchanged and the caller gets "cannot get db lock".
TEST(TransactionLog, LockHeldByAnotherProcessLeavesOnlyTheTextLine) {
    World world(true);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    tsu::process::ChildSetup setup = childbody::DefaultSetup();
    const pid_t holder = childbody::Start(
        "holdTheLockFile", {world.lockPath(), childbody::KeepOpen(setup, ready[1])}, setup);
    ::close(ready[1]);
    ASSERT_GT(holder, 0);
    char answer = 0;
    const bool told = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (!told || answer != '1') {
        ::kill(holder, SIGKILL);
        childbody::Wait(holder);
        FAIL() << "the other process did not take the lock";
    }

    EXPECT_EQ(world.record(job(user("user-one"), {dest("P1")})), "cannot get db lock");
    ::kill(holder, SIGKILL);
    childbody::Wait(holder);

    EXPECT_EQ(apptest::lines(bytes(world.data("TS Checked Jobs.txt"))).size(), 1u);
    EXPECT_FALSE(exists(world.data(".TransactionLog")));
    EXPECT_EQ(bytes(world.counters()), std::string("user-one") + std::string(60, '\0'));

    // The holder is gone: the next document's record goes in.
    EXPECT_EQ(world.record(job(user("user-one"), {dest("P2")})), "");
    EXPECT_EQ(bumps(world.data(".TransactionLog")), "0");
}

// The disk fills up in the middle of a job's second record: the log is cut
// back to its last whole record with the header and counter of that record,
// and the next append goes on from there.
TEST(TransactionLog, FailedWriteCutsBackToTheLastWholeRecord) {
    World world(true);
    const Job first = job(user("user-one"), {dest("P1")});
    ASSERT_EQ(world.record(first), "");
    const std::uint64_t oneRecord = bytes(world.data(".TransactionLog")).size();

    const Job second = secondOfTheCutJob();
    // Room for one more record of the same size and a few bytes more.
    const std::uint64_t room = oneRecord + (oneRecord - 4) + 40;
    const int status =
        childbody::Run("recordUnderAFileSizeLimit", {world.root(), std::to_string(room)});
    ASSERT_EQ(childbody::ExitCode(status), 0) << status;

    Golden golden;
    Job secondCut = second;
    secondCut.destinations.pop_back();
    writeGolden(golden, {first, secondCut});
    EXPECT_EQ(bytes(world.data(".TransactionLog")), bytes(golden.file(".TransactionLog")));
    EXPECT_EQ(bytes(world.counters()), bytes(golden.roaming + "/VAV Preferences"));
    EXPECT_EQ(header(bytes(world.data(".TransactionLog"))), 2u);

    ASSERT_EQ(world.record(job(user("user-one"), {dest("P4")})), "");
    EXPECT_EQ(bumps(world.data(".TransactionLog")), "0 1 2");
}

} // namespace
