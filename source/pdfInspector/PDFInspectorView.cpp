#include "pdfInspector/PDFInspectorView.h"

#include "Output/PageRanges.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModifierKeys.h"
#include "widgets/ScreenScale.h"
#include "widgets/TSElidedLabel.h"
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PreviewFinder.h"
#include "softproofing/MonitorProfile.h"
#include "softproofing/SoftProofSession.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {

QString text(const char* key) {
    return localised_qstring(key, "PDFInspector");
}

// The menu icons, shared by every view and kept for the process.
const QIcon& sharedIcon(const QString& fileName) {
    static std::map<QString, QIcon> icons;
    auto found = icons.find(fileName);
    if (found == icons.end())
        found = icons.emplace(fileName, resourceIcon(fileName)).first;
    return found->second;
}

// The widest a failure's sentence is shown in the tool row, in pixels at
// 96 dpi: a long converter's reason must not widen the document window.
constexpr int kFailureTextWidth = 600;

// A page menu lists at most this many pages, those around the current one:
// a document may have a million pages and a menu that long helps nobody.
constexpr int kPageMenuEntries = 500;

// Whole number from an int, a double (truncated) or a 64-bit int that fits an
// int; fallback otherwise.
int wholeNumber(const umessage& record, const char* key, int fallback) {
    auto field = record.find(key);
    if (field == record.end() || !field->second || field->second->size() == 0)
        return fallback;
    switch (field->second->type()) {
    case umessage_details::type_int: {
        int value = fallback;
        record.get_int(key, 0, value);
        return value;
    }
    case umessage_details::type_int64: {
        int64_t value = 0;
        record.get_int64(key, 0, value);
        return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : fallback;
    }
    case umessage_details::type_double: {
        double value = 0;
        record.get_double(key, 0, value);
        return std::isfinite(value) && value > INT_MIN - 1.0 && value < INT_MAX + 1.0
                   ? static_cast<int>(value)
                   : fallback;
    }
    default:
        return fallback;
    }
}

int positionInList(const umessage* structure, const char* list, const umessage* record) {
    if (!structure || !record)
        return -1;
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; i < INT_MAX && structure->get_message_ptr(list, i, entry); ++i)
        if (entry.get() == record)
            return static_cast<int>(i);
    return -1;
}

// The labels of pages first to last - 1 (from 0) in one walk over the ranges
// (a file may hold very many); the page number where a label is empty or
// the ranges end.
std::vector<QString> labelsOfPages(const BPageRangeList& labels, int first, int last) {
    std::vector<QString> out;
    out.reserve(std::size_t(std::max(last - first, 0)));
    int64_t page = int64_t(first) + 1; // from 1, as the ranges count
    int64_t before = 0;
    for (const BPageRange& range : labels.ranges) {
        const int64_t count = std::max(range.count, 0);
        for (; page <= last && page > before && page <= before + count; ++page) {
            const int64_t number = int64_t(range.start) + (page - before) - 1;
            const ustring label = range.labelFor(std::clamp<int64_t>(number, INT_MIN, INT_MAX));
            out.push_back(label.empty() ? QString::number(page) : QString::fromUtf8(label.c_str()));
        }
        before += count;
        if (page > last)
            break;
    }
    for (; page <= last; ++page)
        out.push_back(QString::number(page));
    return out;
}

} // namespace

// ---- free services -----------------------------------------------------------

int structureIndexOfColour(const umessage* structure, const AnalysisColour& colour) {
    return positionInList(structure, "colours", colour.record());
}

int structureIndexOfColourSpace(const umessage* structure, const AnalysisColourSpace& space) {
    return positionInList(structure, "colourspaces", space.record());
}

int structureIndexOfFont(const umessage* structure, const AnalysisFont& font) {
    return positionInList(structure, "fonts", font.record());
}

void coloursInColourSpace(const umessage* structure, int colourSpace, std::set<int>& out) {
    if (!structure)
        return;
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; i < INT_MAX && structure->get_message_ptr("colours", i, entry); ++i)
        if (entry && wholeNumber(*entry, "colourspace", -1) == colourSpace)
            out.insert(static_cast<int>(i));
}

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

