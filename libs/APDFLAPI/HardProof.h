// Hard proofs: the paper format of a printer form, the proof header laid out
// with Qt, and the scale at which a page fits the printable area below it.
// Qt PrintSupport stays inside HardProof.cpp.
#pragma once

#include <string>

namespace printServiceUtils {

// Paper size and printable margins in points.
struct PaperFormat {
    double width = 0;
    double height = 0;
    double top = 0, left = 0, right = 0, bottom = 0;
};

// Where the proof page goes on the paper and at which scale.
struct ProofLayout {
    double paperWidth = 0, paperHeight = 0; // after orientation
    double x0 = 0, y0 = 0;                  // lower left of the printable area
    double availableWidth = 0, availableHeight = 0;
    int percent = 0;                        // whole percent, 1 to 100
};

// The form inFormName (a paper size name such as "A4" or "Letter") of the
// printer inPrinterName with the printer's printable margins. Throws
// std::runtime_error "getPaperFormat(): cannot open printer <name>" or
// "getPaperFormat(): cannot get form <name>".
PaperFormat getPaperFormat(const std::string& inPrinterName, const std::string& inFormName);

// A named paper size with the given margins (points); a margin below 0.0001
// takes inFallbackMargin. Throws "getPaperFormat(): cannot get form <name>"
// for an unknown name.
PaperFormat paperFormatFromName(const std::string& inFormName, double inTop, double inLeft,
                                double inRight, double inBottom, double inFallbackMargin = 0);

// The largest whole percentage (at most 100) at which a page of inMediaWidth ×
// inMediaHeight points fits the printable area with inHeaderHeight points of
// header and a 10-point gap above it (inHeaderHeight < 0: no header, only the
// gap). Throws std::runtime_error when the page has no usable size or does not
// fit at 1 %.
ProofLayout layoutProof(const PaperFormat& inPaper, bool inLandscape, double inHeaderHeight,
                        double inMediaWidth, double inMediaHeight);

// Lays the header template (UTF-8 HTML or plain text, "##%" standing for the
// percentage) out on a page of inWidth × inHeight points in Times, 8 points
// above a width of 400 points, else 6. Writes it as a one-page PDF when
// inOutputPdf is not empty. Returns the header height in points; 0 when the
// template cannot be read. Needs a QGuiApplication; runs on its own thread.
double renderHeaderOnThread(const std::string& inTemplate, const std::string& inOutputPdf,
                            double inWidth, double inHeight, int inPercent);

} // namespace printServiceUtils
