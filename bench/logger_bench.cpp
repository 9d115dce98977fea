// Cost of a log site: a disabled level must cost one bit test; an enabled one
// a record on the stack and a short queue insertion while the writer runs.
#include "utils/log/Logger.h"

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

namespace {

// Discards everything, so that only the logger's own work is measured.
class NullBuf : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuf null_buf;
std::ostream null_stream(&null_buf);

void BM_DisabledSite(benchmark::State& state) {
    tsu::Logger<tsu::kLogError> logger(&null_stream);
    int i = 0;
    for (auto _ : state) {
        TS_LOG_TO(logger, tsu::kLogDebug, "bench::disabled") << "value " << ++i;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisabledSite);

void BM_SubmitToWriter(benchmark::State& state) {
    static tsu::Logger<127> logger(&null_stream);
    // One thread holds the writer for all of them.
    if (state.thread_index() == 0)
        tsu::LoggerBase::start_writer();
    int i = 0;
    for (auto _ : state)
        TS_LOG_TO(logger, tsu::kLogInfo, "bench::queued") << "value " << ++i << " done";
    if (state.thread_index() == 0)
        tsu::LoggerBase::stop_writer();
}
BENCHMARK(BM_SubmitToWriter)->Threads(1)->Threads(4);

void BM_WriteAtOnce(benchmark::State& state) {
    tsu::Logger<127> logger(&null_stream);
    int i = 0;
    for (auto _ : state)
        TS_LOG_TO(logger, tsu::kLogInfo, "bench::immediate") << "value " << ++i << " done";
}
BENCHMARK(BM_WriteAtOnce);

} // namespace

BENCHMARK_MAIN();