struct PDFInspectorView::StructureIndex {
    std::unordered_map<const umessage*, int> colours, colourSpaces, fonts;
};

PDFInspectorView::PDFInspectorView(QWidget* parent) : QWidget(parent) {}

PDFInspectorView::~PDFInspectorView() {
    // Any session still connected to the relay drops its connection with it.
    softProofFinished.disconnect_all_slots();
}

PDFInspectorView* PDFInspectorView::loadForm(InspectorDocumentWindow* documentWindow,
                                             QWidget* parent) {
    CustomWidgetLoader loader;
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
    auto* view = qobject_cast<PDFInspectorView*>(widget);
    if (!view) {
        delete widget;
        return nullptr;
    }
    if (!view->setup(documentWindow)) {
        delete view;
        return nullptr;
    }
    return view;
}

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

    UUnitsLocalised unit(TSPreferences::read("UserUnits"));
    int unitIndex = unit.unit();
    if (unitIndex >= 0 && unitIndex < pageMarginsChoice->count())
        pageMarginsChoice->setCurrentIndex(unitIndex);

    int rowHeight = static_cast<int>(std::lround(20 * screenScale(boxTableView)));
    boxTableView->verticalHeader()->setDefaultSectionSize(std::max(rowHeight, 1));

    pageButton->hide();
    scaleLabel->hide();
    progressLabel->hide();
    progressBar->hide();
    magToolBtn->setCheckable(true);
    selectToolBtn->setCheckable(true);
    magToolBtn->setChecked(true);
    selectToolBtn->setChecked(false);
    mPreview->setMagnifyTool(true);

    setupProblems();
    setupOverview();
    setupColours();
    setupFonts();
    setupImages();
    setupBoxes();
    setupDetails();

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
        if (mPlatesMenu->isVisible())
            on_platesMenu_aboutToShow();
    });
    connect(mPreview, &APDFPreview::softProofReady, this, &PDFInspectorView::softProofArrived);

    installEventFilter(this);
    return true;
}

// ---- extra state -----------------------------------------------------------------

void PDFInspectorView::loadExtraState(QObject* object, const umessage& extraState) {
    auto* view = qobject_cast<PDFInspectorView*>(object);
    if (!view)
        return;
    const std::pair<const char*, QSplitter*> keys[] = {{"splitter3", view->infoSplitter},
                                                       {"splitter2", view->overviewSplitter},
                                                       {"splitter1", view->mainSplitter}};
    for (const auto& [key, splitter] : keys) {
        ustring hex;
        if (!splitter || !extraState.get_string(key, 0, hex) || hex.empty())
            continue;
        splitter->restoreState(QByteArray::fromHex(QByteArray(hex.c_str())));
    }
}

void PDFInspectorView::saveExtraState(QObject* object, umessage& extraState) {
    extraState.clear();
    auto* view = qobject_cast<PDFInspectorView*>(object);
    if (!view)
        return;
    const std::pair<const char*, QSplitter*> keys[] = {{"splitter1", view->mainSplitter},
                                                       {"splitter2", view->overviewSplitter},
                                                       {"splitter3", view->infoSplitter}};
    for (const auto& [key, splitter] : keys)
        if (splitter)
            extraState.add_string(key, ustring(splitter->saveState().toHex().constData()));
}

// ---- tool bar ----------------------------------------------------------------------

void PDFInspectorView::setProfileAndDestinations(const ustring& profile,
                                                 const std::vector<ustring>& destinations) {
    destinationListWidget->clear();
    profileName->setText(QString::fromUtf8(profile.c_str()));
    if (destinations.empty())
        destinationLabel->setText(text("No destinations"));
    else if (destinations.size() == 1)
        destinationLabel->setText(QString::fromUtf8(destinations.front().c_str()));
    else
        destinationLabel->setText(
            text("%1 destinations")
                .arg(QString::number(static_cast<qulonglong>(destinations.size()))));
    for (const ustring& name : destinations)
        destinationListWidget->addItem(QString::fromUtf8(name.c_str()));
    destinationLabel->setToolTip(destinationLabel->text());
}

