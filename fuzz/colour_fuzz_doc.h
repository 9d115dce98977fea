// Documents for the colour fuzzers: a PDF file made in memory from object
// texts (object 1 is the catalog, the texts are objects 2, 3 …; a text may
// carry stream data after a NUL byte) and opened by the library.
#pragma once

#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "fuzz_pdf_text.h"
#include "utils/log/Logger.h"

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace colourfuzz {

// The library logs every refused failure; the fuzzers' output stays readable.
inline void SilenceLog() {
    static std::ostream discard(nullptr);
    tsu::g_logger.redirect_sink_for_testing(&discard);
}

inline std::string MakePdf(const std::vector<std::string>& inObjects) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>"};
    objects.insert(objects.end(), inObjects.begin(), inObjects.end());
    return MakeFuzzPdfText(objects);
}

// The document, or null when it does not open.
inline std::shared_ptr<LPdfPDFDoc> OpenObjects(const std::vector<std::string>& inObjects) {
    auto doc = std::make_shared<LPdfPDFDoc>();
    try {
        if (!doc->OpenBytes(MakePdf(inObjects)))
            return nullptr;
    } catch (const LPdfException&) {
        return nullptr;
    }
    return doc;
}

// Splits the input at a separator byte sequence "\n%%\n".
inline std::vector<std::string> SplitObjects(const uint8_t* inData, size_t inSize, size_t inMax) {
    std::vector<std::string> parts;
    const std::string all(reinterpret_cast<const char*>(inData), inSize);
    size_t start = 0;
    while (parts.size() < inMax) {
        const size_t end = all.find("\n%%\n", start);
        parts.push_back(
            all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 4;
    }
    return parts;
}

} // namespace colourfuzz
