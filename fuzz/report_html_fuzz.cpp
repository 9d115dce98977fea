// The HTML check report is written from report records that may come from
// outside (a re-run test case, a damaged engine report): read as JSON, they
// must give a page of well-formed UTF-8 in which no text becomes markup, in
// work bounded by the record's size.
//
// Input: a JSON record used as the report; its "ticket" record as the ticket.
#include "app/HtmlReport.h"

#include "fuzz_json_record.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    umessage record;
    if (!ReadFuzzJsonRecord(data, size, record))
        return 0;
    umessage ticket;
    const bool hasTicket = record.get_message_at("ticket", 0, ticket);
    std::ostringstream page;
    writeHtmlReport(page, hasTicket ? &ticket : nullptr, record, "fuzz");
    const std::string html = page.str();
    if (!is_well_formed_utf8(html) || html.find("<script") != std::string::npos ||
        html.find("<b>") != std::string::npos)
        std::abort();
    return 0;
}
