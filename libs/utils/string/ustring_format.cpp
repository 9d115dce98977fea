// Numbered placeholders (%0..%9), printf-style formatting with positional
// arguments, and the short fixed-point text of numbers.
#include "utils/string/ustring.h"

#include "utils/string/NumberText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <vector>

// ---- placeholders -------------------------------------------------------------------

ustring::placeholder_table ustring::find_placeholders(const ustring& text) noexcept {
    // First pass: one entry for each digit, holding an offset into the text.
    placeholder_table byDigit;
    byDigit.fill(npos);
    const char* s = text.c_str();
    const size_type len = text.size();
    for (size_type i = 0; i < len;) {
        const unsigned char next = i + 1 < len ? static_cast<unsigned char>(s[i + 1]) : 0;
        if (s[i] == '%' && i + 1 < len && next < 0x7F && next >= '0' && next <= '9') {
            // A later occurrence overwrites an earlier one, which is what makes the rightmost one
            // win.
            byDigit[next - '0'] = i;
            i += 2;
        } else {
            // Moves one byte only, so in "%%1" the second '%' still starts a placeholder; doubling
            // the sign does not escape it.
            ++i;
        }
    }
    // Second pass: closes the gaps, so entry 0 belongs to the lowest number present and the first
    // npos ends the table. "%2 %1 %1" gives 6, 0, npos and so on: the last %1, then %2.
    placeholder_table table;
    table.fill(npos);
    size_type n = 0;
    for (size_type pos : byDigit)
        if (pos != npos)
            table[n++] = pos;
    return table;
}

namespace {

// The template with the two bytes at pos replaced by value.
ustring fillAt(const ustring& tmpl, std::size_t pos, const char* value, std::size_t n) {
    ustring r(tmpl);
    r.replace_range(pos, 2, value, n);
    return r;
}

// Fills a single placeholder, so calls are chained: "%1 of %2" becomes "3 of %2" and then "3 of
// 7". A template without placeholders comes back unchanged and the value is dropped.
template <typename T>
ustring fillNumber(const ustring& tmpl, T value, int width, int base, char fill) {
    const std::size_t pos = ustring::find_placeholders(tmpl)[0];
    if (pos == ustring::npos)
        return tmpl;
    std::ostringstream os;
    os.imbue(std::locale::classic()); // no digit grouping from the global locale
    // The width is a minimum, and a longer number is not cut. The fill goes in front of the sign:
    // -7 with width 3 and fill '0' gives "0-7".
    if (width > 0)
        os << std::setw(width) << std::setfill(fill);
    // Every base other than 8 and 16 writes decimal. Octal and hex show a negative value as its
    // unsigned bit pattern, so int -1 in base 16 gives "ffffffff".
    os << (base == 8 ? std::oct : base == 16 ? std::hex : std::dec) << value;
    const std::string text = os.str();
    return fillAt(tmpl, pos, text.data(), text.size());
}

} // namespace

// Unlike in the number versions, a positive width is exact here: "ab" with width 5 gets three fill
// characters in front, and "abcdef" with width 3 becomes "abc". The width counts bytes, not
// characters. A width of 0 or less inserts the value as it is.
ustring ustring::arg(const ustring& value, int width, char fill) const {
    const size_type pos = find_placeholders(*this)[0];
    if (pos == npos)
        return *this;
    if (width <= 0)
        return fillAt(*this, pos, value.c_str(), value.size());
    const size_type w = static_cast<size_type>(width);
    if (value.size() >= w)
        return fillAt(*this, pos, value.c_str(), w);
    ustring padded(w - value.size(), fill);
    padded.append(value);
    return fillAt(*this, pos, padded.c_str(), padded.size());
}

ustring ustring::arg_int(int value, int width, int base, char fill) const {
    return fillNumber(*this, value, width, base, fill);
}

ustring ustring::arg_uint(unsigned int value, int width, int base, char fill) const {
    return fillNumber(*this, value, width, base, fill);
}

ustring ustring::arg_long(long value, int width, int base, char fill) const {
    return fillNumber(*this, value, width, base, fill);
}

ustring ustring::arg_ulong(unsigned long value, int width, int base, char fill) const {
    return fillNumber(*this, value, width, base, fill);
}

