// Content of pages and forms as command streams.
#include "Gfx/FMContentAccess.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentStreamWriter.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Resources/LPdfResources.h"

namespace FM {

// Connects pages and forms with the content reader and writer. Reading gathers the content
// streams, pairs them with their resources and hands both to the reader, which fills a command
// stream. Writing goes the other way: a page gets a new stream, while a form's existing stream is
// rewritten. Both writers check that the old data is whole before they change anything.
std::vector<TPdfElement<LPdfDict>> PageContentStreams(LPdfPage& inPage) {
    StPdfElement contents;
    TPdfElement<LPdfDict> page = inPage.GetPageDict();
    if (!page.IsEmpty())
        page->FetchElementWithKey("Contents", contents, true);
    return ContentStreamsOf(contents);
}

void GetPageCommandStream(LPdfPage& inPage, PDFCommandStream& outCommands,
                          ContentReadStats* outStats) {
    getCommandStreamFromPDFStreams(PageContentStreams(inPage), inPage.GetResources(), outCommands,
                                   outStats);
}

void SetPageCommandStream(LPdfPage& ioPage, PDFCommandStream& inCommands) {
    // Commands read from content cut at the size limit hold only its first
    // part: they do not replace it.
    PdfRequireWholeData(PageContentStreams(ioPage));
    SPdfObjRef ref;
    // The new stream is made before Contents is redirected, so an exception while writing leaves
    // the page pointing at its old content.
    createPDFStreamFromCommandStream(ioPage.GetDoc(), inCommands, ref);
    ioPage.GetPageDict()->SetRefWithKey("Contents", ref);
}

std::shared_ptr<LPdfResources> ResourcesOfContent(const TPdfElement<LPdfDict>& inOwner) {
    TPdfElement<LPdfDict> resources;
    if (!inOwner.IsEmpty())
        inOwner->FetchDictWithKey("Resources", resources);
    LPdfPDFDoc* doc = nullptr;
    if (!inOwner.IsEmpty())
        doc = dynamic_cast<LPdfPDFDoc*>(inOwner->GetDocServices());
    // Reached for an empty owner too; the document is then null, as it is when the owner's
    // services are not an LPdfPDFDoc.
    return LPdfResources::NewResources(doc, resources, inOwner);
}

void GetFormCommandStream(const TPdfElement<LPdfDict>& inForm, PDFCommandStream& outCommands,
                          ContentReadStats* outStats) {
    getCommandStreamFromPDFStream(inForm, ResourcesOfContent(inForm), outCommands, outStats);
}

void SetFormCommandStream(const TPdfElement<LPdfDict>& ioForm, PDFCommandStream& inCommands) {
    PdfRequireWholeData({ioForm});
    std::shared_ptr<LPdfPDFStream> stream;
    // An empty form, or one without a stream, is left alone without an error.
    if (!ioForm.IsEmpty() && ioForm->GetStreamPtr(stream))
        writeCommandStreamIntoStream(inCommands, *stream);
}

} // namespace FM
