// The reason a normaliser gives for a PostScript file it made no PDF of:
// Ghostscript's own words, the text after "Error:" on the first line that
// begins with it ("/undefined in foo"), bounded, as text a user is shown.
// The normaliser program reads it from Ghostscript's output, the driver from
// the program's answer or its log, the in-process normaliser from the
// converter's output; all three through this one rule.
#pragma once

#include "utils/string/LineAfterPrefix.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace normaliser {

// Bytes of a reason: room for a PostScript error and the operator or name
// it names, never a whole stack dump.
inline constexpr std::size_t kReasonBytes = 200;

inline LineAfterPrefixFinder reasonFinder() {
    return LineAfterPrefixFinder("Error:", kReasonBytes);
}

inline std::string reasonIn(std::string_view output) {
    LineAfterPrefixFinder finder = reasonFinder();
    finder.feed(output);
    return finder.text();
}

} // namespace normaliser
