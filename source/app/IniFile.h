// The one-time ini file "Tessarin.ini" in the common application-data
// folder: an installer leaves settings there for the program to take over
// once; the program deletes it right after reading.
//
// Lines are trimmed; empty lines, lines starting with '#' and lines without
// a blank or tab are skipped. The key is the text before the first blank or
// tab, the value the trimmed rest; a line with an empty value is skipped;
// the first occurrence of a key counts.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <map>
#include <string_view>

// Larger files are not ini files of ours: they are refused unread.
inline constexpr std::uint64_t kIniFileLimit = 1 << 20;

std::map<ustring, ustring> parseIniText(std::string_view text);

// "Tessarin.ini" in the common application-data folder (special folder 4).
UFileSpecCore iniFilePath();

// Reads the file (when it exists) and deletes it, also when it holds
// nothing usable or is refused for its size. A missing file gives no keys.
std::map<ustring, ustring> takeIniFile(const UFileSpecCore& path);
