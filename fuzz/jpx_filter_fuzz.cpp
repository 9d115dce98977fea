// Fuzzes the JPX decoder with JPEG 2000 data (JP2 files and codestreams).
// The decoded image size is bounded so that announced sizes cannot exhaust
// the fuzzer.
#include "IO/Filters/LPdfJPXFilter.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "filter_fuzz_chain.h"
#include "utils/log/Logger.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool once = [] {
        UPdfJPXFilterHelpers::SetMaxImageBytes(int64_t(16) << 20);
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        return true;
    }();
    (void)once;
    LPdfJPXFilter filter(nullptr);
    const int64_t total = filterfuzz::Drain(filter, inData, inSize, 4096, int64_t(1) << 40, true);
    if (total > 0 && total != filter.GetWidth() * filter.GetHeight() * filter.GetComponents() *
                                  (filter.GetBitsPerComponent() / 8))
        std::abort();
    return 0;
}
