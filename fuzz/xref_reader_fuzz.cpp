// Fuzzes the reading of a PDF file's cross-reference data and its objects:
// the bytes are opened as a document (cross-reference sections, streams,
// Prev chains, the rebuild of damaged files), then every object number is
// fetched with its slot's generation, which loads objects at offsets and
// from object streams.
#include "Base/LPdfException.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefReader.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged input logs on every run; the lines are not wanted here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    std::unique_ptr<LPdfXRefReader> doc;
    try {
        doc = std::make_unique<LPdfXRefReader>(
            std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    LPdfXRefTable& table = doc->GetTable();
    // A bound on the objects tried keeps one input's run short.
    const int32_t count = std::min<int32_t>(table.GetSize(), 4096);
    for (int32_t n = 0; n < count; ++n) {
        LPdfXRef* slot = nullptr;
        if (!table.FetchXElementAt(n, slot))
            continue;
        try {
            StPdfElement element;
            doc->FetchElement(SPdfObjRef(n, slot->GetGeneration()), element);
        } catch (const std::exception&) {
        }
    }
    try {
        StPdfElement root;
        table.FetchRoot(doc->GetInput(), root);
    } catch (const std::exception&) {
    }
    return 0;
}
