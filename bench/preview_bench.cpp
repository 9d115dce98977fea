// The inspector's page preview over the real renderer, offscreen:
//  1. each page's first image of the sample ad and its 20-page variant
//     (gotoPage on a new preview to signalRenderingDoneForPage) against
//     Ghostscript drawing the same page at 144 dpi with overprint simulated,
//     alternating, medians and their ratio (target at most 1.2);
//  2. a page shown again (cached; target at most 5 ms);
//  3. a 10 ms GUI timer's worst lateness while the preview pages, shows
//     plates, the ink view, the eye dropper and a soft proof (target at most
//     50 ms);
//  4. the 200-page variant paged through with a cache budget of 64 MB: how
//     much the resident set grows (target at most 112 MB).
// --lateness-only runs part 3 alone. Prints the machine's load with the
// figures.
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "sample_ad_file.h"
#include "ticketHandling/TicketSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 2;

long residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    }
    return -1;
}

// Runs the event loop until the spy has a signal; false after 10 minutes.
bool waitFor(QSignalSpy& spy) {
    QElapsedTimer clock;
    clock.start();
    while (spy.count() == 0) {
        if (clock.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Milliseconds from gotoPage to the page's signal; negative when none came
// or the page failed.
double showPage(APDFPreview& preview, int page) {
    QSignalSpy done(&preview, &APDFPreview::signalRenderingDoneForPage);
    QElapsedTimer clock;
    clock.start();
    preview.gotoPage(page);
    if (!waitFor(done) || preview.state() != APDFPreview::Shown)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

std::unique_ptr<APDFPreview> newPreview(const std::string& file) {
    auto preview = std::make_unique<APDFPreview>();
    preview->resize(900, 1200);
    preview->setDocument(UFileSpecCore(file.c_str()), ustring(), false, {}, {}, {});
    return preview;
}

// 1 and 2 for one file: the medians over pages and rounds.
bool firstImages(const std::string& file, int pages, std::vector<double>& ours,
                 std::vector<double>& theirs, std::vector<double>& cached) {
    for (int round = 0; round < kRounds; ++round) {
        for (int page = 0; page < pages; ++page) {
            // A new preview and renderer each time: nothing cached.
            APDFLRenderer::shutdownWorker();
            auto preview = newPreview(file);
            const double ms = showPage(*preview, page);
            if (ms < 0) {
                std::printf("page %d of %s did not render\n", page + 1, file.c_str());
                return false;
            }
            ours.push_back(ms);
            const benchchild::Timing gs = benchchild::Run(
                {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r144", "-sDEVICE=png16m",
                 "-dOverprint=/simulate", "-dFirstPage=" + std::to_string(page + 1),
                 "-dLastPage=" + std::to_string(page + 1), "-sOutputFile=/dev/null", file},
                1);
            if (!gs.ok) {
                std::printf("gs failed on page %d of %s\n", page + 1, file.c_str());
                return false;
            }
            theirs.push_back(gs.wall * 1000);
            // The same page again: from the renderer's cache.
            cached.push_back(showPage(*preview, page));
        }
    }
    return true;
}

// Runs the event loop until the condition holds; false after 10 minutes.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// 3: the timer's worst lateness while the preview works on every page.
double timerLateness(const std::string& file, int pages, std::map<std::string, double>& ioSteps,
                     std::string& outWorstPhase) {
    APDFLRenderer::shutdownWorker();
    auto preview = newPreview(file);
    double worst = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // What the preview was doing when the worst lateness happened.
    const char* phase = "start";
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = double(now - last) / 1e6 - 10;
        if (late > worst) {
            worst = late;
            outWorstPhase = phase;
        }
        last = now;
    });
    timer.start(10);
    for (int page = 0; page < pages; ++page) {
        phase = "paging";
        if (showPage(*preview, page) < 0)
            continue;
        phase = "plates";
        QSignalSpy plates(preview.get(), &APDFPreview::signalPlatesReady);
        preview->setEyeDropper(true);
        if (!preview->getPlatesPreview())
            waitFor(plates);
        const QRectF image = preview->imageRect();
        phase = "eye dropper";
        for (int i = 0; i < 20; ++i) {
            QMouseEvent move(QEvent::MouseMove,
                             QPointF(image.left() + image.width() * i / 20, image.center().y()),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(preview.get(), &move);
            QCoreApplication::processEvents();
        }
        const auto timed = [&](const char* name, const std::function<void()>& step) {
            phase = name;
            QElapsedTimer took;
            took.start();
            step();
            double& longest = ioSteps[name];
            longest = std::max(longest, double(took.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
        };
        timed("one plate", [&] { preview->setSelectedPlates({"Cyan"}); });
        timed("four plates", [&] {
            preview->setSelectedPlates({"Cyan", "Magenta", "Yellow", "Black"});
        });
        timed("composite", [&] { preview->setSelectedPlates({}); });
        timed("ink view", [&] { preview->showInkLimit(0, 0, 300); });
        phase = "page without overprint";
        const QImage before = preview->shownImage();
        preview->getNoOverprintPreview();
        runUntil([&] { return preview->shownImage().cacheKey() != before.cacheKey(); });
        preview->restoreImage();
        phase = "proof";
        QSignalSpy proofs(preview.get(), &APDFPreview::softProofReady);
        QImage proof;
        if (!preview->getSoftProofPreview(proof))
            waitFor(proofs);
        preview->setEyeDropper(false);
    }
    timer.stop();
    return worst;
}

// The anchor of 3: the same timer's worst lateness on an idle GUI thread
// over the same time, so the machine's own delays show beside the figure.
double idleLateness(qint64 milliseconds) {
    double worst = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6 - 10);
        last = now;
    });
    timer.start(10);
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return worst;
}

// 4: resident-set growth paging through the file with a 64 MB budget.
long memoryGrowth(const std::string& file, int pages, long& outBefore, long& outAfter) {
    APDFLRenderer::shutdownWorker();
    TSPreferences::instance().setValue("PreviewCacheMB", "64");
    auto preview = newPreview(file);
    outBefore = residentMegabytes();
    long peak = outBefore;
    for (int page = 0; page < pages; ++page) {
        showPage(*preview, page);
        peak = std::max(peak, residentMegabytes());
    }
    outAfter = residentMegabytes();
    TSPreferences::instance().setValue("PreviewCacheMB", "");
    return peak - outBefore;
}

std::string loadNow() {
    return benchchild::LoadAverage();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // --lateness-only: the GUI timer's part alone (3 below).
    const bool latenessOnly = argc > 1 && std::string(argv[1]) == "--lateness-only";
    const std::string source = std::string(TS_BENCH_DIR) + "/..";
    const std::string ad = benchchild::SampleAdFile(source, 1);
    const std::string ad20 = benchchild::SampleAdFile(source, 20);
    const std::string ad200 = benchchild::SampleAdFile(source, 200);
    if (ad.empty() || ad20.empty() || ad200.empty()) {
        std::printf("the sample ad files could not be made\n");
        return 1;
    }
    std::printf("load (1, 5 min) at start: %s\n", loadNow().c_str());
    bool ok = true;
    if (!latenessOnly) {
        // First, while nothing else has used the heap.
        long before = 0, after = 0;
        const long growth = memoryGrowth(ad200, 200, before, after);
        std::printf(
            "200 pages with a 64 MB cache budget: resident %ld MB before, peak growth %ld MB, "
            "%ld MB after (target growth <= 112)\n",
            before, growth, after);
        ok = ok && growth <= 112;
        std::vector<double> allOurs, allTheirs, allCached;
        for (const auto& [file, pages] : {std::pair(ad, 1), std::pair(ad20, 20)}) {
            std::vector<double> ours, theirs, cached;
            if (!firstImages(file, pages, ours, theirs, cached))
                return 1;
            const double ratio = benchchild::Median(ours) / benchchild::Median(theirs);
            std::printf("%s, %d page(s) x %d rounds: first image median %.1f ms, gs %.1f ms, "
                        "ratio %.2f (target <= 1.2); cached median %.2f ms, worst %.2f ms "
                        "(target <= 5)\n",
                        file.c_str(), pages, kRounds, benchchild::Median(ours),
                        benchchild::Median(theirs), ratio, benchchild::Median(cached),
                        *std::max_element(cached.begin(), cached.end()));
            ok = ok && ratio <= 1.2 && benchchild::Median(cached) <= 5;
        }
    }
    std::map<std::string, double> steps;
    std::string worstPhase;
    QElapsedTimer busyTime;
    busyTime.start();
    const double late = timerLateness(ad20, 20, steps, worstPhase);
    const double idle = idleLateness(busyTime.elapsed());
    std::printf("10 ms timer, worst lateness while paging, plates, ink view, eye dropper and "
                "proof run over 20 pages: %.1f ms (target <= 50); longest GUI-thread steps:",
                late);
    for (const auto& [name, ms] : steps)
        std::printf(" %s %.1f ms;", name.c_str(), ms);
    std::printf(" worst during: %s; the same timer idle as long: %.1f ms worst\n",
                worstPhase.c_str(), idle);
    ok = ok && late <= 50;
    std::printf("load (1, 5 min) at end: %s\n", loadNow().c_str());
    APDFLRenderer::shutdownWorker();
    std::printf("%s\n", ok ? "all targets met" : "some target missed");
    return 0;
}
