// A document of the fuzzers of the font code: a catalog, an empty page tree
// and the objects given (object 3 on), opened from memory.
#pragma once

#include "Document/LPdfPDFDoc.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

inline std::shared_ptr<LPdfPDFDoc> OpenFontFuzzDoc(const std::vector<std::string>& inObjects) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>"};
    objects.insert(objects.end(), inObjects.begin(), inObjects.end());
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = std::make_shared<LPdfPDFDoc>();
    if (!doc->OpenBytes(out))
        return {};
    return doc;
}
