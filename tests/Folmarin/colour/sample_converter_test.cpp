// Packed samples: reading and writing at every depth, bit-depth changes of
// pixels and bitmaps (also in place), the grey expansions, conversion of
// every pixel through a colour space; and the point geometry of shadings.
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Shadings/UPdfPointGeometry.h"
#include "colour_fixture.h"

#include <cmath>
#include <limits>
#include <vector>

using colourtest::ColourDoc;
namespace U = UPdfColorSpaceUtils;

TEST(SampleConverters, ReadAndWritePackedSamples) {
    const uint8_t byte[] = {0xB4};
    EXPECT_EQ(U::ReadSample(byte, 0, 2), 2);
    EXPECT_EQ(U::ReadSample(byte, 1, 2), 3);
    EXPECT_EQ(U::ReadSample(byte, 2, 2), 1);
    EXPECT_EQ(U::ReadSample(byte, 3, 2), 0);
    EXPECT_EQ(U::ReadSample(byte, 0, 1), 1);
    EXPECT_EQ(U::ReadSample(byte, 1, 1), 0);
    EXPECT_EQ(U::ReadSample(byte, 0, 3), 0);
    uint8_t data[2] = {0x00, 0x00};
    U::WriteSample(1, 0xF, data, 4);
    EXPECT_EQ(data[0], 0x0F);
    U::WriteSample(0, 0xF, data, 4);
    EXPECT_EQ(data[0], 0xFF);
    U::WriteSample(0, 0x1234, data, 16);
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(data[1], 0x34);
    U::WriteSample(0, 1, data, 5); // no such depth: nothing written
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(U::MaxSampleValue(32), 0xFFFFFFFFu);
}

TEST(SampleConverters, DepthChanges) {
    const uint8_t wide[] = {0x12, 0x34, 0xFF, 0xFF, 0x80, 0x00};
    uint8_t narrow[3] = {};
    U::Convert16To8Bits(wide, 6, narrow);
    EXPECT_EQ(narrow[0], 18);
    EXPECT_EQ(narrow[1], 255);
    EXPECT_EQ(narrow[2], 127);
    // In place gives the same bytes.
    uint8_t inPlace[] = {0x12, 0x34, 0xFF, 0xFF, 0x80, 0x00};
    U::Convert16To8Bits(inPlace, 6, inPlace);
    EXPECT_TRUE(std::equal(narrow, narrow + 3, inPlace));

    // Pixel 5 of a 1-bit row: the bit with mask 0x04.
    const uint8_t bits[] = {0x04};
    uint8_t out[1] = {};
    U::CopyPixelSamples(bits, 5, 1, 1, 8, 0, out);
    EXPECT_EQ(out[0], 255);
    U::CopyPixelSamples(bits, 4, 1, 1, 8, 0, out);
    EXPECT_EQ(out[0], 0);
    // Pixel 3 of a 16-bit three-sample image: bytes 18 to 23.
    std::vector<uint8_t> image(24);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 10);
    uint8_t pixel[3] = {};
    U::CopyPixelSamples(image.data(), 3, 3, 16, 8, 0, pixel);
    EXPECT_EQ(pixel[0], (180 * 256 + 190) / 257);
    EXPECT_EQ(pixel[2], (220 * 256 + 230) / 257);
    uint8_t up[6] = {};
    const uint8_t rgb[] = {1, 2, 3};
    U::CopyPixelSamples(rgb, 0, 3, 8, 16, 0, up);
    EXPECT_EQ(up[4], 3);
    EXPECT_EQ(up[5], 3);

    // A 4-bit image of width 3: rows of 2 bytes in, 3 bytes out.
    const uint8_t nibbles[] = {0xA1, 0x20, 0x3F, 0xF0};
    uint8_t bytes[6] = {};
    U::ConvertBitmapBits(nibbles, 3, 2, 1, 4, 8, bytes);
    const uint8_t expected[] = {170, 17, 34, 51, 255, 255};
    EXPECT_TRUE(std::equal(bytes, bytes + 6, expected));
    // Back to 4 bits.
    uint8_t back[4] = {};
    U::ConvertBitmapBits(bytes, 3, 2, 1, 8, 4, back);
    EXPECT_EQ(back[0], 0xA1);
    EXPECT_EQ(back[1] & 0xF0, 0x20);
    // A one-pixel-wide 16-bit bitmap to 8 bits, in place and apart.
    uint8_t column[] = {0xFF, 0x00, 0x01, 0x02};
    uint8_t apart[2] = {};
    U::ConvertBitmapBits(column, 1, 2, 1, 16, 8, apart);
    U::ConvertBitmapBits(column, 1, 2, 1, 16, 8, column);
    EXPECT_EQ(column[0], apart[0]);
    EXPECT_EQ(column[1], apart[1]);
}

