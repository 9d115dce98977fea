// The page-store upload client against the loopback page store: how a file
// is cut into segments and announced, what each reply number means, the
// refusals made before any request, the credentials and their escaping,
// https, and the upload ID's random part.
#include "app/PageStoreUploader.h"
#include "app_fixture.h"
#include "child_body.h"
#include "peers/PageStorePeer.h"
#include "peers/ProxyPeer.h"
#include "peers/TestCertificate.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "utils/log/Logger.h"
#include "utils/net/ServiceTrust.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

namespace {

using apptest::AppWorld;
using peers::PageStorePeer;
using peers::PageStoreReply;
using Progress = std::vector<std::pair<int, int>>;

// Bytes that differ at every offset, so a misplaced segment shows.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    // The factor 7 alone would repeat every 256 bytes, so the slowly growing i / 251 shifts each
    // later stretch. Offset 0 gives 0, while offset 256 gives 1792 + 1 = 1793, which masks to 1.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The world, the peer's addresses in the configuration, and an upload.
struct UploadRun {
    explicit UploadRun(PageStorePeer::Script script = {}, bool tls = false)
        : peer(std::move(script), tls) {
        // The addresses hold the port the peer listens on, so they can be set only here, once the
        // peer member has been built.
        setConfigValue("VMOLUPLOADURL", peer.uploadURL().c_str());
        setConfigValue("VMOLNOTIFYURL", peer.notifyURL().c_str());
    }

    // The uploader and the progress list belong to the run, so a second send reuses the same
    // uploader and adds to the earlier progress. The signal lives only for this call, and callers
    // read the outcome from the returned reference straight afterwards.
    VaultmereOnline::Uploader& send(const std::string& path, const char* name, int sendNow = 1) {
        VaultmereOnline::ProgressTarget signal;
        signal.connect([this](int done, int total) { progress.emplace_back(done, total); });
        uploader.upload(UFileSpecCore(path.c_str()), name, sendNow, &signal);
        return uploader;
    }

