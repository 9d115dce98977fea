/*
 * Picks the largest unit the size reaches and divides by it as a double to keep the fraction:
 * 2621440 bytes are divided by 1048576 and give 2.5 with "%0 MB". Gigabytes are the last step,
 * however large the file.
 */
#include "Checks/FormatFileSize.h"

#include "utils/string/ustring.h"

ucomposed_string FormatFileSize(uint64_t inBytes) {
    constexpr uint64_t kKilo = 1024;
    constexpr uint64_t kMega = kKilo * 1024;
    constexpr uint64_t kGiga = kMega * 1024;
    if (inBytes < kKilo) {
        ucomposed_string text(ustring("%0 bytes"));
        text.add_argument(ustring::format("%llu", static_cast<unsigned long long>(inBytes)));
        return text;
    }
    const char* unit = "%0 GB";
    uint64_t divisor = kGiga;
    if (inBytes < kMega) {
        unit = "%0 KB";
        divisor = kKilo;
    } else if (inBytes < kGiga) {
        unit = "%0 MB";
        divisor = kMega;
    }
    ucomposed_string text{ustring(unit)};
    text.add_argument(ustring::from_double(double(inBytes) / double(divisor), 1));
    return text;
}
