// Screen copies: resampling the images of every page. The image resampler
// is not built yet, so no page changes.
#include "Fixing/PDFFixer.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "utils/log/Logger.h"

#include <algorithm>

bool PDFFixer::downsamplePDF(LPdfPDFDoc& document, int dpi) {
    const int target = std::max(dpi, 36);
    LPdfCatalog* catalog = document.GetCatalog();
    const int32_t pages = catalog != nullptr ? catalog->GetPageCount() : 0;
    for (int32_t i = 0; i < pages; ++i)
        TS_LOG_DEBUG("PDFFixer::downsamplePDF") << "downsampling page " << i << " at " << target;
    return false;
}
