// The inspector over the check record of the 1,000-page sample ad (another
// page count as the first argument), made by a check run in this process,
// offscreen:
//  1. setAnalysis to the first paint of every tab (overview with the problem
//     list, colours, fonts, images, details) and the box table, against
//     pdffonts plus pdfimages -list on the same file in the same run: the
//     ratio (target at most 1.0) and the load time (target at most 1 s);
//  2. a 10 ms GUI timer's worst lateness (target at most 50 ms) while the
//     tabs are switched, rows of every tab, the problem list and the box
//     table are selected with their outlines, and the preview is clicked;
//     the longest of each kind of step.
// Prints the machine's load with the figures.
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"

#include "blank_pages.h"
#include "inspector_check_run.h"
#include "sample_ad_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct NoWindow : InspectorDocumentWindow {
    ustring documentPassword() const override { return ustring(); }
};

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

uint64_t countOf(const umessage& record, const char* key) {
    uint64_t n = 0;
    record.value_count(ustring(key), n);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string source = std::string(TS_BENCH_DIR) + "/..";
    // The page count of the sample ad: 1000, or the first argument.
    const int pages = argc > 1 ? std::max(1, std::min(9999, std::atoi(argv[1]))) : 1000;
    const std::string file = benchchild::SampleAdFile(source, pages);
    if (file.empty()) {
        std::printf("the %d-page sample ad could not be made\n", pages);
        return 1;
    }
    std::printf("load (1, 5 min) at start: %s\n", benchchild::LoadAverage().c_str());

    QElapsedTimer checkClock;
    checkClock.start();
    std::shared_ptr<umessage> record;
    try {
        record = inspectorcheck::RunCheck(file);
    } catch (const std::exception& e) {
        std::printf("the check run failed: %s\n", e.what());
        return 1;
    }
    std::shared_ptr<umessage> structure;
    if (record->has_field("exception") || !record->get_message_ptr("structure", 0, structure) ||
        !structure) {
        std::printf("the check record has no structure\n");
        return 1;
    }
    std::printf("%s: check run %.0f ms; %llu pages, %llu problems, %llu page items, %llu fonts, "
                "%llu colours, %llu colour spaces\n",
                file.c_str(), double(checkClock.nsecsElapsed()) / 1e6,
                (unsigned long long)countOf(*record, "pages"),
                (unsigned long long)countOf(*record, "problems"),
                (unsigned long long)countOf(*structure, "pageItems"),
                (unsigned long long)countOf(*structure, "fonts"),
                (unsigned long long)countOf(*structure, "colours"),
                (unsigned long long)countOf(*structure, "colourspaces"));

    NoWindow window;
    std::unique_ptr<PDFInspectorView> view(PDFInspectorView::loadForm(&window, nullptr));
    if (!view) {
        std::printf("the form did not load\n");
        return 1;
    }
    view->resize(1200, 900);
    view->show();
    view->setDocument(UFileSpecCore(ustring(file)), false, {}, {}, {},
                      std::make_shared<BlankPages>(609, 439, 61, 44));
    settle(200);
    auto* tabWidget = view->findChild<QTabWidget*>("tabWidget");
    if (!tabWidget) {
        std::printf("the view has no tabs\n");
        return 1;
    }

    // 1: load to the first paint of every tab, best of three, against the
    // poppler tools.
    std::vector<double> loads;
    for (int round = 0; round < 3; ++round) {
        view->setAnalysis(nullptr);
        tabWidget->setCurrentIndex(0);
        settle(50);
        QElapsedTimer clock;
        clock.start();
        view->setAnalysis(record);
        for (int t = 0; t < tabWidget->count(); ++t) {
            tabWidget->setCurrentIndex(t);
            view->grab();
        }
        loads.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double load = *std::min_element(loads.begin(), loads.end());
    const benchchild::Timing pdffonts = benchchild::Run({"pdffonts", file}, 3);
    const benchchild::Timing pdfimages = benchchild::Run({"pdfimages", "-list", file}, 3);
    if (!pdffonts.ok || !pdfimages.ok) {
        std::printf("pdffonts or pdfimages failed\n");
        return 1;
    }
    const double anchor = (pdffonts.wall + pdfimages.wall) * 1000;
    std::printf("setAnalysis to %d tabs painted: best %.1f ms (target <= 1000); pdffonts "
                "%.1f ms + pdfimages -list %.1f ms = %.1f ms; ratio %.2f (target <= 1.0)\n",
                tabWidget->count(), load, pdffonts.wall * 1000, pdfimages.wall * 1000, anchor,
                load / anchor);

    // 2: the timer's lateness while the tabs work.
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
    settle(50);
    std::map<std::string, double> steps;
    std::map<std::string, int> counts;
    const auto timed = [&](const std::string& name, const std::function<void()>& step) {
        QElapsedTimer took;
        took.start();
        step();
        double& longest = steps[name];
        longest = std::max(longest, double(took.nsecsElapsed()) / 1e6);
        ++counts[name];
        settle(30);
    };
    const auto selectRows = [&](QAbstractItemView* list) {
        QAbstractItemModel* model = list->model();
        for (int r = 0; r < std::min(4, model->rowCount()); ++r) {
            const QModelIndex row = model->index(r, 0);
            timed("selection with outlines", [&] { list->setCurrentIndex(row); });
            if (model->rowCount(row) > 0) {
                const QModelIndex child = model->index(0, 0, row);
                timed("selection with outlines", [&] { list->setCurrentIndex(child); });
            }
        }
    };
    const char* const trees[] = {"overviewTreeView", "colourTreeView", "fontsTreeView",
                                 "imageTableView"};
    for (int t = 0; t < tabWidget->count(); ++t) {
        timed("tab switch", [&] { tabWidget->setCurrentIndex(t); });
        if (t < 4) {
            if (auto* tree = view->findChild<QTreeView*>(trees[t]))
                selectRows(tree);
            for (int c = 0; c < 8; ++c)
                timed("preview click", [&] {
                    emit view->preview()->selectMouseDown(tsu::Point2D(60 + 60 * c, 80 + 40 * c));
                });
        }
    }
    tabWidget->setCurrentIndex(0);
    if (auto* problems = view->findChild<QTreeView*>("problemList"))
        selectRows(problems);
    if (auto* boxes = view->findChild<QTableView*>("boxTableView"))
        selectRows(boxes);
    timer.stop();
    std::printf("10 ms timer, worst lateness while switching tabs, selecting rows and clicking "
                "the preview: %.1f ms (target <= 50); longest steps:",
                worst);
    for (const auto& [name, ms] : steps)
        std::printf(" %s %.1f ms (%d);", name.c_str(), ms, counts[name]);
    std::printf("\n");
    std::printf("load (1, 5 min) at end: %s\n", benchchild::LoadAverage().c_str());
    const bool ok = load <= 1000 && load / anchor <= 1.0 && worst <= 50;
    view.reset();
    APDFLRenderer::shutdownWorker();
    std::printf("%s\n", ok ? "all targets met" : "some target missed");
    return 0;
}
