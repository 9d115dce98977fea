// DCTDecode: JPEG files made by cjpeg decode to what djpeg makes of them;
// truncated and damaged files and failures below give "invalid jpeg" errors;
// the encoder's JPEG decodes again (and with djpeg when it is installed), is
// bounded by the image size and needs its parameters.
#include "filter_chain_fixture.h"

#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "IO/Filters/LPdfDCTFilter.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "log_sink_guard.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using filtertest::Chain;
using filtertest::MemoryFilter;
using filtertest::ReadFixture;

// The samples of a binary PGM or PPM file (maxval 255).
std::string PnmSamples(const std::string& inFile) {
    // Skips exactly four whitespace-separated fields, so a header comment would be counted as
    // fields and shift the result. For "P6\n30 20\n255\n" the loop leaves pos at 12, the last line
    // feed, and the samples start at 13.
    size_t pos = 0;
    for (int fields = 0; fields < 4; ++fields) { // magic, width, height, maxval
        // The cast to uint8_t matters: isspace is undefined for negative values, which a signed
        // char gives for bytes from 0x80.
        while (pos < inFile.size() && std::isspace(uint8_t(inFile[pos])))
            ++pos;
        while (pos < inFile.size() && !std::isspace(uint8_t(inFile[pos])))
            ++pos;
    }
    // Only one whitespace byte is dropped after maxval, because a first sample of 10 or 32 would
    // itself look like whitespace. When nothing follows maxval, pos + 1 is past the end and substr
    // throws std::out_of_range.
    return inFile.substr(pos + 1);
}

// Catches LPdfException alone; any other exception passes through and fails the test. "(none)"
// stands for a call that returned normally.
std::string FailureOf(const std::function<void()>& inCall) {
    try {
        inCall();
    } catch (const LPdfException& e) {
        return e.what();
    }
    return "(none)";
}

// Reads scanlines until an error or the end; the rows read come back in
// outRows.
std::string DecodeUntilError(LPdfDCTFilter& ioFilter, std::string& outRows) {
    outRows.clear();
    try {
        // The reset is inside the try, so an error it throws is returned in the same way as one
        // from a read.
        ioFilter.ResetFilter(false);
        for (;;) { // a row at a time, so that no row read is lost to the error
            uint8_t buffer[4096];
            // The request is held to the filter's buffer size and to the local array. A row longer
            // than 4096 bytes would arrive in several reads.
            int64_t length = std::min<int64_t>(ioFilter.GetBufferSize(), sizeof buffer);
            // length goes in as the number of bytes wanted and comes back as the number delivered;
            // zero or less ends the loop.
            ioFilter.ReadBytes(buffer, length);
            if (length <= 0)
                return "(none)";
            outRows.append(reinterpret_cast<const char*>(buffer), size_t(length));
        }
    } catch (const LPdfException& e) {
        // outRows keeps what was appended before the exception, which is how the truncation test
        // sees the rows before the cut.
        return e.what();
    }
}

// --- Decoding ------------------------------------------------------------------------

struct FileCase {
    const char* mJpeg;
    const char* mExpected; // djpeg's decoding
    // Width times components: 3 x 3 = 9, 16 x 1 = 16 and 48 x 3 = 144 for the cases below.
    int64_t mRowSize;
};

class CjpegFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(CjpegFiles, DecodeLikeDjpeg) {
    LPdfDCTFilter filter(nullptr);
    Chain chain(filter, ReadFixture(GetParam().mJpeg), 333);
    const std::string decoded = chain.Decode(1000);
    const std::string expected = PnmSamples(ReadFixture(GetParam().mExpected));
    // Without this guard an empty fixture would match a decoder that delivers nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(filter.GetBufferSize(), GetParam().mRowSize);
    EXPECT_EQ(decoded.size(), expected.size());
    // Compared through a bool, so a mismatch does not print the binary samples; the size check
    // before it gives the readable hint.
    EXPECT_TRUE(decoded == expected);
    // The raw count must reach the full length of the JPEG file, not stop short of its last bytes.
    EXPECT_EQ(chain.mRawCount, ReadFixture(GetParam().mJpeg).size());
}

INSTANTIATE_TEST_SUITE_P(DCTFilter, CjpegFiles,
                         ::testing::Values(FileCase{"rgb_3x2.jpg", "rgb_3x2.djpeg.ppm", 9},
                                           FileCase{"gray_16x16.jpg", "gray_16x16.djpeg.pgm", 16},
                                           FileCase{"prog_48x40.jpg", "prog_48x40.djpeg.ppm", 144}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so the extension and its dot are cut off.
                             std::string name = info.param.mJpeg;
                             return name.substr(0, name.find('.'));
                         });

