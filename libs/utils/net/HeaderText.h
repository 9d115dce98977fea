// Checks for text that goes into an HTTP request line or header line.
#pragma once

#include <string_view>

// False when the text holds CR, LF or NUL: such a text could end a header
// line early and smuggle in lines of its own.
inline bool isSafeHeaderText(std::string_view text) noexcept {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
