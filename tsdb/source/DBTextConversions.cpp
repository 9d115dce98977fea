// Text forms of the record fields, independent of the process locale.
#include "tsdb/source/DBColumnTable.h"

#include <charconv>

namespace tsdb {

// The leading decimal digits with an optional sign; the rest is ignored.
// Empty text and text without digits give 0; a number outside low..high
// gives false.
bool parseIntegerIn(const ustring& text, int64_t low, int64_t high, int64_t& out) noexcept {
    const char* first = text.c_str();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    int64_t value = 0;
    if (first != last && *first >= '0' && *first <= '9') {
        uint64_t magnitude = 0;
        auto [end, error] = std::from_chars(first, last, magnitude);
        (void)end;
        if (error != std::errc())
            return false; // more than 64 bits
        if (negative ? magnitude > uint64_t(INT64_MAX) + 1 : magnitude > uint64_t(INT64_MAX))
            return false;
        value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    }
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

// The longest leading decimal floating-point text; 0.0 when there is none.
double parseDouble(const ustring& text) noexcept {
    const char* first = text.c_str();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    if (first != last && *first == '-')
        return 0.0; // "+-1" or "--1"
    double value = 0.0;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range)
        return 0.0;
    if (error != std::errc())
        return 0.0;
    return negative ? -value : value;
}

ustring integerText(int64_t value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return ustring(buffer, static_cast<ustring::size_type>(end - buffer));
}

ustring doubleText(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return ustring(buffer, static_cast<ustring::size_type>(end - buffer));
}

} // namespace tsdb
