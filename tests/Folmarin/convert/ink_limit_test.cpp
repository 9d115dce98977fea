// Ink limiting of converted CMYK: the total never exceeds the limit, for
// samples and for colours; other component counts are left alone.
#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"

#include <gtest/gtest.h>

#include <random>

TEST(InkLimit, PixelsStayWithinTheLimit) {
    struct Case {
        std::array<uint8_t, 4> in;
        int32_t limit;
        std::array<uint8_t, 4> out;
    } cases[] = {
        {{255, 255, 255, 255}, 765, {170, 170, 170, 255}}, // black has no room left
        {{200, 200, 200, 200}, 765, {182, 182, 182, 218}}, // odd excess: 764, not 766
        {{10, 20, 30, 40}, 765, {10, 20, 30, 40}},         // under the limit
        {{255, 255, 255, 0}, 255, {42, 42, 42, 127}},      // half to black, rest shared
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> px = c.in;
        LPdfICCInkConvData::LimitPixels(px.data(), 1, 4, c.limit);
        EXPECT_EQ(px, c.out) << int(c.in[0]) << " " << c.limit;
    }
    std::mt19937 random(7);
    for (int32_t limit : {1, 100, 255, 510, 637, 764, 765, 1020}) {
        std::vector<uint8_t> pixels(4 * 4096);
        for (auto& byte : pixels)
            byte = uint8_t(random());
        LPdfICCInkConvData::LimitPixels(pixels.data(), 4096, 4, limit);
        for (size_t p = 0; p < 4096; ++p)
            EXPECT_LE(pixels[4 * p] + pixels[4 * p + 1] + pixels[4 * p + 2] + pixels[4 * p + 3],
                      std::max(limit, 0))
                << limit;
    }
    // Three- or five-component pixels carry no CMYK total.
    std::vector<uint8_t> rgb(6, 255);
    LPdfICCInkConvData::LimitPixels(rgb.data(), 2, 3, 100);
    EXPECT_EQ(rgb, std::vector<uint8_t>(6, 255));
}

TEST(InkLimit, ColoursStayWithinTheLimit) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double limit : {0.5, 2.4, 3.0, 3.2}) {
        for (int i = 0; i < 2000; ++i) {
            PdfDoubles color{unit(random), unit(random), unit(random), unit(random)};
            LPdfICCInkConvData::LimitColor(color, limit);
            EXPECT_LE(color[0] + color[1] + color[2] + color[3], limit + 1e-9);
            for (double v : color)
                EXPECT_TRUE(v >= -1e-12 && v <= 1 + 1e-12);
        }
    }
    PdfDoubles black{1, 1, 1, 1};
    LPdfICCInkConvData::LimitColor(black, 3.0);
    EXPECT_NEAR(black[0], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(black[3], 1.0, 1e-12);
}
