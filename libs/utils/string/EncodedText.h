// EncodedText: text in an 8-bit encoding plus the encoding's name.
//
// Accepted names (byte for byte): "MACROMAN" (Mac OS Roman), "WINDOWS-1252"
// and "LATIN1" (both Windows-1252). Bytes convert to decomposed Unicode
// (base letter followed by combining marks); characters that the encoding
// cannot hold become '?'. An empty name throws std::runtime_error
// "unknown character encoding"; another name throws "invalid character
// encoding: <name>".
#pragma once

#include "utils/string/ustring.h"

#include <string>

class EncodedText {
  public:
    EncodedText() = default;
    EncodedText(std::string bytes, std::string encoding)
        : bytes(std::move(bytes)), encoding(std::move(encoding)) {}

    static EncodedText from_ustring(const ustring& text, const std::string& encoding);
    ustring to_ustring() const;

    std::string bytes;
    std::string encoding;
};
