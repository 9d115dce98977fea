/*
 * Scales each page of a document to fit a sheet's printable area, adds a header giving the scale,
 * and prints the result or copies it to a file. Paper data is first reduced to a PaperFormat in
 * points; layoutProof turns that into an origin, an area and a whole percentage. hardProof gathers
 * one plan per page for renderPDF, which writes the proof into a temporary folder. For a printer,
 * printPDF then rasterises that proof and printPages sends it sheet by sheet. Errors are thrown as
 * std::runtime_error, but a header template that cannot be read just gives a proof without a
 * header.
 */
#include "APDFLAPI/HardProof.h"

#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/ProofDocument.h"
#include "APDFLAPI/RenderProcess.h"
#include "utils/log/Logger.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QThread>
#include <fstream>

#include <cmath>
#include <map>
#include <stdexcept>

namespace printServiceUtils {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
constexpr double kGap = 1.4173228346456694; // 0.5 mm
// Points kept free beside the header. layoutProof subtracts them even when the header's height is
// 0.
constexpr double kHeaderGap = 10;
// Margins at or below this many points count as not given and take the fallback.
constexpr double kMissingMargin = 0.0001;

bool SameName(const QString& inA, const std::string& inB) {
    return inA.compare(QString::fromStdString(inB), Qt::CaseInsensitive) == 0;
}

// Matches the name against both the display name and the key of each standard size, ignoring case;
// the first match wins. outSize is left alone when nothing matches.
bool FindPageSize(const std::string& inName, QPageSize& outSize) {
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto sizeId = QPageSize::PageSizeId(id);
        // Custom has no fixed dimensions, so it can never stand for a named form.
        if (sizeId == QPageSize::Custom)
            continue;
        if (SameName(QPageSize::name(sizeId), inName) || SameName(QPageSize::key(sizeId), inName)) {
            outSize = QPageSize(sizeId);
            return true;
        }
    }
    return false;
}

// The size in whole points, truncated: A4 is 595 × 841.
QSizeF WholePoints(const QPageSize& inSize) {
    const QSizeF mm = inSize.size(QPageSize::Millimeter);
    return QSizeF(std::trunc(mm.width() * kPointsPerMillimetre),
                  std::trunc(mm.height() * kPointsPerMillimetre));
}

// Combines a size cut to whole points with margins in points. Each margin is replaced by
// inFallback on its own, so one missing side does not disturb the other three.
PaperFormat FromPageSize(const QPageSize& inSize, double inTop, double inLeft, double inRight,
                         double inBottom, double inFallback) {
    const QSizeF points = WholePoints(inSize);
    PaperFormat paper;
    paper.width = points.width();
    paper.height = points.height();
    auto margin = [inFallback](double inValue) {
        // The comparison is written so that a NaN margin fails it and takes the fallback too.
        return inValue > kMissingMargin ? inValue : inFallback;
    };
    paper.top = margin(inTop);
    paper.left = margin(inLeft);
    paper.right = margin(inRight);
    paper.bottom = margin(inBottom);
    return paper;
}

// The header template with "##%" filled in, as HTML; false when it cannot be
// read.
bool ReadHeader(const std::string& inTemplate, int inPercent, QString& outHtml) {
    if (inTemplate.empty())
        return false;
    QFile file(QString::fromStdString(inTemplate));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    outHtml = QString::fromUtf8(file.readAll());
    // The percent sign is part of the placeholder and is put back after the number: at 66 the text
    // "##%" becomes "66%".
    outHtml.replace(QStringLiteral("##%"), QString::number(inPercent) + QLatin1Char('%'));
    if (!Qt::mightBeRichText(outHtml))
        outHtml = Qt::convertFromPlainText(outHtml, Qt::WhiteSpacePre);
    return true;
}

// Lays the header out inWidthPoints wide on inDevice.
void LayoutHeader(QTextDocument& ioDoc, const QString& inHtml, double inWidthPoints,
                  QPaintDevice* inDevice) {
    ioDoc.blockSignals(true);
    ioDoc.setDefaultFont(QFont(QStringLiteral("Times"), inWidthPoints > 400 ? 8 : 6));
    // The layout needs its device before the text is set, so that fonts are measured at the
    // device's resolution and not at the screen's.
    ioDoc.documentLayout()->setPaintDevice(inDevice);
    ioDoc.setHtml(inHtml);
    // The text width is in device units: 540 points on a 1200 dpi device become 540 × 1200 / 72 =
    // 9000.
    ioDoc.setTextWidth(inWidthPoints * inDevice->logicalDpiX() / 72.0);
}

