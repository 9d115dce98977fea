// Fuzzes the binary reader of the typed record (and read_any, which tries the
// JSON form first). A record it accepts must write back to a binary form that
// reads to the same bytes again.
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
    static std::ostringstream* sink = [] {
        auto* s = new std::ostringstream;
        tsu::g_logger.redirect_sink_for_testing(s);
        return s;
    }();
    sink->str(std::string());

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream is(input);
    umessage m;
    if (!m.read_binary(is)) {
        if (!m.empty())
            std::abort(); // a failed read leaves the record empty
        std::istringstream any(input);
        m.read_any(any);
        return 0;
    }

    std::ostringstream json, pretty;
    m.write(json);
    m.write_pretty(pretty);
    (void)m.one_line();

    const std::string bytes = binaryOf(m);
    std::istringstream bin(bytes);
    umessage back;
    if (!back.read_binary(bin) || binaryOf(back) != bytes)
        std::abort();
    return 0;
}
