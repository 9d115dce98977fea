/*
 * Turns a byte stream, plain or UTF-16, into single-byte characters and builds readers for
 * strings, numbers and lines on them. get_char() is the one source: it serves m_pending first,
 * then the leftovers of the byte-order check in m_head, then the stream, converting UTF-16 to
 * UTF-8 on the way. Readers that look too far give characters back with unget_char(), last one
 * read first, since m_pending is a stack. Lines are counted when a character is first delivered,
 * so giving it back and reading it again does not count twice.
 */
#include "utils/parse/UAbstractParser.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

UAbstractParserBase::UAbstractParserBase(std::istream& input, const ustring& name)
    : m_input(input), m_name(name) {
    if (m_input.fail() || m_input.bad())
        throw std::runtime_error("invalid stream");

    // Choose the text mode from the first bytes. Bytes that turn out not to be
    // a byte-order mark are pushed back and delivered as they are.
    unsigned char b0 = 0, b1 = 0;
    // Both stay 0 if the input is shorter, which the cases below rely on: an empty input leaves
    // nothing in m_head, and a lone letter takes the default case and is pushed by itself.
    read_raw_byte(b0);
    read_raw_byte(b1);
    // They are read before the stream, in their order, as plain bytes; unlike
    // pushed-back characters they count lines, since they are read for the
    // first time.
    auto push = [this](std::initializer_list<unsigned char> in_read_order) {
        for (unsigned char b : in_read_order)
            if (b != 0)
                m_head.push_back(static_cast<char>(b));
    };

    switch (b0) {
    case 0xFE:
        if (b1 == 0xFF)
            m_mode = TextMode::utf16_be;
        else if (b1 == 0x00)
            m_mode = TextMode::utf16_le;
        else
            push({0xFE, b1});
        break;
    case 0xFF:
        if (b1 == 0xFE || b1 == 0x00)
            m_mode = TextMode::utf16_le;
        else
            push({0xFF, b1});
        break;
    case 0xEF:
        if (b1 == 0xBB) {
            unsigned char b2 = 0;
            read_raw_byte(b2);
            if (b2 != 0xBF)
                push({0xEF, 0xBB, b2}); // 0 is not pushed
        } else {
            push({0xEF, b1});
        }
        break;
    // A zero first byte is the high half of an ASCII character in big-endian text without a mark:
    // 00 7B puts '{' into m_head and the rest is read in pairs. The default case does the same for
    // 7B 00 in little-endian text.
    case 0x00:
        m_mode = TextMode::utf16_be;
        push({b1});
        break;
    default:
        if (b1 == 0x00) {
            m_mode = TextMode::utf16_le;
            push({b0});
        } else {
            push({b0, b1});
        }
        break;
    }
}

UAbstractParserBase::~UAbstractParserBase() = default;

// Leaves b untouched on failure. The end is remembered in m_ended and also set on the stream,
// where the stream's owner can see it.
bool UAbstractParserBase::read_raw_byte(unsigned char& b) {
    if (m_ended || m_input.fail() || m_input.bad()) {
        m_ended = true;
        return false;
    }
    std::streambuf* buf = m_input.rdbuf();
    const auto ch = buf ? buf->sbumpc() : std::char_traits<char>::eof();
    if (std::char_traits<char>::eq_int_type(ch, std::char_traits<char>::eof())) {
        m_input.setstate(std::ios::eofbit | std::ios::failbit);
        m_ended = true;
        return false;
    }
    b = static_cast<unsigned char>(std::char_traits<char>::to_char_type(ch));
    return true;
}

bool UAbstractParserBase::get_char(char& c) {
    if (!m_pending.empty()) {
        c = m_pending.back();
        m_pending.pop_back();
        return true;
    }

    unsigned char delivered;
    if (m_head_pos < m_head.size()) {
        delivered = static_cast<unsigned char>(m_head[m_head_pos++]);
    } else if (m_mode == TextMode::bytes) {
        if (!read_raw_byte(delivered))
            return false;
    } else {
        unsigned char hi, lo;
        if (!read_raw_byte(hi) || !read_raw_byte(lo)) {
            m_ended = true;
            return false;
        }
        if (m_mode == TextMode::utf16_le)
            std::swap(hi, lo);
        const char32_t unit = (char32_t(hi) << 8) | lo;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Characters outside the Basic Multilingual Plane end UTF-16 input.
            m_ended = true;
            return false;
        }
        // The lead byte is delivered now and the rest wait in m_pending, pushed in reverse. U+20AC
        // is E2 82 AC: E2 goes out, AC is pushed, then 82, so 82 comes next.
        if (unit < 0x80) {
            delivered = static_cast<unsigned char>(unit);
        } else if (unit < 0x800) {
            delivered = static_cast<unsigned char>(0xC0 | (unit >> 6));
            unget_char(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            delivered = static_cast<unsigned char>(0xE0 | (unit >> 12));
            unget_char(static_cast<char>(0x80 | (unit & 0x3F)));
            unget_char(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        }
    }

    c = static_cast<char>(delivered);
    // A carriage return counts and a line feed right after it does not, so CR LF is one line.
    if (c == '\r' || (c == '\n' && m_last != '\r'))
        ++m_line;
    m_last = c;
    return true;
}

bool UAbstractParserBase::get_nonspace_char(char& c) {
    while (get_char(c))
        if (!is_c_space(c))
            return true;
    return false;
}

// Drops 0, which callers use for a character they never got.
void UAbstractParserBase::unget_char(char c) {
    if (c != 0)
        m_pending.push_back(c);
}

// Takes four digits or nothing: on a bad one the characters read so far go back in reverse and the
// result is -1. For "12G" that is G, 2, 1, so '1' is read next.
long UAbstractParserBase::read_hex4() {
    char digits[4];
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        char c;
        int v = -1;
        if (get_char(c)) {
            digits[i] = c;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
        } else {
            digits[i] = 0;
        }
        if (v < 0) {
            for (int k = i; k >= 0; --k)
                unget_char(digits[k]);
            return -1;
        }
        value = value * 16 + v;
    }
    return value;
}

