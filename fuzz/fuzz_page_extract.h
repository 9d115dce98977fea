// What the page fuzz targets share: one page of a source document
// extracted into a new document and saved; the saved file opened again when
// asked.
#pragma once

#include "Document/LPdfPDFDoc.h"
#include "PageExtractor/UPageExtractor.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

inline void ExtractOnePage(LPdfPDFDoc& inSource, int32_t inIndex, const std::string& inOutput,
                           bool inOpenAgain) {
    auto target = std::make_shared<LPdfPDFDoc>();
    if (!target->NewPDFDoc())
        return;
    UFileSpecCore start = target->GetFileSpec();
    try {
        if (ExtractPages(inSource, inIndex, *target) &&
            target->SavePDFDocAs(UFileSpecCore(inOutput.c_str())) && inOpenAgain) {
            auto again = std::make_shared<LPdfPDFDoc>();
            again->OpenDoc(UFileSpecCore(inOutput.c_str()));
        }
    } catch (const std::exception&) {
    }
    target->CloseDoc();
    if (start.is_valid() && start.exists())
        start.remove();
}
