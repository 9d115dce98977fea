// The document-run program (bench/document_run.cpp) that
// tools/run-document-corpus runs over a corpus: the document controller on
// the real job dispatcher from opening to a closed document, accepting into
// a folder and sending to the loopback page store; its line per file, the
// delivered files, and the job transaction log it uploaded, read back with
// tests/data/txlog/make_txlog.py.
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

namespace {

namespace fs = std::filesystem;

const std::string kSamples = TS_SAMPLES_DIR;
const std::string kTicket = std::string(TS_SOURCE_DIR) + "/samples/sample-ad.tsticket";
const std::string kTxlogScript = TS_TEST_DATA_DIR "/txlog/make_txlog.py";

TEST(DocumentRunProgram, DeliveredJobsAreLoggedAndUploaded) {
    ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
    struct Case {
        const char* mode;
        std::vector<std::string> options;
        const char* states;
        const char* sentEqual;
    };
    apptest::Scratch scratch;
    const std::string accept = scratch.folder("accept");
    const std::vector<Case> cases = {
        {"accept", {"--accept", accept}, "9 10 11 15 16 17 19", "-"},
        {"send", {"--send", "peer", "--check-sent"}, "9 10 11 15 16 18 19", "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string keep = scratch.folder(std::string("keep-") + c.mode);
        // The program logs on standard error; only its lines are wanted.
        std::vector<std::string> argv = {"sh",
                                         "-c",
                                         "exec \"$0\" \"$@\" 2>/dev/null",
                                         TS_DOCUMENT_RUN,
                                         kSamples + "/sample-ad.pdf",
                                         kSamples + "/sample-ad-faulty.pdf",
                                         "--ticket",
                                         kTicket,
                                         "--keep",
                                         keep};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto run = apptest::tool(argv);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> lines = apptest::lines(run.output);
        ASSERT_EQ(lines.size(), 2u) << run.output;

        auto delivered = apptest::runLineFields(lines[0]);
        EXPECT_EQ(delivered["file"], kSamples + "/sample-ad.pdf");
        EXPECT_EQ(delivered["states"], c.states);
        EXPECT_EQ(delivered["outputs"], "sample-ad.pdf");
        EXPECT_EQ(delivered["log-records"], "1");
        EXPECT_EQ(delivered["uploaded"], "yes");
        EXPECT_EQ(delivered["unexpected"], "-");
        EXPECT_EQ(delivered["sent-equal"], c.sentEqual);
        EXPECT_EQ(delivered["end"], "done");
        EXPECT_EQ(delivered["sent-bytes"] != "0", std::string(c.mode) == "send");

        auto faulty = apptest::runLineFields(lines[1]);
        EXPECT_EQ(faulty["states"], "9 12");
        EXPECT_EQ(faulty["log-records"], "0");
        EXPECT_EQ(faulty["uploaded"], "-");
        EXPECT_EQ(faulty["end"], "done");

        // The record names the delivered job; the transaction service got
        // exactly the script's packet of the log.
        const std::string log = keep + "/1.TransactionLog";
        const auto records = apptest::tool({pdfroundtrip::kPython3, kTxlogScript, "records", log});
        ASSERT_EQ(records.exitCode, 0) << records.output;
        EXPECT_NE(records.output.find("<qFNAM>sample-ad</qFNAM>"), std::string::npos)
            << records.output;
        const std::string packet = scratch.file(std::string("packet-") + c.mode);
        ASSERT_EQ(apptest::tool({pdfroundtrip::kPython3, kTxlogScript, "packet", packet, log}).exitCode, 0);
        EXPECT_EQ(apptest::readFile(keep + "/1.packet"), apptest::readFile(packet));
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(accept) / "sample-ad.pdf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(accept), fs::directory_iterator()), 1);
}

} // namespace

#endif
