// pdf-inspect FILE... [--password PW] [--profile P] [--compare]
//
// Checks each file in this process as a check job does, then shows the
// record in an offscreen inspector view (pages drawn blank) and prints one
// line per file:
//
//   FILE <tab> ok|error <tab> load=MS <tab> rows: overview=N colours=N
//   fonts=N images=N boxes=N problems=N details=N <tab> nooutline=KIND:N,...
//   <tab> clickmiss=N/M <tab> compare=ok|fonts,images|-
//
// load is setAnalysis to the first paint of every tab; rows count every
// row of a tab, nested ones too (boxes: the first page). Each row of the
// overview, colour, font and image tabs and of the problem list is selected
// in turn (at most 2,000 a tab); a row whose selection neither outlines
// anything nor moves the preview to its page counts under its kind (tab and
// depth). For each image row the preview is clicked at the centre of its
// first placement, on its page; a click that never selects that row (the
// clicks step through the images under the point) is a miss. --compare
// holds the font rows against pdffonts and the image rows against
// pdfimages -list ("poppler-unreadable" when pdfinfo cannot read the file,
// "-" for a record of a file the check could not open). --profile is a built-in profile name or an
// .mvs file.
//
// Exit status: 0 when every file was shown, 2 on a usage error or a file
// that could not be checked (an "error" line with the reason). The
// password never appears in what the program writes.
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/FontTableModel.h"
#include "pdfInspector/ImageTableModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"

#include "blank_pages.h"
#include "command_line.h"
#include "inspector_check_run.h"
#include "inspector_poppler.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRowsPerTab = 2000;

struct Window : InspectorDocumentWindow {
    std::string password;
    ustring documentPassword() const override { return ustring(password); }
};

struct Options {
    std::vector<std::string> files;
    std::string password;
    bool hasPassword = false;
    std::string profile;
    bool compare = false;
};

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Every row of the model, depth first, with its depth.
void walkRows(QAbstractItemModel* model, const QModelIndex& parent, int depth,
              const std::function<void(const QModelIndex&, int)>& visit) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        visit(index, depth);
        walkRows(model, index, depth + 1, visit);
    }
}

int countRows(QAbstractItemModel* model) {
    int n = 0;
    walkRows(model, QModelIndex(), 0, [&](const QModelIndex&, int) { ++n; });
    return n;
}

int countItems(QTreeWidget* tree) {
    int n = 0;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        ++n;
        for (int c = 0; c < item->childCount(); ++c)
            walk(item->child(c));
    };
    for (int t = 0; t < tree->topLevelItemCount(); ++t)
        walk(tree->topLevelItem(t));
    return n;
}

template <class Model> Model* sourceModelOf(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return qobject_cast<Model*>(model);
}

class Inspector {
  public:
    explicit Inspector(const Options& options) : mOptions(options) {
        mWindow.password = options.password;
    }

