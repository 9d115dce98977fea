// The shading layer of pdf-walk: builds every shading and pattern that the
// pages reach (the Shading and Pattern entries of page resources, of the
// resources of form XObjects and of tiling patterns' own resources) and
// asks each shading for its bounds and extend flags. What was built is
// counted with Tally::Count ("shadings", "shading type 4", "patterns",
// "tiling patterns", "pattern cycles"...), failures per kind with
// Tally::Fail; a failure never ends the walk. A pattern or form whose
// content leads back to itself is counted as a cycle and not followed
// again; nesting is bounded.
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkShadingLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
