// Fuzzes page extraction the way a split uses it: the bytes are written to a
// file and opened as a document, each of its first pages is copied into a
// new one-page document (ExtractPages), and that document is saved and must
// open again. References the input makes to objects it does not have, to
// other pages and back to themselves all pass through the copy.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "PageExtractor/UPageExtractor.h"
#include "utils/log/Logger.h"

#include "fuzz_page_extract.h"
#include "fuzz_private_folder.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace {

// Bounds that keep one input's run short.
constexpr int32_t kMaxPages = 8;

const std::string& Folder() {
    return FuzzPrivateFolder("page-extract-fuzz");
}

// Page inIndex of the source into a new document saved as inOutput, which
// is then opened again. The new document's starting file goes with it.
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged input logs on every run; the lines are not wanted here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string input = Folder() + "/input.pdf";
    const std::string output = Folder() + "/page.pdf";
    if (!WriteFuzzFile(input, data, size))
        return 0;
    try {
        auto source = std::make_shared<LPdfPDFDoc>();
        if (!source->OpenDoc(UFileSpecCore(input.c_str())) || source->IsSecure())
            return 0;
        LPdfCatalog* catalog = source->GetCatalog();
        if (catalog == nullptr)
            return 0;
        const int32_t count = std::min(catalog->GetPageCount(), kMaxPages);
        for (int32_t i = 0; i < count; ++i)
            ExtractOnePage(*source, i, output, true);
    } catch (const std::exception&) {
    }
    return 0;
}
