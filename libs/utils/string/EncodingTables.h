// Tables of the 8-bit code pages behind EncodedText (internal to the
// string helpers).
#pragma once

namespace encoding_tables {

// One byte of the upper half of a code page: the character it stands for
// and that character's canonical decomposition (second unit 0 when the
// character does not decompose, in which case the first unit is the
// character itself).
struct CodePageEntry {
    char16_t unicode;
    char16_t decomposed[2];
};

extern const CodePageEntry kWindows1252[128];
extern const CodePageEntry kMacRoman[128];

} // namespace encoding_tables
