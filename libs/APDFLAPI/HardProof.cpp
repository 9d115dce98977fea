#include "APDFLAPI/HardProof.h"

#include "APDFLAPI/APDFLAPI.h"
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

#include <cmath>
#include <stdexcept>

namespace printServiceUtils {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
constexpr double kGap = 1.4173228346456694; // 0.5 mm
constexpr double kHeaderGap = 10;
constexpr double kMissingMargin = 0.0001;

bool SameName(const QString& inA, const std::string& inB) {
    return inA.compare(QString::fromStdString(inB), Qt::CaseInsensitive) == 0;
}

bool FindPageSize(const std::string& inName, QPageSize& outSize) {
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto sizeId = QPageSize::PageSizeId(id);
        if (sizeId == QPageSize::Custom)
            continue;
        if (SameName(QPageSize::name(sizeId), inName) || SameName(QPageSize::key(sizeId), inName)) {
            outSize = QPageSize(sizeId);
            return true;
        }
    }
    return false;
}

PaperFormat FromPageSize(const QPageSize& inSize, double inTop, double inLeft, double inRight,
                         double inBottom, double inFallback) {
    const QSizeF mm = inSize.size(QPageSize::Millimeter);
    PaperFormat paper;
    // Whole points, truncated: A4 is 595 × 841.
    paper.width = std::trunc(mm.width() * kPointsPerMillimetre);
    paper.height = std::trunc(mm.height() * kPointsPerMillimetre);
    auto margin = [inFallback](double inValue) {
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
    ioDoc.documentLayout()->setPaintDevice(inDevice);
    ioDoc.setHtml(inHtml);
    ioDoc.setTextWidth(inWidthPoints * inDevice->logicalDpiX() / 72.0);
}

void DrawHeader(QTextDocument& inDoc, QPainter& ioPainter) {
    QAbstractTextDocumentLayout::PaintContext context;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        context.palette.setBrush(group, QPalette::Window, Qt::transparent);
    inDoc.documentLayout()->draw(&ioPainter, context);
}

double HeaderHeight(const QTextDocument& inDoc, const QPaintDevice& inDevice) {
    const int dpi = inDevice.logicalDpiY();
    return dpi > 0 ? inDoc.size().height() * 72.0 / dpi : 0;
}

double RenderHeaderPage(const std::string& inTemplate, const std::string& inOutputPdf,
                        double inWidth, double inHeight, int inPercent) {
    QString text;
    if (!ReadHeader(inTemplate, inPercent, text))
        return 0;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(
        QPageSize(QSizeF(inWidth, inHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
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

constexpr double kMarkLength = 18;

// Three-point-style crop marks: at each corner of inPage (device units), one
// horizontal and one vertical hairline drawn outward over inLength.
void DrawCropMarks(QPainter& ioPainter, const QRectF& inPage, double inLength) {
    ioPainter.save();
    QPen pen(Qt::black);
    pen.setWidthF(0); // hairline
    ioPainter.setPen(pen);
    const double l = inPage.left(), r = inPage.right(), t = inPage.top(), b = inPage.bottom();
    for (double x : {l, r}) {
        const double out = x == l ? -inLength : inLength;
        for (double y : {t, b}) {
            const double down = y == t ? -inLength : inLength;
            ioPainter.drawLine(QPointF(x, y), QPointF(x + out, y));
            ioPainter.drawLine(QPointF(x, y), QPointF(x, y + down));
        }
    }
    ioPainter.restore();
}

} // namespace

PaperFormat paperFormatFromName(const std::string& inFormName, double inTop, double inLeft,
                                double inRight, double inBottom, double inFallbackMargin) {
    QPageSize size;
    if (!FindPageSize(inFormName, size))
        throw std::runtime_error("getPaperFormat(): cannot get form " + inFormName);
    return FromPageSize(size, inTop, inLeft, inRight, inBottom, inFallbackMargin);
}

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
    printer.setPageSize(size);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QMarginsF margins = layout.minimumMargins();
    return FromPageSize(size, margins.top(), margins.left(), margins.right(), margins.bottom(), 0);
}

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
        out.paperWidth = inPaper.height;
        out.paperHeight = inPaper.width;
        out.x0 = inPaper.top + kGap;
        out.y0 = inPaper.left + kGap;
        out.availableWidth = inPaper.height - inPaper.bottom - out.x0 - kGap;
        out.availableHeight = inPaper.width - inPaper.right - out.y0 - kGap;
    }
    const double mediaWidth = std::fabs(inMediaWidth), mediaHeight = std::fabs(inMediaHeight);
    if (!std::isfinite(mediaWidth) || !std::isfinite(mediaHeight) || mediaWidth < 1e-6 ||
        mediaHeight < 1e-6)
        throw std::runtime_error("hard proof: the page boxes cannot be read");
    const double header = inHeaderHeight > 0 ? inHeaderHeight : 0;
    const double marks = inMarkSpace > 0 ? 2 * inMarkSpace : 0;
    const double sx = (out.availableWidth - marks) / mediaWidth;
    const double sy = (out.availableHeight - (header + kHeaderGap) - marks) / mediaHeight;
    const double scale = std::min({sx, sy, 1.0});
    // The epsilon keeps 0.29 × 100 from flooring to 28.
    out.percent = int(std::floor(scale * 100 + 1e-9));
    if (out.percent < 1)
        throw std::runtime_error("hard proof: the page does not fit the printable area");
    return out;
}

double renderHeaderOnThread(const std::string& inTemplate, const std::string& inOutputPdf,
                            double inWidth, double inHeight, int inPercent) {
    double height = 0;
    std::exception_ptr failure;
    QThread* thread = QThread::create([&] {
        try {
            height = RenderHeaderPage(inTemplate, inOutputPdf, inWidth, inHeight, inPercent);
        } catch (...) {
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

    // Draw every page first, so that nothing is printed when a page fails.
    struct Page {
        PageBoxRecord box;
        RGBImagePtr image;
    };
    std::vector<Page> pages;
    for (int32_t index = 0;; ++index) {
        Page page;
        engine->renderPageRGB(UFileSpecCore(inRequest.document.c_str()),
                              ustring(inRequest.password.c_str()), index,
                              RenderSize{inRequest.resolution, -1.0}, {}, {}, {}, {}, RenderPlain,
                              page.box, page.image, {});
        if (!page.image)
            break;
        pages.push_back(std::move(page));
    }
    if (pages.empty())
        throw std::runtime_error("hard proof: the document has no page that can be drawn");

    const double markSpace = inRequest.printerMarks ? kMarkLength : 0;
    // The paper size and the scale of every page, before the printer starts.
    std::vector<ProofLayout> layouts;
    std::vector<QString> headers;
    QPrinter printer(QPrinter::HighResolution);
    for (const Page& page : pages) {
        ProofLayout layout = layoutProof(inRequest.paper, inRequest.landscape, 0, page.box.width,
                                         page.box.height, markSpace);
        QString html;
        if (ReadHeader(inRequest.headerTemplate, 50, html)) {
            QTextDocument measure;
            LayoutHeader(measure, html, layout.availableWidth, &printer);
            layout =
                layoutProof(inRequest.paper, inRequest.landscape, HeaderHeight(measure, printer),
                            page.box.width, page.box.height, markSpace);
            ReadHeader(inRequest.headerTemplate, layout.percent, html);
        }
        layouts.push_back(layout);
        headers.push_back(html);
    }

    if (toFile) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(inOutputPdf));
    } else {
        printer.setPrinterName(QString::fromStdString(inPrinterName));
    }
    printer.setCopyCount(std::max(1, inRequest.copies));
    printer.setPageSize(QPageSize(QSizeF(layouts[0].paperWidth, layouts[0].paperHeight),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("hard proof: cannot print to " +
                                 (toFile ? inOutputPdf : inPrinterName));
    const double unit = printer.logicalDpiX() / 72.0; // device units per point
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        const ProofLayout& layout = layouts[i];
        const Image& image = *pages[i].image;
        const double scale = layout.percent / 100.0;
        const double width = std::fabs(pages[i].box.width) * scale;
        const double height = std::fabs(pages[i].box.height) * scale;
        // The page sits at the printable area's lower left (PDF's y runs up,
        // the painter's down), inside the room kept for the marks.
        const double left = layout.x0 + markSpace;
        const double top = layout.paperHeight - (layout.y0 + markSpace) - height;
        const QRectF target(left * unit, top * unit, width * unit, height * unit);
        const QImage picture(image.pixels.data(), image.width, image.height, int(image.stride),
                             image.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        painter.drawImage(target, picture);
        if (inRequest.printerMarks)
            DrawCropMarks(painter, target, kMarkLength * unit);
        if (!headers[i].isEmpty()) {
            QTextDocument header;
            LayoutHeader(header, headers[i], layout.availableWidth, &printer);
            painter.save();
            painter.translate(layout.x0 * unit,
                              (layout.paperHeight - layout.y0 - layout.availableHeight) * unit);
            DrawHeader(header, painter);
            painter.restore();
        }
    }
    if (!painter.end())
        throw std::runtime_error("hard proof: printing failed");
}

namespace {

class SystemPrintDialog : public PrintDialog {
  public:
    bool choose(int inLastPage, std::string& outPrinter, std::string& outForm, int& outCopies,
                bool& outLandscape) override {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer);
        dialog.setMinMax(1, std::max(1, inLastPage));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        outPrinter = printer.printerName().toStdString();
        outForm = printer.pageLayout().pageSize().name().toStdString();
        outCopies = printer.copyCount();
        outLandscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        return true;
    }
};

} // namespace

std::unique_ptr<PrintDialog> makeSystemPrintDialog() {
    return std::make_unique<SystemPrintDialog>();
}

} // namespace printServiceUtils
