// Feeds arbitrary bytes to every reader of date texts: ISO 8601, HTTP dates,
// the compact form, ticket date lists and the user's free-form dates.
#include "utils/time/DateNormalise.h"
#include "utils/time/UDateParser.h"
#include "utils/time/UDateTime.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ustring text(reinterpret_cast<const char*>(data), size);

    UDateTime iso(UDateTime::kLocal);
    iso.parse_iso8601(text);
    iso.iso8601(true);
    UDateTime http(UDateTime::kLocal);
    http.parse_http_date(text);
    http.compact_text();
    UDateTime compact(UDateTime::kUTC);
    compact.parse_compact(text);
    normalise_date_list(text);

    static ULocalisedDateParser parser;
    static const UDateTime now = [] {
        UDateTime v(UDateTime::kLocal);
        v.set(2024, 6, 15, 10, 0, 0);
        return v;
    }();
    parser.parseLocalised(text, now);
    return 0;
}
