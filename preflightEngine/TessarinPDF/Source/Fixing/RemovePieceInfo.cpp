#include "Fixing/RemovePieceInfo.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Resource/Resources/LPdfResources.h"

#include <set>

bool RemovePieceInfoEntry(const std::string& inName, LPdfDict& ioDictionary) {
    TPdfElement<LPdfDict> pieceInfo;
    return ioDictionary.FetchDictWithKey("PieceInfo", pieceInfo) && pieceInfo->RemoveKey(inName);
}

int64_t RemovePieceInfo(const std::string& inName, LPdfPDFDoc& ioDocument) {
    LPdfCatalog* catalog = ioDocument.GetCatalog();
    int64_t removed = RemovePieceInfoEntry(inName, *catalog->GetCatalogDict()) ? 1 : 0;
    // A resource dictionary shared by many pages is looked through once.
    std::set<const LPdfDict*> xobjectDicts;
    for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
        LPdfPage* page = catalog->GetPageAt(i);
        if (page == nullptr)
            continue;
        removed += RemovePieceInfoEntry(inName, *page->GetPageDict()) ? 1 : 0;
        const std::shared_ptr<LPdfResources> resources = page->GetResources();
        const TPdfElement<LPdfDict> xobjects =
            resources ? resources->GetXObjectDict() : TPdfElement<LPdfDict>();
        if (xobjects.IsEmpty() || !xobjectDicts.insert(xobjects.get()).second)
            continue;
        for (int64_t j = 0; j < xobjects->GetCount(); ++j) {
            TPdfElement<LPdfDict> xobject;
            if (xobjects->FetchDictAt(j, xobject) || xobjects->FetchStreamAt(j, xobject))
                removed += RemovePieceInfoEntry(inName, *xobject) ? 1 : 0;
        }
    }
    return removed;
}
