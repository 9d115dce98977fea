// Resampling one image: the samples at 8 bits in the sample space, the
// bilinear mapping, the encoding chosen, the dictionary written, and the
// refusals that leave the image as it was.
#include "Fixing/ImageResampler.h"
#include "ImageFixSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <sstream>

using namespace imagefix;

namespace {

// Every test works on a one-page PDF whose image is object 5. Results are read back through the
// object number, so they show what the document holds and not what an image object remembers.
class ResizeImageTest : public ::testing::Test {
  protected:
    // Opens a document whose object 5 is inImage (and 6... the extras).
    std::shared_ptr<LPdfPDFDoc> Open(const std::string& inImage,
                                     const std::vector<std::string>& inMore = {}) {
        // The image has to come first: PagePdf numbers its extra objects from 5, so inMore[0]
        // becomes object 6, inMore[1] object 7 and so on. The references written in the tests rely
        // on this.
        std::vector<std::string> extra = {inImage};
        extra.insert(extra.end(), inMore.begin(), inMore.end());
        return doctest::Open(
            folder.Write("in.pdf", PagePdf("100 0 0 100 0 0 cm /Im Do", "/Im 5 0 R", extra)));
    }
    // Object inNumber must be a stream, because StreamAt answers null for anything else.
    std::string Samples(LPdfPDFDoc& ioDoc, int inNumber = 5) {
        return StreamAt(ioDoc, inNumber)->GetDecodedBytes();
    }
    std::string FilterOf(LPdfPDFDoc& ioDoc, int inNumber = 5) {
        // The entries are written when the data is encoded, as on saving.
        StreamAt(ioDoc, inNumber)->UpdateFilterEntries();
        std::string name;
        doctest::Fetch(ioDoc, inNumber).getStream()->FetchNameWithKey("Filter", name);
        return name;
    }

    doctest::TempFolder folder;
};

// The corners of source and target coincide, so target column x reads from x * (2 - 1) / (3 - 1),
// that is 0, 0.5 and 1. Columns 0 and 2 are source samples as they stand and column 1 is the mean
// of its neighbours; rows work the same way.
TEST_F(ResizeImageTest, TwoByTwoToThreeByThreeKeepsTheCornersAndAveragesBetween) {
    // Row by row: top left, top right, bottom left, bottom right.
    const int p[4][3] = {{10, 20, 30}, {110, 121, 131}, {50, 61, 70}, {201, 210, 223}};
    std::string data;
    for (const auto& pixel : p)
        for (int c : pixel)
            data.push_back(char(c));
    auto doc = Open(ImageObject(2, 2, "/DeviceRGB", 8, data));
    ASSERT_TRUE(doc);
    auto image = ImageAt(*doc, 5);
    ASSERT_TRUE(ResizeImage(*image, 3, 3, false));
    const std::string out = Samples(*doc);
    ASSERT_EQ(out.size(), 27u);
    // Goes through uint8_t so that samples above 127, such as 201, compare as positive numbers.
    auto at = [&](int x, int y, int c) { return int(uint8_t(out[size_t((y * 3 + x) * 3 + c)])); };
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(at(0, 0, c), p[0][c]);
        EXPECT_EQ(at(2, 0, c), p[1][c]);
        EXPECT_EQ(at(0, 2, c), p[2][c]);
        EXPECT_EQ(at(2, 2, c), p[3][c]);
        // Integer division is part of the expectation: means are truncated, not rounded. Green
        // between 20 and 121 is 70.5 and must come out as 70; blue in the middle is 454 / 4 =
        // 113.5 and must be 113.
        EXPECT_EQ(at(1, 0, c), (p[0][c] + p[1][c]) / 2);
        EXPECT_EQ(at(0, 1, c), (p[0][c] + p[2][c]) / 2);
        EXPECT_EQ(at(1, 1, c), (p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
    }
    EXPECT_EQ(IntEntry(*doc, 5, "Width"), 3);
    EXPECT_EQ(IntEntry(*doc, 5, "Height"), 3);
    EXPECT_EQ(IntEntry(*doc, 5, "BitsPerComponent"), 8);
    // The image object in memory has to follow the dictionary, or later code holding it would work
    // with the old size.
    EXPECT_EQ(image->GetWidth(), 3);
    // The source had no filter at all; without JPEG asked for, the new data is written with Flate.
    EXPECT_EQ(FilterOf(*doc), "FlateDecode");
}

// With one target column the corner mapping would divide by 1 - 1 = 0. The expected samples 1 and
// 4 are the first of each row, not the row means 2 and 5.
TEST_F(ResizeImageTest, ATargetOneWideTakesTheFirstColumn) {
    auto doc = Open(ImageObject(3, 2, "/DeviceGray", 8, Bytes({1, 2, 3, 4, 5, 6})));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ResizeImage(*ImageAt(*doc, 5), 1, 2, false));
    EXPECT_EQ(Samples(*doc), Bytes({1, 4}));
}

// The opposite edge case: the source has no second column to blend with, so its one sample per row
// fills the whole target row.
TEST_F(ResizeImageTest, ASourceOnePixelWideIsSpreadOverEveryTargetColumn) {
    auto doc = Open(ImageObject(1, 2, "/DeviceGray", 8, Bytes({40, 80})));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ResizeImage(*ImageAt(*doc, 5), 3, 2, false));
    EXPECT_EQ(Samples(*doc), Bytes({40, 40, 40, 80, 80, 80}));
}

