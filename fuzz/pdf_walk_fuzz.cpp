// Fuzzes pdf-walk's content layer over whole documents: the bytes are written
// to a file, opened as a document and every page's content is walked with
// its forms, tiling patterns and Type 3 glyph procedures (cycles, depth and
// damaged content counted, never fatal). Seeds: fuzz/corpus/pdf_walk_fuzz
// and the document fuzzer's corpus.
#include "../bench/pdf_walk_content.h"

#include "Document/LPdfPDFDoc.h"
#include "Support/Error/LPdfException.h"
#include "Support/Object/UPdfObjectManager.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The layer itself, built into this target (the fuzz build has no bench
// programs).
#include "../bench/pdf_walk_content.cpp"

namespace {

const std::string& InputPath() {
    static const std::string* path = [] {
        auto* made = new std::string("/tmp/pdf-walk-fuzz-" + std::to_string(getpid()) + ".pdf");
        std::atexit([] { std::remove(InputPath().c_str()); });
        return made;
    }();
    return *path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    static const bool quiet = [] {
        tsu::g_logger.redirect_sink_for_testing(nullptr);
        return true;
    }();
    (void)quiet;
    FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = std::fwrite(inData, 1, inSize, file) == inSize;
    if (std::fclose(file) != 0 || !written)
        return 0;
    try {
        std::shared_ptr<LPdfPDFDoc> doc =
            UPdfObjectManager::OpenDocumentFile(UFileSpecCore(InputPath().c_str()));
        if (!doc || !doc->IsOpen() || doc->IsSecure())
            return 0;
        pdfwalk::Tally tally;
        pdfwalk::WalkContentLayer(*doc, tally);
    } catch (const std::exception&) {
        // A document that cannot be opened or has no catalog.
    }
    return 0;
}
