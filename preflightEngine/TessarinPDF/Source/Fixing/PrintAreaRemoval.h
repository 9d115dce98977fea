// Removal of what would print only outside a page's print area (its trim or
// bleed box).
#pragma once

#include "utils/geom/Rect2D.h"

class LPdfPage;
namespace FM {
class GraphicState;
}

// The tracker holds the page's resources; the page's content is replaced
// when something was removed.
void RemoveObjectsOutsidePrintArea(const Rect2D& inPrintArea, LPdfPage& ioPage,
                                   FM::GraphicState& ioTracker);
