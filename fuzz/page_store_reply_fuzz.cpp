// The page store's reply as the upload client reads it: status line,
// headers and the result line. Any bytes end in acceptance or one of the
// client's failures, never a crash, a hang or an unbounded read.
#include "app/PageStoreRequest.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::istringstream in(reply);
    bool retry = true;
    try {
        VaultmereOnline::ADirectUploadQuery::readResult(in, retry);
    } catch (const VaultmereOnline::vmol_exception& e) {
        if (e.code() == 0 || e.code() == 1 || *e.what() == '\0')
            __builtin_trap(); // accepted codes never fail, every failure has a name
    } catch (const std::runtime_error&) {
    }
    int number = 0;
    VaultmereOnline::parseResultNumber(reply, number);
    return 0;
}
