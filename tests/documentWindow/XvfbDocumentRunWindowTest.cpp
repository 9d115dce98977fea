// document-run --window (bench/document_run_window.cpp), the program that
// tools/run-document-corpus --window runs over a corpus: the real document
// window clicked through on the display of the test, compared with its
// state tables at every state, with a hard proof printed to PDF.
#include "app_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

#ifdef TS_DOCUMENT_RUN

namespace xvfb_document_run_window_test {

namespace {

namespace fs = std::filesystem;

const std::string kSamples = TS_SAMPLES_DIR;
const std::string kTicket = std::string(TS_SOURCE_DIR) + "/samples/sample-ad.tsticket";

} // namespace

// The sample ad goes from the check to accepted through the window's
// buttons with a one-page proof that qpdf accepts, A4 landscape; the faulty
// ad stops in faults; the window matches its tables in every state.
TEST(XvfbDocumentRunWindow, ClicksThroughTheWindowAndPrintsAProof) {
    ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
    ASSERT_TRUE(fs::is_regular_file(kSamples + "/sample-ad.pdf"));
    apptest::Scratch scratch;
    const std::string accept = scratch.folder("accept");
    const std::string proofs = scratch.folder("proofs");
    // The program logs on standard error; only its lines are wanted.
    const auto run =
        apptest::tool({"sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", TS_DOCUMENT_RUN,
                       kSamples + "/sample-ad.pdf", kSamples + "/sample-ad-faulty.pdf", "--ticket",
                       kTicket, "--accept", accept, "--window", "--proof", proofs});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> lines = apptest::lines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;

    auto delivered = apptest::runLineFields(lines[0]);
    EXPECT_EQ(delivered["states"], "9 10 11 15 16 17 19");
    EXPECT_EQ(delivered["window"], "ok");
    EXPECT_EQ(delivered["via"], "button");
    EXPECT_EQ(delivered["outputs"], "sample-ad.pdf");
    EXPECT_EQ(delivered["unexpected"], "-");
    EXPECT_EQ(delivered["end"], "done");
    EXPECT_EQ(delivered["proof-pages"], "1");
    ASSERT_EQ(delivered["proofs"], "proof1.pdf");
    const std::string proof = proofs + "/proof1.pdf";
    const auto check = apptest::tool({"qpdf", "--check", proof});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto info = apptest::tool({"pdfinfo", proof});
    EXPECT_NE(info.output.find("841 x 595 pts (A4)"), std::string::npos) << info.output;

    auto faulty = apptest::runLineFields(lines[1]);
    EXPECT_EQ(faulty["states"], "9 12");
    EXPECT_EQ(faulty["window"], "ok");
    EXPECT_EQ(faulty["proof-pages"], "0");
    EXPECT_EQ(faulty["end"], "done");
    EXPECT_TRUE(fs::is_regular_file(fs::path(accept) / "sample-ad.pdf"));
}

} // namespace xvfb_document_run_window_test

#endif
