// The image fix checked by other programs on the files of
// tests/data/fixing/image_fixtures.py: pdfimages reports the new size, 8
// bits and the encoding; the pixels pdfimages extracts keep the corners of
// a 2 x 2 image made 3 x 3; Ghostscript renders every fixed page like the
// original (a CMYK JPEG whose inversion flipped would not); qpdf finds
// every output sound.
#include "Fixing/CPdfOverprintFixer.h"
#include "Fixing/ImageResampler.h"
#include "ImageFixSupport.h"
#include "run_program.h"

#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Resources/LPdfResources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <sstream>

namespace image_fix_oracles_test {

using namespace imagefix;
using pdfroundtrip::RunProgram;

namespace {

// Both readers below fill this with rows from the top down, channels interleaved, one byte a
// sample, so sample c of pixel (x, y) sits at (y * width + x) * channels + c. A picture that can't
// be read comes back default-made, with zero sizes and no pixels.
struct Raster {
    int64_t width = 0, height = 0, channels = 0;
    std::string pixels;
};

// A binary PPM (P6) as Ghostscript's ppmraw device writes it (with a
// comment line).
Raster ReadPpm(const std::string& inPath) {
    Raster raster;
    std::istringstream in(doctest::ReadFile(inPath));
    std::string magic;
    int max = 0;
    in >> magic;
    // Comment lines may follow the magic number.
    while (in >> std::ws && in.peek() == '#')
        in.ignore(1 << 20, '\n');
    in >> raster.width >> raster.height >> max;
    // The number extraction stops in front of the one whitespace byte that ends the header. That
    // byte has to go before the raw read, or every sample would land one place late.
    in.get();
    if (magic != "P6" || max != 255)
        return Raster();
    raster.channels = 3;
    raster.pixels.resize(size_t(raster.width * raster.height * 3));
    in.read(raster.pixels.data(), std::streamsize(raster.pixels.size()));
    return raster;
}

// Each byte passes through uint8_t first because char may be signed: 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the upper bits. The bytes 00 00 01 2C give 300. The caller must make sure
// that four bytes exist at inAt.
uint32_t BigEndian(const std::string& inBytes, size_t inAt) {
    return uint32_t(uint8_t(inBytes[inAt])) << 24 | uint32_t(uint8_t(inBytes[inAt + 1])) << 16 |
           uint32_t(uint8_t(inBytes[inAt + 2])) << 8 | uint32_t(uint8_t(inBytes[inAt + 3]));
}

// An 8-bit gray or RGB PNG without interlace, as pdfimages -png writes it.
Raster ReadPng(const std::string& inPath) {
    const std::string png = doctest::ReadFile(inPath);
    Raster raster;
    std::string packed;
    // Skips the 8-byte signature and then walks the chunks. A chunk is a 4-byte length, a 4-byte
    // type, the data and a 4-byte CRC, so it takes 12 bytes more than its data; the loop ends once
    // fewer than 12 are left.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = BigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        // The length comes from the file, so it is held against the real size before the data is
        // used.
        if (at + 12 + length > png.size())
            return Raster();
        if (type == "IHDR") {
            raster.width = BigEndian(png, at + 8);
            raster.height = BigEndian(png, at + 12);
            // The IHDR data starts at at + 8: width, height, then bit depth at + 16, colour type
            // at + 17 and interlace at + 20. Colour type 0 is gray and 2 is RGB; palette and alpha
            // types are turned away, as the unfiltering below has no handling for them.
            const int colour = uint8_t(png[at + 17]);
            if (uint8_t(png[at + 16]) != 8 || uint8_t(png[at + 20]) != 0 ||
                (colour != 0 && colour != 2))
                return Raster();
            raster.channels = colour == 2 ? 3 : 1;
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream and can be cut anywhere, so they are
            // joined before inflating instead of being inflated one by one.
            packed += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // Bytes of one row of samples. The inflated data has one byte more per row, the filter type in
    // front, hence stride + 1 below.
    const size_t stride = size_t(raster.width * raster.channels);
    std::string rows((stride + 1) * size_t(raster.height), '\0');
    uLongf size = uLongf(rows.size());
    // A zero stride means that no usable IHDR was seen, so there is nothing to decode into.
    if (stride == 0 ||
        uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                   reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK)
        return Raster();
    const size_t bpp = size_t(raster.channels);
    std::string out(stride * size_t(raster.height), '\0');
    for (size_t y = 0; y < size_t(raster.height); ++y) {
        const int filter = rows[y * (stride + 1)];
        const uint8_t* in = reinterpret_cast<const uint8_t*>(&rows[y * (stride + 1) + 1]);
        uint8_t* line = reinterpret_cast<uint8_t*>(&out[y * stride]);
        // Points into the output, at the row already decoded: PNG filters predict from finished
        // samples, not from filtered ones. The first row has no row above and uses zeros.
        const uint8_t* up = y > 0 ? line - stride : nullptr;
        for (size_t x = 0; x < stride; ++x) {
            // The neighbours are the same channel of the pixel to the left (a), above (b) and
            // above left (c). Outside the image they count as 0.
            const int a = x >= bpp ? line[x - bpp] : 0;
            const int b = up ? up[x] : 0;
            const int c = up && x >= bpp ? up[x - bpp] : 0;
            int predicted = 0;
            // Filter types 1 to 4 are Sub, Up, Average and Paeth; type 0 leaves the prediction at
            // 0, which copies the byte.
            if (filter == 1)
                predicted = a;
            else if (filter == 2)
                predicted = b;
            else if (filter == 3)
                predicted = (a + b) / 2;
            else if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                // Takes the neighbour nearest to a + b - c, with ties going to a, then b, then c
                // as PNG demands. For a = 10, b = 20, c = 10 the estimate is 20, the distances are
                // 10, 0 and 10, and b is chosen.
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The sum wraps modulo 256, as the filter's subtraction did: 250 + 10 gives 4.
            line[x] = uint8_t(in[x] + predicted);
        }
    }
    raster.pixels = out;
    return raster;
}

// Uses EXPECT and not ASSERT because a function that returns a value can't hold a fatal assertion.
// The test therefore goes on after a failed program, and callers check what they read from the
// result.
std::string Must(const std::vector<std::string>& inArgv) {
    const pdfroundtrip::ProgramResult result = RunProgram(inArgv);
    EXPECT_TRUE(result.started) << inArgv[0] << " is not installed";
    EXPECT_EQ(result.exitCode, 0) << inArgv[0] << ": " << result.output;
    return result.output;
}

// The last line of pdfimages -list, split into words.
std::vector<std::string> ImageLine(const std::string& inPdf) {
    // Blank lines are passed over, so the result is the row of the last image listed. The caller
    // checks the number of words before it picks columns by index.
    std::istringstream lines(Must({"pdfimages", "-list", inPdf}));
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty())
            last = line;
    std::istringstream words(last);
    std::vector<std::string> out;
    for (std::string w; words >> w;)
        out.push_back(w);
    return out;
}

// Both the original and the fixed file go through here at the same 144 dpi, two pixels to a point,
// so their rasters can be compared byte by byte.
Raster Render(const std::string& inPdf, const std::string& inOut) {
    Must({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r144", "-o", inOut,
          inPdf});
    return ReadPpm(inOut);
}

class ImageFixOracles : public ::testing::Test {
  protected:
    // Runs before each test, since gtest builds a new fixture object for every one; the PDFs are
    // written afresh into the test's own folder.
    void SetUp() override {
        const std::string script = std::string(TS_TEST_DATA_DIR) + "/fixing/image_fixtures.py";
        Must({pdfroundtrip::kPython3, script, folder.Path("in")});
    }
    std::string In(const std::string& inName) { return folder.Path("in/" + inName); }

