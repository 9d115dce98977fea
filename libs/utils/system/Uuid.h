// UUIDs used as document and metadata identifiers.
#pragma once

#include "utils/string/ustring.h"

#include <array>
#include <cstdint>

using Uuid = std::array<uint8_t, 16>;

// A new random UUID (version 4, RFC 4122 variant) from the system's
// random source.
Uuid uuid_create();
// The 16 bytes in storage order as upper-case hexadecimal digits, grouped
// 8-4-4-4-12: "00010203-0405-0607-0809-0A0B0C0D0E0F".
ustring uuid_text(const Uuid& bytes);
