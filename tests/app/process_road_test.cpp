// The command-line road end to end: the real program's -process on the
// sample ad and its variants (samples/make-sample-ad.sh), against the sample
// database, with every folder it uses redirected into a scratch folder.
// The report, the exit code and the delivered file are checked, the file
// with qpdf, pdfimages and Ghostscript's separations; a second run on the
// delivered file finds the ticket the first one stored in it.
#include "ProblemDescriptionTable.h"

#include "app_test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif
#ifndef TS_TESSARIN_PROGRAM
#define TS_TESSARIN_PROGRAM ""
#endif

namespace {

using apptest::lines;
using apptest::tool;

const std::string kSamples = TS_SAMPLES_DIR;
const std::string kSource = TS_SOURCE_DIR;
const std::string kTicket = kSource + "/samples/sample-ad.tsticket";
const std::string kSettings = kSource + "/resources/Required/Settings/DefaultSet/PDFX-1a Ads.mvs";

struct ProcessRun {
    int exitCode = -1;
    std::string report; // the -r file
    std::string log;    // standard output and error
    std::string output; // the -o path
};

// A problem line of the report for the check key.
std::string problemLine(const char* label, const char* key) {
    return std::string(label) + ": [" + std::to_string(ProblemDescriptionTable::legacyCodeOf(key)) +
           "] ";
}

// Every line of a quick report is one a script can parse: the header keys,
// the segment's bounds, "Fixes Applied:" or a problem line.
bool keepsTheLineGrammar(const std::string& report) {
    static const std::regex line("|REPORT_VERSION=1|TASK_ERROR=[01]|TASK_ERROR_DESC=[^\r]*|"
                                 "REPORT_GENERATOR=TessarinPDF|REPORT_FORMAT_VERSION=1|"
                                 "BEGIN_SEGMENT=1:Tessarin Results|"
                                 "END_SEGMENT=1:Tessarin Results|Fixes Applied:|"
                                 "(Fault|Warning|Note): \\[-?[0-9]+\\] [^\r]*");
    for (const std::string& text : lines(report))
        if (!std::regex_match(text, line)) {
            ADD_FAILURE() << "line out of the grammar: " << text;
            return false;
        }
    return !report.empty();
}

class ProcessRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
        ASSERT_FALSE(std::string(TS_TESSARIN_PROGRAM).empty()) << "the build names no program";
        for (const char* program : {"qpdf", "pdfimages", "pdfinfo", "gs"})
            ASSERT_TRUE(pdfroundtrip::IsProgramInstalled(program))
                << program << " is missing (scripts/setup installs it)";
        ASSERT_TRUE(apptest::exists(kSamples + "/sample.db"));
    }

    // Runs `tessarin -process` on input in folders of its own; extra holds
    // the options after -i, -o and -r.
    ProcessRun process(const std::string& name, const std::string& input,
                       const std::vector<std::string>& extra) {
        const std::string home = mScratch.folder(name);
        for (const char* folder : {"common", "appdata", "config", "color", "desktop", "tmp"})
            mScratch.folder(name + "/" + folder);
        // The one-time ini names the sample database; the program deletes it.
        mScratch.write(name + "/common/Tessarin.ini", "DBPATH " + kSamples + "/sample.db\n");
        ProcessRun run;
        run.output = home + "/out.pdf";
        std::vector<std::string> argv = {"env",
                                         "LC_ALL=C",
                                         "TMPDIR=" + home + "/tmp",
                                         "TS_COMMON_DATA_DIR=" + home + "/common",
                                         "TS_APPDATA_DIR=" + home + "/appdata",
                                         "XDG_CONFIG_HOME=" + home + "/config",
                                         "TS_COLOR_DIR=" + home + "/color",
                                         "TS_DESKTOP_DIR=" + home + "/desktop",
                                         TS_TESSARIN_PROGRAM,
                                         "-process",
                                         "-i",
                                         input,
                                         "-o",
                                         run.output,
                                         "-r",
                                         home + "/report.txt"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::seconds(120);
        const auto result = pdfroundtrip::RunProgram(argv, options);
        EXPECT_FALSE(result.timedOut) << name;
        run.exitCode = result.exitCode;
        run.log = result.output;
        run.report = apptest::readFile(home + "/report.txt");
        return run;
    }

    apptest::Scratch mScratch;
};