    doctest::TempFolder folder;
};

struct Fixture {
    const char* file;
    const char* colour; // pdfimages' colour column after the fix
    const char* encoding;
};

// Each fixture goes through the whole path: read the commands, fix, save, then let qpdf, pdfimages
// and Ghostscript judge the saved file. The four files cover a gray image with a Decode array, an
// Indexed one, an ICC one and a CMYK JPEG.
TEST_F(ImageFixOracles, FixedImagesKeepTheirLookAtTheTargetSize) {
    const std::vector<Fixture> fixtures = {
        {"gray1-decode.pdf", "gray", "image"},
        {"indexed-rgb.pdf", "rgb", "image"},
        {"icc-cmyk.pdf", "icc", "image"},
        {"cmyk-jpeg.pdf", "cmyk", "jpeg"},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        auto doc = doctest::Open(In(f.file));
        ASSERT_TRUE(doc);
        LPdfPage& page = *doc->GetCatalog()->GetPageAt(0);
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(page, commands);
        FM::GraphicState tracker;
        // The page's resources must be on the tracker before its commands are processed; the
        // matching pop follows the fix.
        tracker.PushResources(page.GetResources());
        ASSERT_TRUE(CPdfOverprintFixer::FixHighDPIImages(commands, tracker, 200, false));
        tracker.PopResources();
        const std::string out = folder.Path(std::string("fixed-") + f.file);
        ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str())));

