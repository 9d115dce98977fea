// Strict converters between UTF-8, UTF-16 and UTF-32 on raw buffers.
#include "utils/string/TextHelpers.h"
#include "utils/string/Utf8Text.h"

namespace {

// Number of bytes of a sequence by its lead byte (00..BF count as one byte;
// stray continuation bytes are then rejected as illegal).
constexpr unsigned char sequenceLength(UTF8 lead) {
    // Lengths 5 and 6 exist only so that the caller gets a number; is_legal_utf8 rejects anything
    // longer than 4.
    return lead < 0xC0   ? 1
           : lead < 0xE0 ? 2
           : lead < 0xF0 ? 3
           : lead < 0xF8 ? 4
           : lead < 0xFC ? 5
                         : 6;
}

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

inline bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Strips the marker bits and joins the rest, six bits per following byte: E3 81 82 gives 0x3000 |
// 0x40 | 0x02 = U+3042. It checks nothing, so the sequence must have passed is_legal_utf8 with the
// same length.
char32_t decodeLegal(const UTF8* s, unsigned len) {
    switch (len) {
    case 1:
        return s[0];
    case 2:
        return (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    case 3:
        return (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    default:
        return (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) |
               (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    }
}

unsigned utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The reverse of decodeLegal; len must come from utf8Length(c) and t must have room for that many
// bytes. U+20AC takes three: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, so E2 82 AC.
void encodeUtf8(char32_t c, unsigned len, UTF8* t) {
    switch (len) {
    case 1:
        t[0] = static_cast<UTF8>(c);
        break;
    case 2:
        t[0] = static_cast<UTF8>(0xC0 | (c >> 6));
        t[1] = static_cast<UTF8>(0x80 | (c & 0x3F));
        break;
    case 3:
        t[0] = static_cast<UTF8>(0xE0 | (c >> 12));
        t[1] = static_cast<UTF8>(0x80 | ((c >> 6) & 0x3F));
        t[2] = static_cast<UTF8>(0x80 | (c & 0x3F));
        break;
    default:
        t[0] = static_cast<UTF8>(0xF0 | (c >> 18));
        t[1] = static_cast<UTF8>(0x80 | ((c >> 12) & 0x3F));
        t[2] = static_cast<UTF8>(0x80 | ((c >> 6) & 0x3F));
        t[3] = static_cast<UTF8>(0x80 | (c & 0x3F));
        break;
    }
}

// Reads one legal UTF-8 character; on failure returns the result code and
// leaves the cursor alone.
ConversionResult readUtf8(const UTF8* s, const UTF8* end, char32_t& cp, unsigned& len) {
    len = sequenceLength(*s);
    // The length test must come before is_legal_utf8, which reads len bytes and knows nothing of
    // the end of the buffer. The cursor must stand before end, since the lead byte is read at
    // once.
    if (static_cast<std::size_t>(end - s) < len)
        return source_exhausted;
    if (!is_legal_utf8(s, len))
        return source_illegal;
    cp = decodeLegal(s, len);
    return conversion_ok;
}

} // namespace

bool is_legal_utf8(const UTF8* b, std::size_t length) noexcept {
    if (length < 1 || length > 4)
        return false;
    const UTF8 lead = b[0];
    std::size_t expected;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards would pass U+10FFFF, so
    // neither is accepted as a lead byte.
    if (lead < 0x80)
        expected = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
        expected = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        expected = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        expected = 4;
    else
        return false;
    if (expected != length)
        return false;
    for (std::size_t i = 1; i < length; ++i)
        if (b[i] < 0x80 || b[i] > 0xBF)
            return false;
    if (length >= 2) {
        const UTF8 second = b[1];
        // Four lead bytes narrow the range of the second byte. Below A0 after E0 and below 90
        // after F0 the form is overlong; above 9F after ED it would be a surrogate; above 8F after
        // F4 it would exceed U+10FFFF.
        switch (lead) {
        case 0xE0:
            return second >= 0xA0;
        case 0xED:
            return second <= 0x9F;
        case 0xF0:
            return second >= 0x90;
        case 0xF4:
            return second <= 0x8F;
        default:
            break;
        }
    }
    return true;
}

// The loop works on local cursors and moves s only after the character has been written. Whichever
// way it stops, the cursors stored at the end lie between whole characters, and a caller can go on
// from there with a fresh target.
ConversionResult convert_utf8_to_utf16(const UTF8** source, const UTF8* sourceEnd, UTF16** target,
                                       UTF16* targetEnd) noexcept {
    const UTF8* s = *source;
    UTF16* t = *target;
    ConversionResult result = conversion_ok;
    while (s < sourceEnd) {
        char32_t cp;
        unsigned len;
        result = readUtf8(s, sourceEnd, cp, len);
        if (result != conversion_ok)
            break;
        if (cp <= 0xFFFF) {
            if (t >= targetEnd) {
                result = target_exhausted;
                break;
            }
            *t++ = static_cast<UTF16>(cp);
        } else {
            // Both halves of a surrogate pair are written or neither, so a full target does not
            // end in half a character.
            if (targetEnd - t < 2) {
                result = target_exhausted;
                break;
            }
            // What is left after the subtraction has 20 bits, ten for each half: U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            *t++ = static_cast<UTF16>(0xD800 + (cp >> 10));
            *t++ = static_cast<UTF16>(0xDC00 + (cp & 0x3FF));
        }
        s += len;
    }
    *source = s;
    *target = t;
    return result;
}

// Shares readUtf8 with the UTF-16 converter, so both accept the same input. Here each character
// takes one target unit and no pair has to be kept together.
ConversionResult convert_utf8_to_utf32(const UTF8** source, const UTF8* sourceEnd, UTF32** target,
                                       UTF32* targetEnd) noexcept {
    const UTF8* s = *source;
    UTF32* t = *target;
    ConversionResult result = conversion_ok;
    while (s < sourceEnd) {
        char32_t cp;
        unsigned len;
        result = readUtf8(s, sourceEnd, cp, len);
        if (result != conversion_ok)
            break;
        if (t >= targetEnd) {
            result = target_exhausted;
            break;
        }
        *t++ = cp;
        s += len;
    }
    *source = s;
    *target = t;
    return result;
}

ConversionResult convert_utf16_to_utf8(const UTF16** source, const UTF16* sourceEnd, UTF8** target,
                                       UTF8* targetEnd) noexcept {
    const UTF16* s = *source;
    UTF8* t = *target;
    ConversionResult result = conversion_ok;
    while (s < sourceEnd) {
        char32_t cp = *s;
        unsigned units = 1;
        if (isHighSurrogate(cp)) {
            // A high surrogate as the last unit counts as unfinished input, not as an error, so a
            // caller that reads in pieces can supply the other half and try again.
            if (s + 1 >= sourceEnd) {
                result = source_exhausted;
                break;
            }
            const char32_t low = s[1];
            if (!isLowSurrogate(low)) {
                result = source_illegal;
                break;
            }
            // Puts the two ten-bit halves together again: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            units = 2;
        } else if (isLowSurrogate(cp)) {
            result = source_illegal;
            break;
        }
        const unsigned len = utf8Length(cp);
        if (static_cast<std::size_t>(targetEnd - t) < len) {
            result = target_exhausted;
            break;
        }
        encodeUtf8(cp, len, t);
        t += len;
        s += units;
    }
    *source = s;
    *target = t;
    return result;
}

ConversionResult convert_utf32_to_utf8(const UTF32** source, const UTF32* sourceEnd, UTF8** target,
                                       UTF8* targetEnd) noexcept {
    const UTF32* s = *source;
    UTF8* t = *target;
    ConversionResult result = conversion_ok;
    while (s < sourceEnd) {
        char32_t cp = *s;
        // A surrogate stops the conversion, while a value above U+10FFFF is replaced below and
        // does not.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            result = source_illegal;
            break;
        }
        bool replaced = false;
        if (cp > kMaxCodePoint) {
            cp = kReplacement;
            replaced = true;
        }
        const unsigned len = utf8Length(cp);
        if (static_cast<std::size_t>(targetEnd - t) < len) {
            result = target_exhausted;
            break;
        }
        encodeUtf8(cp, len, t);
        t += len;
        ++s;
        // The result is not reset by later characters, so source_illegal can be returned with all
        // input consumed. The source cursor tells this case from a stop at a surrogate. A target
        // that fills up afterwards overrides it with target_exhausted.
        if (replaced)
            result = source_illegal; // reported, but the conversion goes on
    }
    *source = s;
    *target = t;
    return result;
}

// ---- whole-text conversions ----------------------------------------------------

std::u16string utf8_to_utf16(const ustring& text) {
    return text.convert_to_wstring();
}

ustring utf16_to_utf8(const std::u16string& text) {
    return ustring::from_wstring(text);
}

// Converts in portions through a fixed buffer. target_exhausted means that the buffer is full and
// s has moved on, so the next round continues there; with another result the text is finished or
// ill-formed at s, and what was converted has already been appended.
std::u32string utf8_to_utf32(const ustring& text) {
    std::u32string out;
    const auto* s = reinterpret_cast<const UTF8*>(text.c_str());
    const UTF8* end = s + text.size();
    while (s < end) {
        UTF32 buf[512];
        UTF32* t = buf;
        const ConversionResult r = convert_utf8_to_utf32(&s, end, &t, buf + 512);
        out.append(buf, static_cast<std::size_t>(t - buf));
        if (r != target_exhausted)
            break;
    }
    return out;
}

ustring utf32_to_utf8(const std::u32string& text) {
    ustring out;
    const UTF32* s = text.data();
    const UTF32* end = s + text.size();
    while (s < end) {
        UTF8 buf[512];
        UTF8* t = buf;
        // The longest character takes four bytes, so each round has room for at least one and the
        // loop makes progress even though a few bytes at the end of buf may stay unused.
        const ConversionResult r = convert_utf32_to_utf8(&s, end, &t, buf + 512);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(t - buf));
        if (r == target_exhausted)
            continue;
        // Done, or stopped at a surrogate (out-of-range values were already
        // replaced and the converter went on past them).
        break;
    }
    return out;
}

// Empty input counts as well-formed. ASCII bytes are passed over without the full check, which is
// needed only from a lead byte of 0x80 on.
bool is_well_formed_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const UTF8*>(bytes.data());
    const UTF8* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t len = sequenceLength(*p);
        // The remaining length is tested before is_legal_utf8 reads the sequence; a character cut
        // off at the end makes the whole text ill-formed.
        if (len == 0 || static_cast<std::size_t>(end - p) < len || !is_legal_utf8(p, len))
            return false;
        p += len;
    }
    return true;
}

