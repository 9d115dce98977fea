// Composed texts arrive inside records read from outside (JSON): reading them
// back, rendering and writing them again must never crash, and the written
// form must read back equal.
#include "fuzz_json_record.h"
#include "utils/record/umessage.h"
#include "utils/string/ucomposed_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    umessage record;
    if (!ReadFuzzJsonRecord(data, size, record))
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