ustring ustring::arg_int64(std::int64_t value, int width, int base, char fill) const {
    // The cast fixes the type that reaches the stream, whichever built-in type std::int64_t stands
    // for on the platform.
    return fillNumber(*this, static_cast<long long>(value), width, base, fill);
}

ustring ustring::arg_uint64(std::uint64_t value, int width, int base, char fill) const {
    return fillNumber(*this, static_cast<unsigned long long>(value), width, base, fill);
}

ustring ustring::arg_double(double value, int precision, char format, int width, char fill) const {
    const size_type pos = find_placeholders(*this)[0];
    if (pos == npos)
        return *this;
    std::ostringstream os;
    os.imbue(std::locale::classic()); // '.' as decimal point, no digit grouping
    if (width > 0)
        os << std::setw(width) << std::setfill(fill);
    // Without this call the stream keeps its default precision of 6.
    if (precision != -1)
        os << std::setprecision(precision);
    // Any other letter, 'g' included, keeps the default notation, in which the precision counts
    // significant digits instead of decimals. 3.14159 with precision 2 gives "3.14" for 'f', "3.1"
    // for 'g' and "3.14e+00" for 'e'.
    if (format == 'e')
        os << std::scientific;
    else if (format == 'f')
        os << std::fixed;
    os << value;
    const std::string text = os.str();
    return fillAt(*this, pos, text.data(), text.size());
}

namespace {

// Replaces up to `count` placeholders of the template's table at once; the
// values' own text is not scanned again.
ustring fillSeveral(const ustring& tmpl, const ustring* const* values, std::size_t count) {
    const ustring::placeholder_table table = ustring::find_placeholders(tmpl);
    // Pairs each offset with its value so that both move together in the sort. There is room for
    // three, so count must not exceed 3. The pointers refer to the caller's strings, which outlive
    // the call.
    struct Slot {
        std::size_t pos;
        const ustring* value;
    } slots[3];
    std::size_t n = 0;
    // The table has no gaps, so the first npos ends the search; values left over are ignored.
    for (std::size_t i = 0; i < count && table[i] != ustring::npos; ++i)
        slots[n++] = {table[i], values[i]};
    if (n == 0)
        return tmpl;
    // The table is ordered by number, but the result is built from left to right. For "%2-%1" with
    // x and y the slots are (3, x) and (0, y); sorted, they give "y-x".
    std::sort(slots, slots + n, [](const Slot& a, const Slot& b) { return a.pos < b.pos; });
    ustring r;
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        r.append(tmpl.c_str() + from, slots[i].pos - from);
        r.append(*slots[i].value);
        // Steps over the '%' and its digit.
        from = slots[i].pos + 2;
    }
    r.append(tmpl.c_str() + from, tmpl.size() - from);
    return r;
}

} // namespace

// The first value goes to the lowest number present, whatever that is: in "%3 %5" a replaces %3
// and b replaces %5. Two chained arg calls differ when a itself contains a placeholder, because
// the second call would scan it too.
ustring ustring::arg_pair(const ustring& a, const ustring& b) const {
    const ustring* values[] = {&a, &b};
    return fillSeveral(*this, values, 2);
}

ustring ustring::arg_triple(const ustring& a, const ustring& b, const ustring& c) const {
    const ustring* values[] = {&a, &b, &c};
    return fillSeveral(*this, values, 3);
}

// ---- printf-style formatting -----------------------------------------------------------