        Must({"qpdf", "--check", out});
        const std::vector<std::string> line = ImageLine(out);
        // Fatal, because the columns below are picked by position and a shorter line would be read
        // past its end.
        ASSERT_GE(line.size(), 10u);
        EXPECT_EQ(line[3], "200"); // width
        EXPECT_EQ(line[4], "200"); // height
        EXPECT_EQ(line[5], f.colour);
        EXPECT_EQ(line[7], "8"); // bits per component
        EXPECT_EQ(line[8], f.encoding);

        const Raster before = Render(In(f.file), folder.Path("before.ppm"));
        const Raster after = Render(out, folder.Path("after.ppm"));
        ASSERT_GT(before.pixels.size(), 0u);
        // Fatal as well: the loop indexes both rasters with the size of the first.
        ASSERT_EQ(before.pixels.size(), after.pixels.size());
        double sum = 0;
        for (size_t i = 0; i < before.pixels.size(); ++i)
            sum += std::abs(int(uint8_t(before.pixels[i])) - int(uint8_t(after.pixels[i])));
        // Mean absolute difference per sample on the 0 to 255 scale. Resampling may blur edges a
        // little, which this allows, while a large area with wrong colours pushes the mean past
        // the bound: a tenth of the samples off by 100 already gives 10.
        const double mean = sum / double(before.pixels.size());
        // Goes into gtest's XML report, so the measured value can be seen even when the test
        // passes.
        RecordProperty(std::string("mean_difference_") + f.file, std::to_string(mean));
        EXPECT_LT(mean, 2.0);
    }
}

TEST_F(ImageFixOracles, TheExtractedPixelsOfATwoByTwoImageMadeThreeByThreeKeepItsCorners) {
    auto doc = doctest::Open(In("rgb-2x2.pdf"));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ResizeImage(*ImageAt(*doc, 5), 3, 3, false));
    const std::string out = folder.Path("rgb-3x3.pdf");
    ASSERT_TRUE(doc->SavePDFDocAs(UFileSpecCore(out.c_str())));
    Must({"qpdf", "--check", out});
    Must({"pdfimages", "-png", out, folder.Path("px")});
    const Raster raster = ReadPng(folder.Path("px-000.png"));
    // The sizes are checked fatally because the index sums below assume rows of 3 pixels with 3
    // channels.
    ASSERT_EQ(raster.width, 3);
    ASSERT_EQ(raster.height, 3);
    ASSERT_EQ(raster.channels, 3);
    const int corners[4][3] = {{10, 20, 30}, {110, 121, 131}, {50, 61, 70}, {201, 210, 223}};
    // Positions as {x, y}, in the order of the colours above. {2, 0} is the top right pixel and
    // starts at byte (0 * 3 + 2) * 3 = 6.
    const int at[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(uint8_t(raster.pixels[size_t((at[k][1] * 3 + at[k][0]) * 3 + c)]),
                      corners[k][c]);
    // Red of the middle pixel, at byte 12. It lies halfway between all four source pixels: 371 / 4
    // = 92.75, and the expected value is the truncated 92.
    EXPECT_EQ(uint8_t(raster.pixels[size_t((1 * 3 + 1) * 3)]), (10 + 110 + 50 + 201) / 4);
}

} // namespace

} // namespace image_fix_oracles_test
