// Colour layer speed: evaluation of each function type (per call) and the
// throughput of sample conversion over one image row: 8-bit CMYK and 16-bit
// RGB, unpacked to 16-bit values and converted to another depth.
#include "../fuzz/colour_fuzz_doc.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Functions/LPdfFunction.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Makes 255 samples of 4 one-byte outputs, 1020 bytes, to agree with /Size [255], the four /Range
// pairs and 8 bits per sample of object 2. The values wrap at a byte: i = 37 gives 259, stored as
// 3.
std::string SampleTable() {
    std::string data;
    for (int i = 0; i < 255 * 4; ++i)
        data.push_back(char(i * 7));
    return data;
}

struct FunctionDoc {
    // Entries without << >> hold the dictionary keys, a zero byte, then the stream data. The zero
    // byte is added as a std::string because inside a literal it would end the text early. Object
    // 4 joins object 3 to itself three times, the middle part reversed by /Encode 1 0. Object 5
    // leaves four numbers on either branch: 0.25 gives 0.15 0.35 0 0.
    std::shared_ptr<LPdfPDFDoc> doc = colourfuzz::OpenObjects({
        /*2*/ "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [255] /BitsPerSample "
              "8" +
            std::string(1, '\0') + SampleTable(),
        /*3*/ "<< /FunctionType 2 /Domain [0 1] /N 2.2 /C0 [0 0.1 0.2 0] /C1 [1 0.9 0.3 0.5] >>",
        /*4*/
        "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R 3 0 R 3 0 R] /Bounds [0.3 0.6]"
        " /Encode [0 1 1 0 0 1] >>",
        /*5*/ "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]" + std::string(1, '\0') +
            "{ dup 0.5 lt { 2 mul dup 0.3 mul exch 0.7 mul } { 1 exch sub dup 0.2 mul exch }"
            " ifelse 0 0 }",
        /*6*/ "[2 0 R 3 0 R]",
    });
    std::shared_ptr<LPdfFunction> Function(int inNumber) {
        StPdfElement element;
        doc->FetchElement(inNumber, 0, element);
        return LPdfFunction::NewFunction(element);
    }
};

// The document and the function are built before the loop, so parsing is not timed, only Calculate
// and the small step of x.
void EvaluateFunction(benchmark::State& state, int inObject) {
    FunctionDoc f;
    auto function = f.Function(inObject);
    PdfDoubles in(1, 0.0), out;
    double x = 0.0;
    for (auto _ : state) {
        // Each call gets a new input. The 73rd step reaches 1.0001 and wraps to 0.0001, so x stays
        // within the domain while passing through every stitched part and both branches of the
        // calculator function.
        x += 0.0137;
        if (x > 1.0)
            x -= 1.0;
        in[0] = x;
        function->Calculate(in, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// The number passed here and below is the object number in FunctionDoc, not the PDF function type.
void BM_SampledFunction(benchmark::State& state) {
    EvaluateFunction(state, 2);
}
void BM_ExponentialFunction(benchmark::State& state) {
    EvaluateFunction(state, 3);
}
void BM_StitchingFunction(benchmark::State& state) {
    EvaluateFunction(state, 4);
}
void BM_CalculatorFunction(benchmark::State& state) {
    EvaluateFunction(state, 5);
}
BENCHMARK(BM_SampledFunction);
BENCHMARK(BM_ExponentialFunction);
BENCHMARK(BM_StitchingFunction);
BENCHMARK(BM_CalculatorFunction);

// At this width a row takes 16384 bytes as 8-bit CMYK and 24576 bytes as 16-bit RGB.
constexpr int64_t kRowPixels = 4096;

std::shared_ptr<LPdfPDFDoc> EmptyDoc() {
    return colourfuzz::OpenObjects({"<< >>"});
}

// Unpacks every pixel of a row to 16-bit values.
void UnpackRow(benchmark::State& state, bool inCMYK) {
    // Held to the end of the function, since the colour space is made from its raw pointer.
    auto doc = EmptyDoc();
    auto space =
        inCMYK ? LPdfColorSpace::NewDeviceCMYK(doc.get()) : LPdfColorSpace::NewDeviceRGB(doc.get());
    const int32_t bits = inCMYK ? 8 : 16;
    const int64_t n = space->GetCSComponentCount();
    std::vector<uint8_t> row(size_t(UPdfColorSpaceUtils::RowBytes(bits, n, kRowPixels)));
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uint8_t(i * 13);
    PdfColor16 values;
    for (auto _ : state) {
        // One call unpacks one pixel, so an iteration includes the cost of 4096 calls; values is
        // reused for all of them.
        for (int64_t x = 0; x < kRowPixels; ++x)
            space->UnpackSamples(row.data(), false, x, bits, values);
        benchmark::DoNotOptimize(values.data());
    }
    // Counts the packed input bytes, not the 16-bit values produced.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(row.size()));
}

// Converts a row to the other depth (CMYK 8 → 16 bits, RGB 16 → 8 bits).
void ConvertRow(benchmark::State& state, bool inCMYK) {
    auto doc = EmptyDoc();
    auto space =
        inCMYK ? LPdfColorSpace::NewDeviceCMYK(doc.get()) : LPdfColorSpace::NewDeviceRGB(doc.get());
    const int32_t bits = inCMYK ? 8 : 16;
    const int32_t outBits = inCMYK ? 16 : 8;
    const int64_t n = space->GetCSComponentCount();
    std::vector<uint8_t> row(size_t(UPdfColorSpaceUtils::RowBytes(bits, n, kRowPixels)));
    // Sized for the output depth: the CMYK row doubles to 32768 bytes, the RGB row halves to
    // 12288.
    std::vector<uint8_t> out(size_t(UPdfColorSpaceUtils::RowBytes(outBits, n, kRowPixels)));
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uint8_t(i * 13);
    for (auto _ : state) {
        // The whole row goes through in a single call, as a bitmap one row high, unlike the call
        // per pixel in UnpackRow.
        space->ConvertBitmap(row.data(), false, bits, kRowPixels, 1, outBits, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Input bytes again, so the two directions are rated by what they read, though one writes
    // twice as much and the other half.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(row.size()));
}

void BM_UnpackCMYK8Row(benchmark::State& state) {
    UnpackRow(state, true);
}
void BM_UnpackRGB16Row(benchmark::State& state) {
    UnpackRow(state, false);
}
void BM_ConvertCMYK8RowTo16(benchmark::State& state) {
    ConvertRow(state, true);
}
void BM_ConvertRGB16RowTo8(benchmark::State& state) {
    ConvertRow(state, false);
}
BENCHMARK(BM_UnpackCMYK8Row);
BENCHMARK(BM_UnpackRGB16Row);
BENCHMARK(BM_ConvertCMYK8RowTo16);
BENCHMARK(BM_ConvertRGB16RowTo8);

} // namespace

BENCHMARK_MAIN();