// Draws in the device units chosen by LayoutHeader, so the painter has to be open on the same
// device the document was laid out for.
void DrawHeader(QTextDocument& inDoc, QPainter& ioPainter) {
    QAbstractTextDocumentLayout::PaintContext context;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        context.palette.setBrush(group, QPalette::Window, Qt::transparent);
    inDoc.documentLayout()->draw(&ioPainter, context);
}

// Converts the laid-out height back from device units to points, the reverse of the width
// conversion in LayoutHeader. A device that reports no resolution gives 0, which callers take as
// no header.
double HeaderHeight(const QTextDocument& inDoc, const QPaintDevice& inDevice) {
    const int dpi = inDevice.logicalDpiY();
    return dpi > 0 ? inDoc.size().height() * 72.0 / dpi : 0;
}

// Returns the header's height in points, or 0 without a usable template. With an empty inOutputPdf
// it only measures: the printer serves as the layout device and no painter is opened, so no file
// is written. Measuring and drawing thus share one layout.
double RenderHeaderPage(const std::string& inTemplate, const std::string& inOutputPdf,
                        double inWidth, double inHeight, int inPercent) {
    QString text;
    if (!ReadHeader(inTemplate, inPercent, text))
        return 0;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(
        QPageSize(QSizeF(inWidth, inHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    // With zero margins the painter's origin is the corner of the page, so the header fills the
    // width it was laid out for.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (!inOutputPdf.empty())
        printer.setOutputFileName(QString::fromStdString(inOutputPdf));

    QTextDocument doc;
    LayoutHeader(doc, text, inWidth, &printer);
    if (!inOutputPdf.empty()) {
        QPainter painter;
        if (!painter.begin(&printer))
            throw std::runtime_error("cannot write the proof header " + inOutputPdf);
        DrawHeader(doc, painter);
        painter.end();
    }
    return HeaderHeight(doc, printer);
}

} // namespace

// Looks a form up among Qt's standard sizes without asking a printer; throws when the name is
// unknown. The margins are in points, and missing ones take inFallbackMargin.
PaperFormat paperFormatFromName(const std::string& inFormName, double inTop, double inLeft,
                                double inRight, double inBottom, double inFallbackMargin) {
    QPageSize size;
    if (!FindPageSize(inFormName, size))
        throw std::runtime_error("getPaperFormat(): cannot get form " + inFormName);
    return FromPageSize(size, inTop, inLeft, inRight, inBottom, inFallbackMargin);
}

// Takes size and margins from the printer itself, so a form is accepted only when this printer
// lists it. An unknown printer or form throws.
PaperFormat getPaperFormat(const std::string& inPrinterName, const std::string& inFormName) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(inPrinterName));
    if (info.isNull())
        throw std::runtime_error("getPaperFormat(): cannot open printer " + inPrinterName);
    QPageSize size;
    bool found = false;
    for (const QPageSize& candidate : info.supportedPageSizes()) {
        if (SameName(candidate.name(), inFormName) || SameName(candidate.key(), inFormName)) {
            size = candidate;
            found = true;
            break;
        }
    }
    if (!found)
        throw std::runtime_error("getPaperFormat(): cannot get form " + inFormName);
    QPrinter printer(info, QPrinter::HighResolution);
    // The size is set before the layout is read because the smallest margins can differ from one
    // form to another.
    printer.setPageSize(size);
    QPageLayout layout = printer.pageLayout();
    // minimumMargins answers in the layout's current units, so the switch to points has to come
    // first.
    layout.setUnits(QPageLayout::Point);
    const QMarginsF margins = layout.minimumMargins();
    // A fallback of 0 leaves a borderless side at 0 instead of inventing a margin.
    return FromPageSize(size, margins.top(), margins.left(), margins.right(), margins.bottom(), 0);
}

