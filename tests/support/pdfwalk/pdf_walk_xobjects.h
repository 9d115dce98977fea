// The XObject layer of pdf-walk: every image and form XObject the pages'
// content reaches through Do (forms followed into their own content, a form
// that invokes itself refused), and every inline image, made as library
// objects with the resource stack in force. Each image is validated and its
// samples decoded once; failures are counted per kind.
#pragma once

#include "pdf_walk_tally.h"

class LPdfPDFDoc;

namespace pdfwalk {

void WalkXObjectLayer(LPdfPDFDoc& ioDoc, Tally& ioTally);

} // namespace pdfwalk