namespace {

// The C type to fetch with va_arg. None marks a value number that no directive refers to.
enum class ArgType : unsigned char { None, Int, Long, LongLong, Double, Pointer, String };

// Carries no tag of its own; the ArgType stored for the same value number tells which member was
// set.
union ArgValue {
    int i;
    long l;
    long long ll;
    double d;
    const void* p;
    const char* s;
};

// One piece of a format. parseDirective fills in what the text says; vformat then sets valueArg
// and replaces the -2 marks with real value numbers.
struct Directive {
    std::size_t start = 0;  // offset of '%' in the format
    std::size_t length = 0; // bytes of the directive, '%' and letter included
    bool isText = false;    // a run of plain text [start, start + length)
    bool valid = false;     // known conversion letter
    char conv = 0;
    bool leftAlign = false;
    std::string flags;
    int width = -1;   // literal width, -1 = none
    // After parsing, -2 means the next value in order and -1 an invalid "*0$"; a positive number
    // comes from "*n$". precisionArg uses the same codes.
    int widthArg = 0; // value number of a '*' width, 0 = none
    bool hasPrecision = false;
    int precision = -1;
    int precisionArg = 0;
    int valueArg = 0;
    // Number from "n$", 0 if there is none, -1 for "0$".
    int explicitValue = 0;
    ArgType type = ArgType::None;
    std::string lengthMod; // as passed to the C library
};

// Reads a run of decimal digits, saturating; returns the number of digits.
std::size_t readNumber(const char* p, const char* end, int& value) {
    const char* q = p;
    long long v = 0;
    while (q < end && *q >= '0' && *q <= '9') {
        // Once v has reached INT_MAX it stops growing, so long long cannot overflow; at most it
        // gets one digit beyond that. The remaining digits are still consumed, so the returned
        // count covers the whole run.
        if (v < INT_MAX)
            v = v * 10 + (*q - '0');
        ++q;
    }
    value = static_cast<int>(std::min<long long>(v, INT_MAX));
    return static_cast<std::size_t>(q - p);
}

// Parses the directive whose '%' is at fmt[i]; fills d and returns its length.
std::size_t parseDirective(const char* fmt, std::size_t i, std::size_t len, Directive& d) {
    const char* p = fmt + i + 1;
    const char* end = fmt + len;
    bool inPrecision = false;
    bool sawWidthDigits = false;
    bool plus = false, space = false, zero = false, hash = false;
    std::string lengthSeen;
    while (p < end) {
        const char c = *p;
        if (c == '-') {
            d.leftAlign = true;
            ++p;
        } else if (c == '+') {
            plus = true;
            ++p;
        } else if (c == ' ') {
            space = true;
            ++p;
        } else if (c == '#') {
            hash = true;
            // A zero is the padding flag only before the width. In "%05d" it sets the flag and 5
            // becomes the width; in "%10d" the run starts with 1, so its zero belongs to the
            // number.
            ++p;
        } else if (c == '0' && !inPrecision && !sawWidthDigits) {
            zero = true;
            ++p;
        } else if (c >= '0' && c <= '9') {
            int v = 0;
            const std::size_t n = readNumber(p, end, v);
            // The digits turn out to be a value number only when '$' follows. sawWidthDigits stays
            // false, so in "%2$05d" the zero after the '$' is still read as a flag.
            if (p + n < end && p[n] == '$') {
                d.explicitValue = v == 0 ? -1 : v; // 0$ is invalid
                p += n + 1;
            } else if (inPrecision) {
                d.precision = v;
                p += n;
            } else {
                d.width = v;
                sawWidthDigits = true;
                p += n;
            }
        } else if (c == '*') {
            ++p;
            int pos = 0;
            int v = 0;
            const std::size_t n = readNumber(p, end, v);
            if (n && p + n < end && p[n] == '$') {
                pos = v == 0 ? -1 : v;
                p += n + 1;
            }
            // -1 marks "taken from the next value in order"
            if (inPrecision)
                d.precisionArg = pos ? pos : -2;
            else {
                d.widthArg = pos ? pos : -2;
                sawWidthDigits = true;
            }
        } else if (c == '.') {
            inPrecision = true;
            d.hasPrecision = true;
            // A '.' without digits means precision 0, as in C.
            d.precision = 0;
            ++p;
        } else if (c == 'h' || c == 'l' || c == 'q' || c == 'L' || c == 'z' || c == 'j' ||
                   c == 't') {
            lengthSeen.push_back(c);
            ++p;
        } else {
            // The first character not known as flag, digit or modifier ends the directive, a
            // second '%' included; "%%" therefore has conv '%' and stays invalid.
            d.conv = c;
            ++p;
            break;
        }
    }
    if (d.conv == 0) // the format ends inside the directive
        return static_cast<std::size_t>(p - (fmt + i));
    // C ignores '0' next to '-' and ' ' next to '+'. Both are settled here, and the flags are then
    // written once each in a fixed order, however often the format repeats them.
    if (d.leftAlign)
        zero = false;
    if (plus)
        space = false;
    if (d.leftAlign)
        d.flags += '-';
    if (plus)
        d.flags += '+';
    if (space)
        d.flags += ' ';
    if (hash)
        d.flags += '#';
    if (zero)
        d.flags += '0';
    // Length modifiers: 'l' means long (as callers pass it on this
    // platform); 'll', 'q' and the size-type modifiers mean 64 bits.
    ArgType intType = ArgType::Int;
    // "h" and "hh" stay Int, because short and char values are promoted to int when passed through
    // "...".
    if (lengthSeen == "l")
        intType = ArgType::Long;
    else if (lengthSeen == "ll" || lengthSeen == "q" || lengthSeen == "z" || lengthSeen == "j" ||
             lengthSeen == "t")
        intType = ArgType::LongLong;
    switch (d.conv) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        d.type = intType;
        // "h" and "hh" are handed on so that snprintf narrows the value: 300 with "%hhd" prints
        // 44.
        d.lengthMod = intType == ArgType::Long       ? "l"
                      : intType == ArgType::LongLong ? "ll"
                      : lengthSeen == "h"            ? "h"
                      : lengthSeen == "hh"           ? "hh"
                                                     : "";
        d.valid = true;
        break;
    case 'c':
        d.type = ArgType::Int;
        d.valid = true;
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        d.type = ArgType::Double;
        d.valid = true;
        break;
    case 'p':
        d.type = ArgType::Pointer;
        d.valid = true;
        break;
    case 's':
        d.type = ArgType::String;
        d.valid = true;
        break;
    // An unknown letter leaves valid false, so the directive takes no value and never reaches
    // snprintf. This includes 'n', which would otherwise write through a pointer.
    default:
        break;
    }
    return static_cast<std::size_t>(p - (fmt + i));
}

