// Delivery of the transaction log to a loopback transaction service: the
// packet equals the script's reading of the log, only a 2xx reply removes
// the records, a damaged log sends its whole records and keeps the rest,
// and the database lock is free while the request waits for its reply.
#include "app/TransactionLogUpload.h"
#include "peers/TransactionPeer.h"
#include "txlog_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace txlogtest;

Job jobFor(const DBUser& u, const std::vector<std::string>& codes, std::string output = "ad.pdf") {
    Job j;
    j.user = u;
    j.op = "Operator";
    j.outputName = std::move(output);
    for (const std::string& code : codes)
        j.destinations.push_back(dest(code));
    j.trimWidth = 210.5;
    j.trimDepth = 297.25;
    return j;
}

// The packet the script makes of the logs, in order.
std::string expectedPacket(const std::vector<std::string>& logs, std::string* info = nullptr) {
    apptest::Scratch scratch;
    std::vector<std::string> args = {"packet", scratch.file("packet")};
    args.insert(args.end(), logs.begin(), logs.end());
    const std::string out = script(args);
    if (info)
        *info = out;
    return bytes(scratch.file("packet"));
}

std::vector<std::string> packetFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tst")
            names.push_back(entry.path().filename().string());
    return names;
}

const char kHead[] = "<?xml version=\"1.0\"?><data>";