void PDFInspectorView::showProgress(const QString& message) {
    clearFailure();
    scaleLabel->hide();
    progressLabel->setText(message);
    progressLabel->show();
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    progressBar->show();
    for (QToolButton* button :
         {platesBtn, eyeDropperToolBtn, overPrintPreviewBtn, hideBtn, selectToolBtn, magToolBtn})
        button->hide();
}

void PDFInspectorView::setProgress(int done, int total) {
    progressBar->setMaximum(total);
    progressBar->setValue(done);
}

void PDFInspectorView::hideProgress() {
    progressLabel->hide();
    progressBar->hide();
    showToolRow();
}

void PDFInspectorView::showFailure(const QString& message) {
    mFailureText = message;
    // While a job's progress shows, the failure waits for its end.
    if (progressBar->isHidden())
        showToolRow();
}

void PDFInspectorView::clearFailure() {
    if (mFailureText.isEmpty())
        return;
    mFailureText.clear();
    scaleLabel->setToolTip(QString());
    if (progressBar->isHidden())
        showToolRow();
}

void PDFInspectorView::showToolRow() {
    const bool failed = !mFailureText.isEmpty();
    if (failed) {
        // Shortened to a width the tool row has in any document window; the
        // whole sentence stays in the tool tip.
        const int room = static_cast<int>(std::lround(kFailureTextWidth * screenScale(this)));
        scaleLabel->setText(
            scaleLabel->fontMetrics().elidedText(mFailureText, Qt::ElideRight, room));
        scaleLabel->setToolTip(mFailureText);
    } else {
        scaleLabel->setText(mScaleText);
    }
    scaleLabel->show();
    for (QToolButton* button :
         {platesBtn, eyeDropperToolBtn, overPrintPreviewBtn, hideBtn, selectToolBtn, magToolBtn})
        button->setVisible(!failed);
    if (failed)
        pageButton->hide();
}

void PDFInspectorView::on_preview_signalScaleChange(double scale) {
    double percent = scale * 100;
    long long whole = std::isfinite(percent)
                          ? static_cast<long long>(std::trunc(std::clamp(percent, -1e15, 1e15)))
                          : 0;
    mScaleText = text("Previewed at %1%").arg(QString::number(whole));
    if (mFailureText.isEmpty())
        scaleLabel->setText(mScaleText);
}

void PDFInspectorView::on_hideBtn_pressedReleased() {
    mPreview->setShowPage(!hideBtn->isDown());
}

void PDFInspectorView::on_magSelectTool_clicked() {
    bool magnify = sender() && sender()->objectName() == "magToolBtn";
    selectToolBtn->setChecked(!magnify);
    magToolBtn->setChecked(magnify);
    mPreview->setMagnifyTool(magnify);
}

void PDFInspectorView::on_eyeDropperToolBtn_toggled(bool on) {
    mPreview->setEyeDropper(on);
}

void PDFInspectorView::on_overPrintPreviewBtn_pressed() {
    mPreview->getNoOverprintPreview();
}

void PDFInspectorView::on_overPrintPreviewBtn_released() {
    mPreview->restoreImage();
}

void PDFInspectorView::on_destinationDisclosure_toggled(bool on) {
    destinationListWidget->setVisible(on);
    destinationDisclosure->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    emit viewStateChange(5, on ? 1 : 0);
}

bool PDFInspectorView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (mPreview)
            mPreview->setShowPage(
                !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier));
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (mPreview)
            mPreview->setShowPage(true);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- document and analysis -------------------------------------------------------

