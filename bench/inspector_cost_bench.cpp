// inspector_cost_bench [N]: what two crafted check records cost the
// inspector on the GUI thread, at n and at 4n (n = N, 1000 unless given),
// offscreen:
//  1. selecting one problem that names n colours, over a structure of n
//     colours and 10n page items each filled with one of them (the outlines
//     found and applied to the preview);
//  2. filling the details tree with a history of n warnings, each a composed
//     text five levels deep that repeats its argument ten times a level:
//     the time and the text the filled tree holds.
// The 4n/n ratio of each: 4 is linear; above 5 the row is flagged "!!"
// (for the details tree, whose warnings are bounded, the ratio of a bounded
// cost stays near 1). Prints the machine's load with the figures.
// Exit status: 0, or 1 when a row is flagged or a record cannot be read.
#include "blank_pages.h"
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/DetailsTree.h"
#include "pdfInspector/PDFInspectorView.h"
#include "utils/record/umessage.h"
#include "utils/time/UDateTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr double kFlagRatio = 5;

struct NoWindow : InspectorDocumentWindow {
    ustring documentPassword() const override { return ustring(); }
};

std::string loadAverage() {
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) < 2)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f, %.2f", load[0], load[1]);
    return text;
}

std::shared_ptr<umessage> parse(const std::string& json) {
    auto record = std::make_shared<umessage>();
    std::istringstream in(json);
    if (!record->read(in))
        return nullptr;
    return record;
}

// One page; n colours; 10n vector items, item i filled with colour i mod n;
// one warning naming every colour.
std::string selectionRecord(int n) {
    std::string json = "{\"pages\":[{\"mediaBox\":[0,0,595,842]}],\"structure\":{"
                       "\"colourspaces\":[{\"family\":\"DeviceCMYK\",\"numComponents\":4}],"
                       "\"colours\":[";
    for (int c = 0; c < n; ++c)
        json += std::string(c ? "," : "") + "{\"colourspace\":0,\"v\":[0," +
                std::to_string((c % 100) / 100.0) + ",0,0]}";
    json += "],\"pageItems\":[";
    for (int i = 0; i < 10 * n; ++i)
        json += std::string(i ? "," : "") +
                "{\"type\":\"vec\",\"page\":0,\"fill\":" + std::to_string(i % n) +
                ",\"m\":[{\"v\":[10,0,0,10," + std::to_string(i % 500) + "," +
                std::to_string(i % 800) + "]}]}";
    json += "]},\"problems\":[{\"sev\":\"warn\",\"desc\":\"#1\",\"assoc\":[";
    for (int c = 0; c < n; ++c)
        json +=
            std::string(c ? "," : "") + "{\"what\":\"colour\",\"id\":" + std::to_string(c) + "}";
    json += "]}]}";
    return json;
}

// A details record: one history entry of n warnings, each a composed text
// five levels deep repeating its argument ten times a level.
std::string detailsRecord(int n) {
    std::string warning = "{\"t\":\"abcdefghij\"}";
    for (int level = 0; level < 5; ++level)
        warning = "{\"t\":\"%0%0%0%0%0%0%0%0%0%0\",\"p0\":" + warning + "}";
    std::string json = "{\"version\":\"1.6\",\"history\":[{\"TSVersion\":\"4.0\",\"problems\":[";
    for (int i = 0; i < n; ++i)
        json += std::string(i ? "," : "") + "{\"sev\":\"warn\",\"desc\":" + warning + "}";
    json += "]}]}";
    return json;
}

void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Seconds to select the problem of the record in the view.
double selectProblem(PDFInspectorView& view, const std::shared_ptr<umessage>& record) {
    view.setAnalysis(record);
    settle();
    auto* list = view.findChild<QTreeView*>("problemList");
    if (!list || !list->model() || list->model()->rowCount() == 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    list->selectionModel()->clearSelection();
    view.setAnalysis(nullptr);
    settle();
    return seconds;
}

struct Fill {
    double seconds = 0;
    double bytes = 0;
};

// The bytes of text the tree's lines hold (UTF-16).
double textBytes(QTreeWidgetItem* item) {
    double bytes = 2.0 * item->text(0).size();
    for (int i = 0; i < item->childCount(); ++i)
        bytes += textBytes(item->child(i));
    return bytes;
}

Fill fillDetails(const umessage& details) {
    QTreeWidget tree;
    QElapsedTimer clock;
    clock.start();
    fillDetailsTree(&tree, &details);
    Fill fill;
    fill.seconds = double(clock.nsecsElapsed()) / 1e9;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        fill.bytes += textBytes(tree.topLevelItem(i));
    return fill;
}

bool report(const char* what, int n, double atN, double at4N, const char* unit, double scale) {
    const double ratio = atN > 0 ? at4N / atN : 0;
    const bool flagged = ratio > kFlagRatio;
    std::printf("  %-34s n = %6d: %10.3f %s   4n = %6d: %10.3f %s   4n/n %6.2f%s\n", what, n,
                atN * scale, unit, 4 * n, at4N * scale, unit, ratio, flagged ? "  !!" : "");
    return !flagged;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    std::printf("load (1, 5 min) at start: %s\n", loadAverage().c_str());
    bool ok = true;

    // 1: problem selection.
    NoWindow window;
    std::unique_ptr<PDFInspectorView> view(PDFInspectorView::loadForm(&window, nullptr));
    if (!view) {
        std::printf("the form did not load\n");
        return 1;
    }
    view->resize(1200, 900);
    view->show();
    view->setDocument(UFileSpecCore(ustring("/no/such/ad.pdf")), false, {}, {}, {},
                      std::make_shared<BlankPages>(595, 842, 60, 84));
    double selection[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const int size = i == 0 ? n : 4 * n;
        const auto record = parse(selectionRecord(size));
        if (!record) {
            std::printf("the selection record of %d colours could not be read\n", size);
            return 1;
        }
        // The faster runs best of three.
        selection[i] = selectProblem(*view, record);
        for (int again = 0; again < 2 && selection[i] >= 0 && selection[i] < 1; ++again)
            selection[i] = std::min(selection[i], selectProblem(*view, record));
        if (selection[i] < 0) {
            std::printf("the problem of %d colours was not listed\n", size);
            return 1;
        }
    }
    view.reset();
    APDFLRenderer::shutdownWorker();
    std::printf("Problem naming n colours over 10n items, selected (load %s):\n",
                loadAverage().c_str());
    ok &= report("selection", n, selection[0], selection[1], "ms", 1000);

    // 2: the details tree.
    Fill details[2];
    std::size_t recordBytes[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const int size = i == 0 ? n : 4 * n;
        const std::string json = detailsRecord(size);
        recordBytes[i] = json.size();
        const auto record = parse(json);
        if (!record) {
            std::printf("the details record of %d warnings could not be read\n", size);
            return 1;
        }
        details[i] = fillDetails(*record);
        for (int again = 0; again < 2 && details[i].seconds < 1; ++again) {
            const Fill next = fillDetails(*record);
            details[i].seconds = std::min(details[i].seconds, next.seconds);
            details[i].bytes = std::max(details[i].bytes, next.bytes);
        }
    }
    std::printf("History of n composed warnings in the details tree, record %.0f KB and %.0f KB "
                "(load %s):\n",
                recordBytes[0] / 1024.0, recordBytes[1] / 1024.0, loadAverage().c_str());
    ok &= report("fill time", n, details[0].seconds, details[1].seconds, "ms", 1000);
    ok &= report("text held by the tree", n, details[0].bytes, details[1].bytes, "MB",
                 1.0 / (1 << 20));
    return ok ? 0 : 1;
}
