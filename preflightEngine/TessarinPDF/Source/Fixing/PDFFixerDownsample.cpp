// Screen copies: every image the pages show above a resolution is resampled
// once, to what its largest placement needs, and written as JPEG.
#include "Fixing/HighResolutionImages.h"
#include "Fixing/ImagePlacements.h"
#include "Fixing/PDFFixer.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <algorithm>

bool PDFFixer::downsamplePDF(LPdfPDFDoc& document, int dpi) {
    const int target = std::max(dpi, 36);
    LPdfCatalog* catalog = document.GetCatalog();
    const int32_t pages = catalog != nullptr ? catalog->GetPageCount() : 0;
    // The page contents themselves do not change: only image XObjects do.
    ImagePlacements placements;
    for (int32_t i = 0; i < pages; ++i) {
        TS_LOG_DEBUG("PDFFixer::downsamplePDF") << "downsampling page " << i << " at " << target;
        if (LPdfPage* page = catalog->GetPageAt(i))
            placements.AddPage(*page);
        boost::this_thread::interruption_point();
    }
    return ResizePlacedImages(placements, target, true);
}
