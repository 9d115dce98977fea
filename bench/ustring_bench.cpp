// Speed of the everyday ustring operations: short keys (no allocation),
// byte-by-byte growth, UTF-16 conversion and placeholder filling.
#include "utils/string/ustring.h"

#include <benchmark/benchmark.h>

// The 21-character key is built once outside the loop, so the timing covers the copy and its
// destruction.
static void BM_ShortKeyCopy(benchmark::State& state) {
    const ustring key("checkReport/hasFaults");
    for (auto _ : state) {
        ustring copy(key);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ShortKeyCopy);

// Each iteration starts from an empty string, so the cost of growing to 64 or 4096 bytes is paid
// again every time.
static void BM_AppendByteByByte(benchmark::State& state) {
    for (auto _ : state) {
        ustring s;
        for (int i = 0; i < state.range(0); ++i)
            s.push_back('x');
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendByteByByte)->Arg(64)->Arg(4096);

// Argument 0 converts "page " repeated 1000 times (5000 bytes of ASCII); argument 1 converts "päge
// ", whose two-byte letter brings it to 6000.
static void BM_ToUtf16(benchmark::State& state) {
    ustring ascii, mixed;
    for (int i = 0; i < 1000; ++i) {
        ascii.append_cstr("page ");
        mixed.append_cstr("p\xC3\xA4ge ");
    }
    const ustring& text = state.range(0) ? mixed : ascii;
    for (auto _ : state)
        benchmark::DoNotOptimize(text.to_wstring());
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ToUtf16)->Arg(0)->Arg(1);

// Each call fills a placeholder in the result of the call before, so intermediate strings are
// timed too.
static void BM_PlaceholderFill(benchmark::State& state) {
    const ustring tmpl("Page %0 of %1 is %2 mm wide");
    for (auto _ : state)
        benchmark::DoNotOptimize(tmpl.arg_int(3).arg_int(12).arg_double(210.0, 4));
}
BENCHMARK(BM_PlaceholderFill);

// The numbered arguments are taken out of order: the second comes first in the text.
static void BM_Format(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ustring::format("%2$s: %1$d of %3$.2f", 12, "pages", 3.5));
}
BENCHMARK(BM_Format);

BENCHMARK_MAIN();
