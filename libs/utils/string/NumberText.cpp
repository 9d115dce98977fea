#include "utils/string/NumberText.h"

#include <cstdlib>
#include <stdlib.h>

namespace tsu {

namespace {

// The "C" locale, made once; null only when the C library cannot make it.
locale_t classic_locale() {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c_locale;
}

} // namespace

double read_double(const char* text, const char** outEnd) {
    char* end = nullptr;
    const locale_t c_locale = classic_locale();
    const double value = c_locale ? ::strtod_l(text, &end, c_locale) : std::strtod(text, &end);
    if (outEnd)
        *outEnd = end;
    return value;
}

NumberText::NumberText(double value) {
    m_size =
        static_cast<std::size_t>(std::to_chars(m_text, m_text + sizeof m_text, value).ptr - m_text);
}

NumberText::NumberText(double value, std::chars_format format, int precision) {
    const std::to_chars_result r =
        std::to_chars(m_text, m_text + sizeof m_text, value, format, precision);
    // A precision too large for the buffer gives the shortest form instead.
    if (r.ec != std::errc())
        *this = NumberText(value);
    else
        m_size = static_cast<std::size_t>(r.ptr - m_text);
}

ClassicNumbers::ClassicNumbers() {
    if (const locale_t c_locale = classic_locale())
        m_previous = ::uselocale(c_locale);
}

ClassicNumbers::~ClassicNumbers() {
    if (m_previous)
        ::uselocale(m_previous);
}

} // namespace tsu
