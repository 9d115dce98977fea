// The command-line document: its name helpers, its job options and the
// pipeline's decisions on real files with the real engine.
#include "main/TSDocumentCmdLine.h"

#include "PDFPreflight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    const std::string version = options.string_value("AppVersion").str();
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
    EXPECT_EQ(version.back(), ')') << version;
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
    try {
        doc.runPipeline(nullptr, UFileSpecCore(ustring(kCleanPdf)), UFileSpecCore(), none,
                        out.spec("missing"));
        ADD_FAILURE() << "a missing output folder must fail";
    } catch (const CmdLineJobError& e) {
        EXPECT_STREQ(e.what(), "output folder undefined or invalid");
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
