// The inspector view itself: the form loaded and its widgets looked up and
// set up, and a new document or analysis record handed to every part. Its
// other concerns each have a file: the tool row, paging, plates, selection,
// layout and soft proof (Inspector*.cpp), and each tab's own.
#include "pdfInspector/PDFInspectorView.h"

#include "Output/PageRanges.h"
#include "pdfInspector/APDFPreview.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/log/Logger.h"
#include "utils/string/UstringQt.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/Icons.h"
#include "widgets/ScreenScale.h"
#include "widgets/TSElidedLabel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cmath>

// The object name has to be set here, as setup finds the form's widgets by name. The parent owns
// the new widget.
QWidget* createPDFInspectorView(QWidget* parent, const QString& name) {
    auto* view = new PDFInspectorView(parent);
    view->setObjectName(name);
    return view;
}

QWidget* createAPDFPreview(QWidget* parent, const QString& name) {
    auto* preview = new APDFPreview(parent);
    preview->setObjectName(name);
    return preview;
}

// ---- the view ------------------------------------------------------------------

PDFInspectorView::PDFInspectorView(QWidget* parent) : QWidget(parent) {}

PDFInspectorView::~PDFInspectorView() {
    // Any session still connected to the relay drops its connection with it.
    softProofFinished.disconnect_all_slots();
}

PDFInspectorView* PDFInspectorView::loadForm(InspectorDocumentWindow* documentWindow,
                                             QWidget* parent) {
    CustomWidgetLoader loader;
    // The keys are the class names used in the form; each maps to the function that makes that
    // widget.
    loader.registry["PDFInspectorView"] = createPDFInspectorView;
    loader.registry["APDFPreview"] = createAPDFPreview;
    // A destination's names can be longer than the pane is wide: the label
    // shortens them in the middle, and its tool tip holds them whole.
    loader.registry["TSElidedLabel"] = [](QWidget* labelParent, const QString& name) {
        auto* label = new TSElidedLabel(labelParent);
        label->setObjectName(name);
        return label;
    };
    QWidget* widget = loadFormResource(loader, "PDFInspector.ui", parent);
    // The cast gives null both when no widget was loaded and when the form's top widget is of
    // another class. Deleting a null pointer does nothing, so one branch covers both.
    auto* view = qobject_cast<PDFInspectorView*>(widget);
    if (!view) {
        delete widget;
        return nullptr;
    }
    // A view that fails setup is deleted here, which also removes it from its parent, so the
    // caller gets either a complete view or null.
    if (!view->setup(documentWindow)) {
        delete view;
        return nullptr;
    }
    return view;
}

