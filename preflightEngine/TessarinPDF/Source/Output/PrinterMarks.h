// Printer marks around the trim box of every page: four registration
// targets centred on the sides of the trim box, in the middle of a band
// offset from it, and one text line naming the job, in the program's job
// font. An earlier run's marks are removed first, so marks never pile up.
#pragma once

#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

#include <functional>
#include <string>
#include <vector>

class LPdfPDFDoc;
namespace FM {
class PDFCommandStream;
}

// What a post-processing run adds to the text line: the page labels and
// the run's time. The fix run has none.
struct PrinterMarkRun {
    std::function<ustring(int)> pageLabel; // page number counted from 1
    UDateTime time;
};

struct PrinterMarkSettings {
    ustring jobStyle;  // "mono" draws without the registration colour space
    double offset = 0; // of the band from the trim box
    double size = 0;   // width of the band
    const PrinterMarkRun* run = nullptr;
};

// Marks every page with a sound trim box (or the box it falls back to). A
// page whose content was cut at the decoded-size limit stays as it is,
// content and boxes: with outCutPages its reason ("page 2: object 7 left
// as it is: ...") is added there and the other pages are marked; without,
// its PdfDecodeCutError leaves the call.
void AddPrinterMarks(const PrinterMarkSettings& inSettings, LPdfPDFDoc& ioDoc,
                     const ustring& inDocumentName,
                     std::vector<std::string>* outCutPages = nullptr);

// The text line of one page (index from 0): Mac Roman bytes as a PDF
// literal string, "(name - label date)".
std::string FormatPageRangeText(const PrinterMarkRun* inRun, int32_t inPageIndex,
                                const ustring& inName, bool inWithPageLabel);

// One target centred on the origin: ticks at -extent/2, 0 and extent/2
// across a band of the size, a line along it and a circle.
void DrawRegistrationTarget(FM::PDFCommandStream& ioStream, double inExtent, double inSize);