// Gives the sheet size, the lower left corner and extent of the printable area, and the scale in
// whole percent. The area depends only on paper and orientation; header, media size and marks
// affect the percentage alone, which lets hardProof take the area from any page.
ProofLayout layoutProof(const PaperFormat& inPaper, bool inLandscape, double inHeaderHeight,
                        double inMediaWidth, double inMediaHeight, double inMarkSpace) {
    ProofLayout out;
    if (!inLandscape) {
        out.paperWidth = inPaper.width;
        out.paperHeight = inPaper.height;
        out.x0 = inPaper.left + kGap;
        out.y0 = inPaper.bottom + kGap;
        out.availableWidth = inPaper.width - inPaper.right - out.x0 - kGap;
        out.availableHeight = inPaper.height - inPaper.top - out.y0 - kGap;
    } else {
        // The sheet is turned a quarter anticlockwise, and the margins go with it: the top margin
        // is now at the left, the left one at the bottom, the bottom one at the right and the
        // right one at the top.
        out.paperWidth = inPaper.height;
        out.paperHeight = inPaper.width;
        out.x0 = inPaper.top + kGap;
        out.y0 = inPaper.left + kGap;
        out.availableWidth = inPaper.height - inPaper.bottom - out.x0 - kGap;
        out.availableHeight = inPaper.width - inPaper.right - out.y0 - kGap;
    }
    // A box may be given with its corners exchanged, which makes a side negative; only its length
    // matters here. Sides near zero or not finite are refused before they are divided by.
    const double mediaWidth = std::fabs(inMediaWidth), mediaHeight = std::fabs(inMediaHeight);
    if (!std::isfinite(mediaWidth) || !std::isfinite(mediaHeight) || mediaWidth < 1e-6 ||
        mediaHeight < 1e-6)
        throw std::runtime_error("hard proof: the page boxes cannot be read");
    const double header = inHeaderHeight > 0 ? inHeaderHeight : 0;
    // Marks need room on both sides of the page. This room is taken off the paper before dividing,
    // so it does not shrink with the page.
    const double marks = inMarkSpace > 0 ? 2 * inMarkSpace : 0;
    const double sx = (out.availableWidth - marks) / mediaWidth;
    const double sy = (out.availableHeight - (header + kHeaderGap) - marks) / mediaHeight;
    // The 1.0 keeps small pages from being enlarged. Example: A4 upright with 18 point margins
    // leaves about 556.2 × 802.2; for a 612 × 792 page without header or marks, sx is 0.909 and sy
    // is 792.2 / 792, just over 1, so the result is 90 percent.
    const double scale = std::min({sx, sy, 1.0});
    // The epsilon keeps 0.29 × 100 from flooring to 28.
    out.percent = int(std::floor(scale * 100 + 1e-9));
    // Also catches an area used up by margins, header or marks, where the scale is zero or
    // negative.
    if (out.percent < 1)
        throw std::runtime_error("hard proof: the page does not fit the printable area");
    return out;
}

// Runs RenderHeaderPage on a thread of its own and blocks until it is done, which is why the
// lambda may capture locals by reference.
double renderHeaderOnThread(const std::string& inTemplate, const std::string& inOutputPdf,
                            double inWidth, double inHeight, int inPercent) {
    double height = 0;
    std::exception_ptr failure;
    QThread* thread = QThread::create([&] {
        try {
            height = RenderHeaderPage(inTemplate, inOutputPdf, inWidth, inHeight, inPercent);
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over and thrown again in the caller once the thread is deleted.
            failure = std::current_exception();
        }
    });
    thread->start();
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
    return height;
}

