// Stream data written for test documents: bytes deflated as /FlateDecode
// reads them, and bytes as /ASCIIHexDecode data with its closing '>'.
#pragma once

#include <zlib.h>

#include <string>

namespace testsupport {

inline std::string Deflate(const std::string& inData) {
    uLongf size = compressBound(uLong(inData.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(inData.data()), uLong(inData.size()));
    out.resize(size);
    return out;
}

inline std::string AsciiHex(const std::string& inBytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * inBytes.size() + 1);
    for (unsigned char c : inBytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

} // namespace testsupport
