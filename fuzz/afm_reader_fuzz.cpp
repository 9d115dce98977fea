// The AFM reader: any bytes read as an AFM file must end in metrics or a
// library failure, never a crash or a hang.
#include "Base/LPdfException.h"
#include "Parsing/LPdfTokenizer.h"
#include "Resource/Font/Simple/LPdfFontMetricsMap.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    LPdfTokenizer tokenizer(in);
    LPdfFontMetricsMap metrics;
    try {
        // Odd first bytes read with throwing refused: every check only logs.
        if (size > 0 && (data[0] & 1)) {
            StPdfThrowRefused refuse;
            metrics.ReadAFMStream(tokenizer);
        } else {
            metrics.ReadAFMStream(tokenizer);
        }
    } catch (const LPdfException&) {
    }
    return 0;
}
