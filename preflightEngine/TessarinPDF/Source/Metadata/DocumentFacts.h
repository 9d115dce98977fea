// The facts of an open PDF that every engine run needs and the user
// interface shows: PDF version, output intents, the XMP packet with the
// history and printer marks earlier runs recorded, the information
// dictionary, the legacy comment blocks, page count, page boxes, page
// labels and what reading the document mended ("repairs", one text each,
// naming its object). They go into a report record and into the run's
// analysis state.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/UUnits.h"
#include "utils/record/umessage.h"

#include <string>

class BDocumentStructure;
class LPdfDict;
class LPdfPDFDoc;

// Largest XMP packet read; a larger one is left out with a warning.
inline constexpr int64_t kMaxXmpPacketBytes = 16 * 1024 * 1024;

// The decoded packet of a Metadata stream; false when it is larger than
// the cap or cannot be read.
bool ReadXmpPacket(const TPdfElement<LPdfDict>& inStream, std::string& outPacket,
                   bool& outCompressed);

void ReadDocumentInfo(const UUnits& inUnit, LPdfPDFDoc& inDoc, BDocumentStructure& ioState,
                      umessage& ioReport);

// Appends the ranges of a PageLabels number tree (its flat "Nums" form) to
// the report's "pageLabels"; a malformed pair is skipped with a warning.
void ReportPageLabels(const TPdfElement<LPdfDict>& inLabels, int64_t inPageCount,
                      umessage& ioReport);
