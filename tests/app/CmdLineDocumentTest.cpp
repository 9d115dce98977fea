// The command-line document: its name helpers, its job options and the
// pipeline's decisions on real files with the real engine.
#include "app/TSDocumentCmdLine.h"

#include "PDFPreflight.h"

#include "../support/pipe_watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct NameCase {
    const char* op;
    const char* input;
    const char* argument;
    bool changed;
    const char* result;
};

class TestDocument : public TSDocumentCmdLine {
  public:
    explicit TestDocument(const UFileSpecCore& data) : TSDocumentCmdLine(nullptr), mData(data) {}
    UFileSpecCore dataFolder() const override { return mData; }
    ustring userUnits() const override { return ustring("mm"); }
    ustring localProfileName() const override { return ustring("Default"); }
    bool allowAnyCharacter() const override { return true; }
    bool allowLongFilenames() const override { return true; }

  private:
    UFileSpecCore mData;
};

struct Folder {
    Folder() {
        path = fs::temp_directory_path() /
               ("cmdline-doc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    UFileSpecCore spec(const std::string& child = "") const {
        return UFileSpecCore(ustring((child.empty() ? path : path / child).string()));
    }
    fs::path path;
    static inline int counter = 0;
};

const char* const kCleanPdf = TS_TEST_DATA_DIR "/pdf/xref_classic.pdf";
const char* const kProfile = TS_TEST_DATA_DIR "/preflight/checks-1.mvs";

} // namespace

TEST(CmdLineDocument, NameHelpers) {
    const NameCase cases[] = {
        {"replaceAll", "a-b-c", "-", true, "a+b+c"},
        {"replaceAll", "aaa", "a", true, "aaaa aaaa aaaa"}, // never rescans a replacement
        {"replaceAll", "abc", "x", false, "abc"},
        {"removeExtension", "ad.pdf", "", true, "ad"},
        {"removeExtension", "ad.final.PDF", "", true, "ad.final"},
        {"removeExtension", ".pdf", "", false, ".pdf"},
        {"removeExtension", "ad.", "", false, "ad."},
        {"removeExtension", "ad", "", false, "ad"},
        {"removeExtensionIf", "ad.PDF", "pdf", true, "ad"},
        {"removeExtensionIf", "ad.eps", "pdf", false, "ad.eps"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.input);
        ustring text(c.input);
        bool changed = false;
        if (std::string(c.op) == "replaceAll")
            changed = replaceAll(text, ustring(c.argument),
                                 ustring(std::string(c.argument) == "a" ? "aaaa " : "+"));
        else if (std::string(c.op) == "removeExtension")
            changed = removeExtension(text);
        else
            changed = removeExtensionIf(text, ustring(c.argument));
        EXPECT_EQ(changed, c.changed);
        if (std::string(c.op) == "replaceAll" && std::string(c.argument) == "a")
            EXPECT_EQ(text.str(), "aaaa aaaa aaaa ");
        else
            EXPECT_EQ(text.str(), c.result);
    }
}

TEST(CmdLineDocument, JobOptionsWithoutDatabase) {
    Folder data;
    TestDocument doc(data.spec());
    umessage options = doc.buildJobOptions(nullptr, ustring("ad"));
    EXPECT_FALSE(options.bool_at_path_or("UserCanSend", true));
    EXPECT_FALSE(options.bool_at_path_or("UserCanAccept", true));
    EXPECT_TRUE(options.bool_at_path_or("AllowAnyCharacter", false));
    EXPECT_TRUE(options.bool_at_path_or("AllowLongFilenames", false));
    EXPECT_EQ(options.string_value("acceptName").str(), "ad.pdf");
    EXPECT_EQ(options.string_value("productName").str(), "Tessarin");
    EXPECT_EQ(options.string_value("userUnits").str(), "mm");
    EXPECT_EQ(options.string_value("DBVersion").str(), "");
    EXPECT_EQ(options.string_value("customICCProfilesFolder").str(),
              (data.path / "Profiles").string());
    EXPECT_EQ(options.string_value("AppVersion").str(), "5.7.0(770)");
    EXPECT_FALSE(options.has_field("password"));

    doc.documentPassword = ustring("secret");
    EXPECT_EQ(doc.buildJobOptions(nullptr, ustring("ad")).string_value("password").str(), "secret");
    // A re-run test case's stored options win.
    doc.jobContext.add_string("stored", ustring("yes"));
    EXPECT_EQ(doc.buildJobOptions(nullptr, ustring("ad")), doc.jobContext);
}

