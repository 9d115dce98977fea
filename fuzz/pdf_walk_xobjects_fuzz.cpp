// Fuzzes pdf-walk's XObject layer over whole documents: the bytes are written
// to a file, opened as a document, and every image and form the pages reach
// (and every inline image) is built, validated and decoded (failures and
// forms that invoke themselves counted, never fatal). Seeds:
// fuzz/corpus/pdf_walk_xobjects_fuzz.
#include "pdf_walk_xobjects.h"

#include "Base/LPdfException.h"
#include "Document/LPdfPDFDoc.h"
#include "IO/Filters/UPdfJPXFilterHelpers.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool quiet = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        UPdfJPXFilterHelpers::SetMaxImageBytes(int64_t(16) << 20);
        return true;
    }();
    (void)quiet;
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenFuzzDocumentFile(inData, inSize);
        if (!doc)
            return 0;
        pdfwalk::Tally tally;
        pdfwalk::WalkXObjectLayer(*doc, tally);
    } catch (const std::exception&) {
        // A document that cannot be opened or has no catalog.
    }
    return 0;
}
