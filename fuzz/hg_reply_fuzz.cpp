// The query service's reply framing: any bytes end in rows or a refusal,
// never a crash, a hang or a row built past its text; the row reused from
// row to row equals the one built fresh.
#include "tsdb/source/sync/HGReply.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string body(reinterpret_cast<const char*>(data), size);
    HGReplyFrame frame;
    try {
        frameHGReply(body, frame, "Ordinal 1 (fuzz)");
        // The reused row of a reply is always the row made fresh.
        HGRowBuilder reused(frame.columns);
        std::size_t rows = 0;
        frame.eachRow([&](std::string_view row) {
            ++rows;
            if (reused.build(row) != buildHGRow(frame.columns, row))
                std::abort();
        });
        if (rows != frame.rowCount)
            std::abort();
    } catch (const HGDLL_exception&) {
    }
    return 0;
}
