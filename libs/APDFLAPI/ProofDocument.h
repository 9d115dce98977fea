// The proof PDF of a hard proof, built with the in-house library: the page
// boxes the proof is laid out from, and every page of the document turned
// into a form drawn at the proof's scale on a sheet of the paper's size,
// with crop marks around the trim box and the header page on top.
#pragma once

#include "APDFLAPI/APDFLAPI.h"

#include <string>
#include <vector>

class umessage;

namespace printServiceUtils {

using APDFLAPI::PageBoxRecord;

// Length of the proof's crop marks, and the room kept for them, in points.
inline constexpr double kMarkLength = 18;

// The boxes of one page (x, y, width, height in points) and its rotation
// (0, 90, 180 or 270).
struct ProofBoxes {
    PageBoxRecord media, bleed, trim;
    int rotate = 0;
};

// Box inBoxName ("mediaBox", "bleedBox", "trimBox") of page inPage of an
// analysis record: the four numbers at "pages[i]/<name>[0]" to "[3]" (a
// missing one reads as 0) when "pages[i]/<name>[3]" exists, else inFallback.
PageBoxRecord readAnalysisBox(const umessage& inRecord, int inPage, const char* inBoxName,
                              const PageBoxRecord& inFallback);

// The analysis record of the document as the proof needs it, read with the
// in-house library: for each page "pages[i]" the arrays "mediaBox",
// "bleedBox" and "trimBox" (bleed and trim default to the crop box) and
// "rotate". False when the document cannot be opened.
bool analysePageBoxes(const std::string& inDocument, const std::string& inPassword,
                      umessage& outRecord);

// The boxes of every page: the media box and rotation from a fresh analysis
// of the document, bleed and trim boxes from inAnalysis when it is not empty
// (else from the fresh analysis), bleed defaulting to media and trim to
// bleed. outMarksPresent: the record says the document already carries
// printer marks ("details/printerMarksSize"). False, with no pages, when the
// document cannot be analysed.
bool getProofBoxes(const std::string& inDocument, const std::string& inPassword,
                   const umessage& inAnalysis, std::vector<ProofBoxes>& outPages,
                   bool& outMarksPresent);

// How one page goes on its proof sheet.
struct ProofPagePlan {
    PageBoxRecord trim; // crop marks go around it
    double scale = 1;   // the page's whole percentage / 100
    bool printerMarks = false;
    std::string headerPdf; // a one-page PDF drawn at the printable area's origin; empty: none
};

// Writes the proof PDF inOutput: page i of the document (opened with
// inPassword) becomes a sheet of inPaperWidth × inPaperHeight points whose
// content is the page's crop box as a form drawn at the plan's scale, its
// lower left at (inX0, inY0) plus room for the marks, the crop marks and the
// header. Pages beyond the plans stay as they are. Throws std::runtime_error
// "renderPDF failed" (with the reason after a colon) on any failure; nothing
// is then written to inOutput.
void renderPDF(const std::string& inOutput, const std::string& inDocument,
               const std::string& inPassword, double inPaperWidth, double inPaperHeight,
               double inX0, double inY0, const std::vector<ProofPagePlan>& inPages);

} // namespace printServiceUtils
