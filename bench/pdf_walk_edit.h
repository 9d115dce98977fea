// The edit layer of pdf-walk: every page's content and every form XObject,
// tiling pattern and Type 3 glyph procedure its resources reach is walked
// through the graphics accessor and rewritten in memory with nothing
// changed (the document is not touched), and the resource census of a
// colour conversion is gathered. Counts steps and recorded resources;
// failures per kind of content and message.
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkEditLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

// The same walk, writing each rewritten content back into the document
// (pdf-walk --rewrite).
void RewriteEditLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
