// LPdfFontEmbedding: the font code that writes to a document, for the
// printer marks a preflight run draws on every page. It embeds a Type 1 font
// file as a complete font (dictionary, descriptor, widths, program), makes
// the registration colour space (Separation All over DeviceCMYK), and puts
// the marks on a page: the page's own content is clipped to its bleed box
// and closed in its own q/Q, and the marks follow in a marked-content
// section "MaravelPrinterMarks", which can be removed again.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <iosfwd>

class LPdfArray;
class LPdfDict;
class LPdfPDFDoc;
class LPdfPDFStream;

namespace FM {
class PDFCommandStream;
}

// The marked-content tag of a printer-mark section, and the key that marks
// a font added for printer marks.
inline constexpr const char* kPrinterMarksTag = "MaravelPrinterMarks";
inline constexpr const char* kPrinterMarkFontKey = "MaravelPrinterMarkFontVersion";

class LPdfFontEmbedding {
  public:
    explicit LPdfFontEmbedding(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

    // Embeds the font file as a new Type 1 font and gives its dictionary
    // (an indirect object); the document's font cache is replaced so that
    // no font read before survives.
    void CreateType1FontDictionary(const UFileSpecCore& inFontFile,
                                   TPdfElement<LPdfDict>& outFontDict);
    // Fills the font and descriptor dictionaries and makes the widths array
    // and the program stream. A FreeType failure raises its error number as
    // the code.
    void InitializeType1FontDescriptor(const UFileSpecCore& inFontFile,
                                       const TPdfElement<LPdfDict>& ioDescriptor,
                                       const TPdfElement<LPdfDict>& ioFontDict);
    // Copies the whole input into the stream and, with inSplit, finds the
    // lengths of the clear-text part, the encrypted part and the trailer.
    static bool CopyFontFile(std::istream& ioInput, LPdfPDFStream& ioStream, bool inSplit,
                             int32_t outLength[3]);
    // [/Separation /All /DeviceCMYK f] as a new indirect array, f giving
    // every process ink at tint 1.
    void CreateRegistrationSpaceDictionary(TPdfElement<LPdfArray>& outSpace);

    // Installs the font (and the registration space when given) in the
    // page's resources and rewrites its content: the page clipped to its
    // bleed box, then the marks, whose Tf commands use the font. A page
    // whose content was cut at the decoded-size limit raises
    // PdfDecodeCutError before anything of it changes.
    void AddPrinterMarks(int32_t inPageIndex, const TPdfElement<LPdfDict>& inFontDict,
                         FM::PDFCommandStream& inMarks,
                         const TPdfElement<LPdfArray>& inRegistrationSpace);
    // The page's content without its printer-mark sections (content cut at
    // the size limit stays: PdfDecodeCutError).
    void RemovePrinterMarksFromPage(int32_t inPageIndex);

    // Appends every command of the source except printer-mark sections
    // (with whatever marked content they hold).
    static void CopyWithoutPrinterMarks(FM::PDFCommandStream& inSource,
                                        FM::PDFCommandStream& ioDest);

  private:
    LPdfPDFDoc* mDoc;
};
