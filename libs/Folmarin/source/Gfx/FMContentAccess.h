// Reading and replacing the content of pages, form XObjects, tiling
// patterns and glyph procedures as command streams.
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/FMContentStreamReader.h"

#include <memory>
#include <vector>

class LPdfDict;
class LPdfPage;
class LPdfResources;

namespace FM {

// The streams of the page's own Contents (a stream, or the streams of an
// array).
std::vector<TPdfElement<LPdfDict>> PageContentStreams(LPdfPage& inPage);
// The page's own Contents (a stream, or the streams of an array) with the
// page's resources.
void GetPageCommandStream(LPdfPage& inPage, PDFCommandStream& outCommands,
                          ContentReadStats* outStats = nullptr);
// Writes the commands into a new stream and points the page's Contents at
// it (only once the stream is written). A page whose content was cut at the
// decoded-size limit keeps it: PdfDecodeCutError is raised.
void SetPageCommandStream(LPdfPage& ioPage, PDFCommandStream& inCommands);

// The resources of a form, tiling pattern or Type 3 font dictionary: its own
// Resources entry (the object is always made; its dictionary may be empty).
std::shared_ptr<LPdfResources> ResourcesOfContent(const TPdfElement<LPdfDict>& inOwner);

// A form XObject's or tiling pattern's own stream with its resources.
void GetFormCommandStream(const TPdfElement<LPdfDict>& inForm, PDFCommandStream& outCommands,
                          ContentReadStats* outStats = nullptr);
// Replaces a form's stream data by the commands (Flate-encoded); the other
// entries of the form dictionary stay. Data cut at the decoded-size limit
// stays: PdfDecodeCutError is raised.
void SetFormCommandStream(const TPdfElement<LPdfDict>& ioForm, PDFCommandStream& inCommands);

} // namespace FM
