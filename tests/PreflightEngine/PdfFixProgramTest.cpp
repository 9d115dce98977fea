// The pdf-fix program over a generated multi-page ad file: its usage and
// library errors, the problems before and after with the fixer's tally, the
// fixed file and the split pages, and a password that never shows.
#include "../Folmarin/document_fixture.h"
#include "peer_page_count.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef TS_PDF_FIX

namespace {

// The status starts at -1, which is none of the codes 0, 1 and 2 these tests expect.
struct Outcome {
    int status = -1;
    std::string output; // standard output and error together
};

Outcome Fix(const std::vector<std::string>& inArguments) {
    std::vector<std::string> argv = {TS_PDF_FIX};
    argv.insert(argv.end(), inArguments.begin(), inArguments.end());
    const auto result = pdfroundtrip::RunProgram(argv);
    // A fatal assertion can't be used in a function that returns a value, so a program that did
    // not start is noted here and the caller still gets an outcome to check.
    EXPECT_TRUE(result.started);
    return {result.exitCode, result.output};
}

// Every test gets a folder and a generated input of its own, so output files of one test can't be
// found by another.
class PdfFixProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto made = pdfroundtrip::RunProgram(
            {pdfroundtrip::kPython3,
             std::string(TS_SOURCE_DIR) + "/tests/data/fixing/split_fixtures.py", folder.Root()});
        // A fatal failure in SetUp keeps the test body from running, so a broken generator is
        // reported with its own output and not as a fault of pdf-fix.
        ASSERT_EQ(made.exitCode, 0) << made.output;
        source = folder.Path("split-ad.pdf");
    }

    doctest::TempFolder folder;
    std::string source;
    const std::string profile = std::string(TS_SOURCE_DIR) + "/tests/data/fixing/all-fixes.mvs";
};

TEST_F(PdfFixProgram, UsageErrorsEndWithTwo) {
    // The rows cover missing paths, an unknown option, values that are not accepted and options
    // that exclude each other. Every one must end with 2 and show the usage text.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {source},
        {source, folder.Path("o.pdf"), "--unknown"},
        {source, folder.Path("o.pdf"), "--downsample", "0"},
        {source, folder.Path("o.pdf"), "--print-area", "media"},
        {source, folder.Path("o.pdf"), "--all", "--colour"},
        {source, folder.Path("o.pdf"), "--resample", "300", "--outline", "Type1"},
    };
    for (const auto& arguments : cases) {
        const Outcome outcome = Fix(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments.size() << ": " << outcome.output;
        EXPECT_NE(outcome.output.find("usage"), std::string::npos);
    }
}

TEST_F(PdfFixProgram, ALibraryErrorEndsWithOneAndHidesThePassword) {
    // The password is also part of the file's name, so an error message that quotes the path would
    // give it away. The file has a PDF header but no objects, which makes the run fail in the
    // library and not over its arguments.
    const std::string damaged = folder.Write("pw-Secret9-broken.pdf", "%PDF-1.4\nnothing\n");
    const Outcome outcome =
        Fix({damaged, folder.Path("o.pdf"), "--password", "Secret9", "--profile", profile});
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("pdf-fix: error: "), std::string::npos);
    EXPECT_EQ(outcome.output.find("Secret9"), std::string::npos) << outcome.output;
    // A failed run must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("o.pdf")));
}

TEST_F(PdfFixProgram, FixesChecksAgainAndSplits) {
    const std::string out = folder.Path("fixed.pdf");
    const std::string pages = folder.Path("pages");
    const Outcome outcome = Fix({source, out, "--all", "--profile", profile, "--split", pages});
    // Status 0 is expected although a fault remains after fixing; the program's status speaks of
    // the run and not of the findings.
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // The newline before a word ties it to the start of a line. "before: " goes without one, as it
    // may open the output.
    for (const char* line : {"before: ", "\nafter: ", "\ntally:", "split: 7 pages"})
        EXPECT_NE(outcome.output.find(line), std::string::npos) << line;
    // The multi-page fault is found in the input and stays in the output.
    EXPECT_NE(outcome.output.find("before\tPDFMultiPage\tfault"), std::string::npos);
    EXPECT_NE(outcome.output.find("after\tPDFMultiPage\tfault"), std::string::npos);
    // Another PDF tool has to accept the fixed file, so the result is not judged by the program
    // that wrote it.
    const auto check = pdfroundtrip::RunProgram({"qpdf", "--check", out});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    for (int page = 1; page <= 7; ++page) {
        // Split files take the output's name without its extension and a page number from 1, here
        // fixed-1.pdf to fixed-7.pdf.
        const std::string path = pages + "/fixed-" + std::to_string(page) + ".pdf";
        EXPECT_EQ(pdfroundtrip::QpdfPageCount(path), 1) << path;
    }

    // A second run with one fix only and no profile, which shows that neither --all nor --profile
    // is required.
    const Outcome screen = Fix({source, folder.Path("screen.pdf"), "--downsample", "72"});
    EXPECT_EQ(screen.status, 0) << screen.output;
    EXPECT_NE(screen.output.find("downsample: "), std::string::npos);
}

} // namespace

#endif
