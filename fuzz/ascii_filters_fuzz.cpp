// Fuzzes the ASCIIHex, ASCII85 and RunLength filters: arbitrary bytes decoded
// by the filter the first byte selects (alone, or below a second one as in
// /Filter [/A85 /RL]); and the input encoded and read back, which must give
// it again.
#include "../tests/Folmarin/filter_chain_fixture.h"
#include "Base/LPdfException.h"
#include "IO/Filters/LPdfASCII85Filter.h"
#include "IO/Filters/LPdfASCIIHexFilter.h"
#include "IO/Filters/LPdfRunLengthFilter.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<LPdfFilter> Make(int inKind) {
    switch (inKind % 3) {
    case 0:
        return std::make_unique<LPdfASCIIHexFilter>(nullptr);
    case 1:
        return std::make_unique<LPdfASCII85Filter>(nullptr);
    default:
        return std::make_unique<LPdfRunLengthFilter>(nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged data is logged at every turn; the records are not of interest here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size < 2)
        return 0;
    const int kind = data[0] & 3;
    const int lower = (data[0] >> 2) & 3; // 3: no second filter
    const size_t rawPiece = data[1] < 128 ? size_t(1 + data[1]) : 4096;
    const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);

    try {
        auto top = Make(kind);
        if (lower == 3) {
            filtertest::DecodeStack({top.get()}, input, rawPiece, 1 + data[1], 1 << 20);
        } else {
            auto bottom = Make(lower);
            filtertest::DecodeStack({bottom.get(), top.get()}, input, rawPiece, 1 + data[1],
                                    1 << 20);
        }
    } catch (const LPdfException&) {
    }

    auto writer = Make(kind);
    filtertest::Chain out(*writer);
    const std::string encoded = out.Encode(input, int64_t(rawPiece));
    auto reader = Make(kind);
    if (filtertest::DecodeStack({reader.get()}, encoded, rawPiece, 4096, 1 << 20) != input)
        std::abort();
    return 0;
}
