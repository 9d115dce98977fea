// The colour-conversion layer of pdf-walk: the whole document is converted
// to DeviceCMYK as the colour fixer converts it (the ICC converter with
// Ghostscript's default profiles, every colour converted, relative
// colorimetric; Separation colours, images included, go to process colours
// through their tint transforms; DeviceN spaces are kept and their
// alternate spaces converted, so their tint transforms are resampled). This
// rewrites the pages' colour operators, converts images, forms, shadings,
// patterns and tint transforms, and filters the colour-space resources
// afterwards. Counts "converted documents"; a failure is counted under
// "convert: " and its text. It changes the document, so it runs after the
// read layers (and before the adapter layer).
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkConvertLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
