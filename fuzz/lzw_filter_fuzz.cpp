// Fuzzes the LZW filter: arbitrary bytes read as codes with either
// EarlyChange and an optional PNG predictor, half of the inputs with throwing
// refused; and the input encoded and read back, which must give it again.
#include "../tests/Folmarin/filter_chain_fixture.h"
#include "Base/LPdfException.h"
#include "IO/Filters/LPdfLZWFilter.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged data is logged at every turn; the records are not of interest here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size < 3)
        return 0;
    const int32_t earlyChange = data[0] & 1;
    const bool refuse = (data[0] & 2) != 0;
    const int32_t predictor = (data[0] & 4) != 0 ? 15 : 1;
    const int32_t columns = 1 + data[1] % 32;
    const size_t rawPiece = data[2] < 128 ? size_t(1 + data[2]) : 4096;
    const std::string input(reinterpret_cast<const char*>(data) + 3, size - 3);

    std::optional<StPdfThrowRefused> refused;
    if (refuse)
        refused.emplace();
    try {
        LPdfLZWFilter lzw(nullptr, earlyChange, predictor, columns, 1, 8);
        filtertest::DecodeStack({&lzw}, input, rawPiece, 1 + data[1] * 64, 1 << 20);
    } catch (const LPdfException&) {
    }

    LPdfLZWFilter writer(nullptr, earlyChange, predictor, columns, 1, 8);
    filtertest::Chain out(writer);
    const std::string encoded = out.Encode(input, int64_t(rawPiece));
    LPdfLZWFilter reader(nullptr, earlyChange, predictor, columns, 1, 8);
    if (filtertest::DecodeStack({&reader}, encoded, rawPiece, 4096, 1 << 20) != input)
        std::abort();
    return 0;
}