TEST(CmdLineDocument, PipelineFailuresEndTheJob) {
    InitPDFPreflight();
    Folder data;
    Folder out;
    TestDocument doc(data.spec());
    const WTicketT none(std::make_shared<umessage>());
    try {
        doc.runPipeline(nullptr, data.spec("none.pdf"), UFileSpecCore(), none, out.spec());
        ADD_FAILURE() << "a missing input must fail";
    } catch (const CmdLineJobError& e) {
        EXPECT_STREQ(e.what(), "missing input file");
    }
    // A named pipe is no input: opening it would wait for a writer.
    ASSERT_EQ(::mkfifo(data.spec("pipe.pdf").native_path().c_str(), 0600), 0);
    try {
        doc.runPipeline(nullptr, data.spec("pipe.pdf"), UFileSpecCore(), none, out.spec());
        ADD_FAILURE() << "a named pipe must fail";
    } catch (const CmdLineJobError& e) {
        EXPECT_STREQ(e.what(), "missing input file");
    }
    try {
        doc.runPipeline(nullptr, UFileSpecCore(ustring(kCleanPdf)), UFileSpecCore(), none,
                        out.spec("missing"));
        ADD_FAILURE() << "a missing output folder must fail";
    } catch (const CmdLineJobError& e) {
        EXPECT_STREQ(e.what(), "output folder undefined or invalid");
    }
}

// The ticket is read as the regular file the job's check found, or the
// job fails as it does when the check refuses it: a ticket path that names
// a pipe, a folder, a device or a file past 16 MiB by the time it is read
// ends the job at once with the check's text.
TEST(CmdLineDocument, ATicketThatCannotBeReadEndsTheJob) {
    InitPDFPreflight();
    Folder data;
    Folder out;
    const std::string pipe = data.spec("pipe.tsticket").native_path();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, data.path / "link.tsticket");
    std::ofstream(data.path / "huge.tsticket") << "";
    fs::resize_file(data.path / "huge.tsticket", (16u << 20) + 1);
    for (const UFileSpecCore& ticket :
         {data.spec("pipe.tsticket"), data.spec("link.tsticket"), data.spec("huge.tsticket"),
          data.spec(), UFileSpecCore("/dev/zero")}) {
        SCOPED_TRACE(ticket.path_text().str());
        TestDocument doc(data.spec());
        std::string failure;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), pipe, [&] {
            try {
                doc.processJob(nullptr, UFileSpecCore(ustring(kCleanPdf)), UFileSpecCore(),
                               UFileSpecCore(), ticket, out.spec(), false);
            } catch (const CmdLineJobError& e) {
                failure = e.what();
            }
        }));
        EXPECT_EQ(failure, "cannot read the ticket file " + ticket.path_text().str());
    }
}

namespace {

// checks-1.mvs with the given keys set to the given severities, written into
// the folder.
UFileSpecCore profileWith(const Folder& folder,
                          const std::vector<std::pair<const char*, const char*>>& severities) {
    umessage profile;
    EXPECT_TRUE(profile.read_file(UFileSpecCore(ustring(kProfile)))) << kProfile << " is missing";
    std::shared_ptr<umessage> checks;
    EXPECT_TRUE(profile.get_message_ptr("checks", 0, checks));
    for (const auto& [key, severity] : severities) {
        umessage setting;
        setting.add_string("sev", ustring(severity));
        checks->erase(key);
        checks->add_message_copy(key, setting);
    }
    const UFileSpecCore path = folder.spec("profile.mvs");
    std::ofstream file(path.native_path());
    profile.write(file);
    return path;
}

} // namespace

