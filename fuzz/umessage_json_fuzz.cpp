// Fuzzes the JSON reader of the typed record. Whatever it accepts must also
// survive the writers: the JSON written is UTF-8 and reads back to itself,
// and the binary form of it reads back to the same bytes.
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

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
    // Whatever bytes the strings hold, the JSON written is UTF-8. Read back,
    // a record of valid text (names repaired may sort elsewhere) round-trips
    // byte for byte, when it reads back at all: a number too large for a
    // double goes out as "inf".
    if (!is_well_formed_utf8(json.str()))
        std::abort();
    std::istringstream first(json.str());
    umessage repaired;
    if (repaired.read(first)) {
        std::ostringstream once;
        repaired.write(once);
        std::istringstream second(once.str());
        umessage again;
        if (!again.read(second))
            std::abort();
        std::ostringstream twice;
        again.write(twice);
        if (twice.str() != once.str())
            std::abort();
    }

    const std::string bytes = binaryOf(m);
    std::istringstream bin(bytes);
    umessage back;
    if (!back.read_binary(bin) || binaryOf(back) != bytes)
        std::abort();
    return 0;
}
