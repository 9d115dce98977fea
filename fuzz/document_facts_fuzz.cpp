// Fuzzes the document facts of a file: the XMP packet with the program's
// schema and its history, the information dictionary's comment blocks
// (numbered keys, code pages, the history array), and the page labels.
#include "Analyse/BDocumentStructure.h"
#include "Metadata/DocumentFacts.h"
#include "PDFPreflight.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool engine = (EnsureEngineThreadInit(), true);
    (void)engine;
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenQuietFuzzDocument(inData, inSize);
        if (!doc)
            return 0;
        BDocumentStructure state;
        umessage report;
        ReadDocumentInfo(UUnits(UUnits::kMillimetres), *doc, state, report);
    } catch (const std::exception&) {
        // A damaged file ends with the library's error, as in a run.
    }
    return 0;
}
