// The inspector's overview, colour, font and image tabs over the patches
// fixture (tests/data/preview) with a check record made here for its marks:
// the CMYK patches, the Gold spot patch, two images and text in two fonts
// laid over them, each tab with a row selected and outlined in the preview.
#include "Stage.h"

#ifdef TS_PREVIEW_FIXTURES
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/PDFInspectorView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include <functional>
#include <memory>
#include <sstream>

namespace {

// Pictures four inspector tabs, each with one row selected so that the preview outlines the
// matching marks. The scenes differ in just three arguments to showTab: the member function that
// opens the tab, the object name of its tree, and the start of the row's text. showTab loads the
// view, gives it the fixture and the record, activates the window, opens the tab and then searches
// the tree's model. The record's marks have to lie where the fixture's patches are, or the
// outlines would miss them.
constexpr QSize kSize(1000, 700);

// clang-format off
const char* const kRecord = R"json({
"pages":[{"mediaBox":[0,0,595,420]}],
"structure":{
 "colourspaces":[
  {"family":"DeviceCMYK","used":true,"numComponents":4},
  {"family":"Separation","spot":"Gold","alt":0,"altInkValues":[0,0.25,0.9,0],"used":true,
   "numComponents":1},
  {"family":"DeviceRGB","used":true,"numComponents":3},
  {"family":"DeviceGray","used":true,"numComponents":1}],
 "colours":[
  {"colourspace":0,"v":[0.2,0.4,0.6,0.1]},
  {"colourspace":1,"v":[0.5],"name":"Gold"},
  {"colourspace":0,"v":[1,0,0,0]},
  {"colourspace":0,"v":[0,0,1,0],"ov":[true]},
  {"colourspace":0,"v":[0.8,0.8,0.8,0.8]},
  {"colourspace":0,"v":[0,0,0,1]}],
 "shadings":[
  {"colourspace":0,"shadingType":2,"colours":[{"colourspace":0,"v":[0,0,0,0]},
   {"colourspace":0,"v":[0,0,0,1]}]}],
 "fonts":[
  {"printerName":"Minion-Regular","type":"Type1","isEmbedded":true,"isSubset":true},
  {"printerName":"Helvetica-Bold","type":"TrueType","isEmbedded":true}],
 "pageItems":[
  {"type":"vec","page":0,"fill":0,"m":[{"v":[120,0,0,120,40,200]}]},
  {"type":"vec","page":0,"fill":1,"m":[{"v":[120,0,0,120,220,200]}]},
  {"type":"vec","page":0,"fill":2,"m":[{"v":[120,0,0,120,400,200]}]},
  {"type":"vec","page":0,"fill":3,"ov":[true],"m":[{"v":[120,0,0,120,440,240]}]},
  {"type":"vec","page":0,"fill":4,"m":[{"v":[120,0,0,120,40,40]}]},
  {"type":"txt","page":0,"font":0,"textSize":12,"fill":5,"m":[{"v":[150,0,0,14,220,150]}]},
  {"type":"txt","page":0,"font":0,"textSize":9.5,"fill":5,"m":[{"v":[150,0,0,11,220,130]}]},
  {"type":"txt","page":0,"font":1,"textSize":24,"renderMode":2,"fill":1,"stroke":5,
   "m":[{"v":[200,0,0,26,220,90]}]},
  {"type":"img","page":0,"name":"beach.jpg","colourspace":2,"bpc":8,"dpi":[300,300],
   "size":[1000,500],"inkWeight":280,"filters":["DCTDecode"],
   "m":[{"v":[240,0,0,120,400,40]}]},
  {"type":"img","page":0,"name":"logo.tif","colourspace":3,"bpc":8,"dpi":[600,450],
   "size":[400,400],"filters":["FlateDecode"],"m":[{"v":[48,0,0,48,480,360]},
   {"v":[0,48,-48,0,100,360]}]},
  {"type":"sh","page":0,"shading":0,"m":[{"v":[100,0,0,40,480,20]}]}]}
})json";
// clang-format on

