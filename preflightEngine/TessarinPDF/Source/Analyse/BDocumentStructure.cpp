// The document structure record: its initial state and the merge of the spot
// colour spaces collected during a page.
#include "Analyse/BDocumentStructure.h"

#include "Resource/Color/Color_Space/LPdfColorSpace.h"

BDocumentStructure::~BDocumentStructure() = default;

void BDocumentStructure::MergePendingSpotColourSpaces() {
    // Interned in the order they were added; their alternates (copies in the
    // pending list) resolve to the equal entries of the colour-space list, so
    // nothing of the list points into the pending one once it is emptied.
    for (const std::shared_ptr<BColourSpace>& pending : pendingSpotColourSpaces)
        colourSpaces.Intern(*pending);
    pendingSpotColourSpaces.Clear();
}
