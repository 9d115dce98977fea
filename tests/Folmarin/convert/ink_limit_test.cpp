// Ink limiting of converted CMYK: the total never exceeds the limit, for
// samples and for colours, with the JPEG margin and in the 8-bit samples of
// converted functions; other component counts are left alone.
#include "Gfx/Gfx_Core/SPdfResourceContext.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"
#include "Resource/Color/Color_Space/LPdfSeparationColorSpace.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/Shadings/LPdfShading.h"
#include "convert_fixture.h"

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

// The JPEG margin lowers a limit and never turns it off: a 5 % limit still
// limits 400 % of ink.
TEST(InkLimit, JPEGMarginKeepsEveryLimit) {
    colourtest::ColourDoc t({});
    auto cmyk = LPdfColorSpace::NewDeviceCMYK(&t.Doc());
    for (int32_t percent : {1, 5, 8, 9, 20, 240, 400}) {
        LPdfICCInkConvData data(&t.Doc(), "ink", nullptr, cmyk, cmyk, cmyk, cmyk, nullptr,
                                double(percent), true);
        const uint8_t full[4] = {255, 255, 255, 255};
        uint8_t out[4] = {};
        data.ConvertBitmapData(full, kColorSpace_DeviceCMYK, 4, 8, 1, 1, out);
        const int32_t total = out[0] + out[1] + out[2] + out[3];
        const int32_t limit = percent * 255 / 100;
        EXPECT_LE(total, limit) << percent;
        EXPECT_GT(total, 0) << percent;
        if (limit >= 2 * LPdfICCInkConvData::kJPEGMargin) {
            EXPECT_LE(total, limit - LPdfICCInkConvData::kJPEGMargin) << percent;
        }
    }
}

// Converted tint transforms and shading functions store 8-bit samples; the
// limit holds on those samples (250 % is 637 units: limited first and
// rounded after, 0.5 of C, M and Y became 128 each and the total 639). An
// RGB shading converted to CMYK is limited as well.
TEST(InkLimit, ConvertedFunctionSamplesStayWithinTheLimit) {
    colourtest::ColourDoc t({
        /*3*/ "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1"
              " /C0 [0 0 0 0] /C1 [1 1 1 1] >>]",
        /*4*/
        "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Function"
        " << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0 0] /C1 [1 1 1 1] >> >>",
        /*5*/
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function"
        " << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 1 1] /C1 [0 0 0] >> >>",
        /*6*/ "<< >>",
    });
    auto converter = converttest::CMYKConverter(t.Doc());
    SPdfResourceContext context(LPdfResources::NewResources(&t.Doc(), t.Obj(6).getDict(), nullptr),
                                nullptr);
    auto samplesOf = [](const std::shared_ptr<LPdfFunction>& inFunction) {
        std::shared_ptr<LPdfPDFStream> stream;
        if (!inFunction || !inFunction->GetFunctionElem().isStream() ||
            !inFunction->GetFunctionElem().getStream()->GetStreamPtr(stream))
            return std::string();
        return stream->GetDecodedBytes();
    };
    auto maxTotal = [](const std::string& inSamples) {
        int32_t most = 0;
        for (size_t p = 0; p + 4 <= inSamples.size(); p += 4) {
            int32_t total = 0;
            for (size_t k = 0; k < 4; ++k)
                total += uint8_t(inSamples[p + k]);
            most = std::max(most, total);
        }
        return most;
    };
    struct Case {
        const char* name;
        int32_t percent;
        std::function<std::shared_ptr<LPdfFunction>()> convert;
    } cases[] = {
        {"tint transform", 250,
         [&] {
             auto spot = t.Space(3)->GetSeparationColorSpace();
             EXPECT_TRUE(spot->ConvertColorSpace(converter.get(), &context));
             return spot->GetTintTransform();
         }},
        {"CMYK shading", 250,
         [&] {
             auto shading = LPdfShading::NewShading(t.Obj(4));
             shading->ColorConvert(converter.get(), &context);
             return shading->GetFunction();
         }},
        {"RGB shading", 240,
         [&] {
             auto shading = LPdfShading::NewShading(t.Obj(5));
             shading->ColorConvert(converter.get(), &context);
             return shading->GetFunction();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        converter->SetInkWeightLimit(false, true, c.percent);
        const std::string samples = samplesOf(c.convert());
        ASSERT_EQ(samples.size(), 255u * 4u);
        const int32_t limit = c.percent * 255 / 100;
        EXPECT_LE(maxTotal(samples), limit);
        EXPECT_GE(maxTotal(samples), limit - 4); // limited, not emptied
    }
}
