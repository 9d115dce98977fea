// Composed texts arrive inside records read from outside (JSON): reading them
// back, rendering and writing them again must never crash, and the written
// form must read back equal.
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"
#include "utils/string/ucomposed_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader logs every rejected input; keep the run quiet.
    static std::ostringstream discard;
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(&discard), true);
    (void)quiet;
    discard.str(std::string());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    umessage record;
    if (!record.read(in))
        return 0;
    const ucomposed_string text = ucomposed_string::from_umessage(&record);
    (void)text.render([](const ustring& s) { return s + "!"; });

    umessage written;
    text.to_umessage(written);
    const ucomposed_string again = ucomposed_string::from_umessage(&written);
    umessage rewritten;
    again.to_umessage(rewritten);
    if (!(rewritten == written))
        std::abort();
    return 0;
}