// 0xF0 holds four ones and four zeros, and Decode [1 0] swaps them, giving four samples of 0 and
// then four of 255. The array must go because the new samples already include it; left in place it
// would invert them a second time. Source and target have the same size here, so the change seen
// is the widening alone.
TEST_F(ResizeImageTest, OneBitSamplesAreDecodedThenWidenedAndTheDecodeArrayGoes) {
    auto doc = Open(ImageObject(8, 1, "/DeviceGray", 1, Bytes({0xF0}), "/Decode [1 0]"));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ResizeImage(*ImageAt(*doc, 5), 8, 1, false));
    EXPECT_EQ(Samples(*doc), Bytes({0, 0, 0, 0, 255, 255, 255, 255}));
    EXPECT_FALSE(doctest::Fetch(*doc, 5).getStream()->HasKey("Decode"));
}

TEST_F(ResizeImageTest, AnIndexedImageComesBackInACopyOfItsBaseAndTheIndexedArrayStays) {
    // The base is an ICCBased array written inside the Indexed array.
    const std::string profile =
        doctest::ReadFile("/usr/share/color/icc/ghostscript/default_rgb.icc");
    // The profile belongs to an installed Ghostscript; without it the rest of the test has nothing
    // to work on.
    ASSERT_FALSE(profile.empty());
    // The extras are object 6, the Indexed array, object 7, the profile its base refers to, and
    // object 8, the soft mask.
    auto doc = Open(ImageObject(2, 1, "6 0 R", 8, Bytes({1, 0}), "/SMask 8 0 R"),
                    {"[/Indexed [/ICCBased 7 0 R] 1 <0A141E 6E7882>]",
                     testpdf::StreamObject("/N 3", profile),
                     ImageObject(2, 1, "/DeviceGray", 8, Bytes({255, 128}))});
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ResizeImage(*ImageAt(*doc, 5), 2, 1, false));
    // The indices 1 and 0 are replaced by their palette entries, 6E7882 and then 0A141E, so two
    // one-byte samples become two RGB pixels. Blending the indices themselves would give colours
    // unrelated to the picture.
    EXPECT_EQ(Samples(*doc), Bytes({0x6E, 0x78, 0x82, 0x0A, 0x14, 0x1E}));
    TPdfElement<LPdfDict> dict = doctest::Fetch(*doc, 5).getStream();
    SPdfObjRef space;
    ASSERT_TRUE(dict->FetchRefWithKey("ColorSpace", space));
    // The image must point to a new object. Object 6 could be shared with other images whose data
    // are still indices.
    EXPECT_NE(space.mObjNum, 6);
    StPdfElement copy = doctest::Fetch(*doc, space.mObjNum);
    ASSERT_TRUE(copy.isArray());
    std::string family;
    copy.getArray()->FetchNameAt(0, family);
    EXPECT_EQ(family, "ICCBased");
    StPdfElement indexed = doctest::Fetch(*doc, 6);
    ASSERT_TRUE(indexed.isArray());
    // Still the family name, the base, the highest index and the table.
    EXPECT_EQ(indexed.getArray()->GetCount(), 4);
    SPdfObjRef mask;
    EXPECT_TRUE(dict->FetchRefWithKey("SMask", mask));
    EXPECT_EQ(mask.mObjNum, 8);
}

