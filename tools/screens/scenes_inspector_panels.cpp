// The inspector's box table, details tab and problem list over the patches
// fixture (tests/data/preview) with a check record made here: problems of
// every severity with fixes, a history of two earlier checks, and a page
// with trim and bleed boxes shown relative to the trim box.
#include "Stage.h"

#ifdef TS_PREVIEW_FIXTURES
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>
#include <sstream>

namespace {

// Shows the inspector with a made-up check record in place of a real check, in three scenes.
// showInspector loads the form, gives it the fixture PDF, parses kRecord from its JSON text and
// passes it to the view, then lets events run. Each scene opens or adjusts one part of that view,
// finding the child widgets by object name, and runs events again so that the change is painted.
// The last one also checks its own result and reports a failure to the stage.
constexpr QSize kSize(1000, 700);

// clang-format off
const char* const kRecord = R"json({
"pages":[{"mediaBox":[0,0,651.968504,898.582677],"cropBox":[0,0,651.968504,898.582677],
  "trimBox":[28.346457,28.346457,595.275591,841.889764],
  "bleedBox":[19.84252,19.84252,612.283465,858.897638]}],
"details":[{"version":"1.6","Title":"Spring Sale, full page","Producer":"Layout Writer 9.2",
  "Creator":"Page Layout 18","CreationDate":"2024-03-01T09:40:00Z",
  "outputintents":[{"subType":"GTS_PDFX","info":"Coated FOGRA39 (ISO 12647-2:2004)",
    "outputConditionIdentifier":"FOGRA39","registryName":"http://www.color.org"}],
  "history":[
    {"TSVersion":"5.1.2","date":"2024-03-02T11:30:00Z",
     "ticket":[{"operator":"Ann Smith","local":"Magazine Ads",
       "destinations":[{"style":"Full Page"}]}],
     "problems":[{"desc":"Image resolution is below 200 ppi","sev":"warn"},
       {"desc":"Two spot colours are used","sev":"note"}]},
    {"TSVersion":"5.2.0","date":"2024-03-04T16:05:00Z",
     "ticket":[{"operator":"Lee Park","local":"Magazine Ads"}]}]}],
"problems":[
  {"desc":"Total ink coverage is above 320 % in 3 places","sev":"warn","what":"InkWeightTAC",
   "extra":{"inklimit":[300,300,320]}},
  {"desc":"Text is closer than 3 mm to the trim edge","sev":"fault","what":"FloatTB"},
  {"desc":"RGB images were converted to CMYK","sev":"warn","fix":true},
  {"desc":"The fonts are embedded as subsets","sev":"info"},
  {"desc":"White text was set to knock out","sev":"info","fix":true},
  {"desc":"Images are below 200 ppi","sev":"fault","sub":[
    {"desc":"Image 1 on page 1: 150 ppi","sev":"fault"},
    {"desc":"Image 2 on page 1: 180 ppi","sev":"warn"}]}]
})json";
// clang-format on

struct NoWindow : InspectorDocumentWindow {
    // The view is given a pointer to this object in place of a real document window.
    ustring documentPassword() const override { return ustring(); }
};

PDFInspectorView* showInspector(Stage& stage) {
    // Static because the view gets its address and lives on after this function returns. The later
    // scenes share the same object.
    static NoWindow window;
    PDFInspectorView* view = PDFInspectorView::loadForm(&window, nullptr);
    // The form could not be loaded; each caller tests for null and leaves its scene without a
    // view.
    if (!view)
        return nullptr;
    stage.keepWidget(view);
    stage.atEnd([] { APDFLRenderer::shutdownWorker(); });
    view->resize(kSize);
    view->setDocument(UFileSpecCore(ustring(TS_PREVIEW_FIXTURES "/patches.pdf")), false, {}, {},
                      {});
    auto record = std::make_shared<umessage>();
    std::istringstream in(kRecord);
    // The PDF and the record are separate inputs: the problems, boxes and history come from this
    // text and are not worked out from the fixture.
    record->read(in);
    // Chosen before the record is set, so the boxes arrive with this choice in place. A form
    // without the control skips the step.
    if (auto* units = view->findChild<QComboBox*>("pageMarginsChoice"))
        units->setCurrentIndex(2);
    view->setAnalysis(record);
    view->show();
    // No condition is given here, unlike a wait for a signal, so the time has to be long enough
    // for the page to be drawn.
    runEvents(3000);
    return view;
}

std::vector<Scene> panelScenes() {
    return {
        {"inspector-problems",
         "inspector: the problem list with faults, warnings and notes, fixed ones marked", kSize,
         [](Stage& s) {
             PDFInspectorView* view = showInspector(s);
             if (!view)
                 return;
             // The tab is opened first, then its list is expanded.
             view->showOverviewTab();
             // Expanding brings out the nested entries: "Images are below 200 ppi" has two, one
             // for each image.
             if (auto* list = view->findChild<QTreeView*>("problemList"))
                 list->expandAll();
             runEvents(300);
         }},
        {"inspector-details", "inspector: the details tab with output intent and check history",
         kSize,
         [](Stage& s) {
             PDFInspectorView* view = showInspector(s);
             if (!view)
                 return;
             view->showDetailsTab();
             // The history is nested data, two checks with their tickets and problems, and would
             // stay folded without this.
             if (auto* tree = view->findChild<QTreeWidget*>("pdfDetailsTreeWidget"))
                 tree->expandAll();
             runEvents(300);
         }},
        {"inspector-boxes-trim",
         "inspector: the box table relative to the trim box, the bleed box selected", kSize,
         [](Stage& s) {
             PDFInspectorView* view = showInspector(s);
             if (!view)
                 return;
             // With the trim box as origin, the bleed box's left edge lies 28.346457 - 19.84252 =
             // 8.503937 points outside it, which is 3 mm. Its right edge lies 17.007874 points
             // outside, which is 6 mm.
             if (auto* bounds = view->findChild<QComboBox*>("showBoundsChoice"))
                 bounds->setCurrentIndex(bounds->findText(QStringLiteral("Relative to Trim Box")));
             // The preview outlines a selection only in the active window.
             QApplication::setActiveWindow(view);
             if (auto* table = view->findChild<QTableView*>("boxTableView")) {
                 table->setFocus();
                 // Rows count from 0, so this is the fourth one, meant to be the bleed box that
                 // the scene is named for.
                 table->selectRow(3);
             }
             runEvents(500);
             APDFPreview* preview = view->preview();
             // Both conditions matter: without a selection there is nothing to outline, and in an
             // inactive window the outline is not drawn. The scene then fails instead of giving a
             // picture that lacks it.
             if (preview->selection().empty() || !preview->isActiveWindow())
                 s.fail(QStringLiteral("the selected box is not outlined in the preview"));
         }},
    };
}

// Its construction at program start makes the three scenes known.
static SceneRegistration reg(&panelScenes);

} // namespace
#endif
