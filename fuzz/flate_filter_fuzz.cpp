// Fuzzes the Flate filter: arbitrary bytes decoded with and without a
// predictor (parameters taken from the first bytes), half of the inputs with
// throwing refused so that the fallbacks run; and the input encoded and read
// back, which must give the input again.
#include "../tests/Folmarin/filter_chain_fixture.h"
#include "Base/LPdfException.h"
#include "IO/Filters/LPdfFlateFilter.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr int32_t kPredictors[] = {1, 1, 2, 10, 11, 12, 14, 15};
constexpr int32_t kBits[] = {1, 2, 4, 8, 16, 8, 8, 3};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged data is logged at every turn; the records are not of interest here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size < 4)
        return 0;
    const int32_t predictor = kPredictors[data[0] & 7];
    const bool refuse = (data[0] & 8) != 0;
    const int32_t columns = 1 + data[1] % 64;
    const int32_t colors = 1 + (data[2] & 3);
    const int32_t bits = kBits[(data[2] >> 2) & 7];
    const size_t rawPiece = data[3] < 128 ? size_t(1 + data[3]) : 32768;
    const std::string input(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::optional<StPdfThrowRefused> refused;
    if (refuse)
        refused.emplace();
    try {
        LPdfFlateFilter flate(nullptr, predictor, columns, colors, bits);
        filtertest::DecodeStack({&flate}, input, rawPiece, 1 + data[1] * 64, 1 << 20);
    } catch (const LPdfException&) {
    }

    LPdfFlateFilter writer(nullptr, predictor, columns, colors, bits);
    filtertest::Chain out(writer);
    const std::string encoded = out.Encode(input, int64_t(rawPiece));
    LPdfFlateFilter reader(nullptr, predictor, columns, colors, bits);
    if (filtertest::DecodeStack({&reader}, encoded, rawPiece, 4096, 1 << 20) != input)
        std::abort();
    return 0;
}
