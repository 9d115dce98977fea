/*
 * Draws a text line and four registration targets around the trim box of each page that has a
 * usable box and whose content was decoded whole. AddPrinterMarks builds the font and, outside
 * mono jobs, the registration colour space once. For each page it then fills a fresh command
 * stream with the text from FormatPageRangeText and the shapes from DrawRegistrationTarget, and
 * hands it to LPdfFontEmbedding. A page is read and checked first and changed only after that.
 */
#include "Output/PrinterMarks.h"

#include "Analyse/PageBoxAreas.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Font/Common/LPdfFontEmbedding.h"
#include "utils/file/ResourceFolders.h"
#include "utils/string/EncodedText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kLineWidth = 0.25;
constexpr double kFontSize = 8;
constexpr const char* kFontResource = "TessarinJobFont";

std::string MacRoman(const ustring& inText) {
    return EncodedText::from_ustring(inText, "MACROMAN").bytes;
}

} // namespace

// Puts the text together first, then converts it to Mac Roman and escapes it byte by byte, so the
// name a(b) is written as (a\(b\)). Without a run the name stands alone, even when a page label is
// asked for.
std::string FormatPageRangeText(const PrinterMarkRun* inRun, int32_t inPageIndex,
                                const ustring& inName, bool inWithPageLabel) {
    std::string text;
    if (inRun != nullptr) {
        const std::string label =
            inRun->pageLabel ? inRun->pageLabel(inPageIndex + 1).str() : std::string();
        const std::string date = inRun->time.iso8601(true).str();
        // A name that gives no Mac Roman bytes counts as missing; the label is then written
        // whatever inWithPageLabel says, so the line still refers to its page.
        if (MacRoman(inName).empty())
            text = " - " + label + " " + date;
        else if (inWithPageLabel)
            text = inName.str() + " - " + label + " " + date;
        else
            text = inName.str() + " " + date;
    } else {
        text = inName.str();
    }
    // A literal string: names and labels come from outside, so the
    // delimiters and the escape character in them are escaped.
    std::string literal = "(";
    for (char c : MacRoman(ustring(std::string_view(text)))) {
        if (c == '(' || c == ')' || c == '\\')
            literal += '\\';
        literal += c;
    }
    return literal + ")";
}

void DrawRegistrationTarget(FM::PDFCommandStream& ioStream, double inExtent, double inSize) {
    for (double x : {-inExtent / 2, 0.0, inExtent / 2}) {
        ioStream.AddCommandWithTwoNumbers("m", x, -inSize / 2);
        ioStream.AddCommandWithTwoNumbers("l", x, inSize / 2);
    }
    ioStream.AddCommandWithTwoNumbers("m", -inSize, 0);
    ioStream.AddCommandWithTwoNumbers("l", inSize, 0);
    const double r = 0.35 * inSize;
    // 0.552 times the radius is the usual control point distance for drawing a quarter circle as
    // one Bezier curve. A size of 10 gives r = 3.5 and k = 1.932; the four curves run
    // anticlockwise from (r, 0) back to it.
    const double k = 0.552 * r;
    ioStream.AddCommandWithTwoNumbers("m", r, 0);
    ioStream.AddCommandWithSixNumbers("c", r, k, k, r, 0, r);
    ioStream.AddCommandWithSixNumbers("c", -k, r, -r, k, -r, 0);
    ioStream.AddCommandWithSixNumbers("c", -r, -k, -k, -r, 0, -r);
    ioStream.AddCommandWithSixNumbers("c", k, -r, r, -k, r, 0);
    // One stroke paints ticks, line and circle together; the operators before it only build the
    // path.
    ioStream.AddCommand("S");
}

