// Hard proofs: the paper format of a printer form, the proof header laid out
// with Qt, and the scale at which a page fits the printable area below it.
// Qt PrintSupport stays inside HardProof.cpp.
#pragma once

#include "APDFLAPI/APDFLAPI.h"
#include "utils/record/umessage.h"

#include <functional>
#include <memory>
#include <string>

class QPrinter;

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
    int percent = 0; // whole percent, 1 to 100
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
// header and a 10-point gap above it (0: no header, only the gap), keeping
// inMarkSpace points free on every side for crop marks. Throws
// std::runtime_error when the page has no usable size or does not fit at 1 %.
ProofLayout layoutProof(const PaperFormat& inPaper, bool inLandscape, double inHeaderHeight,
                        double inMediaWidth, double inMediaHeight, double inMarkSpace = 0);

// What a hard proof prints.
struct ProofRequest {
    std::string document;
    std::string password;
    std::string headerTemplate; // empty or missing: no header
    // The preflight's analysis of the document: bleed and trim boxes per page
    // and whether printer marks are already on the page. Empty: the boxes the
    // document itself gives.
    umessage analysis;
    PaperFormat paper;
    bool landscape = false;
    bool printerMarks = false;
    int copies = 1;
    int resolution = 300; // a printer gets the pages drawn at this many dots per inch
};

// Builds the proof PDF (every page as a form at the largest whole percentage
// that fits the paper below the header, crop marks 18 points long around the
// trim box when asked and the page has no printer marks yet) and prints it
// to the printer inPrinterName, or, when inOutputPdf is not empty, writes it
// to that file. Throws std::runtime_error when the engine does not start, the
// document cannot be opened, a page's boxes cannot be read, the page does not
// fit, the proof cannot be built ("renderPDF failed...") or printed ("printPDF
// failed..."); no output file is left then, and the proof's temporary files
// are removed on every path.
void hardProof(const ProofRequest& inRequest, const std::string& inPrinterName,
               const std::string& inOutputPdf);

// Draws page inPage (0-based) of a document as an RGB image with its page
// box; a null image when the page cannot be drawn.
using PageDrawer =
    std::function<APDFLAPI::RGBImagePtr(int32_t inPage, APDFLAPI::PageBoxRecord& outBox)>;

// Prints inCount pages inCopies times (collated) on the printer inPrinterName,
// or into the PDF file inOutputPdf when it is not empty; each page image fills
// a sheet of its page box's size. Pages are drawn one at a time, just before
// they are printed, and released after. A page that cannot be drawn ends the
// job: the printer job is aborted and an output file removed. Throws
// std::runtime_error "printPDF failed: <reason>".
void printPages(int32_t inCount, const PageDrawer& inDraw, const std::string& inPrinterName,
                int inCopies, const std::string& inOutputPdf);

// printPages over the pages of the PDF file inPdf, each drawn at inResolution
// dots per inch.
void printPDF(const std::string& inPdf, const std::string& inPassword,
              const std::string& inPrinterName, int inCopies, int inResolution,
              const std::string& inOutputPdf);

// Where and on what paper a print dialog said to print.
struct PrintChoice {
    std::string printer;   // the printer; empty when printing to a file
    std::string outputPdf; // the PDF file to write ("Print to File"); empty: the printer
    std::string form;      // the paper size's name, such as "A4"
    // The paper in whole points, upright (0: the form's size).
    double paperWidth = 0, paperHeight = 0;
    int copies = 1;
    bool landscape = false;
};

// What a print dialog leaves on its printer once accepted. A printer that
// writes a file (the dialog's "Print to File", the only choice where no
// print server runs) gives that file and no printer name, with the paper
// size chosen for it.
PrintChoice readPrintChoice(const QPrinter& inPrinter);

// The paper of a choice: the printer's form with the printer's margins
// (getPaperFormat), or, when it prints to a file, its paper size (else its
// form's) with 18-point margins.
PaperFormat paperFormatOf(const PrintChoice& inChoice);

// hardProof where the choice says: on its paper, turned and repeated as it
// says, to its printer or into its file.
void hardProof(const ProofRequest& inRequest, const PrintChoice& inChoice);

// The print dialog; behind an interface so that the proof can be driven
// without one.
class PrintDialog {
  public:
    virtual ~PrintDialog() = default;
    // False when cancelled.
    virtual bool choose(int inLastPage, PrintChoice& outChoice) = 0;
};

// The system print dialog (needs a QApplication).
std::unique_ptr<PrintDialog> makeSystemPrintDialog();

// A print dialog that answers at once, for proofs printed without a person
// (to a file, from a script): A4 landscape, one copy, on a printer named
// "proof-printer", or a cancel when inGo is false. The highest page it was
// offered goes to outLastPage when given.
class FixedPrintDialog : public PrintDialog {
  public:
    explicit FixedPrintDialog(int* outLastPage = nullptr, bool inGo = true)
        : mLastPage(outLastPage), mGo(inGo) {}
    bool choose(int inLastPage, PrintChoice& outChoice) override {
        if (mLastPage != nullptr)
            *mLastPage = inLastPage;
        outChoice = PrintChoice();
        outChoice.printer = "proof-printer";
        outChoice.form = "A4";
        outChoice.copies = 1;
        outChoice.landscape = true;
        return mGo;
    }

  private:
    int* mLastPage;
    bool mGo;
};

// Lays the header template (UTF-8 HTML or plain text, "##%" standing for the
// percentage) out on a page of inWidth × inHeight points in Times, 8 points
// above a width of 400 points, else 6. Writes it as a one-page PDF when
// inOutputPdf is not empty. Returns the header height in points; 0 when the
// template cannot be read. Needs a QGuiApplication; runs on its own thread.
double renderHeaderOnThread(const std::string& inTemplate, const std::string& inOutputPdf,
                            double inWidth, double inHeight, int inPercent);

} // namespace printServiceUtils
