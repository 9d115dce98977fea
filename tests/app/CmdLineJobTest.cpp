// The -process job around the document: paths refused before anything runs,
// and finished files delivered without ever overwriting one.
#include "app/CmdLineJob.h"

#include "../support/pipe_watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace cmd_line_job_test {

namespace fs = std::filesystem;

namespace {

struct Scratch {
    Scratch() {
        root = fs::temp_directory_path() / ("cmdline-job-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Scratch() { fs::remove_all(root); }
    UFileSpecCore spec(const std::string& child) const {
        return UFileSpecCore(ustring((root / child).string()));
    }
    void write(const std::string& child, const std::string& text) const {
        fs::create_directories((root / child).parent_path());
        std::ofstream(root / child) << text;
    }
    std::string read(const std::string& child) const {
        std::ifstream in(root / child);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    fs::path root;
};

} // namespace

TEST(CmdLineJob, PathsThatCannotServeAreRefusedBeforeTheJob) {
    Scratch s;
    s.write("in.pdf", "%PDF-1.4");
    s.write("old.pdf", "kept");
    s.write("ticket.tsticket", "{}");
    fs::create_directories(s.root / "folder");
    // Named pipes are refused before they are opened: opening one waits
    // for a writer that never comes.
    ASSERT_EQ(::mkfifo((s.root / "pipe.tsticket").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((s.root / "pipe.mvs").c_str(), 0600), 0);
    fs::create_symlink(s.root / "pipe.tsticket", s.root / "link.tsticket");
    fs::create_symlink("/dev/zero", s.root / "device.tsticket");
    // Files past what their readers take (16 MiB), and one at the bound; the
    // files are sparse.
    s.write("huge.tsticket", "");
    fs::resize_file(s.root / "huge.tsticket", (16u << 20) + 1);
    s.write("huge.mvs", "");
    fs::resize_file(s.root / "huge.mvs", (16u << 20) + 1);
    s.write("full.tsticket", "");
    fs::resize_file(s.root / "full.tsticket", 16u << 20);
    struct Case {
        const char* name;
        CmdLineJobPaths paths;
        const char* refusal; // empty: accepted
    };
    const auto paths = [&](const char* report, const char* output, const char* ticket,
                           const char* settings) {
        CmdLineJobPaths p;
        p.input = s.spec("in.pdf");
        p.report = *report ? s.spec(report) : UFileSpecCore();
        p.output = s.spec(output);
        p.ticket = *ticket ? s.spec(ticket) : UFileSpecCore();
        p.checkSettings = *settings ? s.spec(settings) : UFileSpecCore();
        return p;
    };
    const Case cases[] = {
        {"all fine", paths("report.txt", "out.pdf", "ticket.tsticket", "ticket.tsticket"), ""},
        {"output folder", paths("", "folder", "", ""), ""},
        {"report names a folder", paths("folder", "out.pdf", "", ""), "the report path names"},
        {"output exists", paths("", "old.pdf", "", ""), "the output file exists"},
        {"ticket missing", paths("", "out.pdf", "none.tsticket", ""), "cannot read the ticket"},
        {"ticket is a folder", paths("", "out.pdf", "folder", ""), "cannot read the ticket"},
        {"settings missing", paths("", "out.pdf", "", "none.mvs"), "cannot read the check-set"},
        {"ticket is a named pipe", paths("", "out.pdf", "pipe.tsticket", ""),
         "cannot read the ticket"},
        {"settings are a named pipe", paths("", "out.pdf", "", "pipe.mvs"),
         "cannot read the check-set"},
        {"ticket is a link to a named pipe", paths("", "out.pdf", "link.tsticket", ""),
         "cannot read the ticket"},
        {"ticket is a device", paths("", "out.pdf", "device.tsticket", ""),
         "cannot read the ticket"},
        {"ticket over 16 MiB", paths("", "out.pdf", "huge.tsticket", ""), "cannot read the ticket"},
        {"ticket of 16 MiB", paths("", "out.pdf", "full.tsticket", ""), ""},
        {"settings over 16 MiB", paths("", "out.pdf", "", "huge.mvs"), "cannot read the check-set"},
        {"output in a missing folder", paths("", "missing/out.pdf", "", ""),
         "the output folder does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refused;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2),
                                               (s.root / "pipe.tsticket").string(),
                                               [&] { refused = refusedJobPaths(c.paths); }));
        if (*c.refusal == 0)
            EXPECT_EQ(refused, "");
        else
            EXPECT_EQ(refused.rfind(c.refusal, 0), 0u) << refused;
    }
    // An output path given as a folder ("-o dir/") must name one.
    CmdLineJobPaths intoFolder = paths("", "newdir", "", "");
    intoFolder.outputIsFolder = true;
    EXPECT_EQ(refusedJobPaths(intoFolder).rfind("the output folder does not exist", 0), 0u);
    intoFolder.output = s.spec("folder");
    EXPECT_EQ(refusedJobPaths(intoFolder), "");
    // A refused job never opens the database and exits -1.
    bool opened = false;
    const int code = processCommandLineJob(
        [&] {
            opened = true;
            return std::shared_ptr<TSDBReader>();
        },
        paths("", "old.pdf", "", ""));
    EXPECT_EQ(code, -1);
    EXPECT_FALSE(opened);
    EXPECT_EQ(s.read("old.pdf"), "kept");
    // Without a database the job fails with the program's text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(processCommandLineJob([] { return std::shared_ptr<TSDBReader>(); },
                                    paths("", "out.pdf", "", "")),
              -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "cannot open database, make sure a database is selected"),
              std::string::npos);
}

TEST(CmdLineJob, OutputsAreDeliveredInOrderAndNeverOverwrite) {
    Scratch s;
    s.write("job/a.pdf", "first");
    s.write("job/b.pdf", "second");
    s.write("into/b.pdf", "older b");
    fs::create_directories(s.root / "into");
    const std::list<ustring> names = {ustring("a.pdf"), ustring("b.pdf")};

    // Into a folder: every file; an existing one is left as it was, and
    // not delivering it fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(deliverOutputs(s.spec("job"), names, s.spec("into"))
                  .rfind(s.spec("into/b.pdf").path_text().str(), 0),
              0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("b.pdf"), std::string::npos);
    EXPECT_EQ(s.read("into/a.pdf"), "first");
    EXPECT_EQ(s.read("into/b.pdf"), "older b");

    // To a file: the first, and a line naming the rest.
    testing::internal::CaptureStderr();
    EXPECT_EQ(deliverOutputs(s.spec("job"), names, s.spec("single.pdf")), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("b.pdf"), std::string::npos);
    EXPECT_EQ(s.read("single.pdf"), "first");

    // A folder that has gone since the job started: nothing delivered, and
    // that is a failure.
    testing::internal::CaptureStderr();
    const std::string gone = deliverOutputs(s.spec("job"), names, s.spec("gone/out.pdf"));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(gone.find("gone/out.pdf"), std::string::npos) << gone;
    EXPECT_FALSE(fs::exists(s.root / "gone"));

    // Nothing finished: nothing delivered, nothing failed.
    EXPECT_EQ(deliverOutputs(s.spec("job"), {}, s.spec("none.pdf")), "");
    EXPECT_FALSE(fs::exists(s.root / "none.pdf"));
    // No file is left half-way under a name of its own.
    for (const char* folder : {"", "into"})
        for (const auto& entry : fs::directory_iterator(s.root / folder))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

} // namespace cmd_line_job_test
