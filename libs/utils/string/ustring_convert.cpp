// UTF-16 conversions, encoding detection and case-insensitive comparison of
// ustring. All conversions stop quietly at the first ill-formed unit.
#include "utils/string/CollationKey.h"
#include "utils/string/TextHelpers.h"
#include "utils/string/ustring.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {
constexpr std::size_t kBlock = 512; // units or bytes converted per step
}

// Converts in steps of at most kBlock UTF-8 bytes. The converter moves src and tgt forward itself,
// so after a full buffer the next round goes on at the first unit not yet converted; every other
// result ends the loop.
void ustring::append_utf16(const char16_t* w, size_type count) {
    const UTF16* src = w;
    const UTF16* end = w + count;
    while (src < end) {
        UTF8 buf[kBlock];
        UTF8* tgt = buf;
        const ConversionResult r = convert_utf16_to_utf8(&src, end, &tgt, buf + kBlock);
        // Appended before the result is looked at, so the text in front of an ill-formed unit is
        // kept.
        append(reinterpret_cast<const char*>(buf), static_cast<size_type>(tgt - buf));
        if (r != target_exhausted)
            break;
    }
}

// Four bytes is the longest UTF-8 form of a code point, and the extra byte keeps the buffer
// non-empty when count is 0. The converter's result is not needed, since tgt shows how far it got.
void ustring::append_utf32(const char32_t* w, size_type count) {
    // One pass into a buffer large enough for every code point.
    std::vector<UTF8> buf(count * 4 + 1);
    const UTF32* src = w;
    UTF8* tgt = buf.data();
    convert_utf32_to_utf8(&src, w + count, &tgt, buf.data() + buf.size());
    append(reinterpret_cast<const char*>(buf.data()), static_cast<size_type>(tgt - buf.data()));
}

// A null pointer or a count of 0 leaves the empty text; assign_wchars relies on this for its null
// case.
ustring& ustring::assign_utf16(const char16_t* w, size_type count) {
    set_length(0);
    if (w && count)
        append_utf16(w, count);
    return *this;
}

ustring& ustring::assign_wstring(const std::u16string& w) {
    return assign_utf16(w.data(), w.size());
}

ustring& ustring::assign_wchars(const char16_t* w) {
    size_type n = 0;
    if (w)
        while (w[n])
            ++n;
    return assign_utf16(w, n);
}

ustring& ustring::assign_std_string(const std::string& s) {
    return assign_detect_encoding(s.data(), s.size());
}

// Byte order marks are tried first, then the zero bytes at the start; bytes that match neither
// stay U8. In both groups UTF-32LE must be tested before UTF-16LE, whose test it also passes: 41
// 00 00 00 is taken as UTF-32LE, while 41 00 42 00 fails that test on its third byte and becomes
// UTF-16LE.
ustring& ustring::assign_detect_encoding(const char* p, size_type n) {
    enum { U8, U16LE, U16BE, U32LE, U32BE } enc = U8;
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    size_type skip = 0;
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
        enc = U32BE;
        skip = 4;
    } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
        enc = U32LE;
        skip = 4;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        enc = U16BE;
        skip = 2;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        enc = U16LE;
        skip = 2;
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        skip = 3;
    } else if (n >= 4 && (b[0] || b[1]) && !b[2] && !b[3]) {
        enc = U32LE;
    } else if (n >= 4 && !b[0] && !b[1] && (b[2] || b[3])) {
        enc = U32BE;
    } else if (n >= 2 && b[0] && !b[1]) {
        enc = U16LE;
    } else if (n >= 2 && !b[0] && b[1]) {
        enc = U16BE;
    }
    b += skip;
    n -= skip;
    switch (enc) {
    case U8:
        return assign_bytes(reinterpret_cast<const char*>(b), n);
    case U16LE:
    case U16BE: {
        // The division drops an odd last byte.
        std::vector<char16_t> units(n / 2);
        for (size_type i = 0; i < units.size(); ++i) {
            const unsigned lo = b[2 * i], hi = b[2 * i + 1];
            // The names fit little-endian order; for U16BE the first byte is the high one, so 00
            // 41 gives 0x0041.
            units[i] = static_cast<char16_t>(enc == U16LE ? (hi << 8 | lo) : (lo << 8 | hi));
        }
        return assign_utf16(units.data(), units.size());
    }
    case U32LE:
    case U32BE: {
        std::vector<char32_t> cps(n / 4);
        for (size_type i = 0; i < cps.size(); ++i) {
            const unsigned char* q = b + 4 * i;
            // Each byte is widened to char32_t before a shift by 8 or more, so a top byte of 0x80
            // or above cannot overflow a signed int.
            cps[i] =
                enc == U32LE
                    ? (char32_t(q[3]) << 24 | char32_t(q[2]) << 16 | char32_t(q[1]) << 8 | q[0])
                    : (char32_t(q[0]) << 24 | char32_t(q[1]) << 16 | char32_t(q[2]) << 8 | q[3]);
        }
        set_length(0);
        append_utf32(cps.data(), cps.size());
        return *this;
    }
    }
    return *this;
}

