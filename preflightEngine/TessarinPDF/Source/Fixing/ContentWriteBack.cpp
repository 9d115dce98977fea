/*
 * Turns a command stream into bytes and stores them as Flate data, either in a new stream for a
 * page or in the existing stream of a form. Both routes print first and share one replacement
 * step, which commits only after a successful write. Failures leave as exceptions, so a normal
 * return means the content was stored.
 */
#include "Fixing/ContentWriteBack.h"

#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/XObjects/LPdfForm.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string PrintCommands(FM::PDFCommandStream& inCommands) {
    std::ostringstream text;
    FM::writeCommandStream(text, inCommands);
    // An ostringstream by default records a failure instead of throwing, so this one test after
    // printing covers the whole text.
    if (!text)
        throw std::runtime_error("the fixed content could not be printed");
    return text.str();
}

// Replaces the stream's whole data by the bytes; the old data stays when
// the write fails.
void ReplaceData(LPdfPDFStream& ioStream, const std::string& inBytes) {
    ioStream.MakeFlate();
    StPdfStreamReplacement replacement(ioStream);
    if (ioStream.WriteBlock(inBytes.data(), int64_t(inBytes.size())) != 0)
        throw std::runtime_error("the fixed content could not be written");
    // Reached only when WriteBlock returned 0; a throw above leaves the replacement uncommitted,
    // which is what keeps the old data.
    replacement.Commit();
}

} // namespace

void WritePageContent(LPdfPage& ioPage, FM::PDFCommandStream& inCommands) {
    PdfRequireWholeData(FM::PageContentStreams(ioPage));
    const std::string bytes = PrintCommands(inCommands);
    TPdfElement<LPdfDict> streamDict;
    SPdfObjRef ref;
    std::shared_ptr<LPdfPDFStream> stream;
    // The order of the tests matters: streamDict is dereferenced for its stream only after it is
    // known not to be empty.
    if (!UPdfObjectUtils::CreateNewStreamDict(ioPage.GetDoc(), streamDict, &ref) ||
        streamDict.IsEmpty() || !ref.IsValid() || !streamDict->GetStreamPtr(stream))
        throw std::runtime_error("no stream could be made for the fixed page content");
    ReplaceData(*stream, bytes);
    // Must stay last: any earlier throw leaves Contents pointing at the page's previous streams,
    // which this function does not write to.
    ioPage.GetPageDict()->SetRefWithKey("Contents", ref);
}

void WriteFormContent(LPdfForm& ioForm, FM::PDFCommandStream& inCommands) {
    const std::string bytes = PrintCommands(inCommands);
    std::shared_ptr<LPdfPDFStream> stream;
    const TPdfElement<LPdfDict> form = ioForm.GetElement();
    if (form.IsEmpty() || !form->GetStreamPtr(stream))
        throw std::runtime_error("the form has no stream to hold its fixed content");
    PdfRequireWholeData({form});
    ReplaceData(*stream, bytes);
}
