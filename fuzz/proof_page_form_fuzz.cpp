// Fuzzes the proof's page builders on a damaged document: the first page of
// one copy of the input is placed as a form on the first page of another
// copy (its resources copied across documents, cycles and all), the last
// page is placed on itself, crop marks are added, and the edited copy is
// saved by a full rewrite, which must open again.
#include "APDFLAPI/PageMarks.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "utils/log/Logger.h"

#include "fuzz_private_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder() {
    return FuzzPrivateFolder("proof-page-form-fuzz");
}

std::shared_ptr<LPdfPDFDoc> Open(const std::string& inPath) {
    auto doc = std::make_shared<LPdfPDFDoc>();
    if (!doc->OpenDoc(UFileSpecCore(inPath.c_str())) || doc->IsSecure() || !doc->GetCatalog() ||
        doc->GetCatalog()->GetPageCount() <= 0)
        return nullptr;
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged input logs on every run; the lines are not wanted here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string input = Folder() + "/input.pdf";
    const std::string output = Folder() + "/proof.pdf";
    if (!WriteFuzzFile(input, data, size))
        return 0;
    try {
        std::shared_ptr<LPdfPDFDoc> source = Open(input);
        std::shared_ptr<LPdfPDFDoc> sheet = source ? Open(input) : nullptr;
        if (!sheet)
            return 0;
        LPdfPage* destination = sheet->GetCatalog()->GetPageAt(0);
        LPdfPage* header = source->GetCatalog()->GetPageAt(0);
        if (!destination || !header)
            return 0;
        const apdfl::FixedRect box = apdfl::rectFromOriginAndSize(0, 0, 612, 792);
        apdfl::FixedMatrix half;
        half.a = half.d = 32768;
        apdfl::placePageAsForm(*destination, *destination, box, half);
        apdfl::placePageAsForm(*destination, *header, box, apdfl::FixedMatrix{});
        LPdfPage* last = sheet->GetCatalog()->GetPageAt(sheet->GetCatalog()->GetPageCount() - 1);
        if (last)
            apdfl::placePageAsForm(*last, *last, box, half);
        apdfl::addCropMarks(*destination, apdfl::rectFromOriginAndSize(10, 10, 100, 100), 18);
        source.reset();
        if (!sheet->SavePDFDocAs(UFileSpecCore(output.c_str())))
            return 0;
        Open(output);
    } catch (const std::exception&) {
    }
    return 0;
}
