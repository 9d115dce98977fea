// The CID layer of pdf-walk: builds every Type 0 font that the pages' content
// uses (with its CMap and descendant CID font), splits every string shown
// with one into codes and CIDs and asks their widths and vertical metrics,
// and counts fonts, strings and CIDs, and failures per kind.
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkCIDLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