TEST(CmdLineDocument, TheCheckDecidesWhatFollows) {
    InitPDFPreflight();
    ASSERT_TRUE(fs::exists(kCleanPdf));
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> severities;
        bool output;
    };
    const Case cases[] = {
        // Clean and nothing to show: post-processed into the output folder.
        {"clean", {{"NeedsSoftProof", "ignore"}}, true},
        // Clean but asking for a soft proof: the job stops after the check.
        {"soft proof", {{"NeedsSoftProof", "warn"}}, false},
        // A fault: no output.
        {"fault", {{"NeedsSoftProof", "ignore"}, {"PDFTitleAbsent", "fault"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder data;
        Folder out;
        TestDocument doc(data.spec());
        doc.runPipeline(nullptr, UFileSpecCore(ustring(kCleanPdf)), profileWith(data, c.severities),
                        WTicketT(std::make_shared<umessage>()), out.spec());
        ASSERT_TRUE(doc.checkReport.has_field("checkReport")) << doc.checkReport;
        EXPECT_FALSE(doc.checkReport.bool_at_path_or("checkReport/needFixes", true));
        std::vector<fs::path> outputs(fs::directory_iterator(out.path), fs::directory_iterator());
        EXPECT_EQ(outputs.size(), c.output ? 1u : 0u) << doc.checkReport;
        EXPECT_FALSE(doc.checkReport.has_field("error")) << doc.checkReport;
        if (c.output)
            EXPECT_EQ(doc.mediaFile.path_text().str(), kCleanPdf);
        // The work folder lives exactly as long as the document.
        EXPECT_TRUE(fs::is_directory(doc.workFolder.native_path()));
    }
}

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The entries of a folder, by name.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The report is written beside its target and renamed over it: an old
// report is replaced in one step, a target that cannot be replaced (here a
// folder) is kept and the failure reported with where the report went, and
// a report path in a folder that does not exist sends the report to the
// standard output.
TEST(CmdLineDocument, TheReportReplacesItsTargetOnlyWhenComplete) {
    InitPDFPreflight();
    ASSERT_TRUE(fs::exists(kCleanPdf));
    struct Case {
        const char* name;
        const char* report; // relative to the report folder
        bool oldIsFolder;   // the target is an (empty) folder
        bool failure;       // processJob throws
        bool toStandardOutput;
    };
    const Case cases[] = {
        {"over an old report", "report.txt", false, false, false},
        {"a folder of that name", "report.txt", true, true, false},
        {"in a missing folder", "missing/report.txt", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder data;
        Folder out;
        Folder reports;
        const fs::path target = reports.path / c.report;
        if (c.oldIsFolder)
            fs::create_directory(target);
        else if (fs::exists(target.parent_path()))
            std::ofstream(target) << "the old report";
        TestDocument doc(data.spec());
        testing::internal::CaptureStdout();
        std::string failure;
        try {
            doc.processJob(nullptr, UFileSpecCore(ustring(kCleanPdf)),
                           profileWith(data, {{"NeedsSoftProof", "ignore"}}),
                           UFileSpecCore(ustring(target.string())), UFileSpecCore(), out.spec(),
                           false);
        } catch (const CmdLineJobError& e) {
            failure = e.what();
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(!failure.empty(), c.failure) << failure;
        EXPECT_EQ(printed.rfind("REPORT_VERSION=1\n", 0) == 0, c.toStandardOutput) << printed;
        if (c.toStandardOutput) {
            EXPECT_FALSE(fs::exists(target.parent_path()));
            continue;
        }
        if (c.oldIsFolder) {
            EXPECT_TRUE(fs::is_directory(target));
            EXPECT_NE(failure.find("report.txt"), std::string::npos) << failure;
            // The report itself is kept where the failure says.
            const std::vector<std::string> names = entriesOf(reports.path);
            ASSERT_EQ(names.size(), 2u);
            EXPECT_NE(failure.find(names[0]), std::string::npos) << failure;
            EXPECT_EQ(readAll(reports.path / names[0]).rfind("REPORT_VERSION=1\n", 0), 0u);
            continue;
        }
        EXPECT_EQ(readAll(target).rfind("REPORT_VERSION=1\nTASK_ERROR=0\n", 0), 0u)
            << readAll(target);
        EXPECT_EQ(entriesOf(reports.path), std::vector<std::string>{"report.txt"});
    }
}

// An output that does not reach its path fails the job, and the report says
// why instead of "Processed ... OK".
TEST(CmdLineDocument, AnUndeliveredOutputFailsTheJob) {
    InitPDFPreflight();
    ASSERT_TRUE(fs::exists(kCleanPdf));
    Folder data;
    Folder out;
    Folder reports;
    TestDocument doc(data.spec());
    std::list<ustring> handed;
    const int code =
        doc.processJob(nullptr, UFileSpecCore(ustring(kCleanPdf)),
                       profileWith(data, {{"NeedsSoftProof", "ignore"}}),
                       UFileSpecCore(ustring((reports.path / "report.txt").string())),
                       UFileSpecCore(), out.spec(), false, [&](const std::list<ustring>& names) {
                           handed = names;
                           return std::string("/gone/out.pdf: its folder does not exist");
                       });
    EXPECT_EQ(code, -1);
    ASSERT_EQ(handed.size(), 1u);
    const std::string report = readAll(reports.path / "report.txt");
    EXPECT_NE(report.find("TASK_ERROR=1\nTASK_ERROR_DESC=Error processing \"xref_classic.pdf\": "
                          "not delivered: /gone/out.pdf: its folder does not exist\n"),
              std::string::npos)
        << report;
}
