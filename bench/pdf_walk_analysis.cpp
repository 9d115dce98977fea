/*
 * Walks the content of each page through the page analysis and keeps only counts in the tally. One
 * structure and one context serve the whole document, while the handlers and the graphics state
 * are made anew for each page. Each page runs in its own Guarded step, and its items are counted
 * by kind and then removed before the next page starts.
 */
#include "pdf_walk_analysis.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageContentWalk.h"
#include "Analyse/PageItemFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"

namespace pdfwalk {

void WalkAnalysisLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    LPdfCatalog* catalog = nullptr;
    int32_t pages = 0;
    // If reading the page count throws, pages stays 0 and the loop below does nothing, even though
    // catalog may already be set.
    ioTally.Guarded("analysis: catalog", [&] {
        catalog = ioDoc.GetCatalog();
        pages = catalog != nullptr ? catalog->GetPageCount() : 0;
    });
    BDocumentStructure structure;
    PageAnalysisContext context;
    for (int32_t i = 0; catalog != nullptr && i < pages; ++i) {
        ioTally.Guarded("analysis: page", [&] {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page == nullptr)
                return;
            context.SetPageBoxes(Rect2D(), Rect2D());
            ItemFactsHandlers handlers(context, i, structure);
            FM::GraphicState tracker;
            // Marks where this page's items begin. If an earlier page threw after adding 3 items,
            // those were not removed, and counting here starts at index 3, so they are not taken
            // for this page's.
            const size_t before = structure.pageItems.size();
            try {
                AnalysePageContent(tracker, PageItemPath(i), *page, handlers);
            } catch (...) {
                // Records the commands reached before the error, then passes the error on to
                // Guarded. The item counts below are skipped for such a page.
                ioTally.Count("analysis: commands walked", int64_t(context.GetCommandsWalked()));
                throw;
            }
            ioTally.Count("analysis: commands walked", int64_t(context.GetCommandsWalked()));
            for (size_t k = before; k < structure.pageItems.size(); ++k)
                ioTally.Count("analysis: items of kind " +
                              std::to_string(structure.pageItems[k]->kind));
            // The page's items are collected as a run collects them, then
            // dropped: only counts are kept.
            structure.CollectPageItems();
            structure.pageItems.resize(before);
        });
    }
    ioTally.Count("analysis: forms skipped (cycle or depth)",
                  int64_t(context.GetSkippedReferences()));
    ioTally.Count("analysis: fonts opened for the glyph check",
                  int64_t(context.GetFontCache().GetFontsMade()));
}

} // namespace pdfwalk
