// Content parser throughput on a generated 50 MB content stream held in
// memory: operators read into the operator cache one at a time (the cache
// emptied before each, as the graphics accessor does), with and without
// writing each record back as content.
#include "../tests/Folmarin/memory_stream_fixture.h"
#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr size_t kContentSize = size_t(50) << 20;

// Page content of the usual mix: state, text, paths, colours, dashes,
// marked content and, now and then, a small inline image.
const std::string& Content() {
    static const std::string content = [] {
        const std::string page =
            "q 1 0 0 1 72.5 144 cm\n"
            "BT /F1 12 Tf 14.4 TL (Hello, World) Tj T* [(Kern)-120(ed)] TJ ET\n"
            "0.1 0.2 0.3 0.4 k 0 0 0 1 K 0.5 w [3 2] 0 d /GS1 gs\n"
            "10 20 m 30 40 l 50 60 70 80 90 100 c h f\n"
            "/Span << /ActualText (x) /MCID 12 >> BDC 100 200 300 400 re S EMC\n"
            "Q\n";
        const std::string image =
            "q 8 0 0 8 0 0 cm BI /W 4 /H 4 /BPC 8 /CS /G ID 0123456789abcdef\nEI\nQ\n";
        std::string s;
        s.reserve(kContentSize + page.size() + image.size());
        for (size_t n = 0; s.size() < kContentSize; ++n) {
            s += page;
            if (n % 16 == 0)
                s += image;
        }
        return s;
    }();
    return content;
}

void Run(benchmark::State& ioState, bool inWrite) {
    const std::string& content = Content();
    for (auto _ : ioState) {
        TestPdfDoc doc;
        auto output = std::make_shared<MemoryPdfStream>();
        LPdfParser parser(
            &doc, std::make_unique<LPdfLexer>(std::make_shared<MemoryPdfStream>(content), output));
        FMStreamCache cache(&doc);
        size_t operators = 0;
        for (;;) {
            cache.Clear();
            uint32_t code = 0;
            parser.ReadGfxOperatorToCache(cache, nullptr, code);
            if (code == kGfxOp_None)
                break;
            ++operators;
            if (inWrite) {
                cache.SetMarker(0, 0);
                parser.WriteGfxOperatorFromCache(cache);
            }
        }
        benchmark::DoNotOptimize(operators);
        ioState.counters["operators"] = double(operators);
    }
    ioState.SetBytesProcessed(int64_t(ioState.iterations()) * int64_t(content.size()));
}

void BM_ContentParse(benchmark::State& ioState) {
    Run(ioState, false);
}
void BM_ContentParseAndWrite(benchmark::State& ioState) {
    Run(ioState, true);
}

BENCHMARK(BM_ContentParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ContentParseAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