// Runs in a fixed order: look up the widgets, check them, then set them up. findChild gives null
// when either the name or the type does not match, so nothing may use these pointers before the
// check. A new widget needs its lookup here and its line in the table below.
bool PDFInspectorView::setup(InspectorDocumentWindow* documentWindow) {
    mDocumentWindow = documentWindow;
    scaleLabel = findChild<QLabel*>("scaleLabel");
    progressLabel = findChild<QLabel*>("progressLabel");
    progressBar = findChild<QProgressBar*>("progressBar");
    pageButton = findChild<QToolButton*>("pageButton");
    platesBtn = findChild<QToolButton*>("platesBtn");
    eyeDropperToolBtn = findChild<QToolButton*>("eyeDropperToolBtn");
    overPrintPreviewBtn = findChild<QToolButton*>("overPrintPreviewBtn");
    hideBtn = findChild<QToolButton*>("hideBtn");
    selectToolBtn = findChild<QToolButton*>("selectToolBtn");
    magToolBtn = findChild<QToolButton*>("magToolBtn");
    mPreview = findChild<APDFPreview*>("apdfpreview");
    mainSplitter = findChild<QSplitter*>("mainSplitter");
    overviewSplitter = findChild<QSplitter*>("overviewSplitter");
    infoSplitter = findChild<QSplitter*>("infoSplitter");
    tabWidget = findChild<QTabWidget*>("tabWidget");
    destinationDisclosure = findChild<QToolButton*>("destinationDisclosure");
    destinationLabel = findChild<QLabel*>("destinationLabel");
    destinationListWidget = findChild<QListWidget*>("destinationListWidget");
    profileName = findChild<QLabel*>("profileName");
    problemList = findChild<QTreeView*>("problemList");
    overviewTreeView = findChild<QTreeView*>("overviewTreeView");
    colourTreeView = findChild<QTreeView*>("colourTreeView");
    fontsTreeView = findChild<QTreeView*>("fontsTreeView");
    imageTableView = findChild<QTreeView*>("imageTableView");
    dpiLabel = findChild<QLabel*>("dpiLabel");
    colourspaceLabel = findChild<QLabel*>("colourspaceLabel");
    bitsPerComponentsLabel = findChild<QLabel*>("bitsPerComponentsLabel");
    overprintLabel = findChild<QLabel*>("overprintLabel");
    angleLabel = findChild<QLabel*>("angleLabel");
    sizeLabel = findChild<QLabel*>("sizeLabel");
    filtersLabel = findChild<QLabel*>("filtersLabel");
    interpolateLabel = findChild<QLabel*>("interpolateLabel");
    customScreenLabel = findChild<QLabel*>("customScreenLabel");
    customTransferLabel = findChild<QLabel*>("customTransferLabel");
    pageMarginsChoice = findChild<QComboBox*>("pageMarginsChoice");
    showBoundsChoice = findChild<QComboBox*>("showBoundsChoice");
    boxTableView = findChild<QTableView*>("boxTableView");
    pdfDetailsTreeWidget = findChild<QTreeWidget*>("pdfDetailsTreeWidget");

    // A form that lacks a widget (an edited or damaged resources folder)
    // gives no view rather than one that fails at its first use.
    const std::pair<const char*, const QObject*> required[] = {
        {"scaleLabel", scaleLabel},
        {"progressLabel", progressLabel},
        {"progressBar", progressBar},
        {"pageButton", pageButton},
        {"platesBtn", platesBtn},
        {"eyeDropperToolBtn", eyeDropperToolBtn},
        {"overPrintPreviewBtn", overPrintPreviewBtn},
        {"hideBtn", hideBtn},
        {"selectToolBtn", selectToolBtn},
        {"magToolBtn", magToolBtn},
        {"apdfpreview", mPreview},
        {"mainSplitter", mainSplitter},
        {"overviewSplitter", overviewSplitter},
        {"infoSplitter", infoSplitter},
        {"tabWidget", tabWidget},
        {"destinationDisclosure", destinationDisclosure},
        {"destinationLabel", destinationLabel},
        {"destinationListWidget", destinationListWidget},
        {"profileName", profileName},
        {"problemList", problemList},
        {"overviewTreeView", overviewTreeView},
        {"colourTreeView", colourTreeView},
        {"fontsTreeView", fontsTreeView},
        {"imageTableView", imageTableView},
        {"dpiLabel", dpiLabel},
        {"colourspaceLabel", colourspaceLabel},
        {"bitsPerComponentsLabel", bitsPerComponentsLabel},
        {"overprintLabel", overprintLabel},
        {"angleLabel", angleLabel},
        {"sizeLabel", sizeLabel},
        {"filtersLabel", filtersLabel},
        {"interpolateLabel", interpolateLabel},
        {"customScreenLabel", customScreenLabel},
        {"customTransferLabel", customTransferLabel},
        {"pageMarginsChoice", pageMarginsChoice},
        {"showBoundsChoice", showBoundsChoice},
        {"boxTableView", boxTableView},
        {"pdfDetailsTreeWidget", pdfDetailsTreeWidget}};
    // Stops at the first missing widget. No icon, menu or connection has been made by then.
    for (const auto& [name, widget] : required) {
        if (!widget) {
            TS_LOG_ERROR("PDFInspectorView::setup") << "the form has no widget " << name;
            return false;
        }
    }

    platesBtn->setIcon(loadIcon("plates", 18, QColor()));
    eyeDropperToolBtn->setIcon(loadIcon("sigma", 18, QColor()));
    overPrintPreviewBtn->setIcon(loadIcon("overprint", 18, QColor()));
    hideBtn->setIcon(loadIcon("hide", 18, QColor()));
    selectToolBtn->setIcon(loadIcon("arrow", 18, QColor()));
    magToolBtn->setIcon(loadIcon("loupe", 18, QColor()));

    destinationListWidget->hide();

    // The unit's number serves directly as the position in the choice, so the entries in the form
    // must keep the order of those numbers. A number outside the list leaves the form's own
    // selection.
    UUnitsLocalised unit(TSPreferences::read("UserUnits"));
    int unitIndex = unit.unit();
    if (unitIndex >= 0 && unitIndex < pageMarginsChoice->count())
        pageMarginsChoice->setCurrentIndex(unitIndex);

    // The row height follows the screen: 20 at scale 1, 30 at scale 1.5. The lower bound of 1
    // keeps the size positive whatever the scale.
    int rowHeight = static_cast<int>(std::lround(20 * screenScale(boxTableView)));
    boxTableView->verticalHeader()->setDefaultSectionSize(std::max(rowHeight, 1));

    pageButton->hide();
    scaleLabel->hide();
    progressLabel->hide();
    progressBar->hide();
    // The magnifier is the tool at the start. The preview is told separately, so that its mode
    // agrees with the checked button.
    magToolBtn->setCheckable(true);
    selectToolBtn->setCheckable(true);
    magToolBtn->setChecked(true);
    selectToolBtn->setChecked(false);
    mPreview->setMagnifyTool(true);

    // Each tab prepares its own widgets here, after the check above has shown that they exist.
    setupProblems();
    setupOverview();
    setupColours();
    setupFonts();
    setupImages();
    setupBoxes();
    setupDetails();

    // Both menus are made once, belong to the view, and are filled by their slots just before they
    // open. InstantPopup opens them on the press, without a separate click action for the button.
    mPageMenu = new QMenu(this);
    pageButton->setMenu(mPageMenu);
    pageButton->setPopupMode(QToolButton::InstantPopup);
    connect(mPageMenu, &QMenu::aboutToShow, this, &PDFInspectorView::on_pageMenu_aboutToShow);
    mPlatesMenu = new QMenu(this);
    platesBtn->setMenu(mPlatesMenu);
    platesBtn->setPopupMode(QToolButton::InstantPopup);
    connect(mPlatesMenu, &QMenu::aboutToShow, this, &PDFInspectorView::on_platesMenu_aboutToShow);
    connect(mPreview, &APDFPreview::selectMouseDown, this, &PDFInspectorView::handlePreviewFind);
    // The plates arrive after the menu asked for them: the open menu fills
    // in then.
    connect(mPreview, &APDFPreview::signalPlatesReady, this, [this](int) {
        // A closed menu needs nothing now, because aboutToShow fills it the next time it opens.
        if (mPlatesMenu->isVisible())
            on_platesMenu_aboutToShow();
    });
    connect(mPreview, &APDFPreview::softProofReady, this, &PDFInspectorView::softProofArrived);

    // As its own filter, the view sees its events in eventFilter before event() gets them.
    installEventFilter(this);
    return true;
}