// Covers JPEG asked for on an image that is none, and an image that is already JPEG with no such
// request. The 3 x 3 test above has the remaining case, no JPEG on either side, which ends as
// FlateDecode.
TEST_F(ResizeImageTest, FlateStaysFlateUnlessJpegIsAskedAndJpegStaysJpeg) {
    std::string gray(64 * 64, '\0');
    // 251 is no multiple of 4 or 64, so neighbouring rows differ. Four copies of the 4096 bytes
    // make up the 64 * 64 * 4 that a CMYK image needs.
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = char(i % 251);
    auto doc = Open(ImageObject(64, 64, "/DeviceCMYK", 8, gray + gray + gray + gray));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ResizeImage(*ImageAt(*doc, 5), 32, 32, true));
    EXPECT_EQ(FilterOf(*doc), "DCTDecode");
    // The second resize starts from a saved and reopened file, so it meets the JPEG as a reader
    // would and not as data still held in memory.
    const std::string saved = folder.Path("jpeg.pdf");
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(saved.c_str())));
    auto reopened = doctest::Open(saved);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(ResizeImage(*ImageAt(*reopened, 5), 16, 16, false));
    EXPECT_EQ(FilterOf(*reopened), "DCTDecode");
    // Four bytes a pixel after decoding: the JPEG kept all its CMYK channels.
    EXPECT_EQ(Samples(*reopened).size(), 16u * 16u * 4u);
}

// Each refusal answers false, says why, and leaves the samples and the
// dictionary as they were.
struct Refusal {
    const char* name;
    std::string image;
    // Further objects, numbered from 6.
    std::vector<std::string> more;
    // Doubles, as ResizeImage is also tried with half a pixel and with NaN.
    double width, height;
    const char* reason; // empty: no log line at all
};

// Packs a large run of zeros so that the test file stays small. The buffer starts at zlib's
// worst-case size, which compress2 needs to be sure of room, and is then cut to the length really
// written.
std::string FlateZeros(size_t inCount) {
    std::string zeros(inCount, '\0');
    uLongf size = compressBound(uLong(inCount));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(zeros.data()), uLong(inCount), 9);
    packed.resize(size);
    return packed;
}

