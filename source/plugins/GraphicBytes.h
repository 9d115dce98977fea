// Reading the header bytes of a placed graphic: exact reads, byte order,
// and the numbers of text fields read without the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>

namespace placeditem {

// False when fewer than count bytes were there.
bool readBytes(std::istream& in, void* out, std::size_t count);
// The first bytes (at most 4) of p as one number.
std::uint32_t bigEndian(const unsigned char* p, int bytes);
std::uint32_t littleEndian(const unsigned char* p, int bytes);
// Moves count bytes on: small steps through the stream's buffer, large
// ones by seeking.
void skipForward(std::istream& in, std::int64_t count);
// The stream's length in bytes; the read position stays.
std::int64_t streamSize(std::istream& in);

// The number the whole text holds; 0 when it holds none.
double parseReal(std::string_view text);
// The integer after leading spaces; 0 when there is none.
std::int64_t parseInteger(std::string_view text);

} // namespace placeditem
