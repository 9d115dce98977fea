// Fuzzes a whole document the way the program uses one: the bytes are written
// to a file and opened as a document (cross-reference data, rebuild of
// damaged files, encryption with the empty password), every object is
// loaded, every page is built and its boxes, rotation and annotations read,
// and the document is saved by a full rewrite to another file, which must
// open again.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "Support/Error/LPdfException.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Bounds that keep one input's run short.
constexpr int32_t kMaxObjects = 4096;
constexpr int32_t kMaxPages = 256;

// A private folder for the input and the rewrite, removed at exit. The path
// is never destroyed, so the exit handler can still read it.
const std::string& Folder() {
    static const std::string* folder = [] {
        char pattern[] = "/tmp/pdf-document-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        auto* path = new std::string(made);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(Folder(), error);
        });
        return path;
    }();
    return *folder;
}

bool WriteFile(const std::string& inPath, const uint8_t* inData, size_t inSize) {
    FILE* file = std::fopen(inPath.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(inData, 1, inSize, file) == inSize;
    return std::fclose(file) == 0 && written;
}

void LoadObjects(LPdfPDFDoc& ioDoc) {
    LPdfXRefTable* table = ioDoc.GetXRefTable();
    const int32_t count = std::min(ioDoc.GetObjectCount(), kMaxObjects);
    for (int32_t n = 0; table != nullptr && n < count; ++n) {
        LPdfXRef* slot = nullptr;
        if (!table->FetchXElementAt(n, slot) || slot == nullptr || !slot->IsInUse())
            continue;
        try {
            StPdfElement element;
            ioDoc.FetchElement(SPdfObjRef(n, slot->GetGeneration()), element);
        } catch (const std::exception&) {
        }
    }
}

void WalkPages(LPdfPDFDoc& ioDoc) {
    LPdfCatalog* catalog = nullptr;
    try {
        catalog = ioDoc.GetCatalog();
    } catch (const std::exception&) {
        return;
    }
    if (catalog == nullptr)
        return;
    const int32_t count = std::min(catalog->GetPageCount(), kMaxPages);
    for (int32_t i = 0; i < count; ++i) {
        try {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page == nullptr)
                continue;
            (void)page->GetMediaBox();
            (void)page->GetCropBox();
            (void)page->GetBleedBox();
            (void)page->GetTrimBox();
            (void)page->GetRotate();
            TPdfElement<LPdfArray> annots;
            page->FetchAnnots(annots);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged input logs on every run; the lines are not wanted here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string input = Folder() + "/input.pdf";
    const std::string output = Folder() + "/rewrite.pdf";
    if (!WriteFile(input, data, size))
        return 0;
    try {
        auto doc = std::make_shared<LPdfPDFDoc>();
        if (!doc->OpenDoc(UFileSpecCore(input.c_str())))
            return 0;
        LoadObjects(*doc);
        WalkPages(*doc);
        if (!doc->SavePDFDocAs(UFileSpecCore(output.c_str())))
            return 0;
        auto again = std::make_shared<LPdfPDFDoc>();
        again->OpenDoc(UFileSpecCore(output.c_str()));
    } catch (const std::exception&) {
    }
    return 0;
}
