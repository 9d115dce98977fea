// Text watermarks in renders: stamped on every page at the opacity, never
// written into the caller's file.
#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/Watermark.h"
#include "render_fixtures.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFCommandStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include <fstream>
#include <png.h>
#include <sstream>
#include <zlib.h>

namespace watermark_test {

using namespace APDFLAPI;
using adaptertest::Scratch;

namespace {
// Pixels of the image that are not white.
int64_t Marked(const Image& inImage) {
    int64_t count = 0;
    for (int32_t y = 0; y < inImage.height; ++y)
        for (int32_t x = 0; x < inImage.width * inImage.channels; ++x)
            count += inImage.row(y)[x] != 255;
    return count;
}
std::string FileText(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A PNG file of inWidth × inHeight pixels of inChannels (3: RGB, 4: RGBA)
// filled by inPixel(x, y, sample).
template <class F>
void WritePng(const std::string& inPath, int inWidth, int inHeight, int inChannels, F inPixel) {
    FILE* file = fopen(inPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, inWidth, inHeight, 8,
                 inChannels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(inWidth * inChannels));
    for (int y = 0; y < inHeight; ++y) {
        for (int x = 0; x < inWidth; ++x)
            for (int c = 0; c < inChannels; ++c)
                row[std::size_t(x * inChannels + c)] = png_byte(inPixel(x, y, c));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

std::array<int, 3> PixelAt(const Image& inImage, int32_t inX, int32_t inY) {
    const uint8_t* p = inImage.row(inY) + inX * inImage.channels;
    return {p[0], p[1], p[2]};
}

RGBImagePtr Render(const std::string& inPdf, int32_t inPage, const WatermarkSettings& inSettings) {
    PageBoxRecord box;
    RGBImagePtr image;
    APDFLENGINE::instance()->renderPageRGB(inPdf.c_str(), "", inPage, RenderSize{72, -1.0}, {}, {},
                                           {}, {}, RenderPlain, box, image, inSettings);
    return image;
}

void ExpectNear(const std::array<int, 3>& inActual, const std::array<int, 3>& inExpected) {
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(inActual[c], inExpected[c], 12)
            << inActual[0] << " " << inActual[1] << " " << inActual[2];
}

} // namespace

TEST(AdapterWatermark, TextOnEveryPageAtTheOpacity) {
    Scratch scratch;
    const std::string pdf =
        scratch.pdf("blank", "%!PS\n<< /PageSize [400 300] >> setpagedevice\nshowpage\nshowpage\n");
    ASSERT_FALSE(pdf.empty());
    const std::string before = FileText(pdf);
    WatermarkSettings settings;
    settings.text = "PROOF";
    settings.opacity = 0.5;
    for (int32_t page = 0; page < 2; ++page) {
        PageBoxRecord box;
        RGBImagePtr plain, stamped;
        APDFLENGINE::instance()->renderPageRGB(pdf.c_str(), "", page, RenderSize{72, -1.0}, {}, {},
                                               {}, {}, RenderPlain, box, plain, {});
        APDFLENGINE::instance()->renderPageRGB(pdf.c_str(), "", page, RenderSize{72, -1.0}, {}, {},
                                               {}, {}, RenderPlain, box, stamped, settings);
        ASSERT_TRUE(plain && stamped);
        EXPECT_EQ(Marked(*plain), 0);
        EXPECT_GT(Marked(*stamped), 1000) << page;
        // Half opacity: black text shows as mid grey, never black.
        const auto darkest = *std::min_element(stamped->pixels.begin(), stamped->pixels.end());
        EXPECT_GT(darkest, 100);
        EXPECT_LT(darkest, 160);
        // The text's centre region is marked: the watermark is centred.
        int64_t centre = 0;
        for (int32_t y = 120; y < 180; ++y)
            for (int32_t x = 150; x < 250; ++x)
                centre += stamped->row(y)[x * 3] != 255;
        EXPECT_GT(centre, 100);
    }
    EXPECT_EQ(FileText(pdf), before);

    // The stamp sits in a "Watermark" marked-content sequence.
    apdfl::document doc(pdf.c_str(), "");
    ASSERT_TRUE(ApplyWatermark(doc.get(), settings));
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*doc.get()->GetCatalog()->GetPageAt(1), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    EXPECT_NE(text.str().find("/Watermark BMC"), std::string::npos) << text.str();
    EXPECT_FALSE(ApplyWatermark(doc.get(), WatermarkSettings{}));
}

TEST(AdapterWatermark, ImageWithItsAlphaOnEveryPageAtTheOpacity) {
    Scratch scratch;
    const std::string pdf =
        scratch.pdf("blank", "%!PS\n<< /PageSize [400 300] >> setpagedevice\nshowpage\nshowpage\n");
    ASSERT_FALSE(pdf.empty());
    // Left half opaque red, right half fully transparent.
    const std::string png = scratch.file("mark.png");
    WritePng(png, 40, 40, 4, [](int x, int, int c) {
        return c == 0 ? 255 : c == 3 ? (x < 20 ? 255 : 0) : 0;
    });
    const std::string before = FileText(pdf);
    WatermarkSettings settings;
    settings.text = "";
    settings.image = png.c_str();
    struct Case {
        double opacity;
        std::array<int, 3> left;
    };
    for (const Case& k : {Case{0.5, {255, 128, 128}}, Case{1.0, {255, 0, 0}}}) {
        settings.opacity = k.opacity;
        for (int32_t page = 0; page < 2; ++page) {
            SCOPED_TRACE(testing::Message() << "opacity " << k.opacity << " page " << page);
            const RGBImagePtr image = Render(pdf, page, settings);
            ASSERT_TRUE(image);
            // The square image covers the 400 × 300 box by its width.
            ExpectNear(PixelAt(*image, 5, 5), k.left);
            ExpectNear(PixelAt(*image, 195, 295), k.left);
            ExpectNear(PixelAt(*image, 205, 150), {255, 255, 255});
        }
    }
    EXPECT_EQ(FileText(pdf), before);

    apdfl::document doc(pdf.c_str(), "");
    ASSERT_TRUE(ApplyWatermark(doc.get(), settings));
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*doc.get()->GetCatalog()->GetPageAt(1), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    EXPECT_NE(text.str().find("/Watermark BMC"), std::string::npos) << text.str();
    // Full opacity adds no graphics state.
    EXPECT_EQ(text.str().find(" gs"), std::string::npos) << text.str();
}

TEST(AdapterWatermark, SquareImageOnAPortraitPageOverflowsLeftAndRightEqually) {
    Scratch scratch;
    const std::string pdf =
        scratch.pdf("blank", "%!PS\n<< /PageSize [200 400] >> setpagedevice\nshowpage\n");
    ASSERT_FALSE(pdf.empty());
    // No alpha: opaque. Quarters blue, yellow, green, blue from left to right;
    // the page shows the middle half.
    const std::string png = scratch.file("mark.png");
    WritePng(png, 40, 40, 3, [](int x, int, int c) {
        const bool outer = x < 10 || x >= 30;
        const bool leftMiddle = x >= 10 && x < 20;
        if (outer)
            return c == 2 ? 255 : 0;
        return c == 1 ? 255 : (leftMiddle && c == 0 ? 255 : 0);
    });
    WatermarkSettings settings;
    settings.image = png.c_str();
    settings.opacity = 1.0;
    const RGBImagePtr image = Render(pdf, 0, settings);
    ASSERT_TRUE(image);
    // Image 400 × 400 at x = -100: page x 0..100 is yellow, 100..200 green.
    ExpectNear(PixelAt(*image, 3, 200), {255, 255, 0});
    ExpectNear(PixelAt(*image, 97, 5), {255, 255, 0});
    ExpectNear(PixelAt(*image, 103, 395), {0, 255, 0});
    ExpectNear(PixelAt(*image, 196, 200), {0, 255, 0});
}

TEST(AdapterWatermark, UnusableImageFilesStampNothing) {
    Scratch scratch;
    const std::string pdf =
        scratch.pdf("blank", "%!PS\n<< /PageSize [200 100] >> setpagedevice\nshowpage\n");
    ASSERT_FALSE(pdf.empty());
    const std::string good = scratch.file("good.png");
    WritePng(good, 8, 8, 4, [](int, int, int) { return 200; });
    const std::string bytes = FileText(good);
    // A header that promises 60000 × 60000 pixels over a few bytes of data.
    std::string huge = bytes;
    for (int i = 16; i < 24; ++i)
        huge[std::size_t(i)] = "\x00\x00\xEA\x60\x00\x00\xEA\x60"[i - 16];
    // With a correct checksum, so that the size check itself refuses it.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    for (int i = 0; i < 4; ++i)
        huge[std::size_t(29 + i)] = char((crc >> (24 - 8 * i)) & 0xFF);
    scratch.write("truncated.png", bytes.substr(0, bytes.size() / 2));
    scratch.write("text.png", "this is no image");
    scratch.write("huge.png", huge);
    scratch.write("empty.png", "");
    for (const char* name : {"missing.png", "truncated.png", "text.png", "huge.png", "empty.png"}) {
        SCOPED_TRACE(name);
        apdfl::document doc(pdf.c_str(), "");
        ASSERT_TRUE(doc.isOpen());
        WatermarkSettings settings;
        settings.image = scratch.file(name).c_str();
        EXPECT_FALSE(ApplyWatermark(doc.get(), settings));
        const RGBImagePtr image = Render(pdf, 0, settings);
        ASSERT_TRUE(image);
        EXPECT_EQ(Marked(*image), 0);
    }
    // A path of two characters or fewer is no image.
    apdfl::document doc(pdf.c_str(), "");
    WatermarkSettings settings;
    settings.image = "ab";
    EXPECT_FALSE(ApplyWatermark(doc.get(), settings));
}

TEST(AdapterWatermark, TextIsCentredByItsOwnGlyphWidths) {
    Scratch scratch;
    const std::string pdf =
        scratch.pdf("blank", "%!PS\n<< /PageSize [400 300] >> setpagedevice\nshowpage\n");
    ASSERT_FALSE(pdf.empty());
    // Narrow, wide and mixed glyphs: an average advance would move the first
    // two tens of points off the centre.
    for (const char* text : {"iiiiiiii", "WWWW", "PROOF"}) {
        SCOPED_TRACE(text);
        WatermarkSettings settings;
        settings.text = text;
        settings.opacity = 1.0;
        const RGBImagePtr image = Render(pdf, 0, settings);
        ASSERT_TRUE(image);
        // The centre of the ink's bounding box (the text is turned, so the
        // box of the turned glyph box is centred as well).
        int32_t left = image->width, right = -1, top = image->height, bottom = -1;
        for (int32_t y = 0; y < image->height; ++y)
            for (int32_t x = 0; x < image->width; ++x)
                if (image->row(y)[x * 3] < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0);
        EXPECT_NEAR((left + right) / 2.0, 200, 6);
        EXPECT_NEAR((top + bottom) / 2.0, 150, 6);
    }
}

// The text is black in RGB, so a CMYK render puts it on the process plates,
// not on the black plate alone; and a page that cannot be stamped stops the
// stamping there, the render going on with the pages already stamped.
TEST(AdapterWatermark, TextReachesTheProcessPlatesAndSurvivesALaterFailure) {
    Scratch scratch;
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents ";
    scratch.write("stamp.pdf", adaptertest::BuildPdf({
                                   "<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                   page + "5 0 R >>",
                                   page + "6 0 R >>",
                                   adaptertest::Stream("", "0 0 1 1 re f"),
                                   // Content whose data cannot be decoded.
                                   adaptertest::Stream("/Filter /FlateDecode", "not deflated"),
                               }));
    WatermarkSettings settings;
    settings.text = "PROOF";
    settings.opacity = 1;

    apdfl::document doc(scratch.file("stamp.pdf").c_str(), "");
    ASSERT_TRUE(doc.isOpen());
    EXPECT_TRUE(ApplyWatermark(doc.get(), settings)); // page 0 was stamped
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*doc.get()->GetCatalog()->GetPageAt(0), commands);
    std::ostringstream text;
    FM::writeCommandStream(text, commands);
    EXPECT_NE(text.str().find("0 0 0 rg"), std::string::npos) << text.str();

    PageBoxRecord box;
    CMYKImagePtr image;
    {
        PDFLRenderer renderer(scratch.file("stamp.pdf").c_str(), "", {}, {}, {}, settings);
        image = renderer.pageAsCMYK(0, RenderSize{72, -1.0}, false, box);
        ASSERT_TRUE(image) << renderer.lastError();
    }
    std::array<int64_t, 4> inked{};
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x)
            for (int c = 0; c < 4; ++c)
                inked[size_t(c)] += image->row(y)[x * 4 + c] > 64;
    for (int c = 0; c < 4; ++c)
        EXPECT_GT(inked[size_t(c)], 500) << "plate " << c;
}

} // namespace watermark_test
