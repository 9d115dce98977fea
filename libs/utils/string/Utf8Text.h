// Text of unknown encoding, such as a name read from a file, made into
// well-formed UTF-8.
#pragma once

#include "utils/string/ustring.h"

#include <string_view>

// True when every sequence of the bytes is well-formed UTF-8.
bool is_well_formed_utf8(std::string_view bytes) noexcept;
// The bytes as they are when they are well-formed UTF-8, else every byte
// read as a Latin-1 character, so the result is always well-formed UTF-8.
ustring utf8_or_latin1(std::string_view bytes);
