// The page loop that walk layers share: the resource dictionary of every
// page that has one, in page order. A catalog or page that cannot be read is
// counted under the layer's name and the walk goes on.
#pragma once

#include "pdf_walk_tally.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "Element/TPdfElement.h"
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

// Every entry of the resource category inKey ("Font", "XObject"...), as it
// stands (references unresolved); a category that cannot be read is counted
// under inLayer and the key.
template <class F>
void ForEachResourceEntry(Tally& ioTally, const std::string& inLayer,
                          const TPdfElement<LPdfDict>& inResources, const char* inKey,
                          F&& inVisit) {
    TPdfElement<LPdfDict> category;
    ioTally.Guarded(inLayer + inKey, [&] {
        if (!inResources->FetchDictWithKey(inKey, category))
            return;
        for (int64_t i = 0; i < category->GetCount(); ++i) {
            StPdfElement entry;
            if (category->FetchElementAt(i, entry, false))
                inVisit(entry);
        }
    });
}

} // namespace pdfwalk
