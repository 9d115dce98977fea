// Conversion of 8-bit encoded text (Windows-1252, Mac OS Roman) to and from
// UTF-8 through the tables in EncodingTables.cpp.
#include "utils/string/EncodedText.h"

#include "utils/string/EncodingTables.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

using encoding_tables::CodePageEntry;

// The upper-half table of a code page name; throws for unknown names.
const CodePageEntry* tableFor(const std::string& encoding) {
    if (encoding.empty())
        throw std::runtime_error("unknown character encoding");
    if (encoding == "MACROMAN")
        return encoding_tables::kMacRoman;
    if (encoding == "WINDOWS-1252" || encoding == "LATIN1")
        return encoding_tables::kWindows1252;
    throw std::runtime_error("invalid character encoding: " + encoding);
}

// Character-to-byte lookup of one table, sorted by character.
using ReverseTable = std::array<std::pair<char16_t, unsigned char>, 128>;

// Index i stands for byte 0x80 + i, so the entries cover 0x80 to 0xFF. Pairs sort by character
// first and byte second, the order that the binary search in from_ustring needs.
ReverseTable buildReverse(const CodePageEntry* table) {
    ReverseTable r;
    for (int i = 0; i < 128; ++i)
        r[i] = {table[i].unicode, static_cast<unsigned char>(0x80 + i)};
    std::sort(r.begin(), r.end());
    return r;
}

// Both tables are built on the first call, whichever is asked for, and then shared; initialisation
// of local statics is thread-safe.
const ReverseTable& reverseFor(const CodePageEntry* table) {
    static const ReverseTable mac = buildReverse(encoding_tables::kMacRoman);
    static const ReverseTable win = buildReverse(encoding_tables::kWindows1252);
    return table == encoding_tables::kMacRoman ? mac : win;
}

constexpr char kUnmappable = '?';

} // namespace

ustring EncodedText::to_ustring() const {
    const CodePageEntry* table = tableFor(encoding);
    std::u16string units;
    // The extra quarter is only an estimate for bytes that give two units; the string still grows
    // when more of them do.
    units.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            units.push_back(b);
            continue;
        }
        // The tables start at byte 0x80, so byte 0xE9 reads entry 0x69.
        const CodePageEntry& e = table[b - 0x80];
        units.push_back(e.decomposed[0]);
        if (e.decomposed[1])
            units.push_back(e.decomposed[1]);
    }
    return ustring::from_wchars_n(units.data(), units.size());
}

EncodedText EncodedText::from_ustring(const ustring& text, const std::string& encoding) {
    // An unknown name throws here, before any text is converted.
    const CodePageEntry* table = tableFor(encoding);
    const ReverseTable& reverse = reverseFor(table);
    const std::u16string units = text.convert_to_wstring();
    std::string out;
    // Each pass of the loop adds exactly one byte for one or two units, so this room is enough.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        // A surrogate pair is one character outside every 8-bit code page.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            ++i;
        // Byte 0 sorts before every stored byte (0x80 and up), so the search lands on the entry
        // for u if there is one, otherwise on the next larger character, which the comparison
        // below rejects. For a surrogate pair u is still the first half, so U+1F600 (D83D DE00)
        // gives a single '?'.
        auto it =
            std::lower_bound(reverse.begin(), reverse.end(), std::make_pair(u, (unsigned char)0));
        if (it != reverse.end() && it->first == u)
            out.push_back(static_cast<char>(it->second));
        else
            out.push_back(kUnmappable);
    }
    return EncodedText(std::move(out), encoding);
}
