// The round trip of pdf-roundtrip (open, load every object, decode every
// stream, save a full rewrite) over the small committed sample of files from
// several producers and in several storage forms (tests/data/pdf-sample,
// made by its make.sh). A rewrite must reopen with the same pages and the
// same reachable objects, unencrypted, and pass `qpdf --check` (qpdf is
// installed by scripts/setup). Each sample has its expected outcome: damaged
// files open through the rebuild with the pages they still have, or are
// refused with the error given.
#include "pdf_roundtrip_lib.h"
#include "run_program.h"

#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Sample {
    const char* file;
    // Pages the document has (after the rebuild, for a damaged file).
    int32_t pages;
    bool damaged = false;
    // The error of a file that is refused; null when it opens.
    const char* refusal = nullptr;
};

void PrintTo(const Sample& inSample, std::ostream* outStream) {
    *outStream << inSample.file;
}

std::string SamplePath(const char* inName) {
    return std::string(TS_TEST_DATA_DIR) + "/pdf-sample/" + inName;
}

class CorpusSample : public ::testing::TestWithParam<Sample> {
  protected:
    void SetUp() override {
        // Damaged files log what the rebuild repaired; not wanted here.
        mSink = tsu::g_logger.redirect_sink_for_testing(nullptr);
        std::string pattern = (fs::temp_directory_path() / "corpus-sample-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }
    void TearDown() override {
        tsu::g_logger.redirect_sink_for_testing(mSink);
        std::error_code error;
        fs::remove_all(mFolder, error);
    }

    std::ostream* mSink = nullptr;
    fs::path mFolder;
};

// What the first pass over a file found.
struct FirstPass {
    int32_t pages = 0;
    int32_t reachable = 0;
    pdfroundtrip::LoadCounts load;
    pdfroundtrip::DecodeCounts decode;
};

// Opens inPath, loads and decodes everything, counts, and saves to inOut.
// Fails with an LPdfException when the library cannot.
FirstPass RoundTrip(const std::string& inPath, const std::string& inOut) {
    std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(inPath, std::nullopt);
    FirstPass pass;
    pass.load = pdfroundtrip::LoadAllObjects(*doc);
    pass.decode = pdfroundtrip::DecodeAllStreams(*doc);
    pass.pages = pdfroundtrip::CountPages(*doc);
    pass.reachable = pdfroundtrip::CountReachableObjects(*doc);
    EXPECT_TRUE(doc->SavePDFDocAs(UFileSpecCore(ustring(inOut.c_str()))));
    return pass;
}

TEST_P(CorpusSample, RewriteReopensWithTheSameDocument) {
    const Sample& sample = GetParam();
    const bool damaged = sample.damaged;
    const std::string rewrite = (mFolder / "rewrite.pdf").string();

    FirstPass first;
    try {
        first = RoundTrip(SamplePath(sample.file), rewrite);
    } catch (const LPdfException& e) {
        EXPECT_NE(sample.refusal, nullptr) << "failed: " << e.what();
        if (sample.refusal != nullptr)
            EXPECT_EQ(e.text(), sample.refusal);
        return;
    }
    ASSERT_EQ(sample.refusal, nullptr) << "opened a file expected to be refused";
    if (HasFailure())
        return;
    EXPECT_EQ(first.pages, sample.pages);
    if (!damaged) {
        EXPECT_EQ(first.load.broken, 0);
        EXPECT_GT(first.decode.streams, 0);
        EXPECT_EQ(first.decode.failed, 0);
    }

    std::shared_ptr<LPdfPDFDoc> again;
    ASSERT_NO_THROW(again = pdfroundtrip::OpenDocument(rewrite, std::nullopt));
    EXPECT_FALSE(again->IsEncrypted()) << "the library writes no encryption";
    EXPECT_EQ(pdfroundtrip::CountPages(*again), first.pages);
    EXPECT_EQ(pdfroundtrip::CountReachableObjects(*again), first.reachable);
    const pdfroundtrip::LoadCounts reload = pdfroundtrip::LoadAllObjects(*again);
    EXPECT_EQ(reload.broken, 0);
    EXPECT_EQ(pdfroundtrip::DecodeAllStreams(*again).failed, 0);

    ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("qpdf")) << "scripts/setup installs qpdf";
    const pdfroundtrip::ProgramResult check =
        pdfroundtrip::RunProgram({"qpdf", "--check", rewrite});
    ASSERT_TRUE(check.started);
    // A damaged file's broken content is carried over as it is, which qpdf
    // reports as warnings (exit 3); its structure must still be sound.
    if (damaged)
        EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;
    else
        EXPECT_EQ(check.exitCode, 0) << check.output;
}

const Sample kSamples[] = {
    {"ghostscript.pdf", 3},
    {"classic.pdf", 3},
    {"objstm.pdf", 3},
    {"linearized.pdf", 3},
    {"hybrid.pdf", 1},
    {"rc4.pdf", 3},
    {"aes-objstm.pdf", 3},
    // Cut before the cross-reference data: no trailer, so the rebuild finds
    // the catalog (inside an object stream for the second).
    {"truncated.pdf", 3, true},
    {"truncated-objstm.pdf", 3, true},
    // The flips break the first kid's reference ("5 0!R") and object 6: the
    // page tree keeps the one page it can read, an empty page takes the
    // place of object 6, and the broken reference is left out.
    {"flipped.pdf", 2, true},
};

INSTANTIATE_TEST_SUITE_P(Files, CorpusSample, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& inInfo) {
                             std::string name = inInfo.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
