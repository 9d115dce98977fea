// The content layer of pdf-walk: every page's content read into a command
// stream and followed with the graphics-state tracker, descending into form
// XObjects, tiling patterns and Type 3 glyph procedures (each walked once
// per document, cycles and depth bounded). Counts what it read and what it
// could not read into the tally.
#pragma once

#include "pdf_walk_tally.h"

#include <cstdint>

class LPdfPDFDoc;

namespace pdfwalk {

// Nested contents (forms in forms, patterns in forms...) followed at most
// this deep.
inline constexpr int kMaxContentDepth = 32;

void WalkContentLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
