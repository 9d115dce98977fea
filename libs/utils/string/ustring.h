// ustring: the UTF-8 string type of the whole system.
//
// A value is exactly 24 bytes. Texts of up to 22 bytes live inside the value
// (short form: byte 0 = length * 2, bytes 1..23 = text + NUL); longer texts
// live in a malloc'ed block (long form: word 0 = block size | 1, word 1 =
// length, word 2 = block pointer). Bit 0 of byte 0 tells the forms apart.
// The text is always followed by a NUL byte but may itself contain NULs.
//
// Positions out of range throw std::out_of_range("ustring"); texts that would
// grow beyond the size limits throw std::length_error("ustring"). Conversions
// to and from UTF-16 never throw: they stop at the first ill-formed unit and
// keep what was converted before it.
//
// UTF-16 texts are std::u16string / char16_t in this code base.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class ustring {
  public:
    using size_type = std::size_t;
    static constexpr size_type npos = ~size_type(0);

    // Longest text that can be built at once, and the growth ceiling.
    static constexpr size_type kMaxBuild = 0xFFFFFE;
    static constexpr size_type kMaxGrow = 0xFFFFFD;
    static constexpr size_type kShortCapacity = 22;

    // ---- construction -------------------------------------------------------
    ustring() noexcept : rep_{} {}
    ustring(const char* p, size_type n);
    ustring(const char* cstr); // NOLINT: implicit, like std::string
    ustring(size_type count, char c);
    explicit ustring(std::string_view bytes); // bytes as they are, no detection
    ustring(const ustring& other);
    ustring(ustring&& other) noexcept;
    ~ustring();

    static ustring from_cstr(const char* cstr);
    static ustring ustring_fill(size_type count, char c);
    static ustring ustring_copy(const ustring& other);
    static ustring from_wstring(const std::u16string& w);
    static ustring from_wchars(const char16_t* w);
    static ustring from_wchars_n(const char16_t* w, size_type count);
    // std::string of unknown encoding (see assign_detect_encoding).
    static ustring from_std_string(const std::string& s);

    // ---- assignment ---------------------------------------------------------
    ustring& operator=(const ustring& other);
    ustring& operator=(ustring&& other) noexcept;
    ustring& operator=(const char* cstr) { return assign_cstr(cstr); }

    ustring& assign(const ustring& other);
    ustring& assign_bytes(const char* p, size_type n);
    ustring& assign_cstr(const char* cstr);
    ustring& assign_fill(size_type count, char c);
    ustring& assign_utf16(const char16_t* w, size_type count);
    ustring& assign_wstring(const std::u16string& w);
    ustring& assign_wchars(const char16_t* w);
    ustring& assign_std_string(const std::string& s);
    ustring& assign_detect_encoding(const char* p, size_type n);

    // ---- growing and shrinking ---------------------------------------------
    ustring& append(const char* p, size_type n);
    ustring& append(const ustring& s) { return append(s.c_str(), s.size()); }
    ustring& append_cstr(const char* cstr);
    ustring& append_fill(size_type count, char c);
    ustring& push_back(char c);
    ustring& operator+=(const ustring& s) { return append(s.c_str(), s.size()); }
    ustring& operator+=(const char* cstr) { return append_cstr(cstr); }
    ustring& operator+=(char c) { return push_back(c); }

    ustring& insert(size_type pos, const char* p, size_type n);
    ustring& insert(size_type pos, const ustring& s) { return insert(pos, s.c_str(), s.size()); }
    ustring& insert_cstr(size_type pos, const char* cstr);
    ustring& insert_fill(size_type pos, size_type count, char c);

    ustring& replace_range(size_type pos, size_type count, const char* p, size_type n);
    ustring& replace_range(size_type pos, size_type count, const ustring& s) {
        return replace_range(pos, count, s.c_str(), s.size());
    }
    ustring& replace_cstr(size_type pos, size_type count, const char* cstr);

    ustring& erase(size_type pos = 0, size_type count = npos);
    void clear() { erase(0, npos); }
    ustring& resize(size_type n, char fill = '\0');
    ustring& reserve(size_type n);

    // ---- access -------------------------------------------------------------
    const char* c_str() const noexcept { return is_long() ? rep_.l.ptr : rep_.s.text; }
    const char* data() const noexcept { return c_str(); }
    char* data() noexcept { return is_long() ? rep_.l.ptr : rep_.s.text; }
    const char* begin() const noexcept { return c_str(); }
    const char* end() const noexcept { return c_str() + size(); }
    const char* back() const noexcept { return end() - 1; } // text must not be empty
    size_type size() const noexcept {
        return is_long() ? rep_.l.len : static_cast<size_type>(rep_.s.tag >> 1);
    }
    size_type length() const noexcept { return size(); }
    size_type capacity() const noexcept {
        return is_long() ? (rep_.l.cap & ~size_type(1)) - 1 : 22;
    }
    bool empty() const noexcept { return size() == 0; }
    bool is_long() const noexcept { return (rep_.s.tag & 1) != 0; }
    char operator[](size_type i) const noexcept { return c_str()[i]; }
    char& operator[](size_type i) noexcept { return data()[i]; }
    std::string_view view() const noexcept { return {c_str(), size()}; }
    std::string str() const { return std::string(c_str(), size()); }

    ustring substr(size_type pos, size_type count = npos) const;

    // ---- search -------------------------------------------------------------
    size_type find_char(char c, size_type pos = 0) const noexcept;
    size_type find(const char* p, size_type pos, size_type count) const noexcept;
    size_type find(const ustring& s, size_type pos = 0) const noexcept {
        return find(s.c_str(), pos, s.size());
    }
    size_type find(const char* cstr, size_type pos = 0) const noexcept;
    size_type find(char c, size_type pos = 0) const noexcept { return find_char(c, pos); }
    size_type rfind_char(char c, size_type pos = npos) const noexcept;
    size_type rfind(const char* p, size_type pos, size_type count) const noexcept;
    size_type rfind(const ustring& s, size_type pos = npos) const noexcept {
        return rfind(s.c_str(), pos, s.size());
    }
    size_type rfind(const char* cstr, size_type pos = npos) const noexcept;
    size_type rfind(char c, size_type pos = npos) const noexcept { return rfind_char(c, pos); }
    size_type find_first_of(const char* set, size_type pos, size_type count) const noexcept;
    size_type find_first_of(const char* set, size_type pos = 0) const noexcept;
    size_type find_first_not_of(const char* set, size_type pos, size_type count) const noexcept;
    size_type find_first_not_of(const char* set, size_type pos = 0) const noexcept;
    size_type find_last_of(const char* set, size_type pos, size_type count) const noexcept;
    size_type find_last_of(const char* set, size_type pos = npos) const noexcept;
    bool contains(const char* cstr) const noexcept { return find(cstr) != npos; }
    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }

    // ---- comparison ---------------------------------------------------------
    bool equals(const ustring& other) const noexcept;
    bool operator<(const ustring& other) const noexcept;
    int compare_range(size_type pos, size_type count, const char* p, size_type n) const;
    int compare_cstr(const char* cstr) const;
    int compare_range_cstr(size_type pos, size_type count, const char* cstr) const;
    int compare(const ustring& other) const noexcept; // byte order, sign only
    int compare_nocase(const ustring& other) const;
    int collate_nocase(const ustring& other) const;
    int compare_natural(const ustring& other) const noexcept;

    // ---- case mapping (ASCII letters only) ----------------------------------
    ustring lower() const;
    ustring upper() const;

    // ---- concatenation ------------------------------------------------------
    static ustring concat(const ustring& a, const ustring& b);
    static ustring concat_cstr(const ustring& a, const char* cstr);
    static ustring cstr_concat(const char* cstr, const ustring& a);

    // ---- conversions --------------------------------------------------------
    std::u16string to_wstring() const;
    std::u16string convert_to_wstring() const;
    void convert_to_wstring(std::u16string& out) const; // replaces out's content
    std::string to_utf16be_bytes() const;

    // ---- numbered placeholders %0..%9 ---------------------------------------
    // Each fill replaces one placeholder: the rightmost occurrence of the
    // lowest number present. The template itself is left unchanged.
    using placeholder_table = std::array<size_type, 10>; // npos = empty entry
    static placeholder_table find_placeholders(const ustring& text) noexcept;

    ustring arg(const ustring& value, int width = 0, char fill = ' ') const;
    ustring arg_int(int value, int width = 0, int base = 10, char fill = ' ') const;
    ustring arg_uint(unsigned int value, int width = 0, int base = 10, char fill = ' ') const;
    ustring arg_long(long value, int width = 0, int base = 10, char fill = ' ') const;
    ustring arg_ulong(unsigned long value, int width = 0, int base = 10, char fill = ' ') const;
    ustring arg_int64(std::int64_t value, int width = 0, int base = 10, char fill = ' ') const;
    ustring arg_uint64(std::uint64_t value, int width = 0, int base = 10, char fill = ' ') const;
    ustring arg_double(double value, int precision = -1, char format = 'g', int width = 0,
                       char fill = ' ') const;
    ustring arg_pair(const ustring& a, const ustring& b) const;
    ustring arg_triple(const ustring& a, const ustring& b, const ustring& c) const;

    // printf-style formatting with POSIX positional arguments ("%2$s").
    static ustring format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static ustring vformat(const char* fmt, va_list ap);

    // Short fixed-point text of a number: "%.*f" without trailing zeros;
    // a value that prints as zero becomes "0" (and assign_double answers false).
    bool assign_double(double x, int precision);
    static ustring from_double(double x, int precision);

    // ---- text helpers (see TextHelpers.h for the free functions) ------------
    // Trims CR, LF, TAB, space, U+2000..U+200F, U+202F, U+205F and U+3000.
    static ustring trimmed(const ustring& text);
    ustring trimmed() const { return trimmed(*this); }
    // Pieces between separators; empty pieces are dropped.
    static std::vector<ustring> split(const ustring& text, char separator);
    std::vector<ustring> split(char separator) const { return split(*this, separator); }

  private:
    struct ShortRep {
        unsigned char tag; // length * 2, bit 0 clear
        char text[23];
    };
    struct LongRep {
        size_type cap; // block size | 1
        size_type len;
        char* ptr;
    };
    union Rep {
        ShortRep s;
        LongRep l;
        unsigned char raw[24];
    } rep_;

    void set_length(size_type n) noexcept;
    char* grow_splice(size_type pos, size_type removed, const char* p, size_type n);
    void append_utf16(const char16_t* w, size_type count);
    void append_utf32(const char32_t* w, size_type count);
    friend struct ustring_internal;
};

