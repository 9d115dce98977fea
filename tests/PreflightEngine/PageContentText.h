// A page's content as text, for tests that look at what was drawn.
#pragma once

#include "../Folmarin/document_fixture.h"

#include <string>

namespace enginetest {

// The page's commands as text, one per line.
using doctest::PageText;

inline size_t Count(const std::string& inText, const std::string& inWhat) {
    size_t n = 0;
    for (size_t at = inText.find(inWhat); at != std::string::npos; at = inText.find(inWhat, at + 1))
        ++n;
    return n;
}

} // namespace enginetest