TEST(SampleConverters, GreyExpansions) {
    const uint8_t grey[] = {0, 255, 200};
    uint8_t cmyk[12] = {};
    U::GrayToCMYKBitmap(grey, 8, 8, 3, 1, cmyk);
    const uint8_t expectedCMYK[] = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 55};
    EXPECT_TRUE(std::equal(cmyk, cmyk + 12, expectedCMYK));
    uint8_t lab[9] = {};
    U::GrayToLabBitmap(grey, 8, 8, 3, 1, lab);
    EXPECT_EQ(lab[6], 200);
    EXPECT_EQ(lab[7], 0);
    const uint8_t oneBit[] = {0x80};
    uint8_t fromBit[4] = {9, 9, 9, 9};
    U::GrayToCMYKBitmap(oneBit, 1, 8, 1, 1, fromBit);
    EXPECT_EQ(fromBit[3], 0);
    uint8_t rgb[3] = {};
    U::GrayToRGBBitmap(oneBit, 1, 8, 1, 1, rgb);
    EXPECT_EQ(rgb[2], 255);

    // Through a Separation space with a grey alternate.
    ColourDoc t({"[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1"
                 " /C0 [1] /C1 [0] >>]"});
    const uint8_t tints[] = {0, 255};
    uint8_t out[8] = {};
    U::SpaceGrayToCMYKBitmap(t.Space(3), tints, 8, 8, 2, 1, out);
    EXPECT_EQ(out[3], 0);   // tint 0 is white: no black ink
    EXPECT_EQ(out[7], 255); // full tint is black
    uint8_t pixels[2] = {};
    U::ConvertBitmapPixels(t.Space(3), tints, false, 8, 8, 2, 1, pixels);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
}

TEST(PointGeometry, AnglesSlopesAndDistances) {
    const double pi = std::acos(-1.0);
    namespace G = UPdfPointGeometry;
    EXPECT_DOUBLE_EQ(G::Angle({-1, 0}), -pi);
    EXPECT_DOUBLE_EQ(G::Angle({0, -2}), -pi / 2);
    EXPECT_DOUBLE_EQ(G::Angle({0, 0}), 0);
    EXPECT_DOUBLE_EQ(G::Angle({1, 1}), pi / 4);
    EXPECT_EQ(G::Slope({0, -3}), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(G::Slope({2, 3}), 1.5);
    EXPECT_DOUBLE_EQ(G::Distance({1, 1}, {4, 5}), 5);
    EXPECT_DOUBLE_EQ(G::AngleBetween({0, 0}, {1, 0}, {0, 1}), pi / 2);
    EXPECT_DOUBLE_EQ(G::AngleBetween({0, 0}, {0, 1}, {1, 0}), pi / 2);
    const Point2D at350(std::cos(350 * pi / 180), std::sin(350 * pi / 180));
    const Point2D at10(std::cos(10 * pi / 180), std::sin(10 * pi / 180));
    EXPECT_NEAR(G::AngleBetween({0, 0}, at350, at10), 20 * pi / 180, 1e-12);
    EXPECT_NEAR(G::AngleBetween({0, 0}, at10, at350), 20 * pi / 180, 1e-12);
    EXPECT_DOUBLE_EQ(G::AngleBetween({1, 1}, {1, 1}, {1, 2}), pi / 2);
}
