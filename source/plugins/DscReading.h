// What the PostScript comment readers share: the byte classes of a DSC
// line, the bounds of the tokens they keep, numbers read without the
// process locale, and the keyword index. Bytes only: no character set is
// assumed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dscread {

inline bool isLineEnd(int c) {
    return c == '\r' || c == '\n';
}
inline bool isBlank(int c) {
    return c == ' ' || c == '\t';
}
inline bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
inline bool isAlnum(int c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool isSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr std::size_t kArgumentLength = 1024;
constexpr std::size_t kCommentLength = 40;

// Throws std::runtime_error("cannot parse EPS").
[[noreturn]] void cannotParse();

// A leading decimal integer as the C library's atoll reads it (leading white
// space, a sign, digits; anything else gives 0), saturating at the limits
// instead of overflowing. overflow tells whether it did.
std::int64_t leadingInteger(std::string_view text, bool* overflow = nullptr);
// The value clamped to 32 bits.
std::int32_t clampToInt32(std::int64_t value);
// A leading real number as atof reads it, without the process locale.
double leadingReal(std::string_view text);

// Index of the keyword in the table, -1 when the token is none.
std::int32_t lookUp(std::string_view token);
// The second bytes of the keywords: a comment whose second byte is not
// among them is no keyword.
const std::array<bool, 256>& keywordSecondBytes();

} // namespace dscread
