// Numbers as text with '.' as the decimal point and no digit grouping,
// whatever locale the process runs in. A GUI toolkit sets the C library's
// locale from the environment, and then strtod, atof and snprintf("%f")
// read and write "0,5"; a program that sets the global C++ locale makes new
// streams write "1.234" for 1234. Files, records and logs must not change
// with either, so every number they read or write goes through here.
#pragma once

#include <charconv>
#include <cstddef>
#include <locale.h>
#include <string_view>
#include <type_traits>

namespace tsu {

// The real number at the start of a NUL-terminated text, read as strtod
// reads it (leading blanks, sign, digits, '.', exponent, "inf", "nan",
// hexadecimal) but always in the "C" locale; 0 when there is none. When
// outEnd is given it receives where reading stopped.
double read_double(const char* text, const char** outEnd = nullptr);

// The decimal text of a number, made with std::to_chars: integers as they
// are, doubles in the shortest form that reads back to the same value, or
// in a chosen format and precision (std::chars_format::general with 6 is
// printf's "%g").
class NumberText {
  public:
    template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
    explicit NumberText(T value) {
        m_size = static_cast<std::size_t>(std::to_chars(m_text, m_text + sizeof m_text, value).ptr -
                                          m_text);
    }
    explicit NumberText(double value);
    NumberText(double value, std::chars_format format, int precision);

    std::string_view view() const { return std::string_view(m_text, m_size); }

  private:
    // Room for any double in fixed notation with a few decimals.
    char m_text[400];
    std::size_t m_size = 0;
};

// For its lifetime the C library's conversions on this thread (snprintf
// with "%f", "%e", "%g"; strtod) use the "C" locale; other threads keep
// theirs.
class ClassicNumbers {
  public:
    ClassicNumbers();
    ~ClassicNumbers();
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

  private:
    locale_t m_previous = locale_t(0);
};

} // namespace tsu
