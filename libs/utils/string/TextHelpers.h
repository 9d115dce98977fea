// Small text helpers shared by many subsystems: strict Unicode converters on
// raw buffers, trimming, splitting, base64, folding of full-width forms and
// kanji numerals, percent unescaping, the sorted string map and ByteBuffer.
#pragma once

#include "utils/string/ustring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- Unicode converters --------------------------------------------------------
// They never allocate, never throw and never write past the target end. On
// return both cursors stand past what was converted; on a result other than
// conversion_ok the source cursor stands at the first unit not converted
// (except for out-of-range UTF-32 values, which become U+FFFD and go on).
// UTF-16 units and UTF-32 code points are in the machine's byte order.
using UTF8 = unsigned char;
using UTF16 = char16_t;
using UTF32 = char32_t;

enum ConversionResult {
    conversion_ok = 0,    // all input converted
    source_exhausted = 1, // input ends inside a character
    target_exhausted = 2, // no room for the next character
    source_illegal = 3    // input not well-formed
};

// True when bytes[0..length) is one well-formed UTF-8 sequence (length 1..4).
bool is_legal_utf8(const UTF8* bytes, std::size_t length) noexcept;

ConversionResult convert_utf8_to_utf16(const UTF8** source, const UTF8* sourceEnd, UTF16** target,
                                       UTF16* targetEnd) noexcept;
ConversionResult convert_utf16_to_utf8(const UTF16** source, const UTF16* sourceEnd, UTF8** target,
                                       UTF8* targetEnd) noexcept;
ConversionResult convert_utf32_to_utf8(const UTF32** source, const UTF32* sourceEnd, UTF8** target,
                                       UTF8* targetEnd) noexcept;
// Strict UTF-8 to UTF-32 (same rules as convert_utf8_to_utf16).
ConversionResult convert_utf8_to_utf32(const UTF8** source, const UTF8* sourceEnd, UTF32** target,
                                       UTF32* targetEnd) noexcept;

// Whole-text conversions; they stop at the first ill-formed unit and keep
// what was converted before it.
std::u16string utf8_to_utf16(const ustring& text);
ustring utf16_to_utf8(const std::u16string& text);
std::u32string utf8_to_utf32(const ustring& text);
ustring utf32_to_utf8(const std::u32string& text);

// ---- text functions --------------------------------------------------------------
// Trims "\r\n\t " from both ends of a byte string.
std::string trim_std_string(const std::string& s);
// The text without the blanks ustring::trimmed takes from its end (its
// start is kept as it is). Bytes that are no UTF-8 end the blanks.
ustring trimmed_end(const ustring& text);
// Text after the last occurrence of the separator (empty when it does not occur).
ustring substringAfterLast(const ustring& text, const ustring& separator);
// Standard base64 with padding, no line breaks.
ustring base64_encode(const void* bytes, std::size_t length);
ustring base64_encode_ustring(const ustring& text);
// tolower over every byte.
std::string lower_std_string(const std::string& s);
// U+FF01..U+FF5E become U+0021..U+007E; everything else stays.
ustring fullwidth_to_ascii(const ustring& text);
// Runs of kanji numerals become decimal digits; invalid runs stay.
ustring replace_kanji_numerals(const ustring& text);
// Value of a kanji number; throws std::out_of_range("invalid kanji number").
int parse_kanji_number(const std::u16string& text);
// Text for an HTML or SVG page: & < > " ' become entities, NUL bytes are
// dropped and other control bytes (but tab and line breaks) become blanks,
// since no page may hold them.
std::string html_escaped(std::string_view text);
// Decodes %XX and %uXXXX escapes (a %u escape gives its low eight bits).
ustring percent_unescape(const ustring& text);
// The value of a hexadecimal digit (either case); -1 for any other byte.
int hex_digit_value(char c) noexcept;
// ',' or U+3001 (ideographic comma).
bool is_list_separator(char16_t unit) noexcept;

// ---- sorted string map -----------------------------------------------------------
// Pairs kept sorted by key in ustring::operator< order, keys unique.
using ustring_map = std::vector<std::pair<ustring, ustring>>;

// Finds the key by binary search; a missing key is inserted with an empty
// value at its place. The reference stays valid until the map changes.
ustring& ustring_map_get_or_insert(ustring_map& map, const ustring& key);
// Read-only lookup: the value, or nullptr when the key is missing.
const ustring* ustring_map_find(const ustring_map& map, const ustring& key) noexcept;

// ---- ByteBuffer ------------------------------------------------------------------
// An owned block of bytes with its 64-bit size (no block when the size is 0).
class ByteBuffer {
  public:
    ByteBuffer() noexcept = default;
    explicit ByteBuffer(std::uint64_t size) { resize(size); }
    ByteBuffer(const void* bytes, std::uint64_t size) { assign(bytes, size); }
    ByteBuffer(const ByteBuffer& other) { assign(other.data_, other.size_); }
    ByteBuffer(ByteBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    unsigned char* data() noexcept { return data_; }
    const unsigned char* data() const noexcept { return data_; }
    std::uint64_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // A different size replaces the block with a new one of exactly that
    // size; the contents are not carried over. The same size changes nothing.
    void resize(std::uint64_t size);
    // Resizes and copies the bytes in.
    void assign(const void* bytes, std::uint64_t size);
    void clear() noexcept;

  private:
    unsigned char* data_ = nullptr;
    std::uint64_t size_ = 0;
};
