// The JPEG writer against the outside codec: cjpeg encodes the same PPM with
// the same settings, djpeg decodes both, and the pixels must be equal.
#include "Output/JpegWriter.h"
#include "EngineTestSupport.h"

#include <boost/gil/image.hpp>
#include <boost/gil/typedefs.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

using enginetest::TempFolder;

namespace {

// The fixed seed makes the noise image identical on every run. Without noise, red ramps along x
// and green along y, from 0 to 255.
boost::gil::rgb8_image_t TestImage(int width, int height, bool noise) {
    boost::gil::rgb8_image_t image(width, height);
    auto view = boost::gil::view(image);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With width 17, x = 8 gives 2040 / 16 = 127 and x = 16 gives 255. At width 1 the max
            // keeps the divisor at 1, so red is 0 instead of a division by zero.
            uint8_t r = noise ? uint8_t(random()) : uint8_t(x * 255 / std::max(1, width - 1));
            uint8_t g = noise ? uint8_t(random()) : uint8_t(y * 255 / std::max(1, height - 1));
            uint8_t b = noise ? uint8_t(random()) : uint8_t((x + y) & 0xFF);
            view(x, y) = boost::gil::rgb8_pixel_t(r, g, b);
        }
    return image;
}

// A file that cannot be opened yields an empty string, not an error, so callers must check for
// that.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes row by row, so padding between the view's rows never reaches the file; a PPM holds
// tightly packed RGB triples.
void WritePPM(const std::string& path, const boost::gil::rgb8c_view_t& view) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << view.width() << " " << view.height() << "\n255\n";
    for (int y = 0; y < view.height(); ++y)
        out.write(reinterpret_cast<const char*>(&view(0, y)), view.width() * 3);
}

// Returns the raw status of std::system, which callers only compare with 0.
int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

} // namespace

TEST(JpegWriter, MatchesTheOutsideCodec) {
    TempFolder folder;
    struct Case {
        int width, height;
        bool noise;
        int quality;
    } cases[] = {{1, 1, false, 75}, {17, 9, false, 75}, {300, 200, true, 75}, {64, 48, false, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        boost::gil::rgb8_image_t image = TestImage(c.width, c.height, c.noise);
        auto view = boost::gil::const_view(image);
        uint64_t length = 0;
        std::unique_ptr<uint8_t[]> jpeg(JpegWriter(view, c.quality, length));
        // Must stop the test here: with a length below 2, the unsigned length - 2 would wrap to a
        // huge index.
        ASSERT_GE(length, 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8); // SOI
        EXPECT_EQ(jpeg[length - 2], 0xFF);
        EXPECT_EQ(jpeg[length - 1], 0xD9); // EOI
        if (c.noise)
            EXPECT_GT(length, 32768u); // several staging chunks, in order
        const std::string dir = folder.path() + "/";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before djpeg opens the file.
        std::ofstream(dir + "ours.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.get()), std::streamsize(length));
        WritePPM(dir + "in.ppm", view);
        ASSERT_EQ(RunCommand("cjpeg -quality " + std::to_string(c.quality) +
                             " -baseline -outfile " + dir + "theirs.jpg " + dir + "in.ppm"),
                  0)
            << "cjpeg (libjpeg-turbo-progs) is needed";
        ASSERT_EQ(RunCommand("djpeg -pnm -outfile " + dir + "ours.ppm " + dir + "ours.jpg"), 0);
        ASSERT_EQ(RunCommand("djpeg -pnm -outfile " + dir + "theirs.ppm " + dir + "theirs.jpg"), 0);
        std::string ours = ReadFile(dir + "ours.ppm");
        // Two unreadable outputs would both be empty and compare equal, so this rules out a false
        // match.
        ASSERT_FALSE(ours.empty());
        // Compares whole files, so the PPM headers with the sizes must match too. A plain bool
        // keeps binary data out of the failure message.
        EXPECT_TRUE(ours == ReadFile(dir + "theirs.ppm"));
    }
}

TEST(JpegWriter, RefusesSizesTheEncoderCannotTake) {
    // A view over no pixels; its size alone is refused before the encoder
    // starts, so the library never gets to end the process.
    uint8_t pixel[3] = {0, 0, 0};
    auto at = reinterpret_cast<const boost::gil::rgb8_pixel_t*>(pixel);
    // Covers a zero on each side, one past the accepted 65500, and an oversized height.
    struct Case {
        std::ptrdiff_t width, height;
    } cases[] = {{0, 1}, {1, 0}, {65501, 1}, {1, 70000}};
    for (const Case& c : cases) {
        // The row stride of 0 puts every row at the same address. Only three bytes back the view,
        // so a width of 65501 must be refused before any pixel is read.
        auto view = boost::gil::interleaved_view(c.width, c.height, at, 0);
        uint64_t length = 0;
        EXPECT_THROW(JpegWriter(view, 75, length), std::invalid_argument)
            << c.width << "x" << c.height;
    }
    // The largest side taken encodes.
    boost::gil::rgb8_image_t strip = TestImage(65500, 1, false);
    uint64_t length = 0;
    EXPECT_NO_THROW(
        std::unique_ptr<uint8_t[]>(JpegWriter(boost::gil::const_view(strip), 75, length)));
    // It started at 0, so a positive value shows the call reported its output size.
    EXPECT_GT(length, 0u);
}