// Builds the proof PDF, then prints it or copies it to inOutputPdf. A non-empty inOutputPdf takes
// precedence and makes the printer name unnecessary. Input is checked before any file is made, and
// every failure throws.
void hardProof(const ProofRequest& inRequest, const std::string& inPrinterName,
               const std::string& inOutputPdf) {
    using namespace APDFLAPI;
    APDFLENGINE* engine = APDFLENGINE::instance();
    if (!engine) {
        TS_LOG_ERROR("printServiceUtils::hardProof")
            .put_cstr("APDFL initialization failed, cannot proceed with hard proof");
        throw std::runtime_error("APDFL initialization failed");
    }
    const bool toFile = !inOutputPdf.empty();
    if (!toFile && inPrinterName.empty())
        throw std::runtime_error("hard proof: no printer");
    if (inRequest.resolution < 36 || inRequest.resolution > 1200)
        throw std::runtime_error("hard proof: resolution out of range");

    // A document that has gone or cannot be read is named as such, not as
    // a page without boxes.
    std::ifstream document;
    if (!UFileSpecCore(ustring(inRequest.document))
             .open_ifstream(document, std::ios::binary)
             .good())
        throw std::runtime_error("hard proof: the document cannot be read: " + inRequest.document);
    std::vector<ProofBoxes> boxes;
    bool marksPresent = false;
    if (!getProofBoxes(inRequest.document, inRequest.password, inRequest.analysis, boxes,
                       marksPresent) ||
        boxes.empty())
        throw std::runtime_error("hard proof: the page boxes cannot be read");
    // Marks are drawn only when asked for and the page has none yet.
    const bool marks = inRequest.printerMarks && !marksPresent;
    // One decision holds for the whole document: either all pages get marks and lose the space for
    // them, or none do.
    const double markSpace = marks ? kMarkLength : 0;

    // The proof's files live in a folder of their own, removed on every path.
    TemporaryFolder folder;
    if (!folder.valid())
        throw std::runtime_error("hard proof: no temporary folder");

    // Each page's size as it is shown (a quarter turn exchanges the sides).
    auto shownSize = [](const ProofBoxes& inBoxes) {
        // Example: a 612 × 792 page with rotate 90 is shown as 792 × 612, while 0 and 180 keep the
        // sides as they are.
        const bool turned = inBoxes.rotate == 90 || inBoxes.rotate == 270;
        return std::make_pair(turned ? inBoxes.media.height : inBoxes.media.width,
                              turned ? inBoxes.media.width : inBoxes.media.height);
    };
    // The printable area does not depend on the page: measure the header on
    // it once, at 50 %.
    const auto [firstWidth, firstHeight] = shownSize(boxes[0]);
    const ProofLayout area =
        layoutProof(inRequest.paper, inRequest.landscape, 0, firstWidth, firstHeight, markSpace);
    // The empty output name asks for the height alone. This one height is reserved on all pages,
    // since the real percentages are known only after the header's space has been taken off.
    const double headerHeight = renderHeaderOnThread(inRequest.headerTemplate, "",
                                                     area.availableWidth, area.availableHeight, 50);

    std::vector<ProofPagePlan> plans;
    std::map<int, std::string> headers; // one header PDF per percentage
    for (const ProofBoxes& page : boxes) {
        const auto [width, height] = shownSize(page);
        const ProofLayout layout = layoutProof(inRequest.paper, inRequest.landscape, headerHeight,
                                               width, height, markSpace);
        ProofPagePlan plan;
        plan.trim = page.trim;
        plan.scale = layout.percent / 100.0;
        plan.printerMarks = marks;
        if (headerHeight > 0) {
            // The percentage is printed in the header, so only pages of equal scale can share a
            // file: ten pages at 90 percent all use header90.pdf, which is drawn once.
            auto found = headers.find(layout.percent);
            if (found == headers.end()) {
                const std::string file =
                    folder.child(("header" + std::to_string(layout.percent) + ".pdf").c_str())
                        .native_path();
                if (renderHeaderOnThread(inRequest.headerTemplate, file, area.availableWidth,
                                         area.availableHeight, layout.percent) <= 0)
                    throw std::runtime_error("hard proof: the header cannot be laid out");
                found = headers.emplace(layout.percent, file).first;
            }
            plan.headerPdf = found->second;
        }
        plans.push_back(plan);
    }

    const std::string proof = folder.child("proof.pdf").native_path();
    // Sheet size and origin are the same for all pages; what differs from page to page is in the
    // plans.
    renderPDF(proof, inRequest.document, inRequest.password, area.paperWidth, area.paperHeight,
              area.x0, area.y0, plans);
    if (!toFile) {
        // The proof is opened with an empty password; the source document's password was needed
        // only by renderPDF. The call has to return before the temporary folder goes out of scope,
        // as it reads the proof from there.
        printPDF(proof, "", inPrinterName, inRequest.copies, inRequest.resolution, "");
        return;
    }
    // Printing to a file gives the proof PDF itself, whose text and vectors
    // stay as they are.
    if (!QFile::remove(QString::fromStdString(inOutputPdf)) &&
        QFile::exists(QString::fromStdString(inOutputPdf)))
        throw std::runtime_error("hard proof: cannot replace " + inOutputPdf);
    // QFile::copy refuses to overwrite, so the old file had to be removed first. If the copy
    // fails, whatever it left behind is removed as well.
    if (!QFile::copy(QString::fromStdString(proof), QString::fromStdString(inOutputPdf))) {
        QFile::remove(QString::fromStdString(inOutputPdf));
        throw std::runtime_error("hard proof: cannot write " + inOutputPdf);
    }
}

