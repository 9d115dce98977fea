// Printer marks around the trim box of every page: four registration
// targets centred on the sides of the trim box, in the middle of a band
// offset from it, and one text line naming the job, in the program's job
// font. An earlier run's marks are removed first, so marks never pile up.
#pragma once

#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

#include <functional>
#include <string>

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

void AddPrinterMarks(const PrinterMarkSettings& inSettings, LPdfPDFDoc& ioDoc,
                     const ustring& inDocumentName);

// The text line of one page (index from 0): Mac Roman bytes as a PDF
// literal string, "(name - label date)".
std::string FormatPageRangeText(const PrinterMarkRun* inRun, int32_t inPageIndex,
                                const ustring& inName, bool inWithPageLabel);

// One target centred on the origin: ticks at -extent/2, 0 and extent/2
// across a band of the size, a line along it and a circle.
void DrawRegistrationTarget(FM::PDFCommandStream& ioStream, double inExtent, double inSize);
