// Small PDF files made in the tests: numbered objects (object i + 1 is
// inObjects[i], object 1 the catalog) with a correct cross-reference table.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testpdf {

inline std::string BuildPdf(const std::vector<std::string>& inObjects) {
    std::string pdf = "%PDF-1.6\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < inObjects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + inObjects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(inObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(inObjects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// A stream object with its Length.
inline std::string StreamObject(const std::string& inDict, const std::string& inData) {
    return "<< " + inDict + " /Length " + std::to_string(inData.size()) + " >>\nstream\n" + inData +
           "\nendstream";
}

} // namespace testpdf
