// Removal of what would print only outside a page's print area (its trim or
// bleed box): images and forms, inline images, painted paths, shadings and
// text. Only the page's own content is examined; forms are judged whole, by
// their BBox where they are placed. What cannot be judged (text without a
// usable font, an XObject that does not resolve) stays, and so does text
// that clips.
#pragma once

#include "utils/geom/Rect2D.h"

#include <cstdint>

class LPdfPage;
namespace FM {
class GraphicState;
}

// inPrintArea is in default user space. The tracker holds the page's
// resources and is handed back as it was given. The page's content is
// replaced only when something was removed; errors of parsing propagate and
// leave the content as it was, and so does content whose decoded data was
// cut at the size limit (PdfDecodeCutError).
void RemoveObjectsOutsidePrintArea(const Rect2D& inPrintArea, LPdfPage& ioPage,
                                   FM::GraphicState& ioTracker);

// What one removal took away: XObjects, inline images and shadings, paths
// ended without painting, text-showing operators.
struct PrintAreaCounts {
    int64_t objectsRemoved = 0;
    int64_t pathsEnded = 0;
    int64_t textOperatorsRemoved = 0;
};
void RemoveObjectsOutsidePrintArea(const Rect2D& inPrintArea, LPdfPage& ioPage,
                                   FM::GraphicState& ioTracker, PrintAreaCounts& outCounts);