void PDFInspectorView::setDocument(const UFileSpecCore& path, bool monochrome,
                                   const UFileSpecCore& profile1, const UFileSpecCore& profile2,
                                   const UFileSpecCore& profile3,
                                   std::shared_ptr<PageRenderService> service) {
    clearFailure();
    platesBtn->setEnabled(!monochrome);
    ustring password = mDocumentWindow ? mDocumentWindow->documentPassword() : ustring();
    mPreview->setDocument(path, password, monochrome, profile1, profile2, profile3,
                          std::move(service));
    mProofWaiting = false;
    mCurrentPage = 0;
    mPreview->gotoPage(0);
    setBoxesForPage();
    updatePageLabel();
}

void PDFInspectorView::setAnalysis(std::shared_ptr<const umessage> analysis) {
    mAnalysis = std::move(analysis);
    mStructure.reset();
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
    while (showBoundsChoice->count() > 1)
        showBoundsChoice->removeItem(showBoundsChoice->count() - 1);
    clearBoxes();
    pdfDetailsTreeWidget->clear();

    if (!mAnalysis)
        return;
    std::shared_ptr<umessage> structure;
    if (mAnalysis->get_message_ptr("structure", 0, structure))
        mStructure = std::move(structure);

    ustring exception;
    mAnalysis->get_string("exception", 0, exception);
    if (!exception.empty()) {
        bool locked = false;
        mAnalysis->get_bool("locked", 0, locked);
        if (locked)
            showPasswordProtected();
        else
            showDamaged(QString::fromUtf8(exception.c_str()));
        return;
    }

    uint64_t pages = 0;
    if (!mAnalysis->value_count("pages", pages))
        return;
    mPageCount = static_cast<int>(std::min<uint64_t>(pages, INT_MAX - 1));
    updatePageLabel();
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

// ---- paging ----------------------------------------------------------------------------

int PDFInspectorView::pageCount() const {
    return mPageLabels ? mPageCount : 1;
}

void PDFInspectorView::goToPage(int page) {
    // A proof asked for on the page left never arrives: forget it.
    mProofWaiting = false;
    mCurrentPage = page;
    mPreview->gotoPage(page);
    setBoxesForPage();
    updatePageLabel();
}

void PDFInspectorView::nextPage() {
    if (mPageLabels && mCurrentPage < mPageCount - 1)
        goToPage(mCurrentPage + 1);
}

void PDFInspectorView::previousPage() {
    if (mPageLabels && mCurrentPage > 0)
        goToPage(mCurrentPage - 1);
}

void PDFInspectorView::updateNextPage(QAction* action) const {
    action->setEnabled(mPageLabels && !pageButton->isHidden() && mCurrentPage < mPageCount - 1);
}

void PDFInspectorView::updatePreviousPage(QAction* action) const {
    action->setEnabled(mPageLabels && !pageButton->isHidden() && mCurrentPage > 0);
}

void PDFInspectorView::updatePageLabel() {
    if (!mPageLabels) {
        if (mPageCount < 2 || !mAnalysis)
            return;
        mPageLabels = std::make_unique<BPageRangeList>();
        ReadPageLabels(*mAnalysis, *mPageLabels);
    }
    QString current = QString::number(static_cast<qlonglong>(mCurrentPage) + 1);
    QString total = QString::number(mPageCount);
    QString label;
    if (mPageLabels->isPlainNumbering())
        label = text("%1 of %2").arg(current, total);
    else {
        // One pass of arg: a label from the file that holds "%1" stays as
        // it is.
        label = text("%3 (%1 of %2)")
                    .arg(current, total,
                         labelsOfPages(*mPageLabels, mCurrentPage, mCurrentPage + 1)[0]);
    }
    pageButton->setText(label);
    pageButton->show();
}

void PDFInspectorView::on_pageMenu_aboutToShow() {
    mPageMenu->clear();
    if (!mPageLabels)
        return;
    int first = 0;
    int last = mPageCount;
    if (mPageCount > kPageMenuEntries) {
        first = std::clamp(mCurrentPage - kPageMenuEntries / 2, 0, mPageCount - kPageMenuEntries);
        last = first + kPageMenuEntries;
    }
    const std::vector<QString> labels = labelsOfPages(*mPageLabels, first, last);
    for (int i = first; i < last; ++i) {
        QAction* action = mPageMenu->addAction(labels[std::size_t(i - first)]);
        action->setCheckable(true);
        action->setIcon(sharedIcon(mPageSet.count(i) ? "pagesel.png" : "page.png"));
        action->setData(i);
        action->setChecked(i == mCurrentPage);
        connect(action, &QAction::triggered, this, &PDFInspectorView::on_pageMenu_selection);
    }
}

void PDFInspectorView::on_pageMenu_selection() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    bool ok = false;
    int page = action->data().toInt(&ok);
    if (ok && page != mCurrentPage && page >= 0 && page < mPageCount)
        goToPage(page);
}

