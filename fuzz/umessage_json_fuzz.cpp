// Fuzzes the JSON reader of the typed record. Whatever it accepts must also
// survive the writers, and the binary form of it must read back to the same
// bytes.
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string binaryOf(const umessage& m) {
    std::ostringstream os;
    m.write_binary(os);
    return os.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Rejected input is logged at ERROR; keep the log out of the output.
    static std::ostringstream* sink = [] {
        auto* s = new std::ostringstream;
        tsu::g_logger.redirect_sink_for_testing(s);
        return s;
    }();
    sink->str(std::string());

    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    umessage m;
    if (!m.read(is))
        return 0;

    std::ostringstream json, pretty;
    m.write(json);
    m.write_pretty(pretty);

    const std::string bytes = binaryOf(m);
    std::istringstream bin(bytes);
    umessage back;
    if (!back.read_binary(bin) || binaryOf(back) != bytes)
        std::abort();
    return 0;
}
