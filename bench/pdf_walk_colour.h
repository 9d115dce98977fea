// The colour layer of pdf-walk: builds every colour space and function that
// the resources of each page name (ColorSpace entries, the ColorSpace and
// Function of Shading entries and of shading patterns, the resources of
// tiling patterns and form XObjects, the colour spaces of images) and
// evaluates each function at a few points. What was built is counted with
// Tally::Count, failures per kind with Tally::Fail; a failure never ends the
// walk.
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkColourLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
