// The facts of a document that do not come from page content: the filters
// its streams use, unencoded streams, the trailer's file identifier,
// cross-reference streams, encryption, the catalog's scripts, embedded files,
// actions, form fields, optional content and viewer preferences, external
// file references and the trapping state; and, page by page, the areas and
// actions of the annotations.
//
// The run driver calls AnalyseAnnotations after each page's items have been
// collected and AnalyseDocumentLevel once after the last page.
#pragma once

#include <cstdint>
#include <memory>

class BDocumentStructure;
class LPdfPage;
class LPdfPDFDoc;
class LPdfPDFStream;

// Sets the document-level flags and the trapping state of the structure.
// A document still locked has no readable catalog: only the file's own facts
// (identifier, cross-reference streams, security) are set then.
void AnalyseDocumentLevel(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc);

// The catalog's part of AnalyseDocumentLevel.
void AnalyseCatalog(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc);

// Visits every stream reachable from the catalog once (which builds their
// filter chains, so the document's filter set names their filters) and
// sets ContainsRawStreams when one of them is stored unencoded. Answers the
// number of indirect objects examined (a work counter).
uint64_t FindRawStreams(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc);

// Sets ContainsRawStreams when every filter of the stream's chain is an
// ASCII filter (a stream without filters included) and the stream is not
// the XML metadata stream.
void IsRawStream(BDocumentStructure& ioStructure, const LPdfPDFStream& inStream);

// Records the areas of the page's annotations other than signature fields
// under the page's index, and sets the annotation-action flag.
void AnalyseAnnotations(BDocumentStructure& ioStructure, LPdfPage& inPage);
