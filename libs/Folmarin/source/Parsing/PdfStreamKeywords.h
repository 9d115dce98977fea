// The keywords around stream data, with which the file-object and content
// parsers find where the data starts and ends, and the check that a stream's
// declared Length ends its data.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

inline constexpr std::string_view kPdfKeywordStream = "stream";
inline constexpr std::string_view kPdfKeywordEndstream = "endstream";

// The white space that may stand between stream data and "endstream" (or an
// inline image's data and "EI").
inline bool PdfIsStreamWhite(int inByte) {
    return inByte == ' ' || inByte == '\t' || inByte == '\n' || inByte == '\v' || inByte == '\f' ||
           inByte == '\r';
}

// True when the data of a stream can end at inAt (an offset of ioInput): from
// there on white space (not NUL; at most inMaxWhite bytes of it when that is
// not negative), then the keyword "endstream" followed by white space, a
// delimiter or the end of the input. Both the loading of a stream and the
// rebuild of a damaged file's table take a Length only when this holds.
// Reads the white space and a few bytes; the input's position and state are
// put back.
bool PdfEndstreamFollows(std::istream& ioInput, int64_t inAt, int64_t inMaxWhite = -1);