TEST(DCTFilter, BaselineRGBGivesTwoScanlinesOfNineBytes) {
    LPdfDCTFilter filter(nullptr);
    Chain chain(filter, ReadFixture("rgb_3x2.jpg"));
    // The buffers are filled by hand here instead of through Chain::Decode, so the test has to
    // reset the filter for reading itself.
    filter.ResetFilter(false);
    ASSERT_TRUE(filter.FillBuffer());
    // GetOutCount is a running total, not the size of the last row: 9 after the first row, 18
    // after the second. The end shows as a FillBuffer that returns false.
    EXPECT_EQ(filter.GetOutCount(), 9);
    ASSERT_TRUE(filter.FillBuffer());
    EXPECT_EQ(filter.GetOutCount(), 18);
    EXPECT_FALSE(filter.FillBuffer());
    EXPECT_TRUE(filter.IsAtEnd());
}

TEST(DCTFilter, TruncatedScanDeliversTheRowsBeforeTheCutThenFails) {
    std::ostringstream log;
    // The decoder's warning goes to this stream. The guard is restored before the checks, so later
    // log output takes its usual way again.
    testsupport::LogSinkGuard logSink(&log);
    LPdfDCTFilter filter(nullptr);
    Chain chain(filter, ReadFixture("trunc_64x64.jpg"));
    std::string rows;
    const std::string error = DecodeUntilError(filter, rows);
    logSink.restore();
    EXPECT_EQ(error, "invalid jpeg : Application transferred too few scanlines");
    // The exact number of rows is left open. What must hold is that some rows arrive, fewer than
    // all 64, and only whole ones of 64 bytes.
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), 64u * 64u);
    EXPECT_EQ(rows.size() % 64, 0u);
    EXPECT_NE(log.str().find("Premature end of JPEG file"), std::string::npos) << log.str();
}

TEST(DCTFilter, DamagedDataIsAnInvalidJpegError) {
    struct Case {
        std::string mData;
        const char* mError;
    };
    const std::string good = ReadFixture("gray_16x16.jpg");
    std::string twelveBit = good;
    // In the baseline frame header the marker takes two bytes and the segment length two more, so
    // offset 4 is the sample precision. The fixture must contain this marker: with npos the sum
    // would wrap to 3 and change another byte.
    twelveBit[twelveBit.find("\xFF\xC0") + 4] = 12;
    const Case cases[] = {
        {"", "invalid jpeg : Premature end of JPEG file"},
        {"GIF89a not a jpeg", "invalid jpeg : Not a JPEG file: starts with 0x47 0x49"},
        {good.substr(0, 20), "invalid jpeg : Premature end of JPEG file"},
        // a precision libjpeg does not decode
        {twelveBit, "invalid jpeg : Unsupported JPEG data precision 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mError);
        // A fresh filter and chain for each case keep one failure from affecting the next.
        LPdfDCTFilter filter(nullptr);
        Chain chain(filter, c.mData);
        std::string rows;
        EXPECT_EQ(DecodeUntilError(filter, rows), c.mError);
        // These errors come before the first scanline, so not even a partial row may be delivered.
        EXPECT_EQ(rows, "");
        // When the failure cannot be thrown, the data just ends.
        StPdfThrowRefused refused;
        EXPECT_EQ(chain.Decode(), "");
    }
}

// A bottom filter whose reads fail with a library exception.
class FailingSource : public MemoryFilter {
  public:
    using MemoryFilter::MemoryFilter;
    bool FillBuffer() override {
        // The post-increment lets the first call through (it sees 0) and makes the second throw
        // (it sees 1), so the decoder has already received some data when the failure comes.
        if (mPieces++ >= 1)
            UPdfDebugging::ThrowFmtMsg(ustring("cannot read the stream data"));
        return MemoryFilter::FillBuffer();
    }
    int mPieces = 0;
};

TEST(DCTFilter, AFailureBelowCarriesItsText) {
    FailingSource source(ReadFixture("prog_48x40.jpg"), 100);
    LPdfDCTFilter filter(nullptr);
    LPdfFilter* head = nullptr;
    // The source goes in first and so lies below the filter; they are detached in the opposite
    // order, from the top down. Both calls update head.
    source.InsertIntoChain(nullptr, head);
    filter.InsertIntoChain(nullptr, head);
    std::string rows;
    // The text of the exception below is kept behind the usual prefix, so the cause is not lost on
    // its way through the JPEG code.
    EXPECT_EQ(DecodeUntilError(filter, rows), "invalid jpeg : cannot read the stream data");
    filter.DetachFromChain(head);
    source.DetachFromChain(head);
}

// --- Encoding ----------------------------------------------------------------------

TEST(DCTFilter, SetupEncoderChecksTheImage) {
    struct Case {
        int32_t mWidth, mHeight, mComponents, mBits;
        bool mOk;
    };
    // Covers zero sizes and component counts, a side of 65501, 11 components and 12 bits as
    // refusals. Samples of 8 and 16 bits are accepted.
    const Case cases[] = {
        {0, 10, 3, 8, false},    {10, 10, 3, 12, false},  {10, 10, 1, 8, true},
        {10, 10, 4, 16, true},   {10, 0, 1, 8, false},    {10, 10, 0, 8, false},
        {65501, 1, 1, 8, false}, {1, 65501, 1, 8, false}, {1, 1, 11, 8, false},
    };
    for (const Case& c : cases) {
        LPdfDCTFilter filter(nullptr);
        EXPECT_EQ(filter.SetupEncoder(c.mWidth, c.mHeight, c.mComponents, c.mBits), c.mOk)
            << c.mWidth << "x" << c.mHeight << "x" << c.mComponents << " " << c.mBits;
    }
}

TEST(DCTFilter, EncodingNeedsSetupEncoder) {
    LPdfDCTFilter filter(nullptr);
    Chain chain(filter);
    // The message has no "invalid jpeg" prefix: the missing size is caught by a check of its own,
    // not reported as a JPEG error.
    EXPECT_EQ(FailureOf([&] { filter.ResetFilter(true); }), "mWidth == 0 or mHeight == 0");
}

// A smooth image (JPEG's lossy coding keeps it close).
std::string Gradient(int inWidth, int inHeight, int inComponents) {
    // Samples are interleaved by pixel, row after row. The sum stays below 256: with four
    // components it is at most 20 + 149 + 59 + 15 = 243, so no value wraps and breaks the
    // smoothness.
    std::string samples;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (int c = 0; c < inComponents; ++c)
                samples.push_back(char(20 + x * 150 / inWidth + y * 60 / inHeight + c * 5));
    return samples;
}

std::string Noise(size_t inCount) {
    std::string samples;
    uint32_t state = 7;
    for (size_t i = 0; i < inCount; ++i) {
        // The unsigned product wraps modulo 2^32, which is well defined, and the fixed seed gives
        // the same bytes on each run. The top byte is used because the low bits of such a
        // generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        samples.push_back(char(state >> 24));
    }
    return samples;
}

int MaxDifference(const std::string& inA, const std::string& inB) {
    int worst = 0;
    // Only the common length is compared, so callers check first that the sizes agree. The casts
    // keep 0x7F and 0x80 one apart; as signed chars they would differ by 255.
    for (size_t i = 0; i < std::min(inA.size(), inB.size()); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(inA[i])) - int(uint8_t(inB[i]))));
    return worst;
}

