// Output-name templates from the preferences over ticket values, then cut to
// a name-length limit. Input: byte 0 the page-number width, byte 1 the
// limit, then lines: the template, a value for every ticket field and the
// document name, and a file-name format (pattern, replacement) applied to
// the NAME token.
//
// Checked: the cut keeps every page token and the ".pdf" ending, fits the
// limit unless only page tokens are left, and leaves valid UTF-8 valid.
#include "app/OutputNaming.h"
#include "fuzz_utf8.h"
#include "ticketHandling/UserFields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using umessage_details::type_message;
using umessage_details::type_string;

std::string_view nextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    const int width = data[0] % 16;
    const std::size_t limit = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const ustring nameTemplate(nextLine(rest));
    const ustring value(nextLine(rest));
    const std::string_view pattern = nextLine(rest);
    const ustring replacement(nextLine(rest));

    auto destination = std::make_shared<umessage>();
    for (const char* key : {"publisher", "publication", "section"}) {
        destination->append<ustring>(key, type_string, value, true);
        destination->append<ustring>(key, type_string, value, true);
    }
    destination->add_string("namedSize", value);
    setUserField(*destination, ustring("ABCD"),
                 std::make_shared<umessage>(
                     makeUserField(ustring("S"), ustring(), ustring(), value, false)));
    auto ticket = std::make_shared<umessage>();
    ticket->add_string("operator", value);
    ticket->append<umessage>("destinations", type_message, destination, true);

    FileNameFormats formats;
    // Short patterns only: the engine's own bounds stop costly matches, but
    // long patterns would only slow the search down.
    if (pattern.size() <= 64)
        formats.add(ustring("NAME"), ustring(pattern), replacement);

    const ustring expanded = expandNameTemplate(WTicketT(ticket), value, nameTemplate, formats);
    ustring name = expanded + ".pdf";
    const std::size_t tokens = countOf(name.view(), "<PAGE>");
    const bool wasValid = FuzzUtf8WellFormed(name.view());
    const ustring before = name;
    truncateToLimit(name, limit, width);

    const std::string_view out = name.view();
    if (countOf(out, "<PAGE>") != tokens)
        std::abort();
    if (out.size() < 4 || out.substr(out.size() - 4) != ".pdf")
        std::abort();
    const std::size_t expandedLength = out.size() - tokens * 6 + tokens * width;
    const bool onlyTokens = out.size() == tokens * 6 + 4;
    if (name != before && expandedLength > limit && !onlyTokens)
        std::abort();
    if (wasValid && !FuzzUtf8WellFormed(out))
        std::abort();
    // Cutting again changes nothing.
    ustring again = name;
    truncateToLimit(again, limit, width);
    if (name != before && !onlyTokens && again != name)
        std::abort();
    return 0;
}
