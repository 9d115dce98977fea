// The EPS preview: the TIFF section of a DOS EPS file decoded as libtiff's
// own tools see it; every damaged or missing preview a null image with one
// of the reader's texts.
#include "pdfInspector/EpsPreview.h"
#include "pdfInspector/TIFFRenderer.h"
#include "render_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

namespace eps_preview_test {

std::string fixture(const std::string& inName) {
    return std::string(TS_PREVIEW_FIXTURES) + "/" + inName;
}

std::string readBytes(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put32(std::string& ioBytes, std::size_t inAt, uint32_t inValue) {
    for (int i = 0; i < 4; ++i)
        ioBytes[inAt + i] = char((inValue >> (8 * i)) & 0xFF);
}

// A DOS EPS header in front of a TIFF section.
std::string dosEps(const std::string& inTiff) {
    std::string bytes(30, '\0');
    bytes[0] = char(0xC5), bytes[1] = char(0xD0), bytes[2] = char(0xD3), bytes[3] = char(0xC6);
    put32(bytes, 20, 30);
    put32(bytes, 24, uint32_t(inTiff.size()));
    return bytes + inTiff;
}

// A little-endian TIFF of one RGB strip that claims the given size but holds
// 12 bytes of pixels.
std::string claimingTiff(uint32_t inWidth, uint32_t inHeight) {
    std::string tiff("II*\0\x08\0\0\0", 8);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const Entry entries[] = {{256, 4, 1, inWidth}, {257, 4, 1, inHeight}, {258, 3, 1, 8},
                             {259, 3, 1, 1},       {262, 3, 1, 2},        {273, 4, 1, 0},
                             {277, 3, 1, 3},       {278, 4, 1, inHeight}, {279, 4, 1, 12}};
    const uint16_t count = std::size(entries);
    const uint32_t data = 8 + 2 + count * 12 + 4;
    tiff += std::string(reinterpret_cast<const char*>(&count), 2);
    for (Entry e : entries) {
        if (e.tag == 273)
            e.value = data;
        tiff += std::string(reinterpret_cast<const char*>(&e.tag), 2);
        tiff += std::string(reinterpret_cast<const char*>(&e.type), 2);
        tiff += std::string(reinterpret_cast<const char*>(&e.count), 4);
        tiff += std::string(reinterpret_cast<const char*>(&e.value), 4);
    }
    tiff += std::string(4, '\0');
    return tiff + std::string(12, '\x7f');
}

std::string previewError(const std::string& inBytes) {
    std::istringstream stream(inBytes);
    try {
        readEpsPreview(stream);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "decoded";
}

} // namespace eps_preview_test

using namespace eps_preview_test;

TEST(EpsPreview, TheTiffSectionDecodesAsLibtiffsToolsSeeIt) {
    const QImage expected(QString::fromStdString(fixture("preview.ppm")));
    ASSERT_FALSE(expected.isNull()) << "fixture missing";
    std::ifstream size(fixture("preview.size"));
    int width = 0, height = 0;
    ASSERT_TRUE(size >> width >> height) << "fixture missing";

    TIFFRenderer renderer(UFileSpecCore(fixture("dos.eps").c_str()));
    inspectortest::Recorder recorder;
    recorder.connect(renderer);
    renderer.queueRGB(0, {}, {}, {}, {}, 144, 1);
    const auto got = recorder.signalsSoFar();
    ASSERT_EQ(got.size(), 1u);
    const QImage image = got[0].picture;
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    EXPECT_EQ(got[0].width, float(width));
    EXPECT_EQ(got[0].height, float(height));
    EXPECT_EQ(image, expected.convertToFormat(QImage::Format_RGB888));
    // No plates and no single renders for an EPS.
    APDFLAPI::Separations plates;
    renderer.renderSeparations(0, false, {}, {}, {}, 144, plates);
    EXPECT_TRUE(plates.empty());
    EXPECT_TRUE(renderer.renderRGB(0, {}, {}, {}, {}, 144, 0).isNull());
}

TEST(EpsPreview, DamagedOrMissingPreviewsAreNullImages) {
    const std::string dos = readBytes(fixture("dos.eps"));
    ASSERT_GT(dos.size(), 30u) << "fixture missing";
    const auto patched = [&](std::size_t at, uint32_t value) {
        std::string bytes = dos;
        put32(bytes, at, value);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"plain EPS", readBytes(fixture("patches.eps")), "not a valid tiff"},
        {"zero-length file", readBytes(fixture("empty.eps")), "not a valid tiff"},
        {"header cut short", dos.substr(0, 29), "not a valid tiff"},
        {"truncated inside the TIFF", readBytes(fixture("truncated.eps")), "cannot read tiff file"},
        {"TIFF length 0", patched(24, 0), "cannot read tiff file"},
        {"TIFF ends past the file", patched(24, uint32_t(dos.size())), "cannot read tiff file"},
        // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits.
        {"offset and length past the file only in 64 bits",
         patched(24, 0x20).replace(20, 4, std::string("\xF0\xFF\xFF\xFF", 4)),
         "cannot read tiff file"},
        {"TIFF section of garbage", dosEps(std::string(64, 'x')), "cannot read tiff file"},
        {"30000 x 30000 pixels claimed", dosEps(claimingTiff(30000, 30000)),
         "cannot read tiff file"},
        {"4097 x 4096 pixels: one row over the raster limit", dosEps(claimingTiff(4097, 4096)),
         "cannot read tiff file"},
    };
    // The claimed sizes are refused before anything that large is allocated:
    // the process's peak memory does not grow by the 3.6 GB of a 30000 x
    // 30000 raster.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(previewError(c.bytes), c.error);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes";
    // The small claim decodes (its strip is complete): the limit is not the
    // failure above.
    EXPECT_EQ(previewError(dosEps(claimingTiff(2, 2))), "decoded");

    // Through the renderer: a null image and an empty rectangle.
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.filePath("damaged.eps").toStdString();
        std::ofstream(path, std::ios::binary) << c.bytes;
        TIFFRenderer renderer(UFileSpecCore(path.c_str()));
        inspectortest::Recorder recorder;
        recorder.connect(renderer);
        renderer.queueRGB(3, {}, {}, {}, {}, 144, 1);
        const auto got = recorder.signalsSoFar();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].page, 3);
        EXPECT_FALSE(got[0].image);
        EXPECT_EQ(got[0].width, 0.f);
    }
    // A file that is not there.
    TIFFRenderer missing(UFileSpecCore("/no/such.eps"));
    inspectortest::Recorder recorder;
    recorder.connect(missing);
    missing.queueRGB(0, {}, {}, {}, {}, 144, 1);
    ASSERT_EQ(recorder.signalsSoFar().size(), 1u);
    EXPECT_FALSE(recorder.signalsSoFar()[0].image);
}
