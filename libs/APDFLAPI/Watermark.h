// Watermarks stamped on every page of the document opened for a render (it
// is never saved over the caller's file): a text in Helvetica-Bold at 60
// points, turned 30° and centred on page 0's crop box, at the settings'
// opacity, inside a "Watermark" marked-content sequence after each page's
// own content; or, without a text, a PNG image with its alpha as soft mask
// covering page 0's crop box with its proportions kept.
#pragma once

#include "APDFLAPI/APDFLAPI.h"

class LPdfPDFDoc;

namespace APDFLAPI {

// True when a watermark was stamped on at least one page: a page that fails
// stops the stamping, and the pages before it keep their stamp. An empty text
// and an image file that is missing or not a PNG stamp nothing (false).
bool ApplyWatermark(LPdfPDFDoc* ioDoc, const WatermarkSettings& inSettings);

} // namespace APDFLAPI
