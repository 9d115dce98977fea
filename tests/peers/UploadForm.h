// How the loopback peers read the body of a file upload: one part framed by
// "--TESSARIN" lines, exactly as the upload client writes it.
#pragma once

#include <cstdlib>
#include <string>

namespace peers {

struct UploadForm {
    std::string disposition; // value of the part's Content-Disposition line
    std::string contentType;
    std::string data;
};

// Parses "--TESSARIN\r\n", the part's header lines up to an empty line, as
// many data bytes as its "Content-length" line says, and then exactly
// "\r\n--TESSARIN--\r\n\r\n" up to the end of the body. On failure the
// reason is put into error.
inline bool parseUploadForm(const std::string& body, UploadForm& out, std::string& error) {
    const std::string opening = "--TESSARIN\r\n";
    const std::string closing = "\r\n--TESSARIN--\r\n\r\n";
    if (body.compare(0, opening.size(), opening) != 0) {
        error = "no opening delimiter line";
        return false;
    }
    std::size_t pos = opening.size();
    long long length = -1;
    for (;;) {
        std::size_t end = body.find("\r\n", pos);
        if (end == std::string::npos) {
            error = "part header not ended";
            return false;
        }
        std::string line = body.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty())
            break;
        std::size_t colon = line.find(": ");
        if (colon == std::string::npos) {
            error = "bad part header line: " + line;
            return false;
        }
        std::string name = line.substr(0, colon), value = line.substr(colon + 2);
        if (name == "Content-Disposition")
            out.disposition = value;
        else if (name == "Content-Type")
            out.contentType = value;
        else if (name == "Content-length")
            length = std::strtoll(value.c_str(), nullptr, 10);
    }
    if (length < 0 || pos + static_cast<std::size_t>(length) > body.size()) {
        error = "missing or wrong part length";
        return false;
    }
    out.data = body.substr(pos, static_cast<std::size_t>(length));
    if (body.substr(pos + static_cast<std::size_t>(length)) != closing) {
        error = "closing delimiter missing or followed by more";
        return false;
    }
    return true;
}

} // namespace peers