// ---- document and analysis -------------------------------------------------------

void PDFInspectorView::setDocument(const UFileSpecCore& path, bool monochrome,
                                   const UFileSpecCore& profile1, const UFileSpecCore& profile2,
                                   const UFileSpecCore& profile3,
                                   std::shared_ptr<PageRenderService> service) {
    clearFailure();
    // A monochrome preview offers no choice of plates.
    platesBtn->setEnabled(!monochrome);
    // Without a host window the file is opened with an empty password.
    ustring password = mDocumentWindow ? mDocumentWindow->documentPassword() : ustring();
    mPreview->setDocument(path, password, monochrome, profile1, profile2, profile3,
                          std::move(service));
    // Stops waiting for a proof that was asked for on the previous document.
    mProofWaiting = false;
    // Pages count from 0 here, so this is page 1.
    mCurrentPage = 0;
    mPreview->gotoPage(0);
    setBoxesForPage();
    updatePageLabel();
}

// Works in three steps: replace the record and forget what was derived from it, empty every tab,
// then fill the tabs from the new record. The early returns below leave the tabs empty, so the
// clearing must stay ahead of them.
void PDFInspectorView::setAnalysis(std::shared_ptr<const umessage> analysis) {
    mAnalysis = std::move(analysis);
    mStructure.reset();
    // The index holds positions in the old structure's lists. If kept, lookups would answer for
    // the old record; it is built again on first use.
    mStructureIndex.reset();
    mPageCount = 0;
    mPageLabels.reset();
    mPageSet.clear();
    pageButton->hide();

    clearProblems();
    clearOverview();
    clearColours();
    clearFonts();
    clearImages();
    // Removes from the end until only the first entry is left: with 4 entries, positions 3, 2 and
    // 1 go in turn.
    while (showBoundsChoice->count() > 1)
        showBoundsChoice->removeItem(showBoundsChoice->count() - 1);
    clearBoxes();
    pdfDetailsTreeWidget->clear();

    if (!mAnalysis)
        return;
    std::shared_ptr<umessage> structure;
    // mStructure stays null when the record has no structure.
    if (mAnalysis->get_message_ptr("structure", 0, structure))
        mStructure = std::move(structure);

    // A record with an exception text describes a file that could not be analysed. The problem
    // list alone reports it, and the page count stays 0.
    ustring exception;
    mAnalysis->get_string("exception", 0, exception);
    if (!exception.empty()) {
        // Stays false when the record says nothing, so such a file is shown as damaged, not as
        // locked.
        bool locked = false;
        mAnalysis->get_bool("locked", 0, locked);
        if (locked)
            showPasswordProtected();
        else
            showDamaged(toQString(exception));
        return;
    }

    // The page count is the number of values stored under "pages", not a number read from the
    // record. Without that field nothing is loaded.
    uint64_t pages = 0;
    if (!mAnalysis->value_count("pages", pages))
        return;
    // The limit is applied in 64 bits, before the cast, so a huge count cannot turn negative.
    // Three billion values would give 2147483646, which still leaves room to add one in an int.
    mPageCount = static_cast<int>(std::min<uint64_t>(pages, INT_MAX - 1));
    updatePageLabel();
    // details keeps the message alive during the call, which gets only a raw pointer, null when
    // there is no such message.
    std::shared_ptr<umessage> details;
    mAnalysis->get_message_ptr("details", 0, details);
    loadDetails(details.get());
    showProblems();
    loadOverview();
    loadBoundsChoice();
    loadColours();
    loadFonts();
    loadImages();
}
