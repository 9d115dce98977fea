// Not built yet: nothing is removed.
#include "Fixing/PrintAreaRemoval.h"

void RemoveObjectsOutsidePrintArea(const Rect2D&, LPdfPage&, FM::GraphicState&) {}
