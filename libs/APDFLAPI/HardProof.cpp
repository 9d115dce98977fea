#include "APDFLAPI/HardProof.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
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
    auto margin = [inFallback](double inValue) { return inValue > kMissingMargin ? inValue : inFallback; };
    paper.top = margin(inTop);
    paper.left = margin(inLeft);
    paper.right = margin(inRight);
    paper.bottom = margin(inBottom);
    return paper;
}

double RenderHeaderPage(const std::string& inTemplate, const std::string& inOutputPdf, double inWidth,
                        double inHeight, int inPercent) {
    QFile file(QString::fromStdString(inTemplate));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("##%"), QString::number(inPercent) + QLatin1Char('%'));
    if (!Qt::mightBeRichText(text))
        text = Qt::convertFromPlainText(text, Qt::WhiteSpacePre);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QSizeF(inWidth, inHeight), QPageSize::Point, QString(),
                                  QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (!inOutputPdf.empty())
        printer.setOutputFileName(QString::fromStdString(inOutputPdf));

    QTextDocument doc;
    doc.blockSignals(true);
    doc.setDefaultFont(QFont(QStringLiteral("Times"), inWidth > 400 ? 8 : 6));
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setHtml(text);
    doc.setTextWidth(printer.paperRect(QPrinter::DevicePixel).width());

    if (!inOutputPdf.empty()) {
        QPainter painter;
        if (!painter.begin(&printer))
            throw std::runtime_error("cannot write the proof header " + inOutputPdf);
        QAbstractTextDocumentLayout::PaintContext context;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            context.palette.setBrush(group, QPalette::Window, Qt::transparent);
        doc.documentLayout()->draw(&painter, context);
        painter.end();
    }
    const int dpi = printer.logicalDpiY();
    return dpi > 0 ? doc.size().height() * 72.0 / dpi : 0;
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
                        double inMediaWidth, double inMediaHeight) {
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
    const double sx = out.availableWidth / mediaWidth;
    const double sy = (out.availableHeight - (header + kHeaderGap)) / mediaHeight;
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

} // namespace printServiceUtils