// ---- plates ------------------------------------------------------------------------------

void PDFInspectorView::on_platesMenu_aboutToShow() {
    mPlatesMenu->clear();
    QStringList selected = mPreview->selectedPlates();
    QAction* all = mPlatesMenu->addAction(sharedIcon("plates.png"), text("All Plates"));
    all->setCheckable(true);
    all->setChecked(selected.isEmpty());
    connect(all, &QAction::triggered, this, &PDFInspectorView::on_platesMenu_selection);
    mPlatesMenu->addSeparator();
    // The page's own plates follow signalPlatesReady; ask for them now.
    mPreview->getPlatesPreview();
    QStringList names;
    mPreview->plateNames(names);
    static const std::map<QString, QString> processIcons = {{"Cyan", "plateC.png"},
                                                            {"Magenta", "plateM.png"},
                                                            {"Yellow", "plateY.png"},
                                                            {"Black", "plateK.png"}};
    for (const QString& name : names) {
        QAction* action = mPlatesMenu->addAction(
            localised_qstring(ustring(name.toUtf8().constData()), "PDFInspector"));
        auto icon = processIcons.find(name);
        if (icon != processIcons.end())
            action->setIcon(sharedIcon(icon->second));
        action->setCheckable(true);
        action->setData(name);
        action->setChecked(selected.contains(name));
        connect(action, &QAction::triggered, this, &PDFInspectorView::on_platesMenu_selection);
    }
}

void PDFInspectorView::on_platesMenu_selection() {
    auto* action = qobject_cast<QAction*>(sender());
    if (action)
        selectPlate(action->data().toString(), isControlKeyDown());
}

void PDFInspectorView::selectPlate(const QString& plate, bool control) {
    QStringList selected = mPreview->selectedPlates();
    if (plate.isEmpty())
        selected.clear();
    else if (control) {
        if (selected.contains(plate))
            selected.removeAll(plate);
        else
            selected.append(plate);
    } else
        selected = QStringList{plate};
    QStringList names;
    mPreview->plateNames(names);
    if (!selected.isEmpty() && selected.size() == names.size())
        selected.clear();
    mPreview->setSelectedPlates(selected);
    mPreview->showPlates();
    on_platesMenu_aboutToShow();
}

// ---- finding -------------------------------------------------------------------------------

void PDFInspectorView::applyFindRequest(PreviewFinder& finder) {
    finder.finish();
    if (finder.targetPage() == mCurrentPage)
        mPreview->setSelection(finder.placements());
    else if (finder.targetPage() >= 0 && (finder.targetPage() < mPageCount || mPageCount == 0))
        goToPage(finder.targetPage());
    mPageSet = finder.pages();
}

bool PDFInspectorView::hitsPageItem(const tsu::Point2D& point, const AnalysisPageItem& item) const {
    if (item.empty() || item.page() != mCurrentPage)
        return false;
    uint64_t count = item.placementCount();
    for (uint64_t i = 0; i < count; ++i) {
        tsu::Matrix2D placement;
        if (!item.placement(i, placement))
            continue;
        double determinant = placement.a * placement.d - placement.b * placement.c;
        if (determinant == 0 || !std::isfinite(determinant) || !placement.invert())
            continue;
        tsu::Point2D mapped = placement.transform_point(point);
        if (mapped.x >= 0 && mapped.x <= 1 && mapped.y >= 0 && mapped.y <= 1)
            return true;
    }
    return false;
}

