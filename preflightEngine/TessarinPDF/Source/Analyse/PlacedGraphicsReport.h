// The report of placed graphics as a layout plug-in hands it over: a JSON
// file of the typed record. The file and its path come from outside, so
// only an absolute path of a regular file is opened (never a FIFO, device
// or folder, which could block the run or never end), its size is bounded,
// and a damaged file gives an error that says what is wrong.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <string_view>

class umessage;

// Largest report file read; a report far larger than any layout's is refused.
inline constexpr uint64_t kMaxPlacedGraphicsReportBytes = uint64_t(256) << 20;

// Reads the report file at inPath into outReport. False with outError set
// (naming the path) when the path is not absolute, is not a regular file,
// cannot be read, is too large or does not hold a JSON record; outReport is
// then empty.
bool ReadPlacedGraphicsReportFile(const ustring& inPath, umessage& outReport, ustring& outError);

// The same for the report's text.
bool ParsePlacedGraphicsReport(std::string_view inText, umessage& outReport, ustring& outError);
