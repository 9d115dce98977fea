// Counts kept by pdf-walk, the whole-document walk through the library's
// read layers (content, colour, fonts, images...). Each layer adds what it
// read under a kind of its own ("operators", "colour spaces", "functions")
// and what it could not read under a failure kind ("colour space: bad
// Indexed lookup"), so a damaged object is counted and the walk goes on.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pdfwalk {

struct Tally {
    std::map<std::string, std::int64_t> seen;
    std::map<std::string, std::int64_t> failed;

    void Count(const std::string& inKind, std::int64_t inCount = 1) { seen[inKind] += inCount; }
    void Fail(const std::string& inKind) { failed[inKind] += 1; }
};

} // namespace pdfwalk