TEST(DCTFilter, EncodesGreyAtQuality75UpToTheLastScanline) {
    LPdfDCTFilter filter(nullptr);
    ASSERT_TRUE(filter.SetupEncoder(10, 10, 1, 8));
    Chain chain(filter);
    const std::string plain = Gradient(10, 10, 1);
    bool ok = false;
    const std::string jpeg = chain.Encode(plain, 7, &ok);
    EXPECT_TRUE(ok);
    ASSERT_GT(jpeg.size(), 4u);
    // The output must be a complete JPEG, from the start-of-image marker to the end-of-image
    // marker.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    // The luminance table of quality 75 starts with 8 (16 at quality 50).
    const size_t dqt = jpeg.find("\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    // After the marker come two length bytes and one byte for precision and table number, so the
    // first table value is at offset 5. At quality 75 the base value 16 is scaled by 50 percent:
    // (16 * 50 + 50) / 100 = 8.
    EXPECT_EQ(uint8_t(jpeg[dqt + 5]), 8);

    LPdfDCTFilter decoder(nullptr);
    Chain back(decoder, jpeg);
    const std::string decoded = back.Decode();
    ASSERT_EQ(decoded.size(), plain.size());
    EXPECT_LE(MaxDifference(decoded, plain), 12);
}

TEST(DCTFilter, RoundTripsColourAndSixteenBitSamples) {
    struct Case {
        int32_t mComponents, mBits;
    };
    for (const Case c : {Case{3, 8}, Case{4, 8}, Case{3, 16}, Case{2, 8}}) {
        SCOPED_TRACE(testing::Message() << c.mComponents << " x " << c.mBits);
        // 17 rows do not fill a whole number of 8-row blocks, so the padding of the last block is
        // covered too.
        const int width = 24, height = 17;
        const std::string eight = Gradient(width, height, c.mComponents);
        std::string plain = eight;
        // Repeating a byte multiplies it by 257: 20 becomes 0x1414, which is 5140.
        if (c.mBits == 16) { // big-endian 16-bit samples: value * 257
            plain.clear();
            for (const char s : eight)
                plain += std::string(2, s);
        }
        LPdfDCTFilter filter(nullptr);
        ASSERT_TRUE(filter.SetupEncoder(width, height, c.mComponents, c.mBits));
        Chain chain(filter);
        bool ok = false;
        const std::string jpeg = chain.Encode(plain, 1000, &ok);
        ASSERT_TRUE(ok);
        LPdfDCTFilter decoder(nullptr);
        Chain back(decoder, jpeg);
        const std::string decoded = back.Decode();
        // The decoder delivers 8-bit samples even for 16-bit input, so the result is compared with
        // eight and not with plain. For three components that is 24 * 17 * 3 = 1224 bytes.
        ASSERT_EQ(decoded.size(), eight.size());
        EXPECT_LE(MaxDifference(decoded, eight), 24);
    }
}

TEST(DCTFilter, WritesBeyondTheImageFailAndShortImagesAreAnError) {
    LPdfDCTFilter filter(nullptr);
    ASSERT_TRUE(filter.SetupEncoder(4, 3, 1, 8));
    Chain chain(filter);
    filter.ResetFilter(true);
    // The image takes 4 * 3 * 1 = 12 bytes; the "x" is a thirteenth.
    const std::string plain = Gradient(4, 3, 1) + "x";
    int64_t length = int64_t(plain.size());
    EXPECT_EQ(filter.WriteBytes(reinterpret_cast<const uint8_t*>(plain.data()), length), -1);
    // Although the call returns -1, length reports the 12 bytes taken. All three scanlines are
    // therefore complete and the output can still be finished.
    EXPECT_EQ(length, 12);
    EXPECT_TRUE(filter.FinishOutput());
    EXPECT_EQ(chain.mBottom.Written().substr(chain.mBottom.Written().size() - 2), "\xFF\xD9");

    LPdfDCTFilter shortImage(nullptr);
    ASSERT_TRUE(shortImage.SetupEncoder(4, 3, 1, 8));
    Chain shortChain(shortImage);
    // 8 + 2 = 10 of the 12 bytes: two whole rows and half of the third. The missing scanline is
    // noticed only when the encoding ends.
    EXPECT_EQ(FailureOf([&] { shortChain.Encode(Gradient(4, 2, 1) + "ab"); }),
              "invalid jpeg : Application transferred too few scanlines");
}

TEST(DCTFilter, AFailedWriteBelowIsAnInvalidJpegError) {
    LPdfDCTFilter filter(nullptr);
    ASSERT_TRUE(filter.SetupEncoder(256, 256, 3, 8)); // far more than one buffer of JPEG data
    Chain chain(filter);
    chain.mBottom.FailWrites();
    // Noise compresses badly, so the JPEG data outgrows the buffer and reaches the failing bottom
    // filter.
    const std::string error = FailureOf([&] { chain.Encode(Noise(256 * 256 * 3)); });
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(error.rfind("invalid jpeg : ", 0), 0u) << error;
}

TEST(DCTFilter, NamesAndFlags) {
    auto filter = LPdfFilterManager::MakeFilter(nullptr, "DCT", TPdfElement<LPdfDict>());
    ASSERT_NE(dynamic_cast<LPdfDCTFilter*>(filter.get()), nullptr);
    EXPECT_EQ(filter->GetFilterName(true), "DCT");
    EXPECT_EQ(filter->GetFilterName(false), "DCTDecode");
    EXPECT_FALSE(filter->IsLossless());
    EXPECT_TRUE(filter->CanReencode());
    // The clone must be a DCT filter again, not just some LPdfFilter.
    EXPECT_NE(dynamic_cast<LPdfDCTFilter*>(filter->Clone(nullptr).get()), nullptr);
}

// The encoder's output read by another reader: djpeg, when installed.
TEST(DCTFilter, DjpegReadsTheEncodedJpeg) {
    if (std::system("command -v djpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "djpeg is not installed";
    LPdfDCTFilter filter(nullptr);
    ASSERT_TRUE(filter.SetupEncoder(30, 20, 3, 8));
    Chain chain(filter);
    const std::string plain = Gradient(30, 20, 3);
    const std::string jpeg = chain.Encode(plain);
    // The process id keeps test runs going on at the same time from sharing files.
    const std::string base = "/tmp/dct_filter_test_" + std::to_string(getpid());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // djpeg opens it.
    std::ofstream(base + ".jpg", std::ios::binary) << jpeg;
    ASSERT_EQ(std::system(("djpeg -pnm " + base + ".jpg > " + base + ".ppm").c_str()), 0);
    std::ifstream in(base + ".ppm", std::ios::binary);
    const std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both files are removed before the contents are checked, so a failed comparison leaves
    // nothing behind.
    std::remove((base + ".jpg").c_str());
    std::remove((base + ".ppm").c_str());
    EXPECT_EQ(ppm.substr(0, 9), "P6\n30 20\n");
    const std::string samples = PnmSamples(ppm);
    ASSERT_EQ(samples.size(), plain.size());
    EXPECT_LE(MaxDifference(samples, plain), 24);
}

} // namespace
