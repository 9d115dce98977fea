// pdf-preview FILE... [--password PW] [--softproof ICC] [--max-pages N]: the
// inspector's page preview, offscreen, over the real renderer: each page of
// each file shown, its plates, the eye dropper at the page's centre and a
// soft proof into the profile given. One line per page, tab-separated:
//
//   file  page  ms  image WxH  expected WxH  size ok|off  plates  eye C/M/Y/K/total  proof
//
// "expected" is the page rectangle at 144 dpi as the adapter sizes it; "proof"
// is "ok", "none" without --softproof, or why not. Then one line per file:
//
//   file  summary  pages=N  rendered=R  failed=F  plates=P  size-off=S  peak-mb=M  [eps=...]
//
// A file that does not open gives "failed=... reason=cannot open file". An
// EPS file shows its TIFF preview: eps=WxH, or eps=absent. Exit status 0.
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::vector<std::string> files;
    std::string password;
    std::string softproof;
    int maxPages = 0;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            options.password = argv[++i];
        else if (std::strcmp(argv[i], "--softproof") == 0 && i + 1 < argc)
            options.softproof = argv[++i];
        else if (std::strcmp(argv[i], "--max-pages") == 0 && i + 1 < argc)
            options.maxPages = std::atoi(argv[++i]);
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return false;
        else
            options.files.push_back(argv[i]);
    }
    return !options.files.empty();
}

// The resident set's peak, in megabytes.
long peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    }
    return -1;
}

// Waits for the spy's first signal, 10 minutes at most.
bool wait(QSignalSpy& spy) {
    return spy.count() > 0 || spy.wait(600000);
}

std::string joined(const QStringList& inTexts, const char* inSeparator) {
    return inTexts.join(QString::fromLatin1(inSeparator)).toStdString();
}

void previewFile(const Options& options, const std::string& file) {
    const bool pdf = QFileInfo(QString::fromStdString(file)).suffix().toLower() == "pdf";
    APDFPreview preview;
    preview.resize(900, 1200);
    if (!options.softproof.empty())
        preview.setDisplayProfile(UFileSpecCore(options.softproof.c_str()));
    preview.setDocument(UFileSpecCore(file.c_str()), ustring(options.password.c_str()), false, {},
                        {}, {});
    int pages = 1;
    if (pdf) {
        apdfl::document document(UFileSpecCore(file.c_str()), ustring(options.password.c_str()));
        if (!document.isOpen()) {
            std::printf("%s\tsummary\tpages=0\trendered=0\tfailed=1\tplates=0\tsize-off=0\t"
                        "peak-mb=%ld\treason=cannot open file\n",
                        file.c_str(), peakMegabytes());
            return;
        }
        pages = document.pageCount();
    }
    const int shown = options.maxPages > 0 ? std::min(pages, options.maxPages) : pages;
    int rendered = 0, failed = 0, withPlates = 0, sizeOff = 0;
    std::string eps;
    for (int page = 0; page < shown; ++page) {
        QSignalSpy done(&preview, &APDFPreview::signalRenderingDoneForPage);
        QElapsedTimer clock;
        clock.start();
        preview.gotoPage(page);
        const bool arrived = wait(done);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (!arrived || preview.state() != APDFPreview::Shown) {
            ++failed;
            std::printf("%s\t%d\t%.1f\tfailed\t%s\n", file.c_str(), page, ms,
                        arrived ? "null image" : "no answer");
            if (!pdf)
                eps = "absent";
            continue;
        }
        ++rendered;
        const QImage image = preview.shownImage();
        if (!pdf) {
            eps = std::to_string(image.width()) + "x" + std::to_string(image.height());
            std::printf("%s\t%d\t%.1f\t%dx%d\teps preview\n", file.c_str(), page, ms, image.width(),
                        image.height());
            continue;
        }
        const QRectF pageBox = preview.pageRect();
        const APDFLAPI::PageBoxRecord box{0, 0, pageBox.width(), pageBox.height()};
        const APDFLAPI::RenderGeometry expected =
            APDFLAPI::ComputeRenderGeometry(box, APDFLAPI::RenderSize{144, -1.0});
        const bool sizeOk = std::abs(image.width() - expected.columns) <= 1 &&
                            std::abs(image.height() - expected.rows) <= 1;
        sizeOff += !sizeOk;

        QSignalSpy platesReady(&preview, &APDFPreview::signalPlatesReady);
        preview.setEyeDropper(true);
        if (!preview.getPlatesPreview())
            wait(platesReady);
        QStringList names;
        preview.plateNames(names);
        std::string eye = "-";
        if (EyeDropper* dropper = preview.eyeDropper()) {
            const QPointF centre = preview.imageRect().center();
            QMouseEvent move(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&preview, &move);
            eye = joined(dropper->valueTexts(), "/");
            ++withPlates;
        }
        preview.setEyeDropper(false);

        std::string proof = "none";
        if (!options.softproof.empty()) {
            QSignalSpy proofs(&preview, &APDFPreview::softProofReady);
            QImage picture;
            if (!preview.getSoftProofPreview(picture)) {
                if (wait(proofs))
                    picture = proofs.takeFirst()[1].value<QImage>();
            }
            proof = picture.isNull() ? "render failed" : "ok";
        }
        std::printf("%s\t%d\t%.1f\t%dx%d\t%lldx%lld\t%s\t%s\t%s\t%s\n", file.c_str(), page, ms,
                    image.width(), image.height(), (long long)expected.columns,
                    (long long)expected.rows, sizeOk ? "ok" : "off",
                    eye == "-" ? "no plates" : joined(names, ",").c_str(), eye.c_str(),
                    proof.c_str());
        std::fflush(stdout);
    }
    std::printf("%s\tsummary\tpages=%d\trendered=%d\tfailed=%d\tplates=%d\tsize-off=%d\t"
                "peak-mb=%ld%s%s\n",
                file.c_str(), pages, rendered, failed, withPlates, sizeOff, peakMegabytes(),
                eps.empty() ? "" : "\teps=", eps.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: pdf-preview FILE... [--password PW] [--softproof ICC] "
                             "[--max-pages N]\n");
        return 2;
    }
    for (const std::string& file : options.files)
        previewFile(options, file);
    APDFLRenderer::shutdownWorker();
    return 0;
}