    // Members are built in this order and destroyed in reverse, so the world exists before the
    // peer starts and outlasts both the peer and the uploader.
    AppWorld world;
    PageStorePeer peer;
    VaultmereOnline::Uploader uploader;
    Progress progress;
};

// Flattens the requests, in the order received, into one comparable line. Each upload becomes
// "start-limit " with a trailing space and any other operation is added by name, so a 50-byte file
// reads "0-50 notify".
std::string segmentsOf(const std::vector<peers::PageStoreRequest>& requests) {
    std::string text;
    for (const auto& r : requests)
        text += r.field("operation") == "upload"
                    ? r.field("blockstart") + "-" + r.field("blocklimit") + " "
                    : r.field("operation");
    return text;
}

TEST(PageStoreUpload, SendsSegmentsThenNotifiesAndTheStoreRebuildsTheFile) {
    struct Case {
        const char* name;
        std::size_t size;
        const char* segSize; // UploadSegSizeMax
        int sendNow;
        const char* segments; // what the store saw, in order
        Progress progress;    // empty: only checked for order and totals
    };
    // The rows expect a first segment of at most 100 bytes and then segments by the preference.
    // With "900" they are 920,576 bytes (899 times 1024), so 2,000,000 bytes split at 100, 920,676
    // and 1,841,252, leaving 158,748 for the last. With "1" they are 1,024 bytes. An empty file
    // has no segment at all and sends only the notify.
    const Case cases[] = {
        {"50 bytes", 50, "900", 1, "0-50 notify", {{0, 50}, {0, 50}, {50, 50}}},
        {"2,000,000 bytes",
         2000000,
         "900",
         1,
         "0-100 100-920676 920676-1841252 1841252-2000000 notify",
         {}},
        {"empty file", 0, "900", 1, "notify", {{0, 0}, {0, 0}}},
        {"left on hold", 50, "900", 0, "0-50 notify", {{0, 50}, {0, 50}, {50, 50}}},
        {"segment size 1 KiB", 3000, "1", 1, "0-100 100-1124 1124-2148 2148-3000 notify", {}},
        {"segment size 0 falls back to 900 KiB", 3000, "0", 1, "0-100 100-3000 notify", {}},
        {"negative segment size", 3000, "-4", 1, "0-100 100-3000 notify", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each case gives an empty request list, file map and progress list, which
        // the exact counts below depend on.
        UploadRun run;
        TSPreferences::instance().setValue("UploadSegSizeMax", c.segSize);
        const std::string content = patterned(c.size);
        const std::string path = run.world.scratch.write("ad.pdf", content);
        VaultmereOnline::Uploader& uploader = run.send(path, "Ad 1.pdf", c.sendNow);

        EXPECT_FALSE(uploader.failed) << uploader.message.str();
        EXPECT_EQ(uploader.message.str(), "");
        EXPECT_EQ(run.peer.problems(), "");
        const auto requests = run.peer.requests();
        EXPECT_EQ(segmentsOf(requests), c.segments);
        // The loop compares every ID with that of requests[0], so an empty list must end the test
        // here.
        ASSERT_FALSE(requests.empty());
        for (const auto& r : requests) {
            EXPECT_EQ(r.field("ID"), requests[0].field("ID"));
            // The field has the opposite sense of the argument: sendNow 1 goes out as "0", and 0,
            // left on hold, as "1".
            EXPECT_EQ(r.field("sendoption"), c.sendNow ? "0" : "1");
            EXPECT_EQ(r.field("totallength"), std::to_string(c.size));
            EXPECT_EQ(r.field("filename"), "Ad 1.pdf");
            EXPECT_FALSE(r.has("vmolname")); // no database reader
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. Whatever follows the configured address in the target is left open.
            EXPECT_EQ(r.target.rfind(r.field("operation") == "notify" ? run.peer.notifyURL()
                                                                      : run.peer.uploadURL(),
                                     0),
                      0u)
                << r.target;
        }
        const auto files = run.peer.files();
        ASSERT_EQ(files.size(), 1u);
        const peers::PageStoreFile& file = files.begin()->second;
        EXPECT_TRUE(file.notified);
        EXPECT_EQ(file.overlapping, 0);
        // Compared through a bool, so a mismatch prints the short message and not up to two
        // million bytes of content.
        EXPECT_TRUE(file.bytes == content) << "rebuilt file differs";

        if (!c.progress.empty()) {
            EXPECT_EQ(run.progress, c.progress);
        }
        // These checks hold for every row, including those without a listed sequence. At least two
        // reports must arrive, the first at 0 and the last at the full size, even when both are
        // (0, 0) for an empty file.
        ASSERT_GE(run.progress.size(), 2u);
        EXPECT_EQ(run.progress.front(), std::make_pair(0, int(c.size)));
        EXPECT_EQ(run.progress.back(), std::make_pair(int(c.size), int(c.size)));
        // The done count may stand still but never fall, and the total stays the file size
        // throughout.
        for (std::size_t i = 1; i < run.progress.size(); ++i) {
            EXPECT_LE(run.progress[i - 1].first, run.progress[i].first);
            EXPECT_EQ(run.progress[i].second, int(c.size));
        }
    }
}

TEST(PageStoreUpload, EachReplyDecidesTheOutcomeAndTheFirstFailureEndsTheUpload) {
    struct Case {
        const char* name;
        PageStoreReply reply; // to the first segment
        bool failed;
        const char* message;
        bool retry;
        std::size_t requests; // the store received
    };
    // Two requests mean the segment was accepted and the notify followed; one means the upload
    // stopped at the segment. Among the failures here only reply 10 rules out a retry, since the
    // same credentials would be sent again.
    const Case cases[] = {
        {"0 accepts", PageStoreReply::code(0), false, "", false, 2},
        {"1 accepts", PageStoreReply::code(1), false, "", false, 2},
        {"12 bad CRC", PageStoreReply::code(12), true, "badCRC", true, 1},
        {"10 bad credentials", PageStoreReply::code(10), true, "invalidAuthentication", false, 1},
        {"50 try again", PageStoreReply::code(50), true, "tryAgain", true, 1},
        {"99 unnamed", PageStoreReply::code(99), true, "error", true, 1},
        {"no number", PageStoreReply::line("OK\r\n"), true,
         "The page store's reply holds no result.", true, 1},
        {"empty body", PageStoreReply::line(""), true, "The page store's reply holds no result.",
         true, 1},
        {"HTTP 500", PageStoreReply::status(500), true, "500: Internal Server Error", true, 1},
        {"closed without a reply", PageStoreReply::close(), true, "connection error", true, 1},
        {"stalled past TIMEOUT", PageStoreReply::stall(), true, "connection error", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // n counts requests from 0. The 50-byte file fits in one segment, so request 0 is the
        // whole upload and the scripted reply hits it; the notify, if it comes, gets code 0.
        UploadRun run([&c](const peers::PageStoreRequest&, int n) {
            return n == 0 ? c.reply : PageStoreReply::code(0);
        });
        // The row with the stalled reply ends only when the client gives up waiting, so the
        // timeout has to be set before the upload starts.
        setConfigValue("TIMEOUT", "1");
        const std::string path = run.world.scratch.write("ad.pdf", patterned(50));
        VaultmereOnline::Uploader& uploader = run.send(path, "ad.pdf");
        EXPECT_EQ(uploader.failed, c.failed);
        EXPECT_EQ(uploader.message.str(), c.message);
        EXPECT_EQ(uploader.retryPossible, c.retry);
        EXPECT_EQ(run.peer.requests().size(), c.requests);
    }
}

TEST(PageStoreUpload, NoServiceAtTheAddressIsAConnectionError) {
    AppWorld world;
    const std::string path = world.scratch.write("ad.pdf", "x");
    for (const std::string& url :
         {"http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/upload",
          std::string(""), std::string("ftp://127.0.0.1/upload")}) {
        SCOPED_TRACE(url);
        setConfigValue("VMOLUPLOADURL", url.c_str());
        // A new uploader for each address, so a failure flag or message left by the previous one
        // cannot satisfy the checks.
        VaultmereOnline::Uploader uploader;
        // No progress target is passed here, so this also covers an upload that nobody is
        // watching.
        uploader.upload(UFileSpecCore(path.c_str()), "ad.pdf", 1, nullptr);
        EXPECT_TRUE(uploader.failed);
        EXPECT_EQ(uploader.message.str(), "connection error");
        EXPECT_TRUE(uploader.retryPossible);
    }
}

TEST(PageStoreUpload, FilesTheServiceCannotTakeAreRefusedBeforeAnyRequest) {
    UploadRun run;
    // 2 GiB without the disk space: a file with a hole.
    const std::string huge = run.world.scratch.file("huge.pdf");
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // 1 << 31 is 2,147,483,648, one more than a 32-bit signed int can hold, and progress is
    // counted in ints. The cast comes before the shift so that the shift is not done in int.
    ASSERT_EQ(::ftruncate(fd, off_t(1) << 31), 0);
    ::close(fd);
    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", run.world.scratch.file("gone.pdf"),
         VaultmereOnline::kUnreadableFileMessage},
        {"a folder", run.world.scratch.folder("folder.pdf"),
         VaultmereOnline::kUnreadableFileMessage},
        {"2 GiB", huge, VaultmereOnline::kFileTooLargeMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultmereOnline::Uploader& uploader = run.send(c.path, "ad.pdf");
        EXPECT_TRUE(uploader.failed);
        EXPECT_EQ(uploader.message.str(), c.message);
        // Unlike a connection error, a refusal of the file itself offers no retry.
        EXPECT_FALSE(uploader.retryPossible);
    }
    // One run serves all the rows, so this single check at the end covers every refusal.
    EXPECT_TRUE(run.peer.requests().empty());
}

// A database whose service user has the given credentials.
std::string databaseWithUser(const apptest::Scratch& scratch, const ustring& part1,
                             const ustring& part2, const ustring& password) {
    // The list is bound to the question marks in order. The statement has no WHERE clause, so it
    // changes every row of the table. The returned text is what callers put into DatabaseSpec.
    return tsdbtest::encodedReferenceDatabase(
        scratch.file("user.db"), "UPDATE user SET version = 4, part1 = ?, part2 = ?, password = ?;",
        {part1, part2, password});
}

TEST(PageStoreUpload, CredentialsOfTheDatabaseUserGoEscapedIntoEveryRequestAndNeverIntoTheLog) {
    // The segment is accepted and the notify is answered with HTTP 500, so the captured log covers
    // a request that succeeds as well as one that fails.
    UploadRun run([](const peers::PageStoreRequest&, int n) {
        return n == 0 ? PageStoreReply::code(0) : PageStoreReply::status(500);
    });
    const ustring password("p<w>&\"q\\");
    // The database has to be named before start(), as the credentials come from its user.
    TSPreferences::instance().setValue(
        "DatabaseSpec", databaseWithUser(run.world.scratch, "Ann", "Lee", password).c_str());
    run.world.start();
    // Start-up reads the configuration afresh.
    setConfigValue("VMOLUPLOADURL", run.peer.uploadURL().c_str());
    setConfigValue("VMOLNOTIFYURL", run.peer.notifyURL().c_str());
    const std::string path = run.world.scratch.write("ad.pdf", patterned(50));

    std::ostringstream log;
    // The stream is a local variable, so the former sink is put back right after the upload,
    // before any assertion can leave the test and destroy the stream while the logger still points
    // to it.
    std::ostream* previous = tsu::g_logger.redirect_sink_for_testing(&log);
    run.send(path, "ad.pdf");
    tsu::g_logger.redirect_sink_for_testing(previous);

    EXPECT_TRUE(run.uploader.failed); // the notify got HTTP 500
    const auto requests = run.peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.field("vmolname"), "Ann Lee");
        // The angle brackets and the ampersand become entities, while the quote and the backslash
        // each gain a backslash in front. The password thus ends in an escaped quote, q and two
        // backslashes.
        EXPECT_EQ(r.field("vmolpassword"), "p&lt;w&gt;&amp;\\\"q\\\\");
    }
    // The log is searched for the raw and the escaped spelling. A short leading piece is enough,
    // so a password cut off partway would be found too.
    EXPECT_EQ(log.str().find("p<w>"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("p&lt;w"), std::string::npos) << log.str();
}

// The credentials go over https, or plain http on this machine, and nowhere
// else: a plain-http page store on another machine (here reached through a
// loopback proxy, which would read them) gets nothing, and the upload says
// why.
TEST(PageStoreUpload, CredentialsGoOnlyOverHttpsOrToThisMachine) {
    UploadRun run;
    TSPreferences::instance().setValue(
        "DatabaseSpec", databaseWithUser(run.world.scratch, "Ann", "Lee", "pw-9f").c_str());
    run.world.start();
    const std::string upload = run.peer.uploadURL(); // http://127.0.0.1:PORT/...
    // The last colon of the address stands before the port, and std::stoi stops at the slash after
    // the number, so the proxy gets just the peer's port.
    const std::size_t colon = upload.rfind(':');
    peers::ProxyPeer proxy(std::stoi(upload.substr(colon + 1)));
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("UseProxy", "true");
    preferences.setValue("ProxyAddress", "127.0.0.1");
    preferences.setValue("ProxyPort", ustring(std::to_string(proxy.port())));
    const std::string path = run.world.scratch.write("ad.pdf", patterned(50));
    struct Case {
        const char* name;
        std::string upload;
        std::string notify;
        bool sent;
    };
    const Case cases[] = {
        {"another machine", "http://pagestore.test/upload", "http://pagestore.test/notify", false},
        {"another machine, port given", "http://pagestore.test:8080/upload",
         "http://pagestore.test:8080/notify", false},
        {"this machine", run.peer.uploadURL(), run.peer.notifyURL(), true},
    };
    std::size_t forwarded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setConfigValue("VMOLUPLOADURL", c.upload.c_str());
        setConfigValue("VMOLNOTIFYURL", c.notify.c_str());
        run.send(path, "ad.pdf");
        // The two flags must be opposites: an upload that was sent did not fail, and one that was
        // held back did.
        EXPECT_NE(run.uploader.failed, c.sent) << run.uploader.message.str();
        if (!c.sent)
            EXPECT_NE(run.uploader.message.str().find("not https"), std::string::npos)
                << run.uploader.message.str();
        // The proxy's list keeps growing over the cases, so the expected total runs 0, 0, 2. The
        // upload to this machine passes through the proxy as well, which shows that the proxy was
        // in use when the other two left no trace.
        forwarded += c.sent ? 2 : 0; // the segment and the notify
        EXPECT_EQ(proxy.requests().size(), forwarded);
    }
    for (const auto& r : run.peer.requests())
        EXPECT_EQ(r.field("vmolpassword"), "pw-9f");
    preferences.setValue("UseProxy", "false");
}