// ---- to UTF-16 ----------------------------------------------------------------------

void ustring::convert_to_wstring(std::u16string& out) const {
    out.clear();
    out.reserve(32);
    const auto* p = reinterpret_cast<const UTF8*>(c_str());
    const UTF8* end = p + size();
    // Plain ASCII is copied without the converter; a NUL there ends the text.
    while (p < end && *p < 0x80) {
        if (*p == 0)
            return;
        out.push_back(static_cast<char16_t>(*p++));
    }
    // Runs only if the ASCII loop stopped at a byte of 0x80 or above; p goes on from there, one
    // block per round.
    while (p < end) {
        UTF16 buf[kBlock];
        UTF16* tgt = buf;
        const ConversionResult r = convert_utf8_to_utf16(&p, end, &tgt, buf + kBlock);
        out.append(buf, static_cast<std::size_t>(tgt - buf));
        if (r != target_exhausted)
            break;
    }
}

std::u16string ustring::convert_to_wstring() const {
    std::u16string out;
    convert_to_wstring(out);
    return out;
}

std::u16string ustring::to_wstring() const {
    return convert_to_wstring();
}

// The result starts with the big-endian byte order mark, so "A" gives FE FF 00 41 and an empty
// text still gives two bytes.
std::string ustring::to_utf16be_bytes() const {
    const std::u16string w = convert_to_wstring();
    std::string out;
    out.reserve(2 + 2 * w.size());
    out.push_back(static_cast<char>(0xFE));
    out.push_back(static_cast<char>(0xFF));
    for (char16_t u : w) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

// ---- case-insensitive comparison --------------------------------------------------

// UTF-16 text as lower-cased wide code points, up to the first NUL (the
// comparison works on C wide strings).
std::wstring nocase_collation_key(const ustring& s) {
    const std::u16string w = s.convert_to_wstring();
    std::wstring out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i];
        if (c == 0)
            break;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // step of i skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        }
        // towlower maps one code point to one and follows the LC_CTYPE locale of the process, so
        // keys made under different locales may not match.
        out.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    }
    return out;
}

// Orders by the numeric value of the lower-cased code points, without regard to language rules.
int ustring::compare_nocase(const ustring& other) const {
    const std::wstring a = nocase_collation_key(*this), b = nocase_collation_key(other);
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Orders by the LC_COLLATE rules of the process locale. Only the sign of the result has a meaning;
// it is not reduced to -1, 0 or 1 as in compare_nocase.
int ustring::collate_nocase(const ustring& other) const {
    const std::wstring a = nocase_collation_key(*this), b = nocase_collation_key(other);
    return std::wcscoll(a.c_str(), b.c_str());
}
