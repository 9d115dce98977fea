// The inspector pane as a document window shows it: the form with the page
// preview over the patches fixture, a ten-page record labelled i-iii, 1-7,
// the destinations, the progress of a running check and the two menus.
#include "Stage.h"

// Built when the preview fixtures and the inspector library are there.
#ifdef TS_PREVIEW_FIXTURES
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"

#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>

#include <memory>

namespace {

// Shows the inspector view inside a main window, with a record that holds nothing but ten pages
// and their labels. showView builds the window, fills in the profile and destinations, sets the
// document and record, and runs events until the page is drawn. The scenes then show progress,
// open the destination list or pop up a menu. Menus are opened from whenShown callbacks, after the
// scene function has prepared the view, and are left open for the picture.
constexpr QSize kSize(1100, 720);

// A stub for the one function overridden here. Unlike a static object, each instance belongs to
// one scene and is released with that scene's end function.
class ScreensDocumentWindow : public InspectorDocumentWindow {
  public:
    ustring documentPassword() const override { return ustring(); }
};

// The pages themselves are empty messages; their number is what matters. The two label ranges, 3
// and 7, add up to the ten pages.
std::shared_ptr<umessage> tenLabelledPages() {
    auto record = std::make_shared<umessage>();
    for (int i = 0; i < 10; ++i)
        record->append<umessage>("pages", umessage_details::type_message,
                                 std::make_shared<umessage>(), true);
    // Each call appends one range that starts again at 1, so pages 1 to 3 read i, ii, iii and page
    // 4 reads 1, up to 7 for page 10.
    auto range = [&](const char* style, int count) {
        auto entry = std::make_shared<umessage>();
        entry->add_string("style", style);
        entry->add_whole("startPage", 1);
        entry->add_whole("pageCount", count);
        record->append<umessage>("pageLabels", umessage_details::type_message, entry, true);
    };
    // Order counts: the first range appended labels the first pages.
    range("lowerRoman", 3);
    range("decimal", 7);
    return record;
}

// The view in a window of a document window's size, the fixture page drawn.
PDFInspectorView* showView(Stage& stage) {
    auto documentWindow = std::make_shared<ScreensDocumentWindow>();
    auto* window = new QMainWindow;
    stage.keepWidget(window);
    // The view gets a plain pointer to the document window, so this capture is what keeps that
    // object alive after the function returns.
    stage.atEnd([documentWindow] { APDFLRenderer::shutdownWorker(); });
    PDFInspectorView* view = PDFInspectorView::loadForm(documentWindow.get(), window);
    // The empty window is already with the stage at this point, so nothing is left behind.
    if (!view)
        return nullptr;
    window->setCentralWidget(view);
    window->resize(kSize);
    // 620 and 480 add up to the 1100 of the window's width.
    view->findChild<QSplitter*>("mainSplitter")->setSizes({620, 480});
    view->setProfileAndDestinations("Newspaper coldset",
                                    {"Orvik News", "Kelvarn Post", "Weekend Magazine"});
    bool drawn = false;
    APDFPreview* preview = view->preview();
    // Connected before the document is set, as the drawing starts from there and its signal must
    // not be missed.
    QObject::connect(preview, &APDFPreview::signalRenderingDoneForPage, preview,
                     [&drawn] { drawn = true; });
    view->setDocument(UFileSpecCore(TS_PREVIEW_FIXTURES "/patches.pdf"), false, {}, {}, {});
    // The labels come from this record and not from the PDF, which is why a fixture page can be
    // shown among ten.
    view->setAnalysis(tenLabelledPages());
    // Puts the view in its resting state, with the tools shown; the progress scene reverses this
    // afterwards.
    view->hideProgress();
    window->show();
    runEvents(120000, [&] { return drawn; });
    return view;
}

// Opens the tool button's menu without waiting in it.
void popUp(QToolButton* button) {
    // The point is the button's lower left corner, turned into screen coordinates because popup
    // expects those.
    button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
}

std::vector<Scene> inspectorViewScenes() {
    return {
        {"inspector-view", "inspector pane: preview, ten pages labelled i-iii, 1-7, overview tab",
         kSize, [](Stage& s) { showView(s); }},
        {"inspector-view-progress", "inspector pane while a check runs: progress instead of tools",
         kSize,
         [](Stage& s) {
             if (PDFInspectorView* view = showView(s)) {
                 // Called once the page is drawn and after showView has hidden the progress, which
                 // would otherwise remove it again.
                 view->showProgress("Checking page 3 of 10");
                 view->setProgress(3, 10);
             }
         }},
        {"inspector-view-destinations", "inspector pane: the destination list disclosed", kSize,
         [](Stage& s) {
             if (PDFInspectorView* view = showView(s))
                 view->findChild<QToolButton*>("destinationDisclosure")->setChecked(true);
         }},
        {"inspector-view-page-menu", "inspector pane: the page menu with the page labels", kSize,
         [](Stage& s) {
             PDFInspectorView* view = showView(s);
             // The callback is set even for a null view and tests it when run. The short event run
             // after the popup lets the menu paint.
             s.whenShown([view] {
                 if (view)
                     popUp(view->findChild<QToolButton*>("pageButton"));
                 runEvents(300);
             });
         }},
        {"inspector-view-plates-menu", "inspector pane: the plates menu, process plates and spots",
         kSize,
         [](Stage& s) {
             PDFInspectorView* view = showView(s);
             if (!view)
                 return;
             APDFPreview* preview = view->preview();
             // Starts from the answer to the request, so the wait below ends at once when the
             // plates are already there.
             bool ready = preview->getPlatesPreview();
             QObject::connect(preview, &APDFPreview::signalPlatesReady, preview,
                              [&ready] { ready = true; });
             runEvents(120000, [&] { return ready; });
             // Done after the wait and before the menu opens, so the menu comes up with Magenta
             // already chosen.
             view->selectPlate("Magenta", false);
             s.whenShown([view] {
                 popUp(view->findChild<QToolButton*>("platesBtn"));
                 runEvents(300);
             });
         }},
    };
}

// Registers the five scenes when the program starts.
SceneRegistration reg(&inspectorViewScenes);

} // namespace

#endif
