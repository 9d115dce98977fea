// Fuzzes the document-level analysis: the annotation areas of the first
// pages, then the document-level facts (the search of every stream
// reachable from the catalog, the catalog's entries, the outline, form
// field and action scans, security and trapping).
#include "Analyse/ActionScans.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/DocumentLevelFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"

#include <exception>

namespace {

constexpr int32_t kMaxPages = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenQuietFuzzDocument(inData, inSize);
        if (!doc)
            return 0;
        BDocumentStructure structure;
        LPdfCatalog* catalog = doc->GetCatalog();
        const int32_t pages = catalog ? catalog->GetPageCount() : 0;
        for (int32_t i = 0; i < pages && i < kMaxPages; ++i) {
            try {
                if (LPdfPage* page = catalog->GetPageAt(i))
                    AnalyseAnnotations(structure, *page);
            } catch (const std::exception&) {
                // A page the library refuses ends that page only.
            }
        }
        AnalyseDocumentLevel(structure, *doc);
    } catch (const std::exception&) {
    }
    return 0;
}
