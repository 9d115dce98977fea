// Colour-space family codes of the analysis model. They are the 1-based
// positions of the PDF family names in the table below and have nothing to
// do with the PDF library's PdfColorFamily codes: never mix the two.
#pragma once

#include <cstdint>
#include <string_view>

namespace BFamily {
inline constexpr uint32_t Unknown = 0;
inline constexpr uint32_t DeviceGray = 1;
inline constexpr uint32_t DeviceRGB = 2;
inline constexpr uint32_t DeviceCMYK = 3;
inline constexpr uint32_t CalGray = 4;
inline constexpr uint32_t CalRGB = 5;
inline constexpr uint32_t Lab = 6;
inline constexpr uint32_t ICCBased = 7;
inline constexpr uint32_t Indexed = 8;
inline constexpr uint32_t Separation = 9;
inline constexpr uint32_t DeviceN = 10;
inline constexpr uint32_t Pattern = 11;
inline constexpr uint32_t Last = Pattern;

// The PDF name of a family; empty for Unknown and codes beyond the table.
std::string_view PdfName(uint32_t inFamily);
// The code of a PDF family name (exact bytes); Unknown when not in the table.
uint32_t FromPdfName(std::string_view inName);
// The component count a family fixes (1, 3 or 4); 0 for the families whose
// count comes from a base space or the colourants.
int32_t FixedComponentCount(uint32_t inFamily);
} // namespace BFamily
