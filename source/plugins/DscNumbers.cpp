/*
 * Reads a decimal number from the start of a text without consulting the locale, ignoring what
 * follows it. Integers are gathered digit by digit and stop at the 64-bit limit; a separate clamp
 * brings them down to 32 bits. Reals get the same treatment of leading space and sign, then go to
 * std::from_chars.
 */
#include "plugins/DscReading.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dscread {

std::int64_t leadingInteger(std::string_view text, bool* overflow) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    bool saturated = false;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && isDigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, so the signed value cannot overflow. At 922337203685477580 a
        // digit 7 passes and gives exactly kMax, while an 8 lowers the bound to 922337203685477579
        // and saturates. Once saturated, further digits take this branch again.
        if (value > (kMax - digit) / 10) {
            value = kMax;
            saturated = true;
        } else if (!saturated) {
            value = value * 10 + digit;
        }
    }
    if (overflow)
        *overflow = saturated;
    // The magnitude is kept positive and at most kMax, so negating it cannot overflow.
    return negative ? -value : value;
}

std::int32_t clampToInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double leadingReal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i])))
        ++i;
    // The sign is taken here because from_chars accepts no leading plus.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i < text.size() && text[i] == '-')
        return 0; // "+-1" is no number
    double value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as strtod does.
        value = 0;
        for (const char* p = first; p < last && (isDigit(*p) || *p == '.'); ++p)
            if (*p >= '1' && *p <= '9') {
                std::string_view rest(p, last - p);
                const std::size_t e = rest.find_first_of("eE");
                value = (e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-')
                            ? 0.0
                            : HUGE_VAL;
                break;
            }
    } else if (ec != std::errc()) {
        value = 0;
    }
    (void)ptr;
    return negative ? -value : value;
}

} // namespace dscread
