/*
 * Sets a finding's optional report data and gives findings value equality with a matching hash.
 * Each field that feeds the hash is also compared by the equality; a field hashed but not compared
 * would let equal details hash differently.
 */
#include "Checks/ProblemDetails.h"

#include <functional>

void ProblemDetails::AppendExtraInt(const ustring& key, int value) {
    if (!extra)
        extra = std::make_shared<umessage>();
    extra->append<int>(key, umessage_details::type_int, value, true);
}

bool ProblemDetails::operator==(const ProblemDetails& other) const {
    return alwaysGroup == other.alwaysGroup && alternateText == other.alternateText &&
           severity == other.severity && headerValue == other.headerValue &&
           itemValue == other.itemValue && arguments == other.arguments;
}

size_t ProblemDetails::hash() const {
    // The templates without their nested arguments: cheap, and equal details
    // still hash equally.
    std::hash<std::string_view> text;
    // Alternate text 2 with severity 3 and alwaysGroup set starts at 62 + 21 + 1 = 84.
    size_t h = size_t(alternateText) * 31 + size_t(severity) * 7 + (alwaysGroup ? 1 : 0);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(text(headerValue.text.view()));
    mix(text(itemValue.text.view()));
    mix(arguments.size());
    for (const ucomposed_string& argument : arguments)
        mix(text(argument.text.view()));
    return h;
}