// The margins of a proof written to a file, where no printer has any.
constexpr double kFileMargin = 18;

// Reads the settings of a printer object into plain values. The printer name is filled in only
// when no output file is set, so the two never compete. The paper size is that of the unturned
// sheet; the orientation is carried separately in landscape.
PrintChoice readPrintChoice(const QPrinter& inPrinter) {
    PrintChoice choice;
    choice.outputPdf = inPrinter.outputFileName().toStdString();
    if (choice.outputPdf.empty())
        choice.printer = inPrinter.printerName().toStdString();
    const QPageLayout layout = inPrinter.pageLayout();
    choice.form = layout.pageSize().name().toStdString();
    if (layout.pageSize().isValid()) {
        const QSizeF points = WholePoints(layout.pageSize());
        choice.paperWidth = points.width();
        choice.paperHeight = points.height();
    }
    choice.copies = inPrinter.copyCount();
    choice.landscape = layout.orientation() == QPageLayout::Landscape;
    return choice;
}

// For a printer, the margins come from the device; for a file, all four are kFileMargin. A size in
// the choice is preferred to the form name, so custom sizes that have no standard name work too.
PaperFormat paperFormatOf(const PrintChoice& inChoice) {
    if (inChoice.outputPdf.empty())
        return getPaperFormat(inChoice.printer, inChoice.form);
    // Negating the whole test sends NaN sizes to the lookup by name as well, together with zero
    // and negative ones.
    if (!(inChoice.paperWidth >= 1 && inChoice.paperHeight >= 1))
        return paperFormatFromName(inChoice.form, 0, 0, 0, 0, kFileMargin);
    PaperFormat paper;
    paper.width = inChoice.paperWidth;
    paper.height = inChoice.paperHeight;
    paper.top = paper.left = paper.right = paper.bottom = kFileMargin;
    return paper;
}

// The choice overrides paper, orientation and copies on a copy of the request; all else, such as
// resolution and header, stays as requested.
void hardProof(const ProofRequest& inRequest, const PrintChoice& inChoice) {
    ProofRequest request = inRequest;
    request.paper = paperFormatOf(inChoice);
    request.landscape = inChoice.landscape;
    request.copies = inChoice.copies;
    hardProof(request, inChoice.printer, inChoice.outputPdf);
}

