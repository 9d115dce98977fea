// A document of the fuzzers of the font code: a catalog, an empty page tree
// and the objects given (object 3 on), opened from memory.
#pragma once

#include "Document/LPdfPDFDoc.h"
#include "fuzz_pdf_text.h"

#include <memory>
#include <string>
#include <vector>

inline std::shared_ptr<LPdfPDFDoc> OpenFontFuzzDoc(const std::vector<std::string>& inObjects) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>"};
    objects.insert(objects.end(), inObjects.begin(), inObjects.end());
    auto doc = std::make_shared<LPdfPDFDoc>();
    if (!doc->OpenBytes(MakeFuzzPdfText(objects)))
        return {};
    return doc;
}
