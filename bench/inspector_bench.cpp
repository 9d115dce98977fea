// The inspector's overview, colour, font and image tabs over a record the
// size of the 1,000-page sample ad's (another variant: inspector_bench
// PAGES), offscreen:
//  1. setAnalysis to the first paint of every tab, against pdffonts plus
//     pdfimages -list on the same file in the same run: the ratio (target
//     at most 1.0) and the load time (target at most 1 s);
//  2. a 10 ms GUI timer's worst lateness while the tabs are switched, rows
//     are selected with their outlines and the preview is clicked (target
//     at most 50 ms), with the longest of each step.
// The record is built from what the poppler tools list of the file: its
// fonts, each page's images with their sizes and resolutions, and on every
// page text in those fonts and vector marks in a few colours. Prints the
// machine's load with the figures.
#include "blank_pages.h"
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"
#include "sample_ad_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The record's size per page, used both by buildRecord and by the item count main prints. With
// eight colours, the 24 texts of a page use each colour three times and the eight marks use each
// once.
constexpr int kTextPerPage = 24;
constexpr int kMarksPerPage = 8;
constexpr int kColours = 8;

// The window loadForm asks for. main declares it ahead of the view, so it outlives the view that
// holds on to its address.
struct NoWindow : InspectorDocumentWindow {
    ustring documentPassword() const override { return ustring(); }
};

// Runs a shell command and returns its standard output by line, newlines kept; a line over 4095
// characters arrives in pieces. The exit status is dropped, so a command that fails looks like one
// that printed nothing, and buildRecord falls back on its defaults.
std::vector<std::string> outputLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        lines.emplace_back(buffer);
    pclose(pipe);
    return lines;
}

// Splits at runs of white space, so padded table columns give no empty words and the newline from
// outputLines disappears.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// A matrix that maps the unit square onto the rectangle: the scales come first and the origin
// last. box(40, 70, 300, 20) gives {"v":[300,0,0,20,40,70]}.
std::string box(double x, double y, double w, double h) {
    char text[128];
    std::snprintf(text, sizeof text, "{\"v\":[%g,0,0,%g,%g,%g]}", w, h, x, y);
    return text;
}

