// Page extraction: one page of a document, with the document-level entries
// it needs, copied onto the single page of another document. Post-processing
// splits a multi-page file with it, one output per page.
#pragma once

#include "Element/PdfElements.h"

#include <set>
#include <string>

class LPdfPDFDoc;

// Copies page inIndex of inSource onto page 0 of ioTarget (a new document
// from the library's one-page template): the source's Info entries, the
// page's inherited boxes and rotation, its resources and other entries, and
// the source catalog's entries but Pages. Objects reached from the copy are
// cloned once, numbers keep their kind; references to the source's other
// pages and to their annotations become null, so an output never carries
// the rest of the document, and an annotation's /P names the new page.
// What then leads only to those pages goes rather than staying as null:
// form fields whose widgets are all elsewhere, named destinations of other
// pages (Dests dictionary and name tree), and the destinations of the
// page's links to them. A reference to an object the source does not have
// reads as null; null stays in its place in an array but the page's
// Contents array, where it goes. False, with nothing changed, when the
// index is not a page of the source.
bool ExtractPages(LPdfPDFDoc& inSource, int32_t inIndex, LPdfPDFDoc& ioTarget);

// Copies inSource's entries into ioTarget but those named in inSkip;
// objects the source refers to are cloned into ioTarget's document through
// ioMap (shared by the copies of one extraction).
void MergeDict(const TPdfElement<LPdfDict>& ioTarget, const TPdfElement<LPdfDict>& inSource,
               const std::set<std::string>& inSkip, LPdfCloneMap& ioMap);