// Appends the sprintf output of one directive; numbers are written in the
// "C" locale, with '.' as decimal point whatever the process locale says.
template <typename... A> void appendPrintf(ustring& out, const char* spec, A... a) {
    // Lives until the function returns, so it covers both snprintf calls and the second one writes
    // the length that the first one measured.
    const tsu::ClassicNumbers classic;
    char small[256];
    const int n = std::snprintf(small, sizeof small, spec, a...);
    if (n < 0)
        return;
    // snprintf returns the full length even when the output was cut. It also needs a byte for the
    // NUL, so 255 characters fit and 256 do not. Appending by count keeps a NUL written by "%c".
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    // Checked before the allocation, so a huge width in the format cannot ask for a huge buffer.
    if (static_cast<std::size_t>(n) > ustring::kMaxBuild)
        throw std::length_error("ustring");
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), spec, a...);
    out.append(big.data(), static_cast<std::size_t>(n));
}

// snprintf must get exactly one int for each '*' in spec, width before precision, and then the
// value. The four calls cover the four combinations.
template <typename V>
void appendNumber(ustring& out, const std::string& spec, const Directive& d, int width,
                  int precision, V v) {
    const bool w = d.widthArg != 0, pr = d.precisionArg != 0;
    if (w && pr)
        appendPrintf(out, spec.c_str(), width, precision, v);
    else if (w)
        appendPrintf(out, spec.c_str(), width, v);
    else if (pr)
        appendPrintf(out, spec.c_str(), precision, v);
    else
        appendPrintf(out, spec.c_str(), v);
}

} // namespace

