// The text forms of PDF syntax that every writer shares: escape tables for
// names and keywords, the fixed-point real form, integers, and the free
// functions that append the same syntax to a byte string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ustring;

namespace PdfSyntax {

// Non-zero for the bytes a name writes as "#" and two upper-case hex digits:
// 0x00..0x20, # % ( ) / < > [ ] { }, 0x7F..0xFF.
extern const std::array<uint8_t, 256> kNameEscape;
// Non-zero for the bytes a keyword writes that way: 0x00..0x20, 0x7F..0xFF.
extern const std::array<uint8_t, 256> kKeywordEscape;

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Room for any text FormatReal writes (the integer digits of the largest
// finite double plus a five-digit fraction and the sign).
inline constexpr size_t kRealBufferSize = 340;
// Room for FormatInt with widths up to 16 and the sign.
inline constexpr size_t kIntBufferSize = 24;

// Writes the real form into buf and returns its length. With inSignOnZero the
// minus sign is written for a negative value even when all digits are zero.
// Sets outBadValue for a NaN or an infinity, which is written as 0.
size_t FormatReal(double inValue, char* outBuf, bool inSignOnZero, bool& outBadValue);

// Writes the decimal integer, zero-padded on the left to inWidth characters
// (sign included, the sign before the zeros), into buf (at most 16 padded
// characters) and returns its length.
size_t FormatInt(int32_t inValue, int inWidth, char* outBuf);

// The bytes up to the first NUL: keywords and names written by the lexers
// end there.
inline std::string_view UpToNul(std::string_view inBytes) {
    const size_t n = inBytes.find('\0');
    return n == std::string_view::npos ? inBytes : inBytes.substr(0, n);
}

// The writers' escapes, handed out piece by piece in order: inWrite(bytes,
// count) receives a byte that stands as it is with count 1, an escape with
// count 2 or 3. The writers differ only in where the pieces go.

// Every byte through an escape table (kNameEscape, kKeywordEscape): "#" and
// two hex digits for the bytes it marks.
template <class Write>
void WriteEscaped(std::string_view inBytes, const std::array<uint8_t, 256>& inEscape,
                  Write inWrite) {
    for (const unsigned char c : inBytes) {
        if (inEscape[c]) {
            const char esc[3] = {'#', kHexDigits[c >> 4], kHexDigits[c & 15]};
            inWrite(esc, size_t(3));
        } else {
            const char plain = char(c);
            inWrite(&plain, size_t(1));
        }
    }
}

// The body of a hex string: two hex digits a byte.
template <class Write> void WriteHexDigits(std::string_view inBytes, Write inWrite) {
    for (const unsigned char c : inBytes) {
        const char hex[2] = {kHexDigits[c >> 4], kHexDigits[c & 15]};
        inWrite(hex, size_t(2));
    }
}

// The body of a literal string: \t \n \r \( \) \\ for those bytes, every
// other byte as it is.
template <class Write> void WriteLiteralBody(std::string_view inBytes, Write inWrite) {
    for (const char c : inBytes) {
        char esc = 0;
        switch (c) {
        case '\t':
            esc = 't';
            break;
        case '\n':
            esc = 'n';
            break;
        case '\r':
            esc = 'r';
            break;
        case '(':
        case ')':
        case '\\':
            esc = c;
            break;
        default:
            break;
        }
        if (esc) {
            const char two[2] = {'\\', esc};
            inWrite(two, size_t(2));
        } else {
            inWrite(&c, size_t(1));
        }
    }
}

} // namespace PdfSyntax

// Appends a real number in the writers' form, except that no minus sign is
// written when the digits written are all zero.
void PdfAppendReal(ustring& ioText, double inValue);
// Appends the bytes through the name escapes (no slash); the text form stops
// at the first NUL, the range form takes every byte.
void PdfAppendEscapedName(ustring& ioText, const char* inText);
void PdfAppendEscapedName(ustring& ioText, const char* inBegin, const char* inEnd);
// Appends "/" and every byte of the name (NUL included) through the escapes.
void PdfAppendName(ustring& ioText, std::string_view inName);
// "/" and the name as a message shows it: the printable bytes as they are
// ('#' too, so that a name read as written shows as it was written), the
// others as "#" and two hex digits (kKeywordEscape). A name longer than
// kPdfNameShownInMessage bytes shows that many and then its length, as in
// "/aaaa... (1000 bytes)".
std::string PdfNameForMessage(std::string_view inName);
inline constexpr size_t kPdfNameShownInMessage = 64;
void PdfAppendSpace(ustring& ioText);
// Writes a decimal integer into buf, "-" first when negative, zero-padded
// after the sign to inWidth characters (sign included); returns the end.
char* PdfFormatInt(char* outBuf, int32_t inValue, int inWidth = 0);
// Stores one byte and counts it; after the 65th byte of a line also stores a
// LF and resets the counter. Returns the next write position.
char* PdfPutLineChar(char* outBuf, char inByte, int& ioLineCount);
