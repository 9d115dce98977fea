// The engine layer of pdf-walk: what the preflight engine reads of every
// file before a check. The file must be recognised as PDF by the engine's
// file matcher when the walk could open it; the catalog's page labels are
// read into a label list as the document facts report writes them, and the
// list's compact text must parse back as a page range (selecting every page
// when the labels are unique); the file's name goes through both modes of
// the file-name sanitiser; with Options::render, page 0 is drawn at 36 dpi
// and encoded by the JPEG writer, which must decode at the page's size.
#pragma once

#include "pdf_walk_tally.h"

#include <cstdint>
#include <string>

class LPdfPDFDoc;
class umessage;

namespace pdfwalk {

struct EngineOptions {
    bool render = false;
    // The password the walk opened the file with (the renderer needs it too).
    std::string password;
    int32_t renderResolution = 36;
};

void WalkEngineLayer(LPdfPDFDoc& ioDoc, Tally& ioTally, const EngineOptions& inOptions);

// The "pageLabels" part of a report from the catalog's PageLabels number
// tree (its flat "Nums" form), as the document facts report writes it.
void ReportPageLabels(LPdfPDFDoc& ioDoc, umessage& ioReport);

} // namespace pdfwalk
