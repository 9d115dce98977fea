// Fuzzes the DCT decoder with JPEG data. libjpeg's memory is bounded so that
// announced image sizes cannot exhaust the fuzzer; decoding stops after a
// bound of decoded bytes, as the stream's limiter does for images.
#include "IO/Filters/LPdfDCTFilter.h"
#include "filter_fuzz_chain.h"
#include "utils/log/Logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool once = [] {
        LPdfJpegCodec::SetMemoryLimit(int64_t(64) << 20);
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        return true;
    }();
    (void)once;
    LPdfDCTFilter filter(nullptr);
    const size_t piece = inSize > 0 ? size_t(inData[inSize - 1]) * 13 + 1 : 1;
    const int64_t total = filterfuzz::Drain(filter, inData, inSize, piece, 8 << 20, false);
    (void)total;
    return 0;
}