const PDFInspectorView::StructureIndex& PDFInspectorView::structureIndex() const {
    if (!mStructureIndex) {
        mStructureIndex = std::make_unique<StructureIndex>();
        if (mStructure) {
            auto fill = [this](const char* list, std::unordered_map<const umessage*, int>& out) {
                std::shared_ptr<umessage> entry;
                for (uint64_t i = 0; i < INT_MAX && mStructure->get_message_ptr(list, i, entry);
                     ++i)
                    out.emplace(entry.get(), static_cast<int>(i));
            };
            fill("colours", mStructureIndex->colours);
            fill("colourspaces", mStructureIndex->colourSpaces);
            fill("fonts", mStructureIndex->fonts);
        }
    }
    return *mStructureIndex;
}

namespace {
int lookUp(const std::unordered_map<const umessage*, int>& index, const umessage* record) {
    auto found = record ? index.find(record) : index.end();
    return found == index.end() ? -1 : found->second;
}
} // namespace

int PDFInspectorView::colourIndex(const AnalysisColour& colour) const {
    return lookUp(structureIndex().colours, colour.record());
}

int PDFInspectorView::colourSpaceIndex(const AnalysisColourSpace& space) const {
    return lookUp(structureIndex().colourSpaces, space.record());
}

int PDFInspectorView::fontIndex(const AnalysisFont& font) const {
    return lookUp(structureIndex().fonts, font.record());
}

void PDFInspectorView::reselectFocusedList(bool pageChange) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus == overviewTreeView)
        findOverviewSelectionInPreview(pageChange);
    else if (focus && focus == colourTreeView)
        findColourSelectionInPreview(pageChange);
    else if (focus && focus == fontsTreeView)
        findFontSelectionInPreview(pageChange);
    else if (focus && focus == imageTableView)
        showImageDetails(pageChange);
    else if (focus && focus == problemList)
        findSelectedProblem(pageChange);
    else
        findBoxSelectionInPreview();
}

void PDFInspectorView::on_preview_renderingDoneForPage(int page) {
    // A proof asked for before its page failed to draw is never rendered.
    if (mProofWaiting && page == mProofPage && mPreview->state() == APDFPreview::Failed)
        softProofArrived(page, QImage());
    reselectFocusedList(false);
}

void PDFInspectorView::on_tabWidget_currentChanged(int index) {
    reselectFocusedList(true);
    emit viewStateChange(2, index);
}

void PDFInspectorView::handlePreviewFind(tsu::Point2D point) {
    if (!mAnalysis)
        return;
    if (overviewTreeView->isVisible())
        findOverviewRowAt(point);
    else if (colourTreeView->isVisible())
        findColourRowAt(point);
    else if (fontsTreeView->isVisible())
        findFontRowAt(point);
    else if (imageTableView->isVisible())
        findImageRowAt(point);
}

// ---- tabs ----------------------------------------------------------------------------------

void PDFInspectorView::showOverviewTab() {
    tabWidget->setCurrentIndex(0);
}
void PDFInspectorView::showColourTab() {
    tabWidget->setCurrentIndex(1);
}
void PDFInspectorView::showFontTab() {
    tabWidget->setCurrentIndex(2);
}
void PDFInspectorView::showImageTab() {
    tabWidget->setCurrentIndex(3);
}
void PDFInspectorView::showDetailsTab() {
    tabWidget->setCurrentIndex(4);
}

void PDFInspectorView::collapseAllLists() {
    switch (tabWidget->currentIndex()) {
    case 0:
        problemList->collapseAll();
        overviewTreeView->collapseAll();
        break;
    case 1:
        colourTreeView->collapseAll();
        break;
    case 2:
        fontsTreeView->collapseAll();
        break;
    case 3:
        imageTableView->collapseAll();
        break;
    case 4:
        pdfDetailsTreeWidget->collapseAll();
        break;
    default:
        break;
    }
}

