// Text of unknown encoding, such as a name read from a file, made into
// well-formed UTF-8.
#pragma once

#include "utils/string/ustring.h"

#include <cstddef>
#include <string_view>

// True when every sequence of the bytes is well-formed UTF-8.
bool is_well_formed_utf8(std::string_view bytes) noexcept;
// The bytes as they are when they are well-formed UTF-8, else every byte
// read as a Latin-1 character, so the result is always well-formed UTF-8.
ustring utf8_or_latin1(std::string_view bytes);

// The sequence at the start of non-empty bytes: a well-formed UTF-8 sequence,
// or else the longest start of one that the bytes hold (at least one byte),
// which stands for a single U+FFFD when ill-formed text is repaired.
struct Utf8Sequence {
    std::size_t length;
    bool wellFormed;
};
Utf8Sequence utf8_sequence_at(std::string_view bytes) noexcept;
