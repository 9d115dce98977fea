// The text of a small PDF file made from object texts, for fuzz targets that
// need a document around their input. Objects are numbered from 1 in the
// order given and object 1 is the Root; a text may carry stream data after a
// NUL byte, which becomes the stream with its Length.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline std::string MakeFuzzPdfText(const std::vector<std::string>& inObjects) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < inObjects.size(); ++i) {
        offsets.push_back(out.size());
        const std::string& text = inObjects[i];
        const size_t nul = text.find('\0');
        out += std::to_string(i + 1) + " 0 obj\n";
        if (nul == std::string::npos) {
            out += text;
        } else {
            const std::string data = text.substr(nul + 1);
            out += "<< " + text.substr(0, nul) + " /Length " + std::to_string(data.size()) +
                   " >>\nstream\n" + data + "\nendstream";
        }
        out += "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(inObjects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(inObjects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}