// The record, as JSON, of the file's fonts and images on `pages` pages.
std::string buildRecord(const std::string& file, int& pages, int& images, int& fonts) {
    std::vector<std::string> fontNames, fontTypes;
    const auto fontLines = outputLines("pdffonts '" + file + "' 2>/dev/null");
    // The first two lines are the column titles and the dashes under them.
    for (std::size_t i = 2; i < fontLines.size(); ++i) {
        const auto w = words(fontLines[i]);
        if (w.size() < 6)
            continue;
        fontNames.push_back(w[0]);
        // Types of two words are split by words(): "CID TrueType" leaves "CID" in w[1], so only a
        // plain "TrueType" is recorded as such and everything else becomes Type1.
        fontTypes.push_back(w[1] == "TrueType" ? "TrueType" : "Type1");
    }
    // Besides giving the font tab something to show, this keeps the font count above zero, which
    // the modulo that picks each text's font relies on.
    if (fontNames.empty()) {
        fontNames = {"Helvetica", "Times-Roman"};
        fontTypes = {"Type1", "Type1"};
    }
    fonts = static_cast<int>(fontNames.size());
    // Keyed by page index from 0, while pdfimages counts pages from 1; hence the subtraction
    // below.
    std::map<int, std::vector<std::vector<std::string>>> imagesOnPage;
    images = 0;
    const auto imageLines = outputLines("pdfimages -list '" + file + "' 2>/dev/null");
    for (std::size_t i = 2; i < imageLines.size(); ++i) {
        const auto w = words(imageLines[i]);
        // The item built later reads up to w[13], the vertical resolution, so a shorter row cannot
        // be used.
        if (w.size() < 14)
            continue;
        imagesOnPage[std::atoi(w[0].c_str()) - 1].push_back(w);
        ++images;
    }
    const auto info = outputLines("pdfinfo '" + file + "' 2>/dev/null");
    // Stays 1 when pdfinfo prints no page count, so the record has at least one page.
    pages = 1;
    for (const std::string& line : info)
        if (line.rfind("Pages:", 0) == 0)
            pages = std::max(1, std::atoi(line.c_str() + 6));

    std::string json = "{\"pages\":[";
    for (int p = 0; p < pages; ++p)
        json += std::string(p ? "," : "") + "{\"mediaBox\":[0,0,595,842]}";
    json += "],\"structure\":{\"colourspaces\":["
            "{\"family\":\"DeviceCMYK\",\"used\":true,\"numComponents\":4},"
            "{\"family\":\"DeviceRGB\",\"used\":true,\"numComponents\":3},"
            "{\"family\":\"DeviceGray\",\"used\":true,\"numComponents\":1}],\"colours\":[";
    // Eight distinct colours in colour space 0, the CMYK one: c = 3 gives 0.375, 0.625, 0, 1. Odd
    // entries have full black, even ones none.
    for (int c = 0; c < kColours; ++c) {
        char colour[96];
        std::snprintf(colour, sizeof colour, "%s{\"colourspace\":0,\"v\":[%g,%g,0,%g]}",
                      c ? "," : "", c / 8.0, 1 - c / 8.0, c % 2 ? 1.0 : 0.0);
        json += colour;
    }
    json += "],\"shadings\":[{\"colourspace\":0,\"shadingType\":2}],\"fonts\":[";
    for (int f = 0; f < fonts; ++f)
        json += std::string(f ? "," : "") + "{\"printerName\":\"" + fontNames[f] +
                "\",\"type\":\"" + fontTypes[f] + "\",\"isEmbedded\":true}";
    json += "],\"pageItems\":[";
    bool first = true;
    // Page items form one flat array across all pages, so the comma state is kept outside the page
    // loop.
    const auto add = [&](const std::string& item) {
        json += (first ? "" : ",") + item;
        first = false;
    };
    static const double sizes[] = {8, 9.5, 12, 14, 24, 36};
    for (int p = 0; p < pages; ++p) {
        const std::string page = std::to_string(p);
        // The starting font moves on by one with each page, so a font list longer than a page's 24
        // texts is still reached on later pages. Six sizes against eight colours repeat only after
        // 24 steps, so no two texts of a page share both. Every eighth text (t = 7, 15, 23) has
        // render mode 2, fill and stroke.
        for (int t = 0; t < kTextPerPage; ++t)
            add("{\"type\":\"txt\",\"page\":" + page + ",\"font\":" +
                std::to_string((p + t) % fonts) + ",\"textSize\":" + std::to_string(sizes[t % 6]) +
                ",\"renderMode\":" + std::to_string(t % 8 == 7 ? 2 : 0) +
                ",\"fill\":" + std::to_string(t % kColours) + ",\"stroke\":0,\"m\":[" +
                box(40, 40 + 30 * t, 300, 20) + "]}");
        // A row of squares 60 apart and 50 wide; the first on each page also refers to the single
        // shading.
        for (int v = 0; v < kMarksPerPage; ++v)
            add("{\"type\":\"vec\",\"page\":" + page + ",\"fill\":" + std::to_string(v % kColours) +
                (v == 0 ? ",\"shading\":0" : "") + ",\"m\":[" + box(20 + 60 * v, 700, 50, 50) +
                "]}");
        int n = 0;
        for (const auto& w : imagesOnPage[p]) {
            // Indices into the colourspaces array written above: 0 CMYK, 1 RGB, 2 grey. Reordering
            // that array means changing these too; any other colour name falls to CMYK.
            const std::string space = w[5] == "rgb" ? "1" : w[5] == "gray" ? "2" : "0";
            add("{\"type\":\"img\",\"page\":" + page + ",\"name\":\"image " + w[1] + "-" + w[11] +
                "\",\"colourspace\":" + space + ",\"bpc\":" + w[7] + ",\"size\":[" + w[3] + "," +
                w[4] + "],\"dpi\":[" + w[12] + "," + w[13] +
                "],\"filters\":[\"DCTDecode\"],\"m\":[" + box(300, 300 + 10 * n, 200, 150) + "]}");
            ++n;
        }
    }
    json += "]}}";
    return json;
}