// The choice is made for the input as a whole: a single ill-formed byte makes every byte count as
// Latin-1, including those that form proper UTF-8 characters elsewhere in the text.
ustring utf8_or_latin1(std::string_view bytes) {
    if (is_well_formed_utf8(bytes))
        return ustring(bytes);
    ustring out;
    // In the worst case each byte becomes two.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Latin-1 values equal their code points, so two bytes are enough: E9 gives 0xC0 | 3
            // and 0x80 | 0x29, that is C3 A9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// Answers how many bytes belong together at the start and whether they form a complete character.
// bytes must not be empty, as the first one is read unchecked.
Utf8Sequence utf8_sequence_at(std::string_view bytes) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return {1, true};
    // The allowed range of the second byte depends on the lead byte, which
    // shuts out overlong forms, surrogates and values past U+10FFFF; the
    // bytes after it are any continuation byte.
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false}; // a continuation byte, C0, C1 or F5..FF
    }
    std::size_t have = 1;
    for (; have < need && have < bytes.size(); ++have) {
        const auto b = static_cast<unsigned char>(bytes[have]);
        if (b < low || b > high)
            break;
        // The narrowed range holds for the second byte alone; from the third byte on the full
        // continuation range applies.
        low = 0x80;
        high = 0xBF;
    }
    // For a broken or cut-off sequence the length covers just the bytes that fitted: E3 81 41
    // gives {2, false}, which leaves 41 to be read as a character of its own. The length is at
    // least 1, so a caller that steps by it moves forward.
    return {have, have == need};
}
