// Text functions, the sorted string map and ByteBuffer.
#include "utils/string/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

// ---- trimming and splitting ---------------------------------------------------

namespace {

// Tests single UTF-16 units, which is enough because each blank listed here lies below U+10000.
// The range U+2000..U+200F also takes in zero-width characters and direction marks, while U+00A0
// is not counted as a blank.
bool isTrimUnit(char16_t u) {
    switch (u) {
    case u'\r':
    case u'\n':
    case u'\t':
    case u' ':
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200F;
    }
}

} // namespace

// The text is widened to UTF-16 first, so that a blank such as U+3000 is one unit to test instead
// of three bytes. Text made of blanks alone ends with first == last and gives an empty ustring.
ustring ustring::trimmed(const ustring& text) {
    const std::u16string w = text.convert_to_wstring();
    std::size_t first = 0, last = w.size();
    while (first < last && isTrimUnit(w[first]))
        ++first;
    // The lower bound is first, not 0, so the two scans cannot cross and last - first stays
    // non-negative.
    while (last > first && isTrimUnit(w[last - 1]))
        --last;
    if (first == last)
        return ustring();
    return ustring::from_wchars_n(w.data() + first, last - first);
}

// Empty pieces are dropped: ",a,,b," split at ',' gives just "a" and "b", and empty text gives an
// empty vector. Callers cannot use the index of a piece as a column number.
std::vector<ustring> ustring::split(const ustring& text, char separator) {
    std::vector<ustring> pieces;
    const std::size_t len = text.size();
    std::size_t start = 0;
    while (start < len) {
        std::size_t stop = text.find_char(separator, start);
        if (stop == npos)
            stop = len;
        if (stop > start)
            pieces.emplace_back(text.c_str() + start, stop - start);
        // When no separator was left, stop is len and start becomes len + 1, which ends the loop.
        start = stop + 1;
    }
    return pieces;
}

// Walks backwards over the raw bytes without converting the text; end is the length still to be
// kept and shrinks by one whole character per round.
ustring trimmed_end(const ustring& text) {
    const std::string_view bytes = text.view();
    std::size_t end = bytes.size();
    while (end > 0) {
        // Counts back from the current end, so byte(1) is the last byte still kept. It reads end
        // by reference and follows it as it shrinks; back must not exceed end.
        const auto byte = [&](std::size_t back) {
            return static_cast<unsigned char>(bytes[end - back]);
        };
        if (byte(1) < 0x80) {
            if (!isTrimUnit(char16_t(byte(1))))
                break;
            end -= 1;
            continue;
        }
        // The blanks past ASCII are all three-byte sequences (U+2000 and up).
        if (end < 3 || (byte(3) & 0xF0) != 0xE0 || (byte(2) & 0xC0) != 0x80 ||
            (byte(1) & 0xC0) != 0x80)
            break;
        // Joins the payload bits of the three bytes: E3 80 80 gives 0x3 << 12 = 0x3000, a blank,
        // so all three bytes are dropped together.
        const char16_t unit =
            char16_t(((byte(3) & 0x0F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(1) & 0x3F));
        if (!isTrimUnit(unit))
            break;
        end -= 3;
    }
    return end == bytes.size() ? text : text.substr(0, end);
}

// Looks at ASCII blanks only, unlike ustring::trimmed; a U+3000 at either end stays.
std::string trim_std_string(const std::string& s) {
    static const char kSet[] = "\r\n\t ";
    const std::size_t first = s.find_first_not_of(kSet);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = s.find_last_not_of(kSet);
    return s.substr(first, last - first + 1);
}

ustring substringAfterLast(const ustring& text, const ustring& separator) {
    const std::size_t pos = text.rfind(separator);
    // An empty separator "occurs" at the end; there is nothing after it.
    if (pos == ustring::npos || pos + 1 > text.size())
        return ustring();
    return text.substr(pos + 1);
}

// ---- base64 ---------------------------------------------------------------------

ustring base64_encode(const void* bytes, std::size_t length) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* b = static_cast<const unsigned char*>(bytes);
    ustring out;
    if (length == 0)
        return out;
    // Each started group of three bytes takes four characters: 4 bytes reserve (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    // The test adds to i instead of subtracting from length, since length - 3 would wrap around
    // for inputs of one or two bytes.
    for (; i + 3 <= length; i += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit indices from the top. The
        // first index needs no mask because v has no bits above the 24th.
        const unsigned v = unsigned(b[i]) << 16 | unsigned(b[i + 1]) << 8 | b[i + 2];
        const char quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                              kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
        out.append(quad, 4);
    }
    if (length - i == 1) {
        // One byte fills two indices, the second padded with zero bits: 0x4D becomes 0x4D0000,
        // indices 19 and 16, hence "TQ==".
        const unsigned v = unsigned(b[i]) << 16;
        const char quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
        out.append(quad, 4);
    } else if (length - i == 2) {
        const unsigned v = unsigned(b[i]) << 16 | unsigned(b[i + 1]) << 8;
        const char quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                              kAlphabet[(v >> 6) & 63], '='};
        out.append(quad, 4);
    }
    return out;
}