struct UploadWorld : World {
    explicit UploadWorld(bool withDatabase = true) : World(withDatabase) {
        setConfigValue("TXURL", ustring(peer.url().c_str()));
        setConfigValue("TIMEOUT", "5");
    }
    std::string copyOfLog(const std::string& name) const {
        const std::string copy = scratch.file(name);
        std::filesystem::copy_file(data(".TransactionLog"), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy;
    }
    peers::TransactionPeer peer;
};

TEST(TransactionUpload, PacketOfTheLogIsPostedAndTheLogRemoved) {
    UploadWorld world;
    const DBUser u = user("user-one");
    // A record longer than 1024 bytes between two short ones.
    ASSERT_EQ(world.record(jobFor(u, {"P1"})), "");
    ASSERT_EQ(world.record(jobFor(u, {"P2"}, std::string(1500, 'n') + ".pdf")), "");
    ASSERT_EQ(world.record(jobFor(u, {"P3"})), "");
    const std::string log = world.copyOfLog("sent.log");

    uploadTransactionLog(u);

    ASSERT_EQ(world.peer.packets().size(), 1u);
    const std::string packet = world.peer.packets()[0];
    EXPECT_EQ(packet, expectedPacket({log}));
    EXPECT_EQ(packet.rfind(kHead, 0), 0u);
    EXPECT_EQ(std::count(packet.begin(), packet.end(), '\n'), 27); // three records of nine lines
    EXPECT_TRUE(world.peer.formErrors().empty());
    const peers::HttpRequestRecord request = world.peer.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_NE(request.body.find("name=\"FILE1\"; filename=\"Upload\""), std::string::npos);

    EXPECT_FALSE(exists(world.data(".TransactionLog")));
    EXPECT_FALSE(exists(world.data(".TransactionLog.sending")));
    EXPECT_TRUE(packetFiles(world.dataFolder).empty());
    EXPECT_FALSE(exists(world.lockPath()));

    // Numbering goes on from the counter in the next log.
    ASSERT_EQ(world.record(jobFor(u, {"P4"})), "");
    EXPECT_NE(script({"records", world.data(".TransactionLog")}).find("<qBUMP>3</qBUMP>"),
              std::string::npos);
}

TEST(TransactionUpload, HeaderOnlyLogSendsAnEmptyPacketNoLogSendsNothing) {
    UploadWorld world;
    uploadTransactionLog(user("user-one"));
    EXPECT_EQ(world.peer.requests().size(), 0u);

    world.scratch.write("db/.TransactionLog", std::string("\0\0\0\x05", 4));
    uploadTransactionLog(user("user-one"));
    ASSERT_EQ(world.peer.packets().size(), 1u);
    EXPECT_EQ(world.peer.packets()[0], std::string(kHead) + "</data>");
    EXPECT_FALSE(exists(world.data(".TransactionLog")));
    EXPECT_TRUE(packetFiles(world.dataFolder).empty());
}

// An error page, a refused connection: the records stay, and the next
// delivery sends all of them, the older first, in one packet.
TEST(TransactionUpload, FailedDeliveriesKeepEveryRecordForTheNextOne) {
    UploadWorld world;
    const DBUser u = user("user-one");
    ASSERT_EQ(world.record(jobFor(u, {"P1", "P2"})), "");
    const std::string first = world.copyOfLog("first.log");

    world.peer.scriptStatuses({500});
    uploadTransactionLog(u);
    EXPECT_EQ(world.peer.packets().size(), 1u);
    EXPECT_EQ(bytes(world.data(".TransactionLog.sending")), bytes(first));

    setConfigValue(
        "TXURL",
        ustring(
            ("http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/tx").c_str()));
    uploadTransactionLog(u);
    EXPECT_EQ(bytes(world.data(".TransactionLog.sending")), bytes(first));

    ASSERT_EQ(world.record(jobFor(u, {"P3"})), "");
    const std::string second = world.copyOfLog("second.log");
    uploadTransactionLog(u); // still unreachable: the new records join the waiting ones
    EXPECT_FALSE(exists(world.data(".TransactionLog")));

    setConfigValue("TXURL", ustring(world.peer.url().c_str()));
    uploadTransactionLog(u);
    ASSERT_EQ(world.peer.packets().size(), 2u);
    EXPECT_EQ(world.peer.packets()[1], expectedPacket({first, second}));
    EXPECT_NE(world.peer.packets()[1].find("<qBUMP>2</qBUMP>"), std::string::npos);
    EXPECT_FALSE(exists(world.data(".TransactionLog.sending")));
    EXPECT_FALSE(exists(world.data(".TransactionLog")));
    EXPECT_TRUE(packetFiles(world.dataFolder).empty());
}

// Lengths that run past the end of the file or above 1 MiB end the
// reading; the whole records before go out, the rest is kept aside.
TEST(TransactionUpload, DamagedLogSendsWholeRecordsAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string tail;
    };
    const Case cases[] = {
        {"length beyond the file", std::string("\0\0\x10\0", 4) + "short"},
        // Within the file, but above 1 MiB.
        {"length above 1 MiB", std::string("\x00\x10\x00\x01", 4) + std::string(0x100001, 'x')},
        {"cut length prefix", std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadWorld world;
        const DBUser u = user("user-one");
        ASSERT_EQ(world.record(jobFor(u, {"P1", "P2"})), "");
        const std::string whole = world.copyOfLog("whole.log");
        {
            std::ofstream out(world.data(".TransactionLog"), std::ios::binary | std::ios::app);
            out << c.tail;
        }
        uploadTransactionLog(u);
        ASSERT_EQ(world.peer.packets().size(), 1u);
        EXPECT_EQ(world.peer.packets()[0], expectedPacket({whole}));
        EXPECT_EQ(bytes(world.data(".TransactionLog.damaged")), c.tail);
        EXPECT_FALSE(exists(world.data(".TransactionLog.sending")));
    }
}

// A log of the old plain-XML form has no records to send: it is kept whole.
TEST(TransactionUpload, OldXmlLogIsKeptWhole) {
    UploadWorld world;
    const std::string old = "<?xml version=\"1.0\"?><data><job>old</job></data>";
    world.scratch.write("db/.TransactionLog", old);
    uploadTransactionLog(user("user-one"));
    ASSERT_EQ(world.peer.packets().size(), 1u);
    EXPECT_EQ(world.peer.packets()[0], std::string(kHead) + "</data>");
    EXPECT_EQ(bytes(world.data(".TransactionLog.damaged")), old);
}

// While the request waits for its reply the lock file is free: a document
// closing meanwhile appends its record to a new log, which stays.
TEST(TransactionUpload, DocumentClosingDuringTheExchangeKeepsItsRecord) {
    UploadWorld world;
    const DBUser u = user("user-one");
    ASSERT_EQ(world.record(jobFor(u, {"P1"})), "");
    const std::string sent = world.copyOfLog("sent.log");

    world.peer.holdReplies();
    std::thread upload([&] { uploadTransactionLog(u); });
    ASSERT_TRUE(world.peer.waitForRequests(1));
    EXPECT_EQ(world.record(jobFor(u, {"P2"})), "");
    world.peer.releaseReplies();
    upload.join();

    EXPECT_EQ(world.peer.packets().at(0), expectedPacket({sent}));
    EXPECT_FALSE(exists(world.data(".TransactionLog.sending")));
    EXPECT_NE(script({"records", world.data(".TransactionLog")}).find("<qBUMP>1</qBUMP>"),
              std::string::npos);
}

TEST(TransactionUpload, PacketNameUsesAPlainUserName) {
    const std::pair<const char*, const char*> names[] = {
        {"user-one", "user-one"}, {"../up", "_._up"},        {"a/b\\c", "a_b_c"},
        {".hidden", "_hidden"},   {"tab\there", "tab_here"}, {"", "_"}};
    for (const auto& [id, plain] : names)
        EXPECT_EQ(transactionPacketUserName(id).str(), plain) << id;

    // A user ID with a separator still delivers, and no packet is left.
    UploadWorld world;
    const DBUser u = user("../outside/user");
    ASSERT_EQ(world.record(jobFor(u, {"P1"})), "");
    uploadTransactionLog(u);
    EXPECT_EQ(world.peer.packets().size(), 1u);
    EXPECT_FALSE(exists(world.data(".TransactionLog.sending")));
    EXPECT_TRUE(packetFiles(world.dataFolder).empty());
}

} // namespace