TEST(PageStoreUpload, ValuesAreEscaped) {
    // CR LF or a lone CR counts as one line break. It is written as \n, a closing quote, a real
    // line break and an opening quote, so the quoted value goes on in the next line; at the end of
    // the value only the \n remains. Other control characters become a hexadecimal escape, while
    // 0x7F and non-ASCII bytes pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"plain é", "plain é"},
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"say \"x\" \\ y", "say \\\"x\\\" \\\\ y"},
        {"tab\there", "tab\\there"},
        {"line\r\nnext", "line\\n\"\n\"next"},
        {"cr\rnext", "cr\\n\"\n\"next"},
        {"ends\r\n", "ends\\n"},
        {"bell\x07 del\x7f", "bell\\x07 del\x7f"},
    };
    for (const auto& [value, written] : cases) {
        std::ostringstream out;
        VaultmereOnline::writeEscapedValue(out, value);
        EXPECT_EQ(out.str(), written) << value;
    }
}

TEST(PageStoreUpload, HttpsPageStoreWithTheTestAuthority) {
    UploadRun run({}, true);
    setExtraTrustedCertificates(peers::TestCertificate::instance().certificateFile());
    const std::string content = patterned(5000);
    const std::string path = run.world.scratch.write("ad.pdf", content);
    run.send(path, "ad.pdf");
    // Taken back before the checks, so that a failed assertion cannot leave the extra authority in
    // force, and so that the second upload runs without it.
    setExtraTrustedCertificates("");
    EXPECT_FALSE(run.uploader.failed) << run.uploader.message.str();
    EXPECT_EQ(segmentsOf(run.peer.requests()), "0-100 100-5000 notify");
    ASSERT_EQ(run.peer.files().size(), 1u);
    EXPECT_TRUE(run.peer.files().begin()->second.bytes == content);

    // Without the authority the store's certificate is not trusted.
    run.send(path, "ad.pdf");
    EXPECT_TRUE(run.uploader.failed);
    EXPECT_EQ(run.uploader.message.str(), "connection error");
}