ustring ustring::format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ustring r;
    // vformat can throw, for example std::length_error, and va_end has to run on that path too.
    try {
        r = vformat(fmt, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    return r;
}

// Works in separate passes because "%2$s %1$d" names its values out of order, while a va_list can
// only be read forwards and with the right types. The format is parsed, values are numbered, their
// types are collected, they are read from first to last, and only then is output written. A null
// format gives an empty text. ap is used up; va_end stays with the caller.
ustring ustring::vformat(const char* fmt, va_list ap) {
    ustring out;
    if (!fmt)
        return out;
    const std::size_t len = std::strlen(fmt);
    // Counts every '%', so it is an upper bound for the directives; "%%" counts twice. With a text
    // run before, between and after them there are at most 2 * percents + 1 pieces, so the array
    // needs no check while it is filled.
    std::size_t percents = 0;
    for (std::size_t i = 0; i < len; ++i)
        percents += fmt[i] == '%';

    // Pieces: directives and the text runs between them.
    constexpr std::size_t kFixedPieces = 2 * 30 + 1;
    Directive fixedPieces[kFixedPieces];
    std::vector<Directive> heapPieces;
    Directive* pieces = fixedPieces;
    // Formats with up to 30 '%' signs need no heap block for the pieces.
    if (2 * percents + 1 > kFixedPieces) {
        heapPieces.resize(2 * percents + 1);
        pieces = heapPieces.data();
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < len;) {
        if (fmt[i] != '%') {
            const char* next = static_cast<const char*>(std::memchr(fmt + i, '%', len - i));
            const std::size_t stop = next ? static_cast<std::size_t>(next - fmt) : len;
            Directive& t = pieces[count++];
            t.isText = true;
            t.start = i;
            t.length = stop - i;
            i = stop;
            continue;
        }
        Directive& d = pieces[count++];
        d.start = i;
        d.length = parseDirective(fmt, i, len, d);
        // The length includes the '%' and is at least 1, so the loop moves on even when the format
        // ends in a lone '%'.
        i += d.length;
    }

    // Number the values: '*' width, then '*' precision, then the value.
    const int limit = static_cast<int>(std::min<std::size_t>(3 * percents + 2, INT_MAX / 2));
    int counter = 0;
    int highest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        Directive& d = pieces[k];
        // Directives with an unknown letter, "%%" among them, use up no value number.
        if (d.isText || !d.valid)
            continue;
        if (d.widthArg == -2)
            d.widthArg = ++counter;
        if (d.precisionArg == -2)
            d.precisionArg = ++counter;
        // Explicit numbers do not advance the counter. For "%*.*f" the width gets 1, the precision
        // 2 and the value 3.
        d.valueArg = d.explicitValue ? d.explicitValue : ++counter;
        // The -1 left by "0$" fails here, and so does a number above the limit, which allows three
        // values per '%' plus two. A lone "%999999$d" has a limit of 5 and is refused, so the
        // tables below cannot be blown up by the format. An unused width or precision is 0 and
        // passes.
        for (int n : {d.widthArg, d.precisionArg, d.valueArg}) {
            if (n < 0 || n > limit)
                return ustring(); // position out of range: nothing is built
            highest = std::max(highest, n);
        }
    }

    // Types by value number, then read the values in that order.
    constexpr int kFixedValues = 20;
    // Value numbers start at 1, so entry 0 stays unused and the arrays have one extra entry.
    ArgType fixedTypes[kFixedValues + 1] = {};
    ArgValue fixedValues[kFixedValues + 1] = {};
    std::vector<ArgType> heapTypes;
    std::vector<ArgValue> heapValues;
    ArgType* types = fixedTypes;
    ArgValue* values = fixedValues;
    if (highest > kFixedValues) {
        heapTypes.assign(static_cast<std::size_t>(highest) + 1, ArgType::None);
        heapValues.resize(static_cast<std::size_t>(highest) + 1);
        types = heapTypes.data();
        values = heapValues.data();
    }
    for (std::size_t k = 0; k < count; ++k) {
        const Directive& d = pieces[k];
        if (d.isText || !d.valid)
            continue;
        if (d.widthArg > 0)
            types[d.widthArg] = ArgType::Int;
        if (d.precisionArg > 0)
            types[d.precisionArg] = ArgType::Int;
        // A number may be named by several directives; its value is still read only once.
        types[d.valueArg] = d.type;
    }
    for (int n = 1; n <= highest; ++n) {
        switch (types[n]) {
        case ArgType::None:
            break;
        case ArgType::Int:
            values[n].i = va_arg(ap, int);
            break;
        case ArgType::Long:
            values[n].l = va_arg(ap, long);
            break;
        case ArgType::LongLong:
            values[n].ll = va_arg(ap, long long);
            break;
        case ArgType::Double:
            values[n].d = va_arg(ap, double);
            break;
        case ArgType::Pointer:
            values[n].p = va_arg(ap, const void*);
            break;
        case ArgType::String:
            values[n].s = va_arg(ap, const char*);
            break;
        }
    }

    // Output.
    for (std::size_t k = 0; k < count; ++k) {
        const Directive& d = pieces[k];
        if (d.isText) {
            out.append(fmt + d.start, d.length);
            continue;
        }
        // For "%%" this writes the second '%'. A directive cut off by the end of the format has
        // conv 0 and writes nothing.
        if (!d.valid) {
            if (d.conv != 0 && d.start + 1 < len)
                out.push_back(fmt[d.start + 1]);
            continue;
        }
        const int width = d.widthArg > 0 ? values[d.widthArg].i : d.width;
        const int precision = d.precisionArg > 0 ? values[d.precisionArg].i : d.precision;
        // Strings are appended directly, without a trip through snprintf and its buffers.
        if (d.conv == 's') {
            const char* s = values[d.valueArg].s;
            // The replacement text ignores width and precision.
            if (!s) {
                out.append_cstr("(null)");
                continue;
            }
            // With a precision, strnlen looks at no more than that many bytes, so the string needs
            // no NUL within them. A negative '*' precision counts as none.
            const std::size_t n = (d.hasPrecision && precision >= 0)
                                      ? strnlen(s, static_cast<std::size_t>(precision))
                                      : std::strlen(s);
            // Padding counts bytes. "%-5s" with "ab" has n = 2 and pad = 3, and the three spaces
            // follow the text.
            const std::size_t pad =
                (width > 0 && static_cast<std::size_t>(width) > n) ? width - n : 0;
            if (!d.leftAlign)
                out.append_fill(pad, ' ');
            out.append(s, n);
            if (d.leftAlign)
                out.append_fill(pad, ' ');
            continue;
        }
        // The directive without positions, for the C library.
        std::string spec = "%" + d.flags;
        // A '*' is kept instead of the number, so snprintf itself applies the C rules for negative
        // values. "%2$-08ld" is rebuilt as "%-8ld".
        if (d.widthArg)
            spec += '*';
        else if (d.width >= 0)
            spec += std::to_string(d.width);
        if (d.hasPrecision) {
            spec += '.';
            if (d.precisionArg)
                spec += '*';
            else
                spec += std::to_string(d.precision);
        }
        spec += d.lengthMod;
        spec += d.conv;
        const ArgValue& v = values[d.valueArg];
        // The member passed on must have the C type that the modifier in spec announces, since
        // snprintf cannot check it.
        switch (d.type) {
        case ArgType::Int:
            appendNumber(out, spec, d, width, precision, v.i);
            break;
        case ArgType::Long:
            appendNumber(out, spec, d, width, precision, v.l);
            break;
        case ArgType::LongLong:
            appendNumber(out, spec, d, width, precision, v.ll);
            break;
        case ArgType::Double:
            appendNumber(out, spec, d, width, precision, v.d);
            break;
        case ArgType::Pointer:
            appendNumber(out, spec, d, width, precision, v.p);
            break;
        default:
            break;
        }
    }
    return out;
}

// ---- fixed-point text of numbers ---------------------------------------------------

bool ustring::assign_double(double x, int precision) {
    ustring text = format("%.*f", precision, x);
    // Tests the printed text, not x: -0.001 with precision 2 prints as "-0.00" and is stored as
    // "0", without the sign.
    if (tsu::read_double(text.c_str()) == 0) {
        assign_cstr("0");
        return false;
    }
    // With precision 0 there is no decimal point, and trimming would turn "100" into "1". With
    // precision 3, "2.500" becomes "2.5", and "3.000" first becomes "3." and then "3".
    if (precision > 0) {
        size_type n = text.size();
        while (n > 0 && text[n - 1] == '0')
            --n;
        if (n > 0 && text[n - 1] == '.')
            --n;
        text.resize(n);
    }
    // The text was built apart, so this string keeps its old value if format throws.
    assign(text);
    return true;
}

ustring ustring::from_double(double x, int precision) {
    ustring s;
    // The answer can be ignored, because a false one already leaves "0" in s.
    s.assign_double(x, precision);
    return s;
}
