// The fonts layer of pdf-walk: builds every font that the pages' resources
// name (and the resources of their forms and Type 3 fonts, each dictionary
// once), asks each font what the analysis asks (kind, widths, bounds,
// descriptor, embedded program, Type 3 glyph flags), and counts fonts and
// failures per kind.
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkFontLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
