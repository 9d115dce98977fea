// The adapter layer of pdf-walk: the page edits of the hard proof run on the
// walked document through the adapter (libs/APDFLAPI). The first pages'
// content is placed as a form XObject at half size on the same page and
// crop marks are drawn around the crop box; the edited document is saved to
// a temporary file and read back, and its page count must not change.
// With Options::render, page 0 of the saved file is also drawn by the
// adapter's renderer at a low resolution. Unlike the other layers it changes
// the document, so it runs last.
#pragma once

#include "pdf_walk_tally.h"

#include <cstdint>

class LPdfPDFDoc;

namespace pdfwalk {

struct AdapterOptions {
    // Pages edited, from the first.
    int32_t pages = 8;
    // Draw page 0 of the saved file (Ghostscript in a child process: slow).
    bool render = false;
    int32_t renderResolution = 18;
};

void WalkAdapterLayer(LPdfPDFDoc& ioDoc, Tally& ioTally, const AdapterOptions& inOptions);

} // namespace pdfwalk
