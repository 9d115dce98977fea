// The keywords around stream data, with which the file-object and content
// parsers find where the data starts and ends.
#pragma once

#include <string_view>

inline constexpr std::string_view kPdfKeywordStream = "stream";
inline constexpr std::string_view kPdfKeywordEndstream = "endstream";