void PDFInspectorView::expandAllLists() {
    switch (tabWidget->currentIndex()) {
    case 0:
        problemList->expandAll();
        overviewTreeView->expandAll();
        break;
    case 1:
        colourTreeView->expandAll();
        break;
    case 2:
        fontsTreeView->expandAll();
        break;
    case 3:
        imageTableView->expandAll();
        break;
    case 4:
        pdfDetailsTreeWidget->expandAll();
        break;
    default:
        break;
    }
}

// ---- splitters and the other view ------------------------------------------------------

void PDFInspectorView::on_splitterMoved(int pos, int) {
    QObject* from = sender();
    if (!from)
        return;
    if (from == mainSplitter) {
        pdfDetailsTreeWidget->doItemsLayout();
        problemList->doItemsLayout();
        emit viewStateChange(1, pos);
    } else if (from == overviewSplitter)
        emit viewStateChange(3, pos);
    else if (from == infoSplitter)
        emit viewStateChange(4, pos);
}

void PDFInspectorView::otherViewStateChange(int element, int value) {
    QSignalBlocker blocker(this);
    QSplitter* splitter = nullptr;
    switch (element) {
    case 1:
        splitter = mainSplitter;
        break;
    case 3:
        splitter = overviewSplitter;
        break;
    case 4:
        splitter = infoSplitter;
        break;
    case 2:
        if (value >= 0 && value < tabWidget->count())
            tabWidget->setCurrentIndex(value);
        return;
    case 5:
        destinationDisclosure->setChecked(value != 0);
        return;
    default:
        return;
    }
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2)
        return;
    // The first two panes keep their sum; the other view's position is
    // clamped into it (the views may differ in size).
    long long sum = static_cast<long long>(sizes[0]) + sizes[1];
    long long first = std::clamp<long long>(value, 0, sum);
    sizes[0] = static_cast<int>(first);
    sizes[1] = static_cast<int>(sum - first);
    splitter->setSizes(sizes);
}

// ---- soft proof ----------------------------------------------------------------------------

void PDFInspectorView::startSoftProof(std::shared_ptr<const umessage> settings) {
    // One session at a time: an open one is raised, a proof already on its
    // way is not asked for twice.
    if (SoftProofSession* running = SoftProofSession::running()) {
        if (QWidget* window = running->imageWidget()) {
            window->raise();
            window->activateWindow();
        }
        return;
    }
    if (mProofWaiting)
        return;
    mSoftProofFailure.clear();
    if (!mPreview->renderer()) {
        // No document, or a file no renderer reads.
        tellSoftProofFailure(softProofFailureText(SoftProofFailure::NotPdf));
        return;
    }
    mProofSettings = std::move(settings);
    mProofPage = mPreview->page();
    mProofWaiting = true;
    mPreview->setDisplayProfile(monitorProfileFile());
    QImage image;
    if (mPreview->getSoftProofPreview(image))
        softProofArrived(mProofPage, image);
    // Otherwise softProofReady brings it.
}

void PDFInspectorView::softProofArrived(int page, const QImage& image) {
    if (!mProofWaiting || page != mProofPage)
        return;
    mProofWaiting = false;
    std::shared_ptr<const umessage> settings = std::move(mProofSettings);
    if (image.isNull()) {
        bool pdf = dynamic_cast<APDFLRenderer*>(mPreview->renderer()) != nullptr;
        tellSoftProofFailure(
            softProofFailureText(pdf ? SoftProofFailure::RenderFailed : SoftProofFailure::NotPdf));
        return;
    }
    SoftProofSession* session = SoftProofSession::create(image, settings);
    if (!session)
        return;
    // Signal to signal: the relay tracks this view's signal and goes with it.
    session->finished.connect(softProofFinished);
    runSoftProofSession(session);
}

void PDFInspectorView::tellSoftProofFailure(const QString& message) {
    mSoftProofFailure = message;
    showCriticalMessageLater(this, nullptr, message, QString());
}
