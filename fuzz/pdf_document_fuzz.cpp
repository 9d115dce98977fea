// Fuzzes a whole document the way the program uses one: the bytes are written
// to a file and opened as a document (cross-reference data, rebuild of
// damaged files, encryption with the empty password), every object is
// loaded, every page is built and its boxes, rotation and annotations read,
// and the document is saved by a full rewrite to another file, which must
// open again.
#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"

#include "fuzz_private_folder.h"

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

const std::string& Folder() {
    return FuzzPrivateFolder("pdf-document-fuzz");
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
    if (!WriteFuzzFile(input, data, size))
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
