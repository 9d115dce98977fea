// The page loop that walk layers share: the resource dictionary of every
// page that has one, in page order. A catalog or page that cannot be read is
// counted under the layer's name and the walk goes on.
#pragma once

#include "pdf_walk_tally.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Resource/Resources/LPdfResources.h"

#include <string>

namespace pdfwalk {

template <class F>
void ForEachPageResources(LPdfPDFDoc& ioDoc, Tally& ioTally, const std::string& inLayer,
                          F&& inVisit) {
    LPdfCatalog* catalog = nullptr;
    int32_t pages = 0;
    ioTally.Guarded(inLayer + ": catalog", [&] {
        catalog = ioDoc.GetCatalog();
        pages = catalog != nullptr ? catalog->GetPageCount() : 0;
    });
    if (catalog == nullptr) {
        ioTally.Fail(inLayer + ": no catalog");
        return;
    }
    for (int32_t i = 0; i < pages; ++i) {
        ioTally.Guarded(inLayer + ": page", [&] {
            LPdfPage* page = catalog->GetPageAt(i);
            if (page != nullptr && page->GetResources())
                inVisit(page->GetResources()->GetPdfElementHandle());
        });
    }
}

} // namespace pdfwalk
