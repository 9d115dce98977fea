// The annotations of a page: their areas (signature fields left out) and
// whether any carries an action.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/DocumentLevelFacts.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Annotations/LPdfAnnotation.h"

#include <exception>
#include <memory>

// Appends to the page's list without clearing it, so a second call for the same page would record
// its areas twice. The action flag is shared by the whole document.
void AnalyseAnnotations(BDocumentStructure& ioStructure, LPdfPage& inPage) {
    TPdfElement<LPdfArray> annots;
    if (!inPage.FetchAnnots(annots) || !annots)
        return;
    const int32_t pageIndex = inPage.GetIndex();
    for (int64_t i = 0; i < annots->GetCount(); ++i) {
        TPdfElement<LPdfDict> dict;
        // An entry that yields no dictionary is passed over, and the rest of the array is still
        // read.
        if (!annots->FetchDictAt(i, dict) || !dict)
            continue;
        std::shared_ptr<LPdfAnnotation> annotation;
        try {
            annotation = LPdfAnnotation::NewAnnotation(dict);
        } catch (const std::exception&) {
            // An annotation the library cannot read (no Subtype, no Rect)
            // is left out.
            continue;
        }
        if (annotation == nullptr)
            continue;
        // Only signed signature fields lose their area; an unsigned one keeps it. The action test
        // below applies to both.
        if (!annotation->IsSignedSignatureField()) {
            const Rect2D& rect = annotation->GetRect();
            BAnnotationArea area;
            area.subtype = annotation->GetSubtype();
            area.rect[0] = rect.left();
            area.rect[1] = rect.bottom();
            area.rect[2] = rect.right();
            area.rect[3] = rect.top();
            ioStructure.annotationAreas[pageIndex].push_back(std::move(area));
        }
        // Once one action is found, later annotations skip these lookups, but the loop runs on
        // because their areas are still needed.
        if (!ioStructure.annotationActions &&
            (annotation->HasAction() || annotation->HasAdditionalActions()))
            ioStructure.annotationActions = true;
    }
}
