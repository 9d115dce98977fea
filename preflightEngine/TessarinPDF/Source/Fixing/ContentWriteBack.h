// Writing a fixed command stream back as the content of a page or form. The
// commands are printed in full before anything of the document changes, so
// a failure part-way leaves the old content in place. Content whose decoded
// data was cut at the size limit is never replaced (PdfDecodeCutError).
#pragma once

class LPdfForm;
class LPdfPage;
namespace FM {
class PDFCommandStream;
}

// A new Flate stream holding the commands; the page's Contents points at it
// only once it is filled.
void WritePageContent(LPdfPage& ioPage, FM::PDFCommandStream& inCommands);
// The form's stream data becomes the commands (Flate-encoded) in one step;
// a write that fails keeps the old data and raises std::runtime_error.
void WriteFormContent(LPdfForm& ioForm, FM::PDFCommandStream& inCommands);
