// analyse-walk IN.pdf [PROFILE.icc]: walks every page's content as a check
// run does (text-run, vector and image items, the separation checker made
// from the process profile) and nothing else, so that /usr/bin/time
// measures the analysis alone beside mutool or gs on the same file. Prints
// the items by kind, the images whose samples were read, the cache hits
// and the images whose inks were not measured, by reason.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageContentWalk.h"
#include "Analyse/PageItemFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "pdf_roundtrip_lib.h"

#include <cstdio>
#include <exception>
#include <map>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: analyse-walk IN.pdf [PROFILE.icc]\n");
        return 2;
    }
    try {
        InitPdfLibrary();
        std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(argv[1], {});
        LPdfCatalog* catalog = doc ? doc->GetCatalog() : nullptr;
        if (catalog == nullptr) {
            std::fprintf(stderr, "analyse-walk: cannot open %s\n", argv[1]);
            return 1;
        }
        BDocumentStructure structure;
        PageAnalysisContext context(argc == 3 ? argv[2] : "");
        std::map<uint32_t, uint64_t> kinds;
        uint64_t failedPages = 0;
        const int32_t pages = catalog->GetPageCount();
        for (int32_t i = 0; i < pages; ++i) {
            try {
                LPdfPage* page = catalog->GetPageAt(i);
                if (page == nullptr)
                    continue;
                context.SetPageBoxes(Rect2D(), Rect2D());
                ItemFactsHandlers handlers(context, i, structure);
                FM::GraphicState tracker;
                const size_t before = structure.pageItems.size();
                AnalysePageContent(tracker, PageItemPath(i), *page, handlers);
                for (size_t k = before; k < structure.pageItems.size(); ++k)
                    ++kinds[structure.pageItems[k]->kind];
                structure.pageItems.resize(before);
            } catch (const std::exception& e) {
                ++failedPages;
                std::fprintf(stderr, "page %d: %s\n", i, e.what());
            }
        }
        ImageAnalysisCache& cache = context.GetImageCache();
        std::printf("pages=%d failed_pages=%llu", pages, (unsigned long long)failedPages);
        for (const auto& [kind, count] : kinds)
            std::printf(" items_of_kind_%u=%llu", kind, (unsigned long long)count);
        std::printf(" images_sampled=%llu image_cache_hits=%llu\n",
                    (unsigned long long)cache.GetImagesSampled(),
                    (unsigned long long)cache.GetCacheHits());
        const std::string refusals = cache.RefusalSummary();
        if (!refusals.empty())
            std::printf("images not measured: %s\n", refusals.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "analyse-walk: %s\n", e.what());
        return 1;
    }
    return 0;
}
