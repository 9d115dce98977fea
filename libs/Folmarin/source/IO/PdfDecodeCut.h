// Streams whose decoded data was cut at the decoded-size cap
// (LPdfPDFStream::IsDecodeTruncated) hold only the first part of their
// content. Whatever is made from that part (a fixed or converted content, a
// re-encoding, converted samples or mesh data) must not replace the stream,
// or the rest is lost: every writer that decodes a stream and writes it, or
// a rewrite of it, back asks here first, and a stream that was cut stays as
// it was, its encoded bytes untouched.
#pragma once

#include "Base/LPdfException.h"
#include "Element/TPdfElement.h"

#include <string>
#include <vector>

class LPdfDict;
class LPdfPDFStream;
struct SPdfObjRef;

// Raised by PdfRequireWholeData; what() is the reason, for a report. It is
// a library failure (callers that catch LPdfException see it), and the
// drivers that go on with the next object catch it by its own type.
class PdfDecodeCutError : public LPdfException {
  public:
    explicit PdfDecodeCutError(const std::string& inReason);
};

// Why the stream's data must stay as it was ("object 12 left as it is: its
// decoded data passes the size limit of 268435456 bytes"); empty when its
// decoded data is whole. The data is decoded first when it is not yet.
// inRef names the stream in the reason (an invalid one: "a stream").
std::string PdfDecodeCutReason(LPdfPDFStream& ioData, const SPdfObjRef& inRef);
// The same for a stream dictionary; empty for a dictionary without data.
std::string PdfDecodeCutReason(const TPdfElement<LPdfDict>& inStream);
// The reason of the first of the streams whose data was cut; empty when
// none was.
std::string PdfDecodeCutReason(const std::vector<TPdfElement<LPdfDict>>& inStreams);
// Raises PdfDecodeCutError with that reason when one of the streams was
// cut: the caller writes nothing back. It is raised whatever the throw gate
// says, since the only way on would be writing the cut data; no destructor
// or clean-up code calls it.
void PdfRequireWholeData(const std::vector<TPdfElement<LPdfDict>>& inStreams);
