// The page-analysis layer of pdf-walk: every page's content walked as a
// check run walks it (forms with their Matrix and BBox, text-run and vector
// items made from the graphics state). Counts items by kind, commands
// walked, forms skipped as cycles or too deep, and pages ended by an error.
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkAnalysisLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
