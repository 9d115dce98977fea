// Writing command streams back as PDF content: one command per line, each
// operand followed by a space, inline images as BI, their entries, ID, the
// data and EI. Text written here reads back (FMContentStreamReader) into the
// same commands, reals rounded to six decimals.
#pragma once

#include "Element/PdfElementTypes.h"
#include "Element/TPdfElement.h"
#include "Gfx/FMPDFCommandStream.h"

#include <iosfwd>
#include <memory>

class LPdfDict;
class LPdfPDFDoc;
class LPdfPDFStream;

namespace FM {

// Prints one value.
void writeArgument(std::ostream& outStream, const PDFObjectPtr& inValue);
// Prints every live command and flushes.
void writeCommandStream(std::ostream& outStream, PDFCommandStream& inCommands);
// Makes the stream Flate-encoded, empties it and prints the commands into it.
void writeCommandStreamIntoStream(PDFCommandStream& inCommands, LPdfPDFStream& ioStream);
// A new indirect stream of the document holding the commands; its reference
// in outRef.
void createPDFStreamFromCommandStream(LPdfPDFDoc* inDoc, PDFCommandStream& inCommands,
                                      SPdfObjRef& outRef);

} // namespace FM
