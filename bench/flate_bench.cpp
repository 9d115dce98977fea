// Flate filter throughput on about 50 MB of generated content-stream text:
// decoding (with and without a PNG predictor on image-like rows) and encoding
// at the library's level (kPdfFlateLevel), in MB/s of decoded data.
#include "../tests/Folmarin/filter_chain_fixture.h"
#include "IO/Filters/LPdfFlateFilter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// 50 MiB, that is 52,428,800 bytes.
constexpr size_t kTextSize = 50u << 20;

// Built on the first call and then shared by the decoding and encoding benchmarks. The fixed seed
// gives the same text in every run, so that results can be compared.
const std::string& ContentText() {
    static const std::string text = [] {
        std::mt19937 rng(42);
        std::string out;
        // The loop may pass the target by part of one line, which is shorter than 128 bytes, so
        // the string never has to grow.
        out.reserve(kTextSize + 128);
        char line[128];
        while (out.size() < kTextSize) {
            const unsigned kind = rng() % 5;
            const double a = (rng() % 60000) / 100.0;
            const double b = (rng() % 80000) / 100.0;
            int n = 0;
            switch (kind) {
            case 0:
                n = std::snprintf(line, sizeof line, "q 1 0 0 1 %.2f %.2f cm\n", a, b);
                break;
            case 1:
                n = std::snprintf(line, sizeof line, "%.2f %.2f m %.2f %.2f l S\n", a, b, b, a);
                break;
            case 2:
                n = std::snprintf(line, sizeof line, "0 0 0 %.3f k\n", (rng() % 1000) / 1000.0);
                break;
            case 3:
                n = std::snprintf(line, sizeof line, "BT /F1 9 Tf %.1f %.1f Td (Text %u) Tj ET\n",
                                  a, b, unsigned(rng() % 10000));
                break;
            default:
                n = std::snprintf(line, sizeof line, "Q\n");
                break;
            }
            out.append(line, size_t(n));
        }
        return out;
    }();
    return text;
}

// Image-like rows: 1000 RGB pixels per row, smooth with noise.
const std::string& ImageRows() {
    static const std::string rows = [] {
        std::mt19937 rng(7);
        std::string out(kTextSize / 5, '\0');
        // The position within a 3000-byte row, divided by 12, rises from 0 to 249, and the noise
        // adds 0 to 3. The largest value is 252, so no byte wraps around.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = char((i % 3000) / 12 + rng() % 4);
        return out;
    }();
    return rows;
}

std::string Encode(LPdfFlateFilter& ioFilter, const std::string& inPlain) {
    filtertest::Chain chain(ioFilter);
    return chain.Encode(inPlain);
}

// Reads everything and discards it; the byte count.
int64_t DecodeAll(LPdfFlateFilter& ioFilter, const std::string& inCoded) {
    filtertest::Chain chain(ioFilter, inCoded, 32768);
    ioFilter.ResetFilter(false);
    std::vector<uint8_t> buffer(16384);
    int64_t total = 0;
    for (;;) {
        // The length goes in as the room in the buffer and comes back as the number of bytes read;
        // zero or less ends the loop.
        int64_t length = int64_t(buffer.size());
        ioFilter.ReadBytes(buffer.data(), length);
        if (length <= 0)
            break;
        total += length;
    }
    ioFilter.FinishInput();
    return total;
}

void BM_FlateDecodeText(benchmark::State& state) {
    const std::string& text = ContentText();
    LPdfFlateFilter writer(nullptr);
    // Coded once, before the loop, so that only decoding is timed.
    const std::string coded = Encode(writer, text);
    for (auto _ : state) {
        // Each pass gets a new filter, so no decoder state carries over from the pass before; its
        // construction is part of the measured time.
        LPdfFlateFilter reader(nullptr);
        benchmark::DoNotOptimize(DecodeAll(reader, coded));
    }
    // Counts the plain bytes, not the coded ones, so that the decoding and encoding rates share
    // one scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["ratio"] = double(text.size()) / double(coded.size());
}

void BM_FlateDecodePngRows(benchmark::State& state) {
    const std::string& rows = ImageRows();
    // 1000 pixels of 3 components at 8 bits are the 3000-byte rows of ImageRows. The reader below
    // has to get the same values, or it would undo the predictor on wrong row bounds.
    LPdfFlateFilter writer(nullptr, 15, 1000, 3, 8);
    const std::string coded = Encode(writer, rows);
    for (auto _ : state) {
        LPdfFlateFilter reader(nullptr, 15, 1000, 3, 8);
        benchmark::DoNotOptimize(DecodeAll(reader, coded));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}

void BM_FlateEncodeText(benchmark::State& state) {
    const std::string& text = ContentText();
    // Declared outside the loop because the ratio needs the size from the last pass. A ratio of 4
    // means the coded text takes a quarter of the plain size.
    size_t coded = 0;
    for (auto _ : state) {
        LPdfFlateFilter writer(nullptr);
        coded = Encode(writer, text).size();
        benchmark::DoNotOptimize(coded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["ratio"] = double(text.size()) / double(coded);
}

} // namespace

BENCHMARK(BM_FlateDecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateDecodePngRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateEncodeText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
