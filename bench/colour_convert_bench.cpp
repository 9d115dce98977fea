// Colour conversion speed: 8-bit RGB samples of a large image converted to
// CMYK through the ICC converter (conversion data over a colour world of
// Ghostscript's default RGB and CMYK profiles), with and without an ink
// limit, in megapixels per second.
#include "../fuzz/colour_fuzz_doc.h"
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConvData.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Answers true for whatever colour space, context and number it is given, so this check never
// holds a conversion back.
class BenchConverter : public LPdfICCColorConverter {
  public:
    using LPdfICCColorConverter::LPdfICCColorConverter;
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                             int32_t) override {
        return true;
    }
};

// 4096 × 256 pixels per call: a band of a large image.
constexpr int64_t kWidth = 4096;
// One call covers 4096 × 256 = 1048576 pixels, which is 3145728 bytes of RGB in and 4194304 bytes
// of CMYK out.
constexpr int64_t kRows = 256;

void RGBToCMYK(benchmark::State& state) {
    colourfuzz::SilenceLog();
    auto doc = colourfuzz::OpenObjects({});
    BenchConverter converter(doc.get());
    converter.SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
        doc.get(), LPdfColorSpace::NewDeviceCMYK(doc.get()),
        UICCUtils::CreateProfileFromFile("/usr/share/color/icc/ghostscript/default_cmyk.icc")));
    converter.SetRGBSourceProfile(
        UICCUtils::CreateProfileFromFile("/usr/share/color/icc/ghostscript/default_rgb.icc"));
    // The output manager, source profile and intent are all set before the conversion data is
    // fetched, as the data is made from them.
    converter.SetGlobalConversionRenderingIntent(UICCUtils::kRenderingIntent_Perceptual);
    std::shared_ptr<LPdfColorConvData> data;
    converter.FetchCreateColorConvData(LPdfColorSpace::NewDeviceRGB(doc.get()), nullptr, data);
    // The result comes back through the shared pointer, so a null pointer is the sign of failure;
    // SkipWithError reports it, and the return keeps the loop from running.
    if (!data) {
        state.SkipWithError("no conversion data (profiles missing?)");
        return;
    }
    std::vector<uint8_t> rgb(size_t(kWidth * kRows * 3));
    // The fixed seed gives the same samples on every run, so timings can be compared.
    std::mt19937 random(3);
    for (auto& byte : rgb)
        byte = uint8_t(random());
    // Allocated once, outside the timed loop. Both work buffers are as large as the CMYK result, 4
    // bytes a pixel.
    std::vector<uint8_t> work1(size_t(kWidth * kRows * 4)), work2(work1.size()), cmyk(work1.size());
    const int32_t limit = int32_t(state.range(0));
    for (auto _ : state) {
        converter.ConvertBitmap(data, rgb.data(), 8, kWidth, kRows, work1.data(), work2.data(),
                                cmyk.data());
        // The limit is a percentage summed over the four inks: 300 becomes 300 * 255 / 100 = 765,
        // out of 1020 for four full 8-bit inks. 0 skips the step, giving the time of conversion
        // alone.
        if (limit > 0)
            LPdfICCInkConvData::LimitPixels(cmyk.data(), kWidth * kRows, 4, limit * 255 / 100);
        benchmark::DoNotOptimize(cmyk.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth * kRows) / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(RGBToCMYK)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