// Keeps the event loop turning for at least this long, in place of app.exec(), which main never
// calls. Timers and queued paints are delivered here, so a plain sleep would not do.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so this has to come first. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Line buffering shows each figure as it is printed, even when the output goes to a pipe or
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string source = std::string(TS_BENCH_DIR) + "/..";
    // inspector_bench [PAGES]: another variant of the sample ad (1000).
    const int variant = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const std::string file = benchchild::SampleAdFile(source, variant);
    if (file.empty()) {
        std::printf("the %d-page sample ad could not be made\n", variant);
        return 1;
    }
    std::printf("load (1, 5 min) at start: %s\n", benchchild::LoadAverage().c_str());
    int pages = 0, images = 0, fonts = 0;
    auto record = std::make_shared<umessage>();
    {
        std::istringstream in(buildRecord(file, pages, images, fonts));
        if (!record->read(in)) {
            std::printf("the record could not be read\n");
            return 1;
        }
    }
    std::printf("%s: %d pages, %d fonts, %d images; record of %d page items\n", file.c_str(), pages,
                fonts, images, pages * (kTextPerPage + kMarksPerPage) + images);

    NoWindow window;
    std::unique_ptr<PDFInspectorView> view(PDFInspectorView::loadForm(&window, nullptr));
    if (!view) {
        std::printf("the form did not load\n");
        return 1;
    }
    view->resize(1200, 900);
    view->show();
    view->setDocument(UFileSpecCore(ustring(file)), false, {}, {}, {},
                      std::make_shared<BlankPages>(595, 842, 60, 84));
    // Lets the work that follows show and setDocument run before any clock starts.
    settle(200);

    // The order must match the trees array in the second part, which uses the same index.
    const std::vector<std::function<void()>> tabs = {
        [&] { view->showOverviewTab(); }, [&] { view->showColourTab(); },
        [&] { view->showFontTab(); }, [&] { view->showImageTab(); }};
    // 1: load to the first paint of every tab, best of three, against the
    // poppler tools.
    std::vector<double> loads;
    for (int round = 0; round < 3; ++round) {
        // Each round starts without a record, so the load is measured in full and not as a repeat
        // over the same data.
        view->setAnalysis(nullptr);
        settle(50);
        QElapsedTimer clock;
        clock.start();
        view->setAnalysis(record);
        // grab() paints the view at once into a pixmap, so the painting falls inside the measured
        // time without a turn of the event loop.
        for (const auto& show : tabs) {
            show();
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
    std::printf("setAnalysis to every tab painted: best %.1f ms (target <= 1000); pdffonts "
                "%.1f ms + pdfimages -list %.1f ms = %.1f ms; ratio %.2f (target <= 1.0)\n",
                load, pdffonts.wall * 1000, pdfimages.wall * 1000, anchor, load / anchor);

    // 2: the timer's lateness while the tabs work.
    double worst = 0;
    // A tick is late by its distance from the previous one less the 10 ms interval: ticks 63 ms
    // apart count as 53 ms, over the target. Early ticks give a negative value and never lower the
    // worst.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer timer;
    // Qt's default coarse timer may shift its ticks by 5 percent to save wake-ups, which would
    // blur the figure.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6 - 10);
        last = now;
    });
    timer.start(10);
    settle(50);
    std::map<std::string, double> steps;
    // The step runs on the GUI thread and holds up the timer; the tick it delayed arrives in the
    // settle that follows. That wait lies outside the step's own time, so work the step only
    // queues shows in the lateness but not in the longest step. Steps of the same name share one
    // maximum.
    const auto timed = [&](const std::string& name, const std::function<void()>& step) {
        QElapsedTimer took;
        took.start();
        step();
        double& longest = steps[name];
        longest = std::max(longest, double(took.nsecsElapsed()) / 1e6);
        settle(30);
    };
    const char* const trees[] = {"overviewTreeView", "colourTreeView", "fontsTreeView",
                                 "imageTableView"};
    for (int t = 0; t < 4; ++t) {
        timed("tab switch", tabs[t]);
        auto* tree = view->findChild<QTreeView*>(trees[t]);
        QAbstractItemModel* model = tree->model();
        // The first rows and the first rows under them, selected in turn.
        for (int r = 0; r < std::min(4, model->rowCount()); ++r) {
            const QModelIndex row = model->index(r, 0);
            timed("selection with outlines", [&] { tree->setCurrentIndex(row); });
            if (model->rowCount(row) > 0) {
                const QModelIndex child = model->index(0, 0, row);
                timed("selection with outlines", [&] { tree->setCurrentIndex(child); });
            }
        }
        // Six points at x 350, y 360 to 435. In the record's numbers they fall inside a page's
        // first image box, which spans 300 to 500 by 300 to 450.
        for (int c = 0; c < 6; ++c)
            timed("preview click",
                  [&] { emit view->preview()->selectMouseDown(tsu::Point2D(350, 360 + 15 * c)); });
    }
    timer.stop();
    std::printf("10 ms timer, worst lateness while switching tabs, selecting rows and clicking "
                "the preview: %.1f ms (target <= 50); longest steps:",
                worst);
    for (const auto& [name, ms] : steps)
        std::printf(" %s %.1f ms;", name.c_str(), ms);
    std::printf("\n");
    std::printf("load (1, 5 min) at end: %s\n", benchchild::LoadAverage().c_str());
    // All three targets must hold, but the outcome is only printed: the exit status is 0 either
    // way, and 1 is kept for a run that could not be measured.
    const bool ok = load <= 1000 && load / anchor <= 1.0 && worst <= 50;
    // The view is destroyed before the worker is shut down, and both while the application object
    // still exists.
    view.reset();
    APDFLRenderer::shutdownWorker();
    std::printf("%s\n", ok ? "all targets met" : "some target missed");
    return 0;
}