    bool run(const std::string& file) {
        std::shared_ptr<umessage> record;
        try {
            inspectorcheck::CheckOptions check;
            if (!mOptions.profile.empty())
                check.profile = mOptions.profile;
            check.password = mOptions.password;
            check.hasPassword = mOptions.hasPassword;
            record = inspectorcheck::RunCheck(file, check);
        } catch (const std::exception& e) {
            std::printf("%s\terror\t%s\n", masked(file).c_str(), masked(e.what()).c_str());
            return false;
        }
        std::unique_ptr<PDFInspectorView> view(PDFInspectorView::loadForm(&mWindow, nullptr));
        if (!view) {
            std::printf("%s\terror\tthe form did not load\n", masked(file).c_str());
            return false;
        }
        view->resize(1200, 900);
        view->show();
        view->setDocument(UFileSpecCore(ustring(file)), false, {}, {}, {},
                          std::make_shared<BlankPages>(595, 842, 60, 84));
        settle(20);
        auto* tabs = view->findChild<QTabWidget*>("tabWidget");
        auto* overview = view->findChild<QTreeView*>("overviewTreeView");
        auto* colours = view->findChild<QTreeView*>("colourTreeView");
        auto* fonts = view->findChild<QTreeView*>("fontsTreeView");
        auto* images = view->findChild<QTreeView*>("imageTableView");
        auto* problems = view->findChild<QTreeView*>("problemList");
        auto* boxes = view->findChild<QTableView*>("boxTableView");
        auto* details = view->findChild<QTreeWidget*>("pdfDetailsTreeWidget");
        if (!tabs || !overview || !colours || !fonts || !images || !problems || !boxes ||
            !details) {
            std::printf("%s\terror\tthe form lacks a widget\n", masked(file).c_str());
            return false;
        }

        QElapsedTimer clock;
        clock.start();
        view->setAnalysis(record);
        for (int t = 0; t < tabs->count(); ++t) {
            tabs->setCurrentIndex(t);
            view->grab();
        }
        const double loadMs = double(clock.nsecsElapsed()) / 1e6;

        char rows[256];
        std::snprintf(rows, sizeof rows,
                      "overview=%d colours=%d fonts=%d images=%d boxes=%d problems=%d details=%d",
                      countRows(overview->model()), countRows(colours->model()),
                      countRows(fonts->model()), countRows(images->model()),
                      boxes->model()->rowCount(), countRows(problems->model()),
                      countItems(details));

        // Each row selected in turn: an outline, or the preview on its page.
        std::map<std::string, int> noOutline;
        const struct {
            const char* kind;
            int tab;
            QTreeView* tree;
        } lists[] = {{"overview", 0, overview},
                     {"colours", 1, colours},
                     {"fonts", 2, fonts},
                     {"images", 3, images},
                     {"problems", 0, problems}};
        for (const auto& list : lists) {
            tabs->setCurrentIndex(list.tab);
            int done = 0;
            walkRows(
                list.tree->model(), QModelIndex(), 0, [&](const QModelIndex& index, int depth) {
                    if (done++ >= kMaxRowsPerTab)
                        return;
                    view->clearPageSet();
                    list.tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
                    QCoreApplication::processEvents();
                    if (view->preview()->selection().empty() && view->pageSet().empty())
                        ++noOutline[std::string(list.kind) + "/" + std::to_string(depth)];
                });
        }
        std::string outlines;
        for (const auto& [kind, n] : noOutline)
            outlines += (outlines.empty() ? "" : ",") + kind + ":" + std::to_string(n);

        // A click at the centre of each image row's first placement.
        int clicks = 0, misses = 0;
        std::vector<inspectorpoppler::ImageRowFacts> imageRows;
        tabs->setCurrentIndex(3);
        if (auto* model = sourceModelOf<ImageTableModel>(images)) {
            for (int r = 0; r < model->rowCount() && r < kMaxRowsPerTab; ++r) {
                ImageTableRow row;
                if (!model->rowAt(r, row))
                    continue;
                imageRows.push_back({row.name.toStdString(), row.item.pixelWidth(),
                                     row.item.pixelHeight(), row.item.bitsPerComponent(),
                                     row.resolution});
                tsu::Matrix2D m;
                if (!row.item.placement(0, m))
                    continue;
                ++clicks;
                if (!showPage(*view, row.item.page())) {
                    ++misses;
                    continue;
                }
                images->clearSelection();
                const tsu::Point2D centre(m.a * 0.5 + m.c * 0.5 + m.tx,
                                          m.b * 0.5 + m.d * 0.5 + m.ty);
                bool hit = false;
                for (int k = 0; k <= model->rowCount() && !hit; ++k) {
                    emit view->preview()->selectMouseDown(centre);
                    const QModelIndexList selected = images->selectionModel()->selectedRows();
                    if (selected.isEmpty())
                        break;
                    ImageTableRow chosen;
                    const QModelIndex source =
                        qobject_cast<QAbstractProxyModel*>(images->model())
                            ? qobject_cast<QAbstractProxyModel*>(images->model())
                                  ->mapToSource(selected.first())
                            : selected.first();
                    hit = model->rowAt(source.row(), chosen) && chosen.item == row.item;
                }
                if (!hit)
                    ++misses;
            }
        }

        std::string compare = "-";
        if (mOptions.compare && !record->has_field("exception") &&
            !inspectorpoppler::PopplerReads(file, mOptions.password)) {
            compare = "poppler-unreadable";
        } else if (mOptions.compare && !record->has_field("exception")) {
            compare.clear();
            std::vector<std::string> fontRows;
            QAbstractItemModel* fontModel = fonts->model();
            for (int r = 0; r < fontModel->rowCount(); ++r)
                fontRows.push_back(inspectorpoppler::FontRowKey(
                    fontModel->index(r, 0).data().toString().toStdString(),
                    fontModel->index(r, 2).data().toString().toStdString(),
                    fontModel->index(r, 1).data().toString().toStdString()));
            std::sort(fontRows.begin(), fontRows.end());
            if (fontRows != inspectorpoppler::PopplerFonts(file, mOptions.password))
                compare += "fonts";
            const auto listed = inspectorpoppler::PopplerImages(file, mOptions.password);
            int placements = 0;
            bool allListed = true;
            for (const auto& row : imageRows) {
                placements += inspectorpoppler::PlacementsOf(row.name);
                allListed = allListed && inspectorpoppler::ListedIn(listed, row);
            }
            if (placements != static_cast<int>(listed.size()) || !allListed)
                compare += compare.empty() ? "images" : ",images";
            if (compare.empty())
                compare = "ok";
        }
        std::printf("%s\tok\tload=%.0f\t%s\tnooutline=%s\tclickmiss=%d/%d\tcompare=%s\n",
                    masked(file).c_str(), loadMs, rows, outlines.empty() ? "-" : outlines.c_str(),
                    misses, clicks, compare.c_str());
        view.reset();
        return true;
    }

  private:
    // Moves the view to the page (0-based); false when it cannot get there.
    static bool showPage(PDFInspectorView& view, int page) {
        if (page < 0 || page >= view.pageCount())
            return false;
        for (int guard = view.pageCount(); view.currentPage() < page && guard > 0; --guard)
            view.nextPage();
        for (int guard = view.pageCount(); view.currentPage() > page && guard > 0; --guard)
            view.previousPage();
        return view.currentPage() == page;
    }

    std::string masked(const std::string& text) const {
        return benchcli::MaskPassword(text, mOptions.password);
    }

    const Options& mOptions;
    Window mWindow;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    benchcli::CommandLine line;
    line.Password("--password", options.password, options.hasPassword);
    line.Value("--profile", options.profile);
    line.Switch("--compare", options.compare);
    std::string why;
    if (!line.Read(argc, argv, options.files, why) || options.files.empty()) {
        std::fprintf(stderr,
                     "pdf-inspect: %s\nusage: pdf-inspect FILE... [--password PW] "
                     "[--profile P] [--compare]\n",
                     why.empty() ? "no file" : why.c_str());
        return 2;
    }
    Inspector inspector(options);
    bool ok = true;
    for (const std::string& file : options.files)
        ok = inspector.run(file) && ok;
    APDFLRenderer::shutdownWorker();
    return ok ? 0 : 2;
}
