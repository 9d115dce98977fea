/*
 * Turns names, reals and integers into PDF syntax, either in a caller's buffer or appended to a
 * ustring. The buffer functions do no bounds check, so callers provide the room the header's size
 * constants give. Names go through WriteEscaped with one of two tables built at compile time, and
 * the append functions are thin layers over these forms.
 */
#include "IO/PdfSyntaxText.h"

#include "utils/string/ustring.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace PdfSyntax {

namespace {

constexpr std::array<uint8_t, 256> MakeEscapeTable(bool inName) {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = (c <= 0x20 || c >= 0x7F) ? 1 : 0;
    // Delimiters would end a name early and '#' would read as the start of an escape, so the name
    // table marks them as well.
    if (inName)
        for (unsigned char c : {'#', '%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
            t[c] = 1;
    return t;
}

// Digits of an unsigned value, formed right to left ending at outEnd.
char* FormatDigits(uint64_t v, char* outEnd) {
    // The test comes after the first digit, so 0 gives "0" and not an empty text.
    do {
        *--outEnd = char('0' + v % 10u);
        v /= 10u;
    } while (v);
    return outEnd;
}

} // namespace

const std::array<uint8_t, 256> kNameEscape = MakeEscapeTable(true);
const std::array<uint8_t, 256> kKeywordEscape = MakeEscapeTable(false);

size_t FormatReal(double inValue, char* outBuf, bool inSignOnZero, bool& outBadValue) {
    outBadValue = false;
    if (!std::isfinite(inValue)) {
        outBadValue = true;
        outBuf[0] = '0';
        return 1;
    }
    // Negative zero does not compare below 0.0, so it is written without a sign whatever
    // inSignOnZero says.
    bool negative = inValue < 0.0;
    double magnitude = std::fabs(inValue);
    char* p = outBuf;

    // The integer part is formed in 64 bits, so magnitudes beyond 32 bits keep
    // their value; beyond 2^64 the digits come from std::to_chars.
    if (magnitude >= 18446744073709551616.0) {
        char digits[kRealBufferSize];
        const auto result =
            std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 0);
        const size_t n = size_t(result.ptr - digits);
        if (negative)
            *p++ = '-';
        std::memcpy(p, digits, n);
        return size_t(p - outBuf) + n;
    }

    uint64_t intPart = uint64_t(magnitude);
    // Rounds to five decimals, which can carry into the integer part: 1.999996 gives a frac of
    // 100000, so intPart becomes 2, frac 0, and the text is "2".
    uint64_t frac = uint64_t((magnitude - double(intPart)) * 100000.0 + 0.5);
    if (frac >= 100000u) {
        ++intPart;
        frac = 0;
    }
    // Decided after rounding: -0.000004 rounds to all zeros and gets its minus sign only with
    // inSignOnZero.
    if (negative && (inSignOnZero || intPart != 0 || frac != 0))
        *p++ = '-';
    char tmp[32];
    char* end = tmp + sizeof tmp;
    char* start = FormatDigits(intPart, end);
    std::memcpy(p, start, size_t(end - start));
    p += end - start;
    if (frac) {
        char f[5];
        // All five places are filled so that leading zeros survive: for 1.05 frac is 5000, the
        // digits are "05000", and the trim below leaves "1.05". The trim stops in time because
        // frac was not zero.
        for (int i = 4; i >= 0; --i) {
            f[i] = char('0' + frac % 10u);
            frac /= 10u;
        }
        int n = 5;
        while (f[n - 1] == '0')
            --n;
        *p++ = '.';
        std::memcpy(p, f, size_t(n));
        p += n;
    }
    return size_t(p - outBuf);
}

size_t FormatInt(int32_t inValue, int inWidth, char* outBuf) {
    // Keeps the padded text within kIntBufferSize.
    if (inWidth > 16)
        inWidth = 16;
    return size_t(PdfFormatInt(outBuf, inValue, inWidth) - outBuf);
}

} // namespace PdfSyntax

void PdfAppendReal(ustring& ioText, double inValue) {
    char buf[PdfSyntax::kRealBufferSize];
    bool bad = false;
    // A NaN or an infinity is appended as 0; the bad-value flag is not passed on.
    size_t n = PdfSyntax::FormatReal(inValue, buf, false, bad);
    ioText.append(buf, n);
}

void PdfAppendEscapedName(ustring& ioText, const char* inText) {
    PdfAppendEscapedName(ioText, inText, inText + std::strlen(inText));
}

void PdfAppendEscapedName(ustring& ioText, const char* inBegin, const char* inEnd) {
    // Also covers an empty string_view, whose data pointer may be null.
    if (inEnd <= inBegin)
        return;
    PdfSyntax::WriteEscaped(
        std::string_view(inBegin, size_t(inEnd - inBegin)), PdfSyntax::kNameEscape,
        [&](const char* inPiece, size_t inCount) { ioText.append(inPiece, inCount); });
}

void PdfAppendName(ustring& ioText, std::string_view inName) {
    ioText.push_back('/');
    PdfAppendEscapedName(ioText, inName.data(), inName.data() + inName.size());
}

std::string PdfNameForMessage(std::string_view inName) {
    std::string text = "/";
    PdfSyntax::WriteEscaped(
        inName.substr(0, kPdfNameShownInMessage), PdfSyntax::kKeywordEscape,
        [&](const char* inBytes, size_t inCount) { text.append(inBytes, inCount); });
    if (inName.size() > kPdfNameShownInMessage)
        text += "... (" + std::to_string(inName.size()) + " bytes)";
    return text;
}

void PdfAppendSpace(ustring& ioText) {
    ioText.push_back(' ');
}

char* PdfFormatInt(char* outBuf, int32_t inValue, int inWidth) {
    bool negative = inValue < 0;
    // Negated as unsigned, because the most negative int32_t has no positive counterpart:
    // -2147483648 gives 2147483648.
    uint32_t magnitude = negative ? 0u - uint32_t(inValue) : uint32_t(inValue);
    char tmp[16];
    char* end = tmp + sizeof tmp;
    char* start = end;
    do {
        *--start = char('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude);
    int digits = int(end - start);
    char* p = outBuf;
    if (negative)
        *p++ = '-';
    // For -42 and width 6 the fill is 6 - 2 - 1 = 3, giving "-00042". A number wider than inWidth
    // is written in full.
    for (int fill = inWidth - digits - (negative ? 1 : 0); fill > 0; --fill)
        *p++ = '0';
    std::memcpy(p, start, size_t(digits));
    return p + digits;
}

char* PdfPutLineChar(char* outBuf, char inByte, int& ioLineCount) {
    *outBuf++ = inByte;
    // The caller keeps ioLineCount from call to call and leaves room for two bytes, since the 65th
    // byte brings a LF with it.
    if (++ioLineCount >= 65) {
        *outBuf++ = '\n';
        ioLineCount = 0;
    }
    return outBuf;
}
