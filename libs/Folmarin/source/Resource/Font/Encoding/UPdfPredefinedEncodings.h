// The predefined base encodings of simple fonts: their codes, the table of
// their glyph names, and the code of an encoding name.
#pragma once

#include <cstdint>
#include <string_view>

enum PdfBaseEncoding : int32_t {
    eEncoding_Custom = -1, // a custom encoding, or none
    eEncoding_Standard = 0,
    eEncoding_MacRoman = 1,
    eEncoding_WinAnsi = 2,
    eEncoding_PDFDoc = 3,
    eEncoding_MacExpert = 4,
    eEncoding_Symbol = 5,
    eEncoding_ZapfDingbats = 6,
};

namespace UPdfPredefinedEncodings {

constexpr int32_t kBaseEncodingCount = 7;

// Glyph name of code c in base encoding e at [c * kBaseEncodingCount + e];
// ".notdef" where the code has no glyph.
extern const char* const GlyphNames[256 * kBaseEncodingCount];

inline const char* GlyphName(int32_t inBaseEncoding, uint8_t inCode) {
    return GlyphNames[inCode * kBaseEncodingCount + inBaseEncoding];
}

// The base-encoding code of an encoding name. "FontSpecific" needs the font
// name (Symbol or ZapfDingbats); an empty font name fails with "Bad Encoding
// Name", another with "Don't know font specific encoding for %s"; an unknown
// encoding name fails with "Unknown encoding %s". 0 when a failure is only
// logged.
int32_t GetBaseEncodingFromName(std::string_view inEncodingName, std::string_view inFontName);

} // namespace UPdfPredefinedEncodings
