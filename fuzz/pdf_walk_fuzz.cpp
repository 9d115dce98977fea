// Fuzzes pdf-walk's content layer over whole documents: the bytes are written
// to a file, opened as a document and every page's content is walked with
// its forms, tiling patterns and Type 3 glyph procedures (cycles, depth and
// damaged content counted, never fatal). Seeds: fuzz/corpus/pdf_walk_fuzz
// and the document fuzzer's corpus.
#include "pdf_walk_content.h"

#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool quiet = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        return true;
    }();
    (void)quiet;
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenFuzzDocumentFile(inData, inSize);
        if (!doc)
            return 0;
        pdfwalk::Tally tally;
        pdfwalk::WalkContentLayer(*doc, tally);
    } catch (const std::exception&) {
        // A document that cannot be opened or has no catalog.
    }
    return 0;
}
