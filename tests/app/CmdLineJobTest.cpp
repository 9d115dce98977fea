// The -process job around the document: paths refused before anything runs,
// and finished files delivered without ever overwriting one.
#include "main/CmdLineJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refused = refusedJobPaths(c.paths);
        if (*c.refusal == 0)
            EXPECT_EQ(refused, "");
        else
            EXPECT_EQ(refused.rfind(c.refusal, 0), 0u) << refused;
    }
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

    // Into a folder: every file, an existing one left as it was.
    testing::internal::CaptureStderr();
    EXPECT_EQ(deliverOutputs(s.spec("job"), names, s.spec("into")), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("b.pdf"), std::string::npos);
    EXPECT_EQ(s.read("into/a.pdf"), "first");
    EXPECT_EQ(s.read("into/b.pdf"), "older b");

    // To a file: the first, and a line naming the rest.
    testing::internal::CaptureStderr();
    EXPECT_EQ(deliverOutputs(s.spec("job"), names, s.spec("single.pdf")), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("b.pdf"), std::string::npos);
    EXPECT_EQ(s.read("single.pdf"), "first");

    // Nothing finished: nothing delivered.
    EXPECT_EQ(deliverOutputs(s.spec("job"), {}, s.spec("none.pdf")), 0);
    EXPECT_FALSE(fs::exists(s.root / "none.pdf"));
}