struct NoWindow : InspectorDocumentWindow {
    // Part of a minimal document window that serves the view in place of a real one.
    ustring documentPassword() const override { return ustring(); }
};

// The inspector over the fixture with the record, on the given tab, the
// first row (depth first) whose text starts with `row` selected.
void showTab(Stage& stage, void (PDFInspectorView::*tab)(), const char* tree, const char* row) {
    // Must outlive the view, which receives its address and stays with the stage after this
    // function ends.
    static NoWindow window;
    PDFInspectorView* view = PDFInspectorView::loadForm(&window, nullptr);
    if (!view)
        return;
    stage.keepWidget(view);
    stage.atEnd([] { APDFLRenderer::shutdownWorker(); });
    view->resize(kSize);
    view->setDocument(UFileSpecCore(ustring(TS_PREVIEW_FIXTURES "/patches.pdf")), false, {}, {},
                      {});
    auto record = std::make_shared<umessage>();
    std::istringstream in(kRecord);
    // Entries refer to each other by position, so inserting one shifts the rest. The text in
    // Helvetica-Bold has fill 1, which is the second colour, and its colourspace 1 is the Gold
    // separation.
    record->read(in);
    // Each "v" is a matrix that places a unit square. [120,0,0,120,40,200] covers 40 to 160 across
    // and 200 to 320 up; logo.tif's second one, [0,48,-48,0,100,360], is a quarter turn that
    // covers 52 to 100 and 360 to 408.
    view->setAnalysis(record);
    view->show();
    // The preview outlines a selection only in the active window.
    QApplication::setActiveWindow(view);
    (view->*tab)();
    // Gives the view time to fill the opened tab before its rows are searched.
    runEvents(2000);
    // Object names tie the scenes to the form. If the name is not found, the scene keeps the open
    // tab with no row picked.
    auto* list = view->findChild<QTreeView*>(tree);
    if (!list)
        return;
    list->setFocus();
    // Taken from the view itself, because setCurrentIndex accepts just the indexes of the view's
    // own model.
    QAbstractItemModel* model = list->model();
    // A std::function because the lambda calls itself by name. It captures by reference, which
    // holds as it is used only while showTab runs.
    std::function<bool(const QModelIndex&)> pick = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            // Tests the first column's text by its start and with case, so "logo" finds
            // "logo.tif". A row is tested before its children, so a matching parent wins over a
            // match inside it.
            if (index.data().toString().startsWith(QString::fromUtf8(row))) {
                list->setCurrentIndex(index);
                return true;
            }
            // A hit further down ends the loops on every level, which leaves the first match as
            // the current row.
            if (pick(index))
                return true;
        }
        return false;
    };
    // The invalid index stands for the root. The result is not used: with no match the selection
    // stays as it was.
    pick(QModelIndex());
    // Time for the preview to draw the outline of the new selection.
    runEvents(1500);
}

std::vector<Scene> tabScenes() {
    return {
        {"inspector-overview", "inspector: overview tab, the CMYK colour space outlined", kSize,
         [](Stage& s) {
             // The last argument must be how the row reads on screen, not a name from the record:
             // the record says DeviceCMYK, the row "CMYK".
             showTab(s, &PDFInspectorView::showOverviewTab, "overviewTreeView", "CMYK");
         }},
        {"inspector-colours", "inspector: colour tab, the Gold spot colour outlined", kSize,
         [](Stage& s) { showTab(s, &PDFInspectorView::showColourTab, "colourTreeView", "50"); }},
        {"inspector-fonts", "inspector: font tab, the 12 pt size row outlined", kSize,
         [](Stage& s) { showTab(s, &PDFInspectorView::showFontTab, "fontsTreeView", "12 pts"); }},
        {"inspector-images", "inspector: image tab, logo.tif placed twice with its details", kSize,
         [](Stage& s) { showTab(s, &PDFInspectorView::showImageTab, "imageTableView", "logo"); }},
    };
}

// Passes tabScenes on during static initialisation.
SceneRegistration reg(&tabScenes);

} // namespace
#endif