ustring base64_encode_ustring(const ustring& text) {
    return base64_encode(text.c_str(), text.size());
}

std::string lower_std_string(const std::string& s) {
    std::string r(s);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which bytes from 0x80 would give where char is signed. The result follows
    // the current C locale.
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// ---- full-width forms and kanji numerals --------------------------------------------

ustring fullwidth_to_ascii(const ustring& text) {
    std::u16string w = text.convert_to_wstring();
    // The two ranges run in parallel at a fixed distance: U+FF21 - 0xFEE0 = 0x41, 'A'. The
    // ideographic space U+3000 lies outside the range and stays.
    for (char16_t& u : w)
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = static_cast<char16_t>(u - 0xFEE0);
    return ustring::from_wstring(w);
}

namespace {

constexpr char16_t kTenThousand = 0x4E07; // 万
constexpr char16_t kThousand = 0x5343;    // 千
constexpr char16_t kHundred = 0x767E;     // 百
constexpr char16_t kTen = 0x5341;         // 十

// Value 1..9 of a kanji digit, 0 for any other unit.
int kanjiDigit(char16_t u) {
    switch (u) {
    case 0x4E00:
        return 1;
    case 0x4E8C:
        return 2;
    case 0x4E09:
        return 3;
    case 0x56DB:
        return 4;
    case 0x4E94:
        return 5;
    case 0x516D:
        return 6;
    case 0x4E03:
        return 7;
    case 0x516B:
        return 8;
    case 0x4E5D:
        return 9;
    default:
        return 0;
    }
}

bool isKanjiNumeral(char16_t u) {
    return kanjiDigit(u) != 0 || u == kTen || u == kHundred || u == kThousand || u == kTenThousand;
}

// The exception type matters: replace_kanji_numerals catches std::out_of_range to keep a run that
// is no number.
[[noreturn]] void invalidKanji() {
    throw std::out_of_range("invalid kanji number");
}

} // namespace

// Cuts the text at each unit from the largest down and adds up the parts, calling itself for the
// text before a unit. For 三百二十五 that is 3 * 100 + 2 * 10 + 5 = 325. A unit with nothing before it
// counts once, so 十 is 10. Empty text gives 0.
int parse_kanji_number(const std::u16string& text) {
    std::u16string rest = text;
    int value = 0;
    const std::size_t tt = rest.find(kTenThousand);
    if (tt != std::u16string::npos) {
        const std::u16string before = rest.substr(0, tt);
        const int multiplier = before.empty() ? 1 : parse_kanji_number(before);
        if (multiplier > 200000) // keeps the product inside int
            invalidKanji();
        value = multiplier * 10000;
        rest = rest.substr(tt + 1);
    }
    static const struct {
        char16_t unit;
        int factor;
    } kUnits[] = {{kThousand, 1000}, {kHundred, 100}, {kTen, 10}};
    // The order from 1000 down to 10 enforces the order of the units: in 十百 the text before 百 is
    // 十, worth 10, and the check for more than 9 rejects it.
    for (const auto& u : kUnits) {
        const std::size_t pos = rest.find(u.unit);
        if (pos == std::u16string::npos)
            continue;
        const std::u16string before = rest.substr(0, pos);
        const int digit = before.empty() ? 1 : parse_kanji_number(before);
        if (digit > 9)
            invalidKanji();
        value += digit * u.factor;
        rest = rest.substr(pos + 1);
    }
    if (rest.empty())
        return value;
    // After the units at most one digit may remain. Digits written by position, such as 一二,
    // therefore throw instead of giving 12.
    if (rest.size() == 1 && kanjiDigit(rest[0]) != 0)
        return value + kanjiDigit(rest[0]);
    invalidKanji();
}

// Collects neighbouring numeral units in run and writes them out as one number when another unit
// or the end follows: 三十五番 becomes 35番.
ustring replace_kanji_numerals(const ustring& text) {
    const std::u16string w = text.convert_to_wstring();
    std::u16string out;
    out.reserve(w.size());
    std::u16string run;
    auto flushRun = [&] {
        if (run.empty())
            return;
        try {
            // The number is parsed before anything is added to out, so when parsing throws the
            // handler can append the original run without leftover digits in front of it.
            const ustring digits = ustring("%0").arg_int(parse_kanji_number(run));
            for (char c : digits.view())
                out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        } catch (const std::out_of_range&) {
            out += run;
        }
        run.clear();
    };
    for (char16_t u : w) {
        if (isKanjiNumeral(u)) {
            run.push_back(u);
        } else {
            flushRun();
            out.push_back(u);
        }
    }
    // A run that reaches the end of the text has no following unit to flush it.
    flushRun();
    return ustring::from_wstring(out);
}

// ---- percent escapes and list separators ------------------------------------------------

namespace {

// Value of n hexadecimal digits at p, or -1 when one is not a hex digit.
long readHex(const char* p, int n) {
    long v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = hex_digit_value(p[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\0':
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default: {
            // The unsigned value keeps bytes from 0x80 out of the control range, so multi-byte
            // UTF-8 characters pass through unchanged.
            const auto byte = static_cast<unsigned char>(c);
            const bool control =
                (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
            out += control ? ' ' : c;
        }
        }
    }
    return out;
}

// Makes one pass and does not look at its own output again, so "%2541" becomes "%41" and not "A".
// An incomplete or malformed escape is copied as it stands.
ustring percent_unescape(const ustring& text) {
    const char* s = text.c_str();
    const std::size_t len = text.size();
    ustring out;
    out.reserve(len);
    std::size_t i = 0;
    while (i < len) {
        const char c = s[i];
        // Six bytes are needed for this form, so i + 5 must still be inside the text before four
        // digits are read.
        if (c == '%' && i + 1 < len && (s[i + 1] == 'u' || s[i + 1] == 'U') && i + 5 < len) {
            const long v = readHex(s + i + 2, 4);
            if (v >= 0) {
                out.push_back(static_cast<char>(v & 0xFF));
                i += 6;
                continue;
            }
        } else if (c == '%' && i + 2 < len && s[i + 1] != ' ') {
            const long v = readHex(s + i + 1, 2);
            if (v >= 0) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        // For a failed escape this copies the '%' alone; the scan goes on with the very next byte,
        // which may itself start an escape.
        out.push_back(c);
        ++i;
    }
    return out;
}

bool is_list_separator(char16_t unit) noexcept {
    return unit == u',' || unit == 0x3001;
}

// ---- sorted string map ---------------------------------------------------------

ustring& ustring_map_get_or_insert(ustring_map& map, const ustring& key) {
    auto it = std::lower_bound(
        map.begin(), map.end(), key,
        [](const std::pair<ustring, ustring>& e, const ustring& k) { return e.first < k; });
    // lower_bound gives the first entry not less than key, so if key is not less than that entry
    // either, the two are equal. Inserting at this spot keeps the order that the binary search
    // relies on.
    if (it == map.end() || key < it->first)
        it = map.insert(it, std::make_pair(key, ustring()));
    return it->second;
}

// The pointer refers into the map itself, so an insertion may leave it dangling.
const ustring* ustring_map_find(const ustring_map& map, const ustring& key) noexcept {
    auto it = std::lower_bound(
        map.begin(), map.end(), key,
        [](const std::pair<ustring, ustring>& e, const ustring& k) { return e.first < k; });
    if (it == map.end() || key < it->first)
        return nullptr;
    return &it->second;
}

// ---- ByteBuffer ------------------------------------------------------------------

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other)
        assign(other.data_, other.size_);
    return *this;
}

// Takes over the block of other and leaves it empty, so that the two destructors do not free the
// same memory.
ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

ByteBuffer::~ByteBuffer() {
    std::free(data_);
}

void ByteBuffer::resize(std::uint64_t size) {
    if (size == size_)
        return;
    unsigned char* block = nullptr;
    if (size) {
        // The new block is obtained before the old one is freed; if malloc fails, the buffer keeps
        // its old block and size. The new bytes are uninitialised.
        block = static_cast<unsigned char*>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
    }
    std::free(data_);
    data_ = block;
    size_ = size;
}

// With size 0 the bytes pointer is not read, and the buffer ends up without a block.
void ByteBuffer::assign(const void* bytes, std::uint64_t size) {
    if (size != size_) {
        // Copy before freeing: the bytes may lie inside the old block.
        unsigned char* block = nullptr;
        if (size) {
            block = static_cast<unsigned char*>(std::malloc(size));
            if (!block)
                throw std::bad_alloc();
            std::memcpy(block, bytes, size);
        }
        std::free(data_);
        data_ = block;
        size_ = size;
    } else if (size) {
        // The block is reused when the size is equal. memmove is used because the source may
        // overlap the block, or be the block itself.
        std::memmove(data_, bytes, size);
    }
}

// Resetting the pointer and size keeps the buffer usable, and the destructor then frees just a
// null pointer.
void ByteBuffer::clear() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