static_assert(sizeof(ustring) == 24, "ustring must stay a 24-byte value");

// ---- free operators ---------------------------------------------------------
inline bool operator==(const ustring& a, const ustring& b) noexcept {
    return a.equals(b);
}
inline bool operator==(const ustring& a, const char* b) {
    return a.compare_cstr(b) == 0;
}
inline bool operator==(const char* a, const ustring& b) {
    return b.compare_cstr(a) == 0;
}
inline bool operator!=(const ustring& a, const ustring& b) noexcept {
    return !a.equals(b);
}
inline bool operator!=(const ustring& a, const char* b) {
    return a.compare_cstr(b) != 0;
}
inline bool operator!=(const char* a, const ustring& b) {
    return b.compare_cstr(a) != 0;
}
inline bool operator>(const ustring& a, const ustring& b) noexcept {
    return b < a;
}
inline bool operator<=(const ustring& a, const ustring& b) noexcept {
    return !(b < a);
}
inline bool operator>=(const ustring& a, const ustring& b) noexcept {
    return !(a < b);
}

inline ustring operator+(const ustring& a, const ustring& b) {
    return ustring::concat(a, b);
}
inline ustring operator+(const ustring& a, const char* b) {
    return ustring::concat_cstr(a, b);
}
inline ustring operator+(const char* a, const ustring& b) {
    return ustring::cstr_concat(a, b);
}
inline ustring operator+(const ustring& a, char c) {
    return ustring::concat(a, ustring(&c, 1));
}
inline ustring operator+(ustring&& a, const ustring& b) {
    return std::move(a.append(b));
}
inline ustring operator+(ustring&& a, const char* b) {
    return std::move(a.append_cstr(b));
}

// Writes the text as a C string: output stops at the first NUL byte.
std::ostream& ustring_ostream_insert(std::ostream& os, const ustring& text);
std::ostream& operator<<(std::ostream& os, const ustring& text);

template <> struct std::hash<ustring> {
    std::size_t operator()(const ustring& s) const noexcept {
        return std::hash<std::string_view>()(s.view());
    }
};