void AddPrinterMarks(const PrinterMarkSettings& inSettings, LPdfPDFDoc& ioDoc,
                     const ustring& inDocumentName, std::vector<std::string>* outCutPages) {
    LPdfFontEmbedding embedding(&ioDoc);
    TPdfElement<LPdfArray> registration;
    if (inSettings.jobStyle != "mono")
        embedding.CreateRegistrationSpaceDictionary(registration);

    const UFileSpecCore fontFile = find_localised_resource("Required/Base/MaravelJobFont");
    // Thrown before the page loop, so a missing font leaves no page half marked.
    if (!fontFile.is_valid() || !fontFile.is_file())
        throw std::runtime_error("missing job font Required/Base/MaravelJobFont");
    TPdfElement<LPdfDict> font;
    embedding.CreateType1FontDictionary(fontFile, font);
    font->SetNameWithKey(kPrinterMarkFontKey, "1.0");

    LPdfCatalog* catalog = ioDoc.GetCatalog();
    const int32_t pages = catalog ? catalog->GetPageCount() : 0;
    for (int32_t i = 0; i < pages; ++i) {
        LPdfPage* page = catalog->GetPageAt(i);
        if (page == nullptr)
            continue;
        // A damaged TrimBox or BleedBox counts as missing, as in the check:
        // the entry, which holds no box, leaves the marked page. A page
        // without a sound box of its own has nothing to mark and stays as
        // it is.
        const PageBoxRecord boxes = ReadPageBoxRecord(*page);
        const Rect2D trim = TrimBoxOrBaseOf(boxes);
        if (trim.is_unset())
            continue;
        // The marks rewrite the page's content: content cut at the size
        // limit keeps the whole page as it is, boxes too, before anything
        // changes.
        try {
            PdfRequireWholeData(FM::PageContentStreams(*page));
        } catch (const PdfDecodeCutError& e) {
            if (outCutPages == nullptr)
                throw;
            outCutPages->push_back("page " + std::to_string(i + 1) + ": " + e.what());
            continue;
        }
        if ((boxes.DamagedBoxes & PageBoxRecord::kTrimBoxDamaged) != 0)
            page->RemoveTrimBox();
        if ((boxes.DamagedBoxes & PageBoxRecord::kBleedBoxDamaged) != 0)
            page->RemoveBleedBox();
        // A second run replaces the marks of the first instead of adding
        // another set beside them.
        embedding.RemovePrinterMarksFromPage(i);
        // The marks are centred on the middle of the band. With a trim top of 200, an offset of 10
        // and a size of 6, top is 200 + 10 + 3 = 213 and the ticks reach from 210 to 216.
        const double grow = inSettings.offset + inSettings.size / 2;
        const double left = trim.left() - grow, right = trim.right() + grow;
        const double bottom = trim.bottom() - grow, top = trim.top() + grow;
        const double centreX = (left + right) / 2, centreY = (bottom + top) / 2;
        // The box may carry a negative width or height, so the extents take the absolute value,
        // and the text below starts 10 units from the smaller x.
        const double width = std::fabs(trim.width), height = std::fabs(trim.height);

        FM::PDFCommandStream marks;
        marks.AddCommandWithNumber("w", kLineWidth);
        marks.AddCommand("BT");
        marks.AddCommandWithTwoObjects("Tf", FM::PDFName::New(kFontResource),
                                       FM::PDFNumber::NewReal(kFontSize));
        marks.AddCommandWithSixNumbers("Tm", 1, 0, 0, 1, std::min(trim.x, trim.x + trim.width) + 10,
                                       top);
        marks.AddCommandWithObject("Tj", FM::PDFString::New(FormatPageRangeText(
                                             inSettings.run, i, inDocumentName, pages > 1)));
        marks.AddCommand("ET");
        struct Target {
            double x, y;
            bool turned;
            double extent;
        };
        const Target targets[] = {{centreX, top, false, width},
                                  {centreX, bottom, false, width},
                                  {left, centreY, true, height},
                                  {right, centreY, true, height}};
        for (const Target& t : targets) {
            marks.AddCommand("q");
            // The turned matrix is a quarter turn anticlockwise: (x, y) goes to (t.x - y, t.y +
            // x), so the ticks of the side targets are spread along the trim height. q and Q keep
            // each cm from adding to the next.
            if (t.turned)
                marks.AddCommandWithSixNumbers("cm", 0, 1, -1, 0, t.x, t.y);
            else
                marks.AddCommandWithSixNumbers("cm", 1, 0, 0, 1, t.x, t.y);
            DrawRegistrationTarget(marks, t.extent, inSettings.size);
            marks.AddCommand("Q");
        }
        embedding.AddPrinterMarks(i, font, marks, registration);
    }
}
