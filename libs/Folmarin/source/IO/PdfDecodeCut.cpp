/*
 * Reports, as a reason string or an exception, whether a stream lost data at the decoded-size cap.
 * The list form asks the dictionary form for each stream in turn, which passes the stream's data
 * to the form that decodes and tests it; PdfRequireWholeData turns the first reason found into a
 * throw.
 */
#include "IO/PdfDecodeCut.h"

#include "Element/LPdfDict.h"
#include "Element/PdfElementTypes.h"
#include "IO/LPdfPDFStream.h"

#include <memory>

PdfDecodeCutError::PdfDecodeCutError(const std::string& inReason)
    : LPdfException(ustring(), ustring(inReason), kPdfErrError, kPdfSeverity) {}

std::string PdfDecodeCutReason(LPdfPDFStream& ioData, const SPdfObjRef& inRef) {
    // The truncation flag describes decoded data, so the decode has to run before the flag is
    // read.
    ioData.Decode();
    if (!ioData.IsDecodeTruncated())
        return std::string();
    const std::string which =
        inRef.IsValid() ? "object " + std::to_string(inRef.mObjNum) : std::string("a stream");
    return which + " left as it is: its decoded data passes the size limit of " +
           std::to_string(ioData.GetDecodedSizeCap()) + " bytes";
}

std::string PdfDecodeCutReason(const TPdfElement<LPdfDict>& inStream) {
    std::shared_ptr<LPdfPDFStream> data;
    // A dictionary without stream data has nothing to lose and counts as whole; IsEmpty is asked
    // first because the later tests dereference the element.
    if (inStream.IsEmpty() || !inStream->HasStream() || !inStream->GetStreamPtr(data) || !data)
        return std::string();
    return PdfDecodeCutReason(*data, inStream->GetObjectRef());
}

std::string PdfDecodeCutReason(const std::vector<TPdfElement<LPdfDict>>& inStreams) {
    for (const TPdfElement<LPdfDict>& stream : inStreams) {
        std::string reason = PdfDecodeCutReason(stream);
        if (!reason.empty())
            return reason;
    }
    return std::string();
}

void PdfRequireWholeData(const std::vector<TPdfElement<LPdfDict>>& inStreams) {
    const std::string reason = PdfDecodeCutReason(inStreams);
    if (!reason.empty())
        throw PdfDecodeCutError(reason);
}
