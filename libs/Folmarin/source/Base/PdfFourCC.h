// Four-character codes of the PDF library: element kinds, exception codes and
// the like are 32-bit integers holding four ASCII characters, the first one
// in the most significant byte ('inte' is 0x696E7465).
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t PdfFourCC(const char (&inCode)[5]) {
    return int32_t((uint32_t(uint8_t(inCode[0])) << 24) | (uint32_t(uint8_t(inCode[1])) << 16) |
                   (uint32_t(uint8_t(inCode[2])) << 8) | uint32_t(uint8_t(inCode[3])));
}

// The four characters of a code, for messages and logs.
inline std::string PdfFourCCText(int32_t inCode) {
    const uint32_t c = uint32_t(inCode);
    return std::string{char(c >> 24), char((c >> 16) & 0xFF), char((c >> 8) & 0xFF),
                       char(c & 0xFF)};
}

// Exception codes.
inline constexpr int32_t kPdfErrError = PdfFourCC("erro");   // message failures
inline constexpr int32_t kPdfErrAssert = PdfFourCC("pAsr");  // failed assertion
inline constexpr int32_t kPdfErrNull = PdfFourCC("pNul");    // null argument or missing object
inline constexpr int32_t kPdfErrRange = PdfFourCC("pRng");   // position out of range
inline constexpr int32_t kPdfErrParam = PdfFourCC("parm");   // object not buildable
inline constexpr int32_t kPdfErrGfx = PdfFourCC("Gfx ");     // geometry and content
inline constexpr int32_t kPdfErrNotImpl = PdfFourCC("!imp"); // not implemented
inline constexpr int32_t kPdfErrPSType = PdfFourCC("psTy");  // calculator: operand type
inline constexpr int32_t kPdfErrPSOverflow = PdfFourCC("psOf");
inline constexpr int32_t kPdfErrPSUnderflow = PdfFourCC("psUf");
inline constexpr int32_t kPdfErrPSNaN = PdfFourCC("psNn");
inline constexpr int32_t kPdfErrPSRange = PdfFourCC("psRn");
inline constexpr int32_t kPdfErrPSOther = PdfFourCC("ps!?");
inline constexpr int32_t kPdfErrDeviceNHidden = PdfFourCC("DNHA");
inline constexpr int32_t kPdfErrDeviceNTooMany = PdfFourCC("DNC+");

// Every site of the library raises with this severity.
inline constexpr int32_t kPdfSeverity = 2;