// Prints inCount pages as images, each on a sheet of its own size. inDraw takes a page index from
// 0 and fills in the page's box; a null image means failure. Copies come out collated and each
// page is drawn anew for each copy: 3 pages in 2 copies take 6 draws, in the order 1 2 3 1 2 3.
void printPages(int32_t inCount, const PageDrawer& inDraw, const std::string& inPrinterName,
                int inCopies, const std::string& inOutputPdf) {
    auto fail = [](const std::string& inReason) {
        throw std::runtime_error("printPDF failed: " + inReason);
    };
    const bool toFile = !inOutputPdf.empty();
    if (!toFile && inPrinterName.empty())
        fail("no printer");
    if (inCount <= 0)
        fail("no page");

    // Each page is drawn just before it is printed and released after, so a
    // long document never holds more than one page image. The first page is
    // drawn before the printer is opened: it gives the first sheet's size.
    APDFLAPI::PageBoxRecord box;
    APDFLAPI::RGBImagePtr image = inDraw(0, box);
    if (!image)
        fail("page 1 cannot be drawn");

    QPrinter printer(QPrinter::HighResolution);
    if (toFile) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(inOutputPdf));
    } else {
        printer.setPrinterName(QString::fromStdString(inPrinterName));
    }
    // Puts the origin at the paper's corner and makes width() and height() cover the whole sheet,
    // on which the drawing below relies.
    printer.setFullPage(true);
    // A sheet of the page's size; a wide one goes as a turned portrait size.
    auto setSheet = [&printer](const APDFLAPI::PageBoxRecord& inBox) {
        const double width = std::fabs(inBox.width), height = std::fabs(inBox.height);
        // Example: a 792 × 612 box becomes a 612 × 792 sheet in landscape, which gives back the
        // wide shape.
        const bool wide = width > height;
        QPageLayout layout(QPageSize(QSizeF(wide ? height : width, wide ? width : height),
                                     QPageSize::Point, QString(), QPageSize::ExactMatch),
                           wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        return printer.setPageLayout(layout);
    };
    setSheet(box);
    QPainter painter;
    if (!painter.begin(&printer))
        fail("cannot print to " + (toFile ? inOutputPdf : inPrinterName));
    // A page that cannot be drawn part-way through ends the job: the printer
    // drops what it has, and a half-written output file is removed.
    auto abandon = [&](const std::string& inReason) {
        // The abort comes before end(), which would otherwise finish the job normally. The closing
        // fail() throws, so this never returns and the loop can rely on having an image.
        printer.abort();
        painter.end();
        if (toFile)
            QFile::remove(QString::fromStdString(inOutputPdf));
        fail(inReason);
    };
    const int copies = std::max(1, inCopies);
    bool first = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int32_t page = 0; page < inCount; ++page) {
            // Only the first pass finds an image here, the one drawn ahead of the loop; later
            // passes find it released and draw their own.
            if (!image) {
                image = inDraw(page, box);
                if (!image)
                    abandon("page " + std::to_string(page + 1) + " cannot be drawn");
            }
            if (!first) {
                // A new layout applies from the next newPage(), so the sheet is set first. The
                // first page skips both calls, because begin() has already started its sheet and
                // another call would leave a blank one.
                setSheet(box);
                printer.newPage();
            }
            first = false;
            const APDFLAPI::Image& pixels = *image;
            // QImage uses the pixel buffer without copying it, so the image must stay alive until
            // the page is drawn. The stride is passed because rows may be padded.
            const QImage picture(
                pixels.pixels.data(), pixels.width, pixels.height, int(pixels.stride),
                pixels.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            // The picture is stretched over the full sheet, so its pixel count sets the detail and
            // not the printed size.
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(printer.width(), printer.height())),
                              picture);
            image.reset();
        }
    }
    if (!painter.end())
        fail("the printer did not finish");
}

// Rasterises a PDF at inResolution dots per inch and prints it through printPages, to a file when
// inOutputPdf is given and otherwise to the printer.
void printPDF(const std::string& inPdf, const std::string& inPassword,
              const std::string& inPrinterName, int inCopies, int inResolution,
              const std::string& inOutputPdf) {
    using namespace APDFLAPI;
    auto fail = [](const std::string& inReason) {
        throw std::runtime_error("printPDF failed: " + inReason);
    };
    APDFLENGINE* engine = APDFLENGINE::instance();
    if (!engine)
        fail("APDFL initialization failed");
    if (inResolution < 36 || inResolution > 1200)
        fail("resolution out of range");
    int32_t count = 0;
    {
        // Opened only to count the pages and closed again at the end of this block; each render
        // call below receives the path and password and opens the file itself.
        apdfl::document doc(UFileSpecCore(inPdf.c_str()), ustring(inPassword.c_str()));
        if (!doc.isOpen())
            fail("cannot open " + inPdf);
        count = doc.pageCount();
    }
    printPages(
        count,
        [&](int32_t inPage, PageBoxRecord& outBox) {
            // An image still null after the call is reported by printPages as a page that cannot
            // be drawn.
            RGBImagePtr image;
            engine->renderPageRGB(UFileSpecCore(inPdf.c_str()), ustring(inPassword.c_str()), inPage,
                                  RenderSize{inResolution, -1.0}, {}, {}, {}, {}, RenderPlain,
                                  outBox, image, {});
            return image;
        },
        inPrinterName, inCopies, inOutputPdf);
}

namespace {

class SystemPrintDialog : public PrintDialog {
  public:
    // The QPrinter here only holds the dialog's settings; nothing is printed with it. On cancel
    // the result is false and outChoice keeps its old content.
    bool choose(int inLastPage, PrintChoice& outChoice) override {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer);
        // Keeps the range valid, 1 to 1, when the page count is zero or negative.
        dialog.setMinMax(1, std::max(1, inLastPage));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        outChoice = readPrintChoice(printer);
        return true;
    }
};

} // namespace

std::unique_ptr<PrintDialog> makeSystemPrintDialog() {
    return std::make_unique<SystemPrintDialog>();
}

} // namespace printServiceUtils