TEST_F(ResizeImageTest, RefusalsLeaveTheImageAsItWas) {
    // 4 * 4 * 3 bytes, a full RGB image. The short-data case takes 10 of them, the one-channel
    // Separation case 16.
    const std::string rgb4x4(48, '\x40');
    // 16400 x 16400 one-bit indices over CMYK: 33 MB of data, but the
    // 8-bit CMYK buffer would take more than 1 GiB.
    const std::string huge = testpdf::StreamObject(
        "/Type /XObject /Subtype /Image /Width 16400 /Height 16400 /BitsPerComponent 1 "
        "/ColorSpace [/Indexed /DeviceCMYK 1 <0000000000000000>] /Filter /FlateDecode",
        FlateZeros(size_t(2050) * 16400));
    // The huge image has rows of 16400 / 8 = 2050 bytes, but 16400 * 16400 * 4 = 1,075,840,000
    // bytes once widened, just over the 1,073,741,824 of 1 GiB. The target-limit case reaches the
    // same refusal from the other side: a tiny source, but 30000 * 30000 * 3 bytes to write. Lab
    // and Separation images are refused without a log line.
    const std::vector<Refusal> cases = {
        {"short data",
         ImageObject(4, 4, "/DeviceRGB", 8, rgb4x4.substr(0, 10)),
         {},
         2,
         2,
         "too short"},
        {"colour-key mask",
         ImageObject(4, 4, "/DeviceRGB", 8, rgb4x4, "/Mask [0 10 0 10 0 10]"),
         {},
         2,
         2,
         "colour-key Mask"},
        {"matte",
         ImageObject(4, 4, "/DeviceRGB", 8, rgb4x4, "/SMask 6 0 R"),
         {ImageObject(4, 4, "/DeviceGray", 8, std::string(16, '\x80'), "/Matte [0 0 0]")},
         2,
         2,
         "SMask with Matte"},
        {"buffer limit", huge, {}, 100, 100, "exceeds the resampling buffer limit"},
        {"target limit",
         ImageObject(4, 4, "/DeviceRGB", 8, rgb4x4),
         {},
         30000,
         30000,
         "exceeds the resampling buffer limit"},
        {"half a pixel",
         ImageObject(4, 4, "/DeviceRGB", 8, rgb4x4),
         {},
         0.5,
         100,
         "ResizeImage: invalid target size 0.5x100"},
        {"not a number",
         ImageObject(4, 4, "/DeviceRGB", 8, rgb4x4),
         {},
         std::nan(""),
         2,
         "invalid target size"},
        {"lab",
         ImageObject(4, 4, "[/Lab << /WhitePoint [0.95 1 1.09] >>]", 8, rgb4x4),
         {},
         2,
         2,
         ""},
        {"separation",
         ImageObject(4, 4,
                     "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 "
                     "[0] /N 1 >>]",
                     8, rgb4x4.substr(0, 16)),
         {},
         2,
         2,
         ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(c.image, c.more);
        ASSERT_TRUE(doc);
        // Taken before the call, so the comparisons below show whether a refusal came early enough
        // to leave no trace.
        const std::string before = Samples(*doc);
        const int32_t width = IntEntry(*doc, 5, "Width");
        const int32_t bits = IntEntry(*doc, 5, "BitsPerComponent");
        std::ostringstream log;
        testsupport::LogSinkGuard sink(&log);
        EXPECT_FALSE(ResizeImage(*ImageAt(*doc, 5), c.width, c.height, true));
        // The sink is put back before the checks, so the log holds just what was written while the
        // image was opened and resized.
        sink.restore();
        // An empty reason is a demand of its own: the log must then be empty, not merely lack a
        // certain text.
        if (*c.reason == '\0')
            EXPECT_EQ(log.str(), "");
        else
            EXPECT_NE(log.str().find(c.reason), std::string::npos) << log.str();
        EXPECT_EQ(Samples(*doc), before);
        EXPECT_EQ(IntEntry(*doc, 5, "Width"), width);
        EXPECT_EQ(IntEntry(*doc, 5, "BitsPerComponent"), bits);
    }
}

// A write that fails part-way (the temporary file the new data spills into
// may not grow past 2 MB here) raises, and the image keeps its samples,
// its encoding and its Indexed colour space. The limit is set in a process
// of its own: the test binary started again for this test (a fork of this
// process with its threads could wait for ever on a lock one of them held).
TEST_F(ResizeImageTest, AFailedWriteLeavesTheWholeImageAsItWas) {
    // In this style the child process runs the test again from its start up to EXPECT_EXIT, so the
    // document is built in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto doc = Open(ImageObject(2, 2, "6 0 R", 8, Bytes({0, 1, 1, 0})),
                    {"[/Indexed /DeviceGray 1 <10F0>]"});
    ASSERT_TRUE(doc);
    // Runs in the child alone. The size limit and the ignored signal hold for a whole process and
    // would disturb the tests that follow if they were set here in the parent.
    const auto failedWrite = [&] {
        auto image = ImageAt(*doc, 5);
        const std::string before = Samples(*doc);
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process. The limit is 2,097,152 bytes, while 3000 x 3000 gray samples are 9,000,000, so
        // the write can't finish.
        rlimit limit{2 << 20, 2 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool threw = false;
        try {
            ResizeImage(*image, 3000, 3000, false);
        } catch (const std::exception&) {
            threw = true;
        }
        SPdfObjRef space;
        // An exception is required first; a resize that succeeded would also change the samples.
        // Then the data, the width in the dictionary, the reference to object 6 and the width in
        // the image object must all be the old ones.
        const bool same =
            threw && Samples(*doc) == before && IntEntry(*doc, 5, "Width") == 2 &&
            doctest::Fetch(*doc, 5).getStream()->FetchRefWithKey("ColorSpace", space) &&
            space.mObjNum == 6 && image->GetWidth() == 2;
        // Leaves at once, without destructors or exit handlers, which could try to write under the
        // limit. The exit code carries the verdict to the parent.
        std::_Exit(same ? 0 : 1);
    };
    EXPECT_EXIT(failedWrite(), ::testing::ExitedWithCode(0), "");
}

} // namespace
