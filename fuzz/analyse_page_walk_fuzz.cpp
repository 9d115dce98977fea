// Fuzzes the page content walk with the text-run and vector item handlers
// over the first pages of a document: forms with their Matrix and BBox,
// cycles and depth, the per-page command bound, transparency groups, OPI
// dictionaries and ExtGState flags.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageContentWalk.h"
#include "Analyse/PageItemFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"

#include <exception>

namespace {

constexpr int32_t kMaxPages = 4;
// Small enough that a fan-out of forms ends quickly.
constexpr uint64_t kCommandBound = 200000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenQuietFuzzDocument(inData, inSize);
        if (!doc)
            return 0;
        BDocumentStructure structure;
        PageAnalysisContext context;
        context.SetCommandBound(kCommandBound);
        LPdfCatalog* catalog = doc->GetCatalog();
        const int32_t pages = catalog ? catalog->GetPageCount() : 0;
        for (int32_t i = 0; i < pages && i < kMaxPages; ++i) {
            try {
                LPdfPage* page = catalog->GetPageAt(i);
                if (page == nullptr)
                    continue;
                context.SetPageBoxes(Rect2D(0, 0, 612, 792), Rect2D(-9, -9, 630, 810));
                ItemFactsHandlers handlers(context, i, structure);
                FM::GraphicState tracker;
                AnalysePageContent(tracker, PageItemPath(i), *page, handlers);
            } catch (const std::exception&) {
                // An error ends that page's walk only.
            }
            if (context.GetFormChain().GetDepth() != 0 || context.GetItemDepth() != 0)
                __builtin_trap(); // the walk must leave nothing entered
        }
    } catch (const std::exception&) {
    }
    return 0;
}