// Writes the upload id's random digits to standard output.
TS_CHILD_BODY(writeUploadIdDigits) {
    const ustring digits = VaultmereOnline::uploadIdRandomDigits();
    // The parent reads standard output as the digits themselves, so nothing else may be written
    // there. A short or failed write becomes exit code 1.
    return ::write(STDOUT_FILENO, digits.data(), digits.size()) == ssize_t(digits.size()) ? 0 : 1;
}

// The random digits of a process started afresh.
std::string randomDigitsOfAChild() {
    int fds[2];
    // Close-on-exec keeps stray copies of the pipe ends out of the started program, which should
    // hold the write end only as its standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    tsu::process::ChildSetup setup = childbody::DefaultSetup();
    setup.output = fds[1];
    const pid_t pid = childbody::Start("writeUploadIdDigits", {}, setup);
    ::close(fds[1]);
    std::string digits;
    char buffer[16];
    // Reads until end of file, which comes only when no process holds the write end; that is why
    // the parent closes its own copy first. If the child did not start, the pid test skips
    // reading.
    for (ssize_t n; pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        digits.append(buffer, std::size_t(n));
    ::close(fds[0]);
    const int status = pid > 0 ? childbody::Wait(pid) : -1;
    // A failure comes back as text instead of digits. That text, like the seven characters of "no
    // pipe", is longer than the six digits expected.
    return childbody::ExitCode(status) == 0 ? digits : "child ended with " + std::to_string(status);
}

TEST(PageStoreUpload, UploadIdIsTheTimeAndRandomDigitsThatDifferBetweenProcesses) {
    const std::time_t before = std::time(nullptr);
    const std::string id = VaultmereOnline::makeUploadId().str();
    // Six of the 20 characters are the random digits, which leaves 14 for the time, beginning with
    // the four-digit year.
    ASSERT_EQ(id.size(), 20u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    std::tm local{};
    localtime_r(&before, &local);
    // tm_year counts from 1900, so 124 stands for 2024. The year is taken in local time.
    EXPECT_EQ(id.substr(0, 4), std::to_string(local.tm_year + 1900));

    // Two processes that share no state: a pseudo-random generator left
    // unseeded would give both the same digits. Three tries keep the
    // chance of an honest repeat at 1e-18.
    bool differ = false;
    // The loop ends at the first pair that differs, so normally only two children are started.
    for (int i = 0; i < 3 && !differ; ++i) {
        const std::string a = randomDigitsOfAChild(), b = randomDigitsOfAChild();
        ASSERT_EQ(a.size(), 6u) << a;
        differ = a != b;
    }
    EXPECT_TRUE(differ);
}

} // namespace