TEST_F(ProcessRoad, SampleVariantsEndAsTheirReportsSay) {
    struct Case {
        const char* file;
        int exitCode;
        const char* taskError;
        std::string description;
        std::vector<std::string> reportHas;
        bool delivered;
    };
    const std::string locked =
        "TASK_ERROR_DESC=Error processing \"sample-ad-encrypted.pdf\": "
        "the file is locked: it is encrypted and opens only with its password";
    const std::vector<Case> cases = {
        {"sample-ad.pdf",
         0,
         "TASK_ERROR=0",
         "TASK_ERROR_DESC=Processed \"sample-ad.pdf\" OK",
         {"Fixes Applied:", problemLine("Warning", "ResTooLowContone"),
          problemLine("Warning", "MaxSpotsUsed"), problemLine("Note", "PDFXVersionKeyMatches")},
         true},
        {"sample-ad-faulty.pdf",
         0,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Faults Detected in \"sample-ad-faulty.pdf\"",
         {problemLine("Fault", "ResTooLowContone")},
         false},
        {"sample-ad-size.pdf",
         0,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Faults Detected in \"sample-ad-size.pdf\"",
         {problemLine("Fault", "IncorrectTrimBox"), problemLine("Fault", "MediaTooSmall")},
         false},
        {"sample-ad-multipage.pdf",
         0,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Faults Detected in \"sample-ad-multipage.pdf\"",
         {problemLine("Fault", "PDFMultiPage")},
         false},
        // Engine failures: the report says why, the program ends with -1.
        {"sample-ad-encrypted.pdf", 255, "TASK_ERROR=1", locked, {}, false},
        {"sample-ad-damaged.pdf",
         255,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Error processing \"sample-ad-damaged.pdf\": ",
         {},
         false},
        {"sample-ad.eps",
         255,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Error processing \"sample-ad.eps\": The file may not be a PDF file",
         {},
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProcessRun run = process("case" + std::to_string(++n), kSamples + "/" + c.file,
                                       {"-t", kTicket, "-v", kSettings});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        const std::vector<std::string> report = lines(run.report);
        ASSERT_GE(report.size(), 9u) << run.report << run.log;
        EXPECT_EQ(report[0], "REPORT_VERSION=1");
        EXPECT_EQ(report[1], c.taskError);
        EXPECT_EQ(report[2].rfind(c.description, 0), 0u) << report[2];
        EXPECT_TRUE(keepsTheLineGrammar(run.report));
        for (const std::string& wanted : c.reportHas)
            EXPECT_NE(run.report.find("\n" + wanted), std::string::npos) << wanted << " not in\n"
                                                                         << run.report;
        EXPECT_EQ(apptest::exists(run.output), c.delivered) << run.log;
        // The ticket's destinations are grouped through the engine.
        EXPECT_EQ(run.log.find("no \"pdf\" engine"), std::string::npos);
        if (!c.delivered || !apptest::exists(run.output))
            continue;

        const auto checked = tool({"qpdf", "--check", run.output});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        // Every picture is CMYK or grey now: no three-component image left.
        const auto images = tool({"pdfimages", "-list", run.output});
        ASSERT_EQ(images.exitCode, 0) << images.output;
        const std::vector<std::string> listed = lines(images.output);
        EXPECT_EQ(listed.size(), 4u) << images.output; // header, rule, two pictures
        for (std::size_t i = 2; i < listed.size(); ++i) {
            std::istringstream words(listed[i]);
            std::vector<std::string> w;
            for (std::string word; words >> word;)
                w.push_back(word);
            ASSERT_GE(w.size(), 7u) << listed[i];
            EXPECT_NE(w[6], "3") << listed[i];
            EXPECT_TRUE(w[5] == "cmyk" || w[5] == "gray") << listed[i];
        }
        // Ghostscript's separations: the four process plates and no spot
        // plate (the input has the logo's "Brand 286 C" plate).
        const std::string plates = mScratch.folder("plates" + std::to_string(n));
        const auto separated =
            tool({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffsep", "-r20",
                  "-sOutputFile=" + plates + "/p.tif", run.output});
        ASSERT_EQ(separated.exitCode, 0) << separated.output;
        const auto listing = tool({"ls", plates});
        EXPECT_EQ(lines(listing.output),
                  (std::vector<std::string>{"p(Black).tif", "p(Cyan).tif", "p(Magenta).tif",
                                            "p(Yellow).tif", "p.tif"}));
    }
}

// The delivered file carries its ticket: a second run without -t (and
// without -v) checks it for the same destination, and the file it delivers
// records the first run in its history.
TEST_F(ProcessRoad, ASecondRunTakesTheTicketStoredInTheFile) {
    const ProcessRun first =
        process("first", kSamples + "/sample-ad.pdf", {"-t", kTicket, "-v", kSettings});
    ASSERT_EQ(first.exitCode, 0) << first.report << first.log;
    ASSERT_TRUE(apptest::exists(first.output)) << first.log;
    const ProcessRun second = process("second", first.output, {});
    EXPECT_EQ(second.exitCode, 0) << second.log;
    const std::vector<std::string> report = lines(second.report);
    ASSERT_GE(report.size(), 3u) << second.report;
    EXPECT_EQ(report[1], "TASK_ERROR=0");
    EXPECT_EQ(report[2], "TASK_ERROR_DESC=Processed \"out.pdf\" OK");
    EXPECT_TRUE(keepsTheLineGrammar(second.report));
    // Only the destination's own process profile gives this note, and only
    // the ticket's check settings ask for PDF/X-1a.
    EXPECT_NE(second.report.find(problemLine("Note", "CustomProfileSpecified")), std::string::npos)
        << second.report;
    EXPECT_NE(second.report.find(problemLine("Note", "PDFXVersionKeyMatches")), std::string::npos)
        << second.report;
    // A file that needs no fix is delivered as checked.
    EXPECT_EQ(second.report.find("Fixes Applied:"), std::string::npos) << second.report;
    ASSERT_TRUE(apptest::exists(second.output)) << second.log;

    const auto metadataOf = [](const std::string& file) {
        const auto meta = tool({"pdfinfo", "-meta", file});
        EXPECT_EQ(meta.exitCode, 0) << meta.output;
        return meta.output;
    };
    const auto between = [](const std::string& text, const std::string& open,
                            const std::string& close) {
        const std::size_t start = text.find(open);
        if (start == std::string::npos)
            return std::string("<none>");
        const std::size_t end = text.find(close, start + open.size());
        return text.substr(start + open.size(), end - start - open.size());
    };
    const std::string before = metadataOf(first.output);
    const std::string after = metadataOf(second.output);
    const std::string firstDate = between(before, "<corvalen:date>", "<");
    ASSERT_NE(firstDate, "<none>") << before;
    EXPECT_EQ(before.find("<corvalen:history>"), std::string::npos) << before;
    // The second file: this run's record, and the first run's in its history.
    const std::string history = between(after, "<corvalen:history>", "</corvalen:history>");
    ASSERT_NE(history, "<none>") << after;
    EXPECT_NE(history.find("\"date\":\"" + firstDate + "\""), std::string::npos) << history;
    const std::string secondDate = between(after, "<corvalen:date>", "<");
    EXPECT_GE(secondDate, firstDate);
    // The destination keeps the identifier the first run gave it.
    const std::string identifier = between(before, "<corvalen:identifier>", "<");
    ASSERT_NE(identifier, "<none>") << before;
    EXPECT_NE(history.find("\"identifier\":\"" + identifier + "\""), std::string::npos) << history;
    EXPECT_EQ(between(after, "<corvalen:identifier>", "<"), identifier) << after;
}

} // namespace