namespace {

void append_utf8(ustring& out, long cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = 0xFFFD; // a surrogate without its partner
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

void UAbstractParserBase::read_unicode_escape(ustring& out) {
    long cp = read_hex4();
    if (cp < 0) {
        out.push_back('u');
        return;
    }
    // A high surrogate pairs with a low one in the escape that follows; one
    // left without its partner becomes U+FFFD.
    while (cp >= 0xD800 && cp <= 0xDBFF) {
        char backslash = 0;
        char u = 0;
        // u is still 0 when the first test failed, and giving back 0 does nothing. A quote found
        // in place of the backslash goes back as well and can still close the string.
        if (!get_char(backslash) || backslash != '\\' || !get_char(u) || u != 'u') {
            unget_char(u);
            unget_char(backslash);
            append_utf8(out, 0xFFFD);
            return;
        }
        const long next = read_hex4();
        if (next < 0) {
            unget_char(u);
            unget_char(backslash);
            append_utf8(out, 0xFFFD);
            return;
        }
        if (next >= 0xDC00 && next <= 0xDFFF) {
            // Ten bits come from each half: D83D and DE00 give 10000 + F400 + 200 = 1F600, all
            // hexadecimal.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
            break;
        }
        // Any other escape: the high surrogate stood alone, and the next one
        // may itself be a high surrogate that pairs with what follows.
        append_utf8(out, 0xFFFD);
        cp = next;
    }
    append_utf8(out, cp);
}

bool UAbstractParserBase::read_quoted(ustring& out, bool unicode_escapes) {
    out.clear();
    char c;
    if (!get_nonspace_char(c))
        return false;
    if (c != '"') {
        unget_char(c);
        return false;
    }
    for (;;) {
        if (!get_char(c))
            return true; // the end of the input ends the string
        if (c == '\\') {
            if (!get_char(c))
                return true;
            switch (c) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                // JSON text keeps a carriage return; the older string files
                // take "\r" as a line end as well.
                c = unicode_escapes ? '\r' : '\n';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'u':
                if (unicode_escapes) {
                    read_unicode_escape(out);
                    continue;
                }
                break;
            default:
                break; // any other character stands for itself
            }
            out.push_back(c);
            continue;
        }
        if (c != '"') {
            out.push_back(c);
            continue;
        }
        // Closing quote: an adjacent quoted string continues this one.
        if (!get_nonspace_char(c))
            return true;
        // With a quote here the loop goes on inside the next string, so "ab" "cd" gives abcd. The
        // white space in between is consumed either way.
        if (c != '"') {
            unget_char(c);
            return true;
        }
    }
}

ustring UAbstractParserBase::read_rest_of_line() {
    ustring text;
    char c;
    while (get_char(c)) {
        if (c == '\r' || c == '\n') {
            // The line end is left for the next reader.
            unget_char(c);
            break;
        }
        text.push_back(c);
    }
    return text;
}

// Collects the text without converting it; real tells whether it has a point or an exponent.
// "-12.5e3," gives -12.5e3 with real true, and the comma goes back. A digit must come first after
// the sign, so ".5" is refused, while "1." and "1e" are accepted as they stand.
bool UAbstractParserBase::read_number(ustring& out, bool& real) {
    out.clear();
    real = false;
    char c;
    if (!get_nonspace_char(c))
        return false;

    char sign = 0;
    if (c == '+' || c == '-') {
        sign = c;
        if (!get_char(c)) {
            unget_char(sign);
            return false;
        }
    }
    if (!is_digit(c)) {
        unget_char(c);
        if (sign)
            unget_char(sign);
        return false;
    }
    if (sign)
        out.push_back(sign);

    auto take_digits = [&]() -> bool { // answers whether a character follows
        while (is_digit(c)) {
            out.push_back(c);
            if (!get_char(c))
                return false;
        }
        return true;
    };

    if (!take_digits())
        return true;
    if (c == '.') {
        real = true;
        out.push_back(c);
        if (!get_char(c) || !take_digits())
            return true;
    }
    if (c == 'E' || c == 'e') {
        real = true;
        out.push_back(c);
        if (!get_char(c))
            return true;
        if (c == '+' || c == '-') {
            out.push_back(c);
            if (!get_char(c))
                return true;
        }
        if (!take_digits())
            return true;
    }
    unget_char(c);
    return true;
}

// Goes on to the first character that is not white space, so the LF of a CR LF, blank lines and
// indentation are skipped too.
void UAbstractParserBase::skip_line() {
    char c;
    while (get_char(c)) {
        if (c == '\r' || c == '\n')
            break;
    }
    if (get_nonspace_char(c))
        unget_char(c);
}

// m_line belongs to the furthest character read, which can lie beyond the element when a reader
// looked ahead over line ends.
void UAbstractParserBase::raise_unexpected() const {
    std::string message = "unexpected element in ";
    message += m_name.empty() ? std::string("stream") : m_name.str();
    message += " at line ";
    message += std::to_string(m_line);
    throw std::runtime_error(message);
}
