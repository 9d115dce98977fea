// The XMP thumbnail of an output: the first page at 36 pixels per inch.
#include "Output/Thumbnail.h"
#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "APDFLAPI/StartedRenderers.h"
#include "log_sink_guard.h"
#include "utils/string/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

// Renders the first page of small generated PDFs into a record and checks the pixel size, the JPEG
// data and what remains when nothing can be drawn. The size is read twice, from the record's
// "size" and from the picture itself: the "data" text goes through Base64Decode and then
// JpegFrameSize, so a record that disagrees with its own image fails. The test of the renderer
// started ahead also relies on the count of started renderers, which it resets before doing
// anything else.
std::string Base64Decode(const std::string& inText) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : inText) {
        const size_t value = kAlphabet.find(c);
        if (value == std::string::npos)
            break; // padding
        bits = bits << 6 | uint32_t(value);
        // Each character adds six bits, and a byte leaves once eight are waiting: "TWFu" takes the
        // count through 6, 12 to 4, 10 to 2 and 8 to 0, which gives three bytes. Bits already used
        // stay above the count, so the mask keeps them out of the next byte.
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(char(bits >> count & 0xFF));
        }
    }
    return out;
}

// Width and height from the first start-of-frame marker of a JPEG.
bool JpegFrameSize(const std::string& inJpeg, int& outWidth, int& outHeight) {
    const auto* p = reinterpret_cast<const uint8_t*>(inJpeg.data());
    // The first two bytes are the start-of-image marker, which has no length. The bound keeps p[i
    // + 8], the last byte read below, inside the data.
    for (size_t i = 2; i + 9 < inJpeg.size();) {
        if (p[i] != 0xFF)
            return false;
        const uint8_t marker = p[i + 1];
        const size_t length = size_t(p[i + 2]) << 8 | p[i + 3];
        if (marker == 0xC0 || marker == 0xC2) {
            // Marker, length and the sample precision fill five bytes, then height comes before
            // width, high byte first: 01 90 is 400.
            outHeight = p[i + 5] << 8 | p[i + 6];
            outWidth = p[i + 7] << 8 | p[i + 8];
            return true;
        }
        // The length counts its own two bytes but not the marker's two, so a length of 16 moves on
        // by 18.
        i += 2 + length;
    }
    return false;
}

TEST(Thumbnail, FirstPageAtHalfAPixelPerPoint) {
    doctest::TempFolder folder;
    const std::string content = "0 0 1 rg 0 0 600 800 re f";
    const std::string path = folder.Write(
        "page.pdf", testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] "
                                       "/Contents 4 0 R >>",
                                       testpdf::StreamObject("", content)}));
    umessage record;
    RenderThumbnail(UFileSpecCore(path.c_str()), record);
    int64_t width = 0, height = 0;
    ASSERT_TRUE(record.get_int64("size", 0, width) && record.get_int64("size", 1, height));
    // At 36 pixels per inch a point is half a pixel: 600 x 800 points give 300 x 400 pixels.
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 400);
    const std::string jpeg = Base64Decode(record.string_value("data").str());
    int w = 0, h = 0;
    ASSERT_TRUE(JpegFrameSize(jpeg, w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
}

// A renderer started ahead for the thumbnail is taken by it and draws the
// same picture.
TEST(Thumbnail, ARendererStartedAheadDrawsTheSameThumbnail) {
    // Renderers left over from earlier would spoil the counts of 1 and 0 below.
    APDFLAPI::EndStartedRenderers();
    doctest::TempFolder folder;
    const std::string path = folder.Write(
        "page.pdf",
        testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
                           "/Contents 4 0 R >>",
                           testpdf::StreamObject("", "0.2 0.6 0.1 rg 20 20 200 100 re f "
                                                     "0 0 1 0 k 100 50 150 120 re f")}));
    umessage own;
    RenderThumbnail(UFileSpecCore(path.c_str()), own);
    ASSERT_FALSE(own.string_value("data").empty());
    ASSERT_NE(StartThumbnailRendererAhead(), 0u);
    EXPECT_EQ(APDFLAPI::StartedRendererCount(), 1);
    umessage ahead;
    RenderThumbnail(UFileSpecCore(path.c_str()), ahead);
    // The count must fall back to 0; otherwise equal pictures could come from a renderer made
    // afresh.
    EXPECT_EQ(APDFLAPI::StartedRendererCount(), 0);
    for (int i = 0; i < 2; ++i) {
        int64_t a = 0, b = 0;
        EXPECT_TRUE(own.get_int64("size", i, a) && ahead.get_int64("size", i, b));
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(ahead.string_value("data"), own.string_value("data"));
}

TEST(Thumbnail, AFileThatDoesNotDrawLeavesTheRecordEmpty) {
    std::ostringstream log;
    // The guard gets the stream's address, so the stream is declared first and outlives it.
    testsupport::LogSinkGuard capture(&log);
    doctest::TempFolder folder;
    umessage record;
    RenderThumbnail(UFileSpecCore(folder.Write("broken.pdf", "%PDF-1.4\nnothing here").c_str()),
                    record);
    EXPECT_TRUE(record.empty());
    EXPECT_NE(log.str().find("RenderThumbnail"), std::string::npos);
}

} // namespace
