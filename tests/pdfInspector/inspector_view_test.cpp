// The inspector view as its form makes it, hosted by a harness window over a
// stand-in renderer: widgets and connections of the form, paging and page
// labels, plates, progress, destinations, the shared state of two views, the
// saved splitters, the analysis entry, hit tests and the soft-proof start.
#include "inspector_view_harness.h"

#include "Output/PageRanges.h"
#include "gui_test.h"
#include "pdfInspector/PreviewFinder.h"
#include "softproofing/SoftProofSession.h"
#include "widgets/MessageBoxes.h"
#include "widgets/UiResources.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

namespace inspector_view_test {

using inspectortest::analysisWithPages;
using inspectortest::InspectorHarness;

// ---- the form ------------------------------------------------------------

TEST(InspectorViewForm, EveryWidgetOfTheFormIsFoundWithItsClass) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    // Object name and class of the widgets in the form. The view and these tests look them up by
    // name, so renaming one in the form breaks code the compiler does not check.
    const std::pair<const char*, const char*> widgets[] = {
        {"scaleLabel", "QLabel"},
        {"progressLabel", "QLabel"},
        {"progressBar", "QProgressBar"},
        {"pageButton", "QToolButton"},
        {"platesBtn", "QToolButton"},
        {"eyeDropperToolBtn", "QToolButton"},
        {"overPrintPreviewBtn", "QToolButton"},
        {"hideBtn", "QToolButton"},
        {"selectToolBtn", "QToolButton"},
        {"magToolBtn", "QToolButton"},
        {"apdfpreview", "APDFPreview"},
        {"mainSplitter", "QSplitter"},
        {"overviewSplitter", "QSplitter"},
        {"infoSplitter", "QSplitter"},
        {"tabWidget", "QTabWidget"},
        {"destinationDisclosure", "QToolButton"},
        {"destinationLabel", "QLabel"},
        {"destinationListWidget", "QListWidget"},
        {"profileName", "QLabel"},
        {"problemList", "QTreeView"},
        {"overviewTreeView", "QTreeView"},
        {"colourTreeView", "QTreeView"},
        {"fontsTreeView", "QTreeView"},
        {"imageTableView", "QTreeView"},
        {"dpiLabel", "QLabel"},
        {"colourspaceLabel", "QLabel"},
        {"bitsPerComponentsLabel", "QLabel"},
        {"overprintLabel", "QLabel"},
        {"angleLabel", "QLabel"},
        {"sizeLabel", "QLabel"},
        {"filtersLabel", "QLabel"},
        {"interpolateLabel", "QLabel"},
        {"customScreenLabel", "QLabel"},
        {"customTransferLabel", "QLabel"},
        {"pageMarginsChoice", "QComboBox"},
        {"showBoundsChoice", "QComboBox"},
        {"boxTableView", "QTableView"},
        {"pdfDetailsTreeWidget", "QTreeWidget"},
    };
    for (const auto& [name, className] : widgets) {
        QWidget* widget = view.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name;
        // inherits() accepts subclasses as well. For "apdfpreview" it also shows that the form
        // loader made the custom class and not a plain QWidget in its place.
        EXPECT_TRUE(widget->inherits(className))
            << name << " is " << widget->metaObject()->className();
    }
    // The tests on shared and saved positions read the first two sizes of a splitter, so fewer
    // than two panes would put them out of range.
    for (const char* name : {"mainSplitter", "overviewSplitter", "infoSplitter"})
        EXPECT_GE(view.findChild<QSplitter*>(name)->count(), 2) << name;
    auto* tabs = view.findChild<QTabWidget*>("tabWidget");
    // Asserted, because widget(n) gives null for a missing tab and the calls below would go
    // through that null. The order matters too: tab indexes are what one view sends to another.
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(view.findChild<QWidget*>("problemList")));
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(view.findChild<QWidget*>("overviewTreeView")));
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(view.findChild<QWidget*>("colourTreeView")));
    EXPECT_TRUE(tabs->widget(2)->isAncestorOf(view.findChild<QWidget*>("fontsTreeView")));
    EXPECT_TRUE(tabs->widget(3)->isAncestorOf(view.findChild<QWidget*>("imageTableView")));
    EXPECT_TRUE(tabs->widget(4)->isAncestorOf(view.findChild<QWidget*>("pdfDetailsTreeWidget")));
    // The bounds list has one entry before any analysis, the same count that a failed record has
    // to leave behind.
    EXPECT_EQ(view.findChild<QComboBox*>("pageMarginsChoice")->count(), 7);
    EXPECT_EQ(view.findChild<QComboBox*>("showBoundsChoice")->count(), 1);
}

// A resources folder whose form lacks a widget, or has no form, gives no
// view rather than one that fails at its first use.
TEST(InspectorViewForm, FormWithoutOneOfItsWidgetsGivesNoView) {
    // Read while the resources folder is still the real one; the folder is switched to the
    // temporary one further down.
    QFile original(uiResourcePath("PDFInspector.ui"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << "the form is missing";
    QByteArray form = original.readAll();
    // Without this check a renamed widget in the real form would make the replacement below do
    // nothing, and the test would load an intact form.
    ASSERT_TRUE(form.contains("name=\"profileName\""));
    // Just the object name changes, so the form is still well-formed and loads; what is missing is
    // the widget the view looks for.
    form.replace("name=\"profileName\"", "name=\"profileNameRenamed\"");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = uiResourcesFolder();
    setUiResourcesFolder(folder.path());
    inspectortest::HarnessDocumentWindow window;
    // The temporary folder is still empty here, which covers the case of no form before the
    // damaged one is written.
    EXPECT_EQ(PDFInspectorView::loadForm(&window, nullptr), nullptr) << "no form at all";
    QFile damaged(folder.filePath("PDFInspector.ui"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(form);
    // Closing flushes the text to disk, so that loadForm() reads the whole form.
    damaged.close();
    PDFInspectorView* view = PDFInspectorView::loadForm(&window, nullptr);
    // The folder is a setting shared by the whole test program, so it is put back before the
    // result is checked; later tests need the real form.
    setUiResourcesFolder(saved);
    EXPECT_EQ(view, nullptr);
    // Does nothing when the view is null, as expected. If a view did come back, this keeps it from
    // being reported as a leaked widget too.
    delete view;
}

TEST(InspectorViewForm, SetUpAsTheDocumentWindowExpects) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    // isHidden() tells whether the widget itself was hidden, so the answer does not depend on the
    // window being on screen.
    EXPECT_TRUE(harness.child<QToolButton>("pageButton")->isHidden());
    EXPECT_TRUE(harness.child<QLabel>("scaleLabel")->isHidden());
    EXPECT_TRUE(harness.child<QListWidget>("destinationListWidget")->isHidden());
    // The magnifier is the tool chosen at the start, and the selection tool is its counterpart; a
    // later test checks that choosing one releases the other.
    EXPECT_TRUE(harness.child<QToolButton>("magToolBtn")->isChecked());
    EXPECT_FALSE(harness.child<QToolButton>("selectToolBtn")->isChecked());
    for (const char* name : {"platesBtn", "eyeDropperToolBtn", "overPrintPreviewBtn", "hideBtn",
                             "selectToolBtn", "magToolBtn"})
        EXPECT_FALSE(harness.child<QToolButton>(name)->icon().isNull()) << name;
    // Before a document is opened there is no current page, told as -1, while the page count
    // already reads 1.
    EXPECT_EQ(view.currentPage(), -1);
    EXPECT_EQ(view.pageCount(), 1);
}

// At the size of a document window every tool, header and short cell has
// its room: the tool row is as tall as its buttons, the box table's six
// columns fit the pane, and no header or embedding text of the font and
// image tables is cut.
TEST(InspectorViewForm, ToolsHeadersAndCellsFitTheirRoom) {
    InspectorHarness harness;
    harness.openDocument();
    ASSERT_TRUE(harness.waitRendered(0));
    auto record = std::make_shared<umessage>();
    // One page with three boxes, one embedded subset font and one image: enough for the box, font
    // and image tables to have a row whose cells can be measured.
    std::istringstream json(R"({"pages":[{"mediaBox":[0,0,595.276,841.89],
        "trimBox":[8.5,8.5,578.276,824.89],"bleedBox":[0,0,595.276,841.89]}],
        "structure":{"colourspaces":[{"family":"DeviceCMYK","numComponents":4}],
        "fonts":[{"printerName":"Helvetica","type":"Type1","isEmbedded":true,"isSubset":true}],
        "pageItems":[{"type":"txt","page":0,"font":0,"textSize":9,"renderMode":0,
                      "m":[{"v":[100,0,0,10,20,20]}]},
                     {"type":"img","page":0,"name":"photo","colourspace":0,"bpc":8,
                      "size":[1200,800],"dpi":[300,300],"m":[{"v":[200,0,0,150,50,50]}]}]}})");
    ASSERT_TRUE(record->read(json));
    harness.view->setAnalysis(record);
    PDFInspectorView& view = *harness.view;

    auto* splitter = harness.child<QSplitter>("mainSplitter");
    auto* pageButton = harness.child<QToolButton>("pageButton");
    // The splitter starts right below the tool row, so its top edge measures the row's height. The
    // 8 pixels leave room for margins and spacing.
    EXPECT_LE(splitter->geometry().top(), pageButton->sizeHint().height() + 8)
        << "the tool row is no taller than its buttons";

    auto* boxes = harness.child<QTableView>("boxTableView");
    ASSERT_EQ(boxes->model()->columnCount(), 6);
    // Sums the widths afresh at each call, since the wait below repeats it until the header has
    // settled.
    const auto columns = [&] {
        int sum = 0;
        for (int c = 0; c < 6; ++c)
            sum += boxes->columnWidth(c);
        return sum;
    };
    // The header follows the pane's last resize through the event loop.
    testsupport::waitUntil([&] { return columns() <= boxes->viewport()->width(); });
    EXPECT_LE(columns(), boxes->viewport()->width()) << "all six columns in the pane";
    // sectionSizeHint() is the width a header needs to show its whole text, so a narrower column
    // would cut its title.
    for (int c = 0; c < 6; ++c)
        EXPECT_GE(boxes->columnWidth(c), boxes->horizontalHeader()->sectionSizeHint(c))
            << boxes->model()->headerData(c, Qt::Horizontal).toString().toStdString();

    // A cell's text and its margins on either side.
    const auto needs = [](const QTreeView& tree, const QString& text) {
        // Item views keep the focus frame margin plus one pixel on either side of a text. With a
        // margin of 2, a text 90 pixels wide needs 90 + 2 * 3 = 96.
        const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree);
        return tree.fontMetrics().horizontalAdvance(text) + 2 * (margin + 1);
    };
    // The font tab is brought to the front before its columns are measured, and the image tab
    // likewise below.
    view.showFontTab();
    auto* fonts = harness.child<QTreeView>("fontsTreeView");
    // Makes sure the cell really shows the text whose width is measured on the next line; another
    // wording would make that check meaningless.
    ASSERT_EQ(fonts->model()->index(0, 1).data().toString(), "Embedded Subset");
    EXPECT_GE(fonts->columnWidth(1), needs(*fonts, "Embedded Subset"));
    view.showImageTab();
    auto* images = harness.child<QTreeView>("imageTableView");
    for (int c = 0; c < images->model()->columnCount(); ++c)
        EXPECT_GE(images->columnWidth(c), images->header()->sectionSizeHint(c))
            << images->model()->headerData(c, Qt::Horizontal).toString().toStdString();
}

// However tall the window, the tool row stays as tall as its size hint and
// the page preview below it takes the rest: while a check runs (progress in
// the row) and after it (tools, zoom text, an analysis shown).
TEST(InspectorViewForm, ToolRowKeepsItsHeightInATallWindow) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    // The layout is looked up by name, because a layout is not a widget and the row's true height
    // can be read from it alone.
    auto* row = view.findChild<QHBoxLayout*>("toolBarLayout");
    ASSERT_NE(row, nullptr);
    auto* splitter = harness.child<QSplitter>("mainSplitter");
    enum class Phase { DuringACheck, AfterACheck };
    struct Case {
        int height;
        Phase phase;
    };
    // The order counts. The first case runs before a document is open, the second opens it, and
    // the later checks run over an open document while the window grows from 720 to 1400.
    const Case cases[] = {{720, Phase::DuringACheck},  {720, Phase::AfterACheck},
                          {1000, Phase::DuringACheck}, {1000, Phase::AfterACheck},
                          {1400, Phase::DuringACheck}, {1400, Phase::AfterACheck}};
    bool opened = false;
    for (const Case& c : cases) {
        const bool during = c.phase == Phase::DuringACheck;
        SCOPED_TRACE(std::to_string(c.height) + (during ? " px during a check" : " px after it"));
        if (during) {
            view.showProgress("Checking file");
        } else {
            view.hideProgress();
            // Opens the document once, in the first case after a check; the later cases keep it.
            if (!opened) {
                harness.openDocument();
                ASSERT_TRUE(harness.waitRendered(0));
                opened = true;
            }
            // Three pages make the page button appear, so the row is measured with its full set of
            // tools.
            view.setAnalysis(inspectortest::analysisWithPages(3));
        }
        harness.window.resize(1100, c.height);
        // The layout follows the resize through the event loop.
        const auto laidOut = [&] {
            // Three signs of a finished layout: the view fills the window, the row has its hinted
            // height, and the splitter reaches the bottom within 8 pixels.
            return view.height() == harness.window.height() &&
                   row->geometry().height() == row->sizeHint().height() &&
                   splitter->geometry().bottom() >= view.height() - 8;
        };
        // The result is left unused on purpose of the checks below: they repeat the conditions one
        // by one and so name the one that did not hold.
        testsupport::waitUntil(laidOut);
        EXPECT_EQ(harness.window.height(), c.height);
        // The view is the window's central widget with no bars around it, so both heights have to
        // agree.
        EXPECT_EQ(view.height(), c.height);
        EXPECT_EQ(row->geometry().height(), row->sizeHint().height());
        EXPECT_LE(splitter->geometry().top(), row->geometry().bottom() + 8)
            << "the preview starts right under the row";
        // Together with the check of the top edge, this shows that the extra height went to the
        // preview and not to an empty strip.
        EXPECT_GE(splitter->geometry().bottom(), view.height() - 8);
    }
}

// Holding Shift hides the page under the outlines; releasing it, a key
// without it, or the window going to the background shows the page again.
TEST(InspectorViewForm, ShiftHidesThePageWhileHeld) {
    InspectorHarness harness;
    harness.openDocument();
    ASSERT_TRUE(harness.waitRendered(0));
    APDFPreview* preview = harness.preview();
    // As the window system sends them: the modifiers held before the key
    // (a Shift key event's own modifiers then read with Shift toggled).
    const auto key = [&](QEvent::Type type, Qt::Key code, Qt::KeyboardModifiers modifiers) {
        // The event goes straight to the view and is handled before sendEvent() returns, so
        // keyboard focus plays no part and no wait is needed.
        QKeyEvent event(type, code, modifiers);
        QCoreApplication::sendEvent(harness.view, &event);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown;
    };
    // The steps build on one another, each starting from the state the last one left. Pressing
    // Shift comes with no modifier and must hide the page, and releasing it comes with the Shift
    // modifier and must show it, so the modifiers alone can't decide for the Shift key itself. The
    // last step covers a release that the view did not get to see.
    const Step steps[] = {
        {"Shift pressed", [&] { key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier); }, false},
        {"another key with Shift held",
         [&] { key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier); }, false},
        {"Shift released", [&] { key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier); },
         true},
        {"Shift pressed again", [&] { key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier); },
         false},
        {"the window deactivated while Shift is held",
         [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(harness.view, &deactivate);
         },
         true},
        {"Shift held once more", [&] { key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier); },
         false},
        {"a key without Shift", [&] { key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }, true},
    };
    // The page has to show at the start, or the first step would not prove that Shift hid it.
    ASSERT_TRUE(preview->showsPage());
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(preview->showsPage(), step.shown) << step.what;
    }
}

// The slots are reached through the form's connection list.
TEST(InspectorViewForm, ConnectionsOfTheFormReachTheView) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    // Collects the pairs of element and value that the view sends out; the list is compared as a
    // whole further down.
    QSignalSpy state(&view, &PDFInspectorView::viewStateChange);

    // 75.6 percent is expected as 75, so the percentage is cut and not rounded.
    emit harness.preview()->signalScaleChange(0.756);
    EXPECT_EQ(harness.child<QLabel>("scaleLabel")->text(), "Previewed at 75%");

    harness.child<QToolButton>("destinationDisclosure")->setChecked(true);
    EXPECT_FALSE(harness.child<QListWidget>("destinationListWidget")->isHidden());
    EXPECT_EQ(harness.child<QToolButton>("destinationDisclosure")->arrowType(), Qt::DownArrow);
    harness.child<QTabWidget>("tabWidget")->setCurrentIndex(3);
    // The signals are emitted by hand, so the splitters stay where they are. The position 140 has
    // to travel as the value; the second argument, the handle index, is not passed on.
    emit harness.child<QSplitter>("mainSplitter")->splitterMoved(140, 1);
    emit harness.child<QSplitter>("overviewSplitter")->splitterMoved(60, 1);
    emit harness.child<QSplitter>("infoSplitter")->splitterMoved(70, 1);
    harness.child<QToolButton>("destinationDisclosure")->setChecked(false);
    std::vector<std::pair<int, int>> seen;
    // The first argument names the element: 1, 3 and 4 are the main, overview and info splitters,
    // 2 is the tab and 5 the destination list.
    for (const QList<QVariant>& args : state)
        seen.emplace_back(args[0].toInt(), args[1].toInt());
    // Six actions give six signals in the same order, from {5, 1} for the list opened to {5, 0}
    // for the list closed. An extra or repeated signal would fail here as well.
    const std::vector<std::pair<int, int>> expected = {{5, 1},  {2, 3},  {1, 140},
                                                       {3, 60}, {4, 70}, {5, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(harness.child<QListWidget>("destinationListWidget")->isHidden());

    // A real click instead of setChecked(), so the test goes the way a user does and checks that
    // the two tools exclude each other.
    QTest::mouseClick(harness.child<QToolButton>("selectToolBtn"), Qt::LeftButton);
    EXPECT_TRUE(harness.child<QToolButton>("selectToolBtn")->isChecked());
    EXPECT_FALSE(harness.child<QToolButton>("magToolBtn")->isChecked());
    QTest::mouseClick(harness.child<QToolButton>("magToolBtn"), Qt::LeftButton);
    EXPECT_FALSE(harness.child<QToolButton>("selectToolBtn")->isChecked());
    EXPECT_TRUE(harness.child<QToolButton>("magToolBtn")->isChecked());
}

// ---- paging ----------------------------------------------------------------

struct PagingCase {
    // Shown as the trace of a failing case.
    const char* name;
    int pages;
    // There is a third form, "percent", whose prefixes hold percent signs; an empty text adds no
    // labels. pagingRecord() turns these words into label ranges.
    const char* labels; // "roman": i-iii then 1-7; "short": labels for 3 pages only
    // May exceed the pages there are: 12 steps in a document of 10 pages have to end on page 10.
    int goTo;           // pages moved forward with nextPage from page 1
    const char* button; // empty: hidden
    bool nextEnabled;
    bool previousEnabled;
    int pageCount;
};

// Builds a record with c.pages pages and the label ranges that c.labels asks for. The ranges apply
// to the pages in the order in which they are added.
std::shared_ptr<umessage> pagingRecord(const PagingCase& c) {
    auto record = analysisWithPages(c.pages);
    // Adds one range. "startPage" is the number the first label of the range shows, not a position
    // in the document, and "pageCount" is how many pages the range covers.
    auto range = [&](const char* style, int start, int count, const char* prefix = "") {
        auto entry = std::make_shared<umessage>();
        entry->add_string("style", style);
        // An empty prefix is left out of the record instead of being stored as an empty text.
        if (*prefix)
            entry->add_string("prefix", prefix);
        entry->add_whole("startPage", start);
        entry->add_whole("pageCount", count);
        record->append<umessage>("pageLabels", umessage_details::type_message, entry, true);
    };
    // 3 + 7 covers the ten pages. Page 3 is the third of the roman range and so reads "iii".
    if (std::string(c.labels) == "roman") {
        range("lowerRoman", 1, 3);
        range("decimal", 1, 7);
    } else if (std::string(c.labels) == "short") {
        // Labels for three of the ten pages; the pages after them have to fall back to their plain
        // number.
        range("decimal", 1, 3);
    } else if (std::string(c.labels) == "percent") {
        // Empty ranges between; a prefix that looks like a placeholder.
        range("decimal", 1, 0);
        // Covers pages 1 and 2. The empty range after it adds no page, so page 3 is the first of
        // the "B%2-" range and reads "B%2-7". A text put together with chained arg() calls would
        // take such a prefix for a placeholder.
        range("decimal", 1, 2, "A%1-");
        range("lowerRoman", 5, 0);
        range("decimal", 7, 8, "B%2-");
    }
    return record;
}

TEST(InspectorViewPaging, PageButtonActionsAndCountAsTheRecordSays) {
    // The label comes first with the position in brackets, "iii (3 of 10)", when the page has a
    // label of its own kind; plain numbering gives just "3 of 10". With one page there is no
    // button.
    const PagingCase cases[] = {
        {"one page", 1, "", 0, "", false, false, 1},
        {"roman labels on page 3", 10, "roman", 2, "iii (3 of 10)", true, true, 10},
        {"plain labels on page 3", 10, "", 2, "3 of 10", true, true, 10},
        {"next on the last page stays", 10, "", 12, "10 of 10", false, true, 10},
        {"labels shorter than the pages", 10, "short", 9, "10 of 10", false, true, 10},
        {"prefixes with percent signs", 10, "percent", 2, "B%2-7 (3 of 10)", true, true, 10},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case, so that page and labels of the last case can't leak into
        // the next.
        InspectorHarness harness;
        PDFInspectorView& view = *harness.view;
        harness.openDocument();
        // There is no wait for a render: paging goes by the record and has to work before the page
        // is drawn.
        view.setAnalysis(pagingRecord(c));
        for (int i = 0; i < c.goTo; ++i)
            view.nextPage();
        auto* button = harness.child<QToolButton>("pageButton");
        if (*c.button) {
            EXPECT_FALSE(button->isHidden());
            EXPECT_EQ(button->text().toStdString(), c.button);
        } else
            EXPECT_TRUE(button->isHidden());
        // A new QAction is enabled, so a false result shows that the view switched it off.
        QAction next(nullptr), previous(nullptr);
        view.updateNextPage(&next);
        view.updatePreviousPage(&previous);
        EXPECT_EQ(next.isEnabled(), c.nextEnabled);
        EXPECT_EQ(previous.isEnabled(), c.previousEnabled);
        EXPECT_EQ(view.pageCount(), c.pageCount);
    }
}

TEST(InspectorViewPaging, PreviousOnTheFirstPageAndTheCurrentPageInTheMenuChangeNothing) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    harness.openDocument();
    view.setAnalysis(analysisWithPages(4));
    ASSERT_TRUE(harness.waitRendered(0));
    // Page 0 is the first, so this has to stay there and not reach -1, the value for no page.
    view.previousPage();
    EXPECT_EQ(view.currentPage(), 0);

    view.nextPage();
    ASSERT_TRUE(harness.waitRendered(1));
    auto* menu = harness.child<QToolButton>("pageButton")->menu();
    ASSERT_NE(menu, nullptr);
    // Emitting the signal by hand brings the entries up to date without popping up a menu that
    // would wait for input.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 4);
    // Entries stand in page order here, so entry 1 is the page with index 1, the current one.
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_EQ(menu->actions()[3]->text(), "4");
    // Choosing page 2 again asks the preview for nothing.
    const std::size_t asked = harness.fake->calls();
    menu->actions()[1]->trigger();
    // Gives a render that was asked for by mistake the time to reach the fake before the count is
    // compared.
    QTest::qWait(50);
    EXPECT_EQ(harness.fake->calls(), asked);
    EXPECT_EQ(harness.preview()->page(), 1);
    // The counterpart: another entry does move the view, which shows that the entry for the
    // current page was ignored for being current and not because the menu is dead.
    menu->actions()[3]->trigger();
    EXPECT_EQ(view.currentPage(), 3);
    EXPECT_EQ(harness.preview()->page(), 3);
    EXPECT_EQ(harness.child<QToolButton>("pageButton")->text(), "4 of 4");
}

// File ranges reach 2^20 pages: the count comes from "pages" (the labels
// stop at their bound) and the menu lists a bounded window of pages.
TEST(InspectorViewPaging, MillionPageDocumentCountsItsPagesAndKeepsTheMenuBounded) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    harness.openDocument();
    // One page past the label bound: 1048576 + 1 = 1048577. A count taken from the labels would
    // stop one short.
    const int pages = int(BPageRangeList::kMaxLabelledPages) + 1;
    // One number per page instead of one message keeps a record of more than a million pages
    // small.
    view.setAnalysis(analysisWithPages(pages, /*asMessages=*/false));
    EXPECT_EQ(view.pageCount(), pages);
    EXPECT_EQ(harness.child<QToolButton>("pageButton")->text(), "1 of 1048577");
    auto* menu = harness.child<QToolButton>("pageButton")->menu();
    emit menu->aboutToShow();
    // The exact size of the window of pages is left open; it has to offer a choice and stay at
    // 1000 entries or fewer.
    EXPECT_GT(menu->actions().size(), 1);
    EXPECT_LE(menu->actions().size(), 1000);
    // The last entry lies at the edge of the listed window, so going there makes the view choose a
    // new window for the next showing.
    menu->actions().last()->trigger();
    const int reached = view.currentPage();
    EXPECT_GT(reached, 0);
    // Asks for the entries again, now for the page just reached.
    emit menu->aboutToShow();
    bool currentListed = false;
    for (QAction* action : menu->actions())
        currentListed |= action->isChecked() && action->data().toInt() == reached;
    EXPECT_TRUE(currentListed);
}

// ---- plates ----------------------------------------------------------------

TEST(InspectorViewPlates, ControlChoosesSeveralAndEveryPlateIsTheComposite) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    harness.openDocument();
    view.setAnalysis(analysisWithPages(1));
    // The plates are asked for apart from the page image, hence the two waits.
    ASSERT_TRUE(harness.waitRendered(0));
    ASSERT_TRUE(harness.waitPlates());
    QStringList names;
    harness.preview()->plateNames(names);
    // The fake delivers no Yellow or Black, yet both are listed: the four process colours come
    // first, in their usual order, and the spot colour follows.
    ASSERT_EQ(names, (QStringList{"Cyan", "Magenta", "Yellow", "Black", "Gold"}));

    // The second argument stands for the Ctrl key. From the composite, where nothing is selected,
    // the first such choice selects Cyan alone and the next adds Magenta.
    view.selectPlate("Cyan", true);
    view.selectPlate("Magenta", true);
    EXPECT_EQ(harness.preview()->selectedPlates(), (QStringList{"Cyan", "Magenta"}));
    // Choosing a selected plate again with Ctrl takes it out and leaves the others.
    view.selectPlate("Magenta", true);
    EXPECT_EQ(harness.preview()->selectedPlates(), (QStringList{"Cyan"}));
    // Without Ctrl the choice replaces whatever was selected.
    view.selectPlate("Gold", false);
    EXPECT_EQ(harness.preview()->selectedPlates(), (QStringList{"Gold"}));
    // Gold is still selected, so these four complete the set of five. A full set is the same as
    // the composite and is told as an empty selection.
    for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"})
        view.selectPlate(plate, true);
    EXPECT_TRUE(harness.preview()->selectedPlates().isEmpty());

    auto* menu = harness.child<QToolButton>("platesBtn")->menu();
    emit menu->aboutToShow();
    QList<QAction*> actions = menu->actions();
    // "All Plates" and a separator come first, so a plate stands two places after its position in
    // names: Cyan at 2, Magenta at 3, Gold at 6.
    ASSERT_EQ(actions.size(), 2 + names.size());
    EXPECT_EQ(actions[0]->text(), "All Plates");
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->data().toString(), "Cyan");
    // The process colour has an icon, the spot colour at entry 6 has none.
    EXPECT_FALSE(actions[2]->icon().isNull());
    EXPECT_TRUE(actions[6]->icon().isNull());
    actions[3]->trigger(); // Magenta, without Ctrl
    EXPECT_EQ(harness.preview()->selectedPlates(), (QStringList{"Magenta"}));
    // The entries are fetched again, so the check does not rely on action pointers from before the
    // selection changed.
    actions = menu->actions();
    EXPECT_TRUE(actions[3]->isChecked());
    // "All Plates" goes back to the composite, which again reads as an empty selection.
    actions[0]->trigger();
    EXPECT_TRUE(harness.preview()->selectedPlates().isEmpty());
}

TEST(InspectorViewPlates, MonochromeDocumentDisablesThePlates) {
    InspectorHarness harness;
    // A document without colour has no plates to choose from, so the button is switched off with
    // it.
    harness.openDocument(/*monochrome=*/true);
    EXPECT_FALSE(harness.child<QToolButton>("platesBtn")->isEnabled());
    // Opening a colour document in the same view has to bring the button back; the state belongs
    // to the document and not to the view.
    harness.openDocument(false);
    EXPECT_TRUE(harness.child<QToolButton>("platesBtn")->isEnabled());
}

// ---- progress and destinations ---------------------------------------------

TEST(InspectorViewProgress, ProgressModeSwapsTheToolBarBeforeAnyDocument) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    const char* tools[] = {"platesBtn", "eyeDropperToolBtn", "overPrintPreviewBtn",
                           "hideBtn",   "selectToolBtn",     "magToolBtn"};
    // No document is open here, so the progress display can't depend on a page or a record.
    view.showProgress("Checking");
    auto* bar = harness.child<QProgressBar>("progressBar");
    EXPECT_FALSE(bar->isHidden());
    // A maximum of 0 makes Qt draw a busy bar, which fits as long as the amount of work is
    // unknown.
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(harness.child<QLabel>("progressLabel")->text(), "Checking");
    EXPECT_TRUE(harness.child<QLabel>("scaleLabel")->isHidden());
    for (const char* tool : tools)
        EXPECT_TRUE(harness.child<QToolButton>(tool)->isHidden()) << tool;
    // The first number is what is done, the second the total; the bar now changes from busy to 3
    // of 10.
    view.setProgress(3, 10);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 3);
    view.hideProgress();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(harness.child<QLabel>("progressLabel")->isHidden());
    // The zoom text was hidden when the view was set up, and it appears at the end of the first
    // progress even without a document.
    EXPECT_FALSE(harness.child<QLabel>("scaleLabel")->isHidden());
    for (const char* tool : tools)
        EXPECT_FALSE(harness.child<QToolButton>(tool)->isHidden()) << tool;
}

// A failure takes the zoom text's place and hides the tools until the next
// progress; a zoom change meanwhile does not replace it, a long text is
// shortened on screen with the whole of it in the tool tip.
TEST(InspectorViewProgress, FailureTakesTheZoomTextsPlaceUntilTheNextProgress) {
    InspectorHarness harness;
    PDFInspectorView& view = *harness.view;
    auto* label = harness.child<QLabel>("scaleLabel");
    const char* tools[] = {"platesBtn", "eyeDropperToolBtn", "overPrintPreviewBtn",
                           "hideBtn",   "selectToolBtn",     "magToolBtn"};
    // The failure is reported while progress is still shown, as happens when a job fails before
    // its progress display has been taken down.
    view.showProgress("Distilling");
    view.showFailure("No PDF: /undefined in foo");
    EXPECT_TRUE(label->isHidden()) << "the failure waits for the progress to end";
    view.hideProgress();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "No PDF: /undefined in foo");
    // The tools remain hidden, although the end of a progress would otherwise bring them back.
    for (const char* tool : tools)
        EXPECT_TRUE(harness.child<QToolButton>(tool)->isHidden()) << tool;
    // A resize or a late render can change the zoom at this point, and the failure has to stay
    // readable.
    emit harness.preview()->signalScaleChange(0.5);
    EXPECT_EQ(label->text(), "No PDF: /undefined in foo");

    // 8 + 400 characters, far more than the label can show.
    const QString whole = "No PDF: " + QString(400, QChar('x'));
    view.showFailure(whole);
    EXPECT_EQ(label->toolTip(), whole);
    // How much is cut depends on font and width, so the test asks for a shorter text that still
    // begins with the message.
    EXPECT_LT(label->text().size(), whole.size());
    EXPECT_TRUE(label->text().startsWith("No PDF: xxx"));

    // The start of a new progress drops the failure, so once it ends the zoom text, the empty tool
    // tip and the tools are back together.
    view.showProgress("Checking file");
    view.hideProgress();
    EXPECT_TRUE(label->text().startsWith("Previewed at ")) << label->text().toStdString();
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_TRUE(view.failureShown().isEmpty());
    for (const char* tool : tools)
        EXPECT_FALSE(harness.child<QToolButton>(tool)->isHidden()) << tool;
}

// A single destination is named in the line itself, while several are given as a number and their
// names go to the list.
TEST(InspectorViewDestinations, LineNamesNoneOneOrTheCount) {
    struct Case {
        std::vector<ustring> names;
        const char* line;
    };
    const Case cases[] = {{{}, "No destinations"},
                          {{"Orvik News"}, "Orvik News"},
                          {{"A", "B", "C"}, "3 destinations"}};
    // One harness serves the three cases, so the list has to be replaced each time. If names were
    // added to it, the last case would count 1 + 3 = 4.
    InspectorHarness harness;
    for (const Case& c : cases) {
        harness.view->setProfileAndDestinations("Newspaper", c.names);
        EXPECT_EQ(harness.child<QLabel>("destinationLabel")->text().toStdString(), c.line);
        EXPECT_EQ(harness.child<QLabel>("profileName")->text(), "Newspaper");
        auto* list = harness.child<QListWidget>("destinationListWidget");
        // Asserted, because item(i) and c.names[i] below rely on both having the same length.
        ASSERT_EQ(list->count(), int(c.names.size()));
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->item(i)->text().toStdString(), c.names[i].c_str());
    }
}

// Names holding a NUL byte (a profile or destination named so in a ticket,
// a page label from a file) are shown whole, not cut at the NUL.
TEST(InspectorViewTexts, NamesHoldingANulAreShownWhole) {
    // The length is given because a plain C string would end at the NUL and leave "News": 4 + 1 +
    // 5 = 10 bytes.
    const ustring profile("News\0paper", 10);
    const ustring destination("Orvik\0News", 10);
    InspectorHarness harness;
    harness.view->setProfileAndDestinations(profile, {destination});
    // The expected text is built with its length too; otherwise both sides could be cut at the
    // same place and still agree.
    EXPECT_EQ(harness.child<QLabel>("profileName")->text(), QString::fromUtf8("News\0paper", 10));
    EXPECT_EQ(harness.child<QLabel>("destinationLabel")->text(),
              QString::fromUtf8("Orvik\0News", 10));
    // Two destinations make the line show a count, so now the list is where the name with the NUL
    // has to be whole.
    harness.view->setProfileAndDestinations("Newspaper", {destination, "B"});
    auto* list = harness.child<QListWidget>("destinationListWidget");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("Orvik\0News", 10));

    // A page label's prefix with a NUL in it, as a file may hold.
    harness.openDocument();
    auto record = analysisWithPages(2);
    auto entry = std::make_shared<umessage>();
    entry->add_string("style", "decimal");
    // Four bytes: "A", the NUL, "B" and the hyphen. The number of the page is put after them.
    entry->add_string("prefix", ustring("A\0B-", 4));
    entry->add_whole("startPage", 1);
    entry->add_whole("pageCount", 2);
    record->append<umessage>("pageLabels", umessage_details::type_message, entry, true);
    harness.view->setAnalysis(record);
    // Moves to the second page, whose label is the prefix followed by 2. The button text then has
    // 5 + 9 = 14 bytes.
    harness.view->nextPage();
    EXPECT_EQ(harness.child<QToolButton>("pageButton")->text(),
              QString::fromUtf8("A\0B-2 (2 of 2)", 14));
}

// ---- two views ---------------------------------------------------------------

TEST(InspectorViewPair, MovingASplitterMirrorsTheOtherWithoutEcho) {
    InspectorHarness left, right;
    // The views are linked in both directions, as two that mirror each other are. If a mirrored
    // change were sent on again, it would bounce between them.
    QObject::connect(left.view, &PDFInspectorView::viewStateChange, right.view,
                     &PDFInspectorView::otherViewStateChange);
    QObject::connect(right.view, &PDFInspectorView::viewStateChange, left.view,
                     &PDFInspectorView::otherViewStateChange);
    // Counting on both sides tells a change made in a view from one it took over.
    QSignalSpy fromLeft(left.view, &PDFInspectorView::viewStateChange);
    QSignalSpy fromRight(right.view, &PDFInspectorView::viewStateChange);

    auto* splitter = right.child<QSplitter>("overviewSplitter");
    const QList<int> before = splitter->sizes();
    const int sum = before[0] + before[1];
    // A third of the room has to be a size the panes can really take, so a splitter that was not
    // laid out yet is ruled out first.
    ASSERT_GT(sum, 200);
    // Just the signal is sent, so the left splitter itself does not move. With 300 pixels in the
    // right one, its panes become 100 and 200.
    emit left.child<QSplitter>("overviewSplitter")->splitterMoved(sum / 3, 1);
    QList<int> after = splitter->sizes();
    EXPECT_EQ(after[0], sum / 3);
    EXPECT_EQ(after[0] + after[1], sum);
    EXPECT_EQ(fromLeft.count(), 1);
    // Taking over a position must not count as a move made by the user in the right view.
    EXPECT_EQ(fromRight.count(), 0);

    // Unlike QSplitter's setSizes(), setting a tab or a check mark from code does emit the
    // widget's signal. The right view has to hold these back itself, which the last count checks.
    left.child<QTabWidget>("tabWidget")->setCurrentIndex(2);
    EXPECT_EQ(right.child<QTabWidget>("tabWidget")->currentIndex(), 2);
    left.child<QToolButton>("destinationDisclosure")->setChecked(true);
    EXPECT_TRUE(right.child<QToolButton>("destinationDisclosure")->isChecked());
    EXPECT_FALSE(right.child<QListWidget>("destinationListWidget")->isHidden());
    EXPECT_EQ(fromRight.count(), 0);
}

// Positions from a larger view are clamped into this one's first two panes.
TEST(InspectorViewPair, OtherViewsPositionIsClampedIntoThePanes) {
    InspectorHarness harness;
    auto* splitter = harness.child<QSplitter>("infoSplitter");
    const QList<int> before = splitter->sizes();
    const int sum = before[0] + before[1];
    // The extremes matter for the arithmetic as well: sum - INT_MIN does not fit an int, so the
    // value has to be clamped before the second pane is worked out from it.
    for (int value : {INT_MIN, -5, INT_MAX, sum + 400}) {
        SCOPED_TRACE(value);
        // Element 4 is the info splitter, by the same numbers that viewStateChange sends.
        harness.view->otherViewStateChange(4, value);
        const QList<int> after = splitter->sizes();
        EXPECT_GE(after[0], 0);
        EXPECT_GE(after[1], 0);
        // What one pane gains the other loses; panes after the first two take no part.
        EXPECT_EQ(after[0] + after[1], sum);
    }
    harness.view->otherViewStateChange(2, 99); // no such tab
    harness.view->otherViewStateChange(9, 1);  // no such element
    // Unknown tabs and elements are ignored without a change, so the first tab is still in front.
    EXPECT_EQ(harness.child<QTabWidget>("tabWidget")->currentIndex(), 0);
}

// Saves the state of one view into a record and loads it into another. Both harness windows have
// the same size, so equal states have to give equal pixel sizes.
TEST(InspectorViewPair, SplitterStatesSurviveTheExtraStateRecord) {
    InspectorHarness first, second;
    // Sizes unlike the ones the form starts with, so that a load that did nothing would be
    // noticed.
    first.child<QSplitter>("mainSplitter")->setSizes({300, 800});
    first.child<QSplitter>("infoSplitter")->setSizes({150, 450});
    // The record starts with content of its own, and its "what" field must be gone after saving:
    // the state replaces the record instead of being added to it.
    umessage extra("old");
    PDFInspectorView::saveExtraState(first.view, extra);
    EXPECT_FALSE(extra.has_field("what"));
    for (const char* key : {"splitter1", "splitter2", "splitter3"}) {
        ustring hex;
        ASSERT_TRUE(extra.get_string(key, 0, hex)) << key;
        // The states are stored as hex text. Comparing with the lower-case form pins the letters
        // down, so that saved records stay alike.
        EXPECT_EQ(QString(hex.c_str()), QString(hex.c_str()).toLower());
    }
    PDFInspectorView::loadExtraState(second.view, extra);
    EXPECT_EQ(second.child<QSplitter>("mainSplitter")->sizes(),
              first.child<QSplitter>("mainSplitter")->sizes());
    EXPECT_EQ(second.child<QSplitter>("infoSplitter")->sizes(),
              first.child<QSplitter>("infoSplitter")->sizes());

    // Missing, empty and damaged keys leave the splitters as they are.
    const QList<int> kept = second.child<QSplitter>("mainSplitter")->sizes();
    umessage damaged;
    // One key is not hex, one is empty and "splitter3" is absent, which puts the three kinds of
    // unusable state into one record.
    damaged.add_string("splitter1", "zz-not-hex");
    damaged.add_string("splitter2", "");
    PDFInspectorView::loadExtraState(second.view, damaged);
    EXPECT_EQ(second.child<QSplitter>("mainSplitter")->sizes(), kept);
    QObject notAView;
    // The load comes first while the record is still full: an object that is not a view must be
    // left alone. The save after it has nothing to store, and still empties the record.
    PDFInspectorView::loadExtraState(&notAView, extra);
    PDFInspectorView::saveExtraState(&notAView, extra);
    EXPECT_TRUE(extra.empty());
}

// ---- analysis records ----------------------------------------------------------

TEST(InspectorViewAnalysis, ExceptionsAndRecordsWithoutPagesFillNothing) {
    struct Case {
        const char* name;
        const char* exception;
        // Three values, because an absent flag has to be told from a stored false.
        int locked; // -1 absent
        bool withPages;
    };
    // The records with an exception also hold five pages, so it is the exception that must keep
    // them from being used, not a lack of content.
    const Case cases[] = {{"locked", "password needed", 1, true},
                          {"damaged", "not a PDF", 0, true},
                          {"damaged, no lock flag", "not a PDF", -1, true},
                          {"no pages", "", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InspectorHarness harness;
        harness.openDocument();
        // A good record first, so the view has something to clear. On a new view the checks below
        // would hold even if the failed record were simply ignored.
        harness.view->setAnalysis(analysisWithPages(5));
        ASSERT_FALSE(harness.child<QToolButton>("pageButton")->isHidden());
        auto record = c.withPages ? analysisWithPages(5) : std::make_shared<umessage>();
        if (*c.exception)
            record->add_string("exception", c.exception);
        // 1 stores true, 0 stores false and -1 stores nothing.
        if (c.locked >= 0)
            record->append<bool>("locked", umessage_details::type_bool, c.locked == 1);
        harness.view->setAnalysis(record);
        EXPECT_TRUE(harness.child<QToolButton>("pageButton")->isHidden());
        // Back to the count a view has before it gets a record, not 5 and not 0.
        EXPECT_EQ(harness.view->pageCount(), 1);
        EXPECT_EQ(harness.child<QComboBox>("showBoundsChoice")->count(), 1);
        EXPECT_EQ(harness.child<QTreeWidget>("pdfDetailsTreeWidget")->topLevelItemCount(), 0);
    }
}

// The record is held by the view: a recheck that drops the caller's copy
// while the view shows it leaves the view reading a live record.
TEST(InspectorViewAnalysis, ViewKeepsTheRecordAliveAfterTheCallerDropsIt) {
    InspectorHarness harness;
    auto record = analysisWithPages(3);
    auto structure = std::make_shared<umessage>();
    structure->add_string("name", "kept");
    // The record shares the structure, so the structure lives as long as the record does.
    record->append<umessage>("structure", umessage_details::type_message, structure);
    harness.view->setAnalysis(record);
    // Watches the record without owning it, so the test can tell when the last owner lets go.
    std::weak_ptr<const umessage> watch = record;
    // Both of the test's own references go, which leaves the view as the owner.
    record.reset();
    structure.reset();
    ASSERT_FALSE(watch.expired());
    ASSERT_NE(harness.view->structure(), nullptr);
    // Reads through the view after the drop; a view that kept a bare pointer would read freed
    // memory here.
    EXPECT_EQ(harness.view->structure()->string_value("name"), "kept");
    harness.view->setAnalysis(analysisWithPages(2));
    // The new record must replace the old one everywhere in the view. A tab or model that still
    // held on to it would keep it alive and fail this check.
    EXPECT_TRUE(watch.expired());
}

// ---- services for the tabs --------------------------------------------------------

std::shared_ptr<umessage> pageItem(int page, std::vector<std::vector<double>> placements) {
    // Builds a page item as an analysis record stores it: the page index and one "m" message per
    // placement, with the matrix numbers in "v". An empty list gives an item without "m".
    auto item = std::make_shared<umessage>();
    item->add_whole("page", page);
    for (const auto& numbers : placements) {
        auto m = std::make_shared<umessage>();
        // The numbers are added one at a time to the same field, so their order in the array is
        // their order in the matrix.
        for (double v : numbers)
            m->append<double>("v", umessage_details::type_double, v, true);
        item->append<umessage>("m", umessage_details::type_message, m, true);
    }
    return item;
}

TEST(InspectorViewServices, HitTestMapsThePointIntoEachPlacement) {
    InspectorHarness harness;
    harness.openDocument();
    harness.view->setAnalysis(analysisWithPages(3));
    struct Case {
        const char* name;
        int page;
        std::vector<std::vector<double>> placements;
        double x, y;
        bool hits;
    };
    // A placement maps the unit square onto the page. {100, 0, 0, 50, 10, 20} covers x 10 to 110
    // and y 20 to 70, so (60, 40) maps back to (0.5, 0.4) and hits, (110, 70) is the corner (1, 1)
    // and still hits, and x = 110.01 gives 1.0001 and misses. The rotated one takes (45, 55) back
    // to (0.5, 0.5). Four numbers are scale and offset, here x 58 to 62 and y 38 to 42. A matrix
    // of zero size has no inverse and is passed over; without a placement the point must not be
    // tested against the unit square itself.
    const Case cases[] = {
        {"inside", 0, {{100, 0, 0, 50, 10, 20}}, 60, 40, true},
        {"on the corner (closed square)", 0, {{100, 0, 0, 50, 10, 20}}, 110, 70, true},
        {"just outside", 0, {{100, 0, 0, 50, 10, 20}}, 110.01, 40, false},
        {"other page", 1, {{100, 0, 0, 50, 10, 20}}, 60, 40, false},
        {"degenerate placement skipped", 0, {{0, 0, 0, 0, 60, 40}}, 60, 40, false},
        {"second placement hits", 0, {{0, 0, 0, 0, 60, 40}, {4, 4, 58, 38}}, 60, 40, true},
        {"rotated", 0, {{0, 10, -10, 0, 50, 50}}, 45, 55, true},
        {"no placement stored", 0, {}, 0.5, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisPageItem item(pageItem(c.page, c.placements));
        // The view shows page 0, so an item on page 1 misses although its placement holds the
        // point.
        EXPECT_EQ(harness.view->hitsPageItem(tsu::Point2D(c.x, c.y), item), c.hits);
    }
    // An item without a record behind it is a valid argument and is not hit.
    EXPECT_FALSE(harness.view->hitsPageItem(tsu::Point2D(0, 0), AnalysisPageItem()));
}

TEST(InspectorViewServices, StructureIndexesGoByIdentityAndColourSpacesByNumber) {
    auto structure = std::make_shared<umessage>();
    std::vector<std::shared_ptr<umessage>> colours;
    // Adds a colour whose name equals that of the others, so a lookup by name or content could not
    // tell them apart. The callback stores the colour space number, or nothing.
    auto addColour = [&](std::function<void(umessage&)> space) {
        auto colour = std::make_shared<umessage>();
        colour->add_string("name", "same");
        space(*colour);
        structure->append<umessage>("colours", umessage_details::type_message, colour, true);
        colours.push_back(colour);
    };
    addColour([](umessage& c) { c.add_whole("colourspace", 2); });
    // 2.9 is cut to 2, so this colour counts as being in space 2.
    addColour(
        [](umessage& c) { c.append<double>("colourspace", umessage_details::type_double, 2.9); });
    // The lower 32 bits of this number are 2. A plain cast to int would take it for space 2, while
    // it has to read as missing.
    addColour([](umessage& c) {
        c.append<int64_t>("colourspace", umessage_details::type_int64,
                          int64_t(2) + (int64_t(1) << 32));
    });
    addColour([](umessage&) {});
    addColour([](umessage& c) {
        c.append<int64_t>("colourspace", umessage_details::type_int64, int64_t(2));
    });

    // A copy with the same content but at another address. It stands for a colour from another
    // record and must not be found.
    AnalysisColour equalButOther(std::make_shared<umessage>(*colours[1]));
    EXPECT_EQ(structureIndexOfColour(structure.get(), AnalysisColour(colours[1])), 1);
    EXPECT_EQ(structureIndexOfColour(structure.get(), equalButOther), -1);
    EXPECT_EQ(structureIndexOfColour(nullptr, AnalysisColour(colours[1])), -1);
    // This structure holds no colour spaces, so a lookup in that list finds nothing even though
    // the message itself is part of the structure.
    EXPECT_EQ(structureIndexOfColourSpace(structure.get(), AnalysisColourSpace(colours[0])), -1);
    EXPECT_EQ(structureIndexOfFont(structure.get(), AnalysisFont()), -1);

    std::set<int> inTwo, missing;
    coloursInColourSpace(structure.get(), 2, inTwo);
    // Colours 0, 1 and 4 hold 2 as a whole number, as 2.9 and as a 64-bit number.
    EXPECT_EQ(inTwo, (std::set<int>{0, 1, 4}));
    // Asking for -1 gives the colours whose number is absent or unusable: the one beyond int and
    // the one without a number.
    coloursInColourSpace(structure.get(), -1, missing);
    EXPECT_EQ(missing, (std::set<int>{2, 3}));

    // The view answers the same from its index.
    InspectorHarness harness;
    auto record = analysisWithPages(1);
    record->append<umessage>("structure", umessage_details::type_message, structure);
    harness.view->setAnalysis(record);
    // The view has to go by identity as the free functions do, so the equal copy is not found here
    // either.
    EXPECT_EQ(harness.view->colourIndex(AnalysisColour(colours[4])), 4);
    EXPECT_EQ(harness.view->colourIndex(equalButOther), -1);
}

// A colour's "colourspace" as each form of number stores it: a double counts
// only when it lies within int before it is cut to a whole number, so that
// a value just past either end reads as missing, not as INT_MAX or INT_MIN.
TEST(InspectorViewServices, ColourSpaceNumberOfEachStoredForm) {
    using namespace umessage_details;
    struct Case {
        const char* name;
        std::function<void(umessage&)> store;
        // The number to search for. The unusable forms use -1, under which coloursInColourSpace()
        // lists them.
        int space; // -1: read as missing
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // INT_MAX + 0.5 is 2147483647.5, which a double holds exactly. Cutting it first would give a
    // number within int, so the range has to be checked before the cut. -7 shows that a negative
    // number is kept as stored and not taken for missing. Text and bool count as missing even
    // where they could be converted.
    const Case cases[] = {
        {"int", [](umessage& c) { c.append<int>("colourspace", type_int, 7); }, 7},
        {"int64 within int", [](umessage& c) { c.append<int64_t>("colourspace", type_int64, -7); },
         -7},
        {"int64 past int",
         [](umessage& c) { c.append<int64_t>("colourspace", type_int64, int64_t(INT_MAX) + 1); },
         -1},
        {"double cut toward zero",
         [](umessage& c) { c.append<double>("colourspace", type_double, 7.9); }, 7},
        {"negative double cut toward zero",
         [](umessage& c) { c.append<double>("colourspace", type_double, -7.9); }, -7},
        {"double at INT_MAX",
         [](umessage& c) { c.append<double>("colourspace", type_double, INT_MAX); }, INT_MAX},
        {"double at INT_MIN",
         [](umessage& c) { c.append<double>("colourspace", type_double, INT_MIN); }, INT_MIN},
        {"double just past INT_MAX",
         [](umessage& c) { c.append<double>("colourspace", type_double, INT_MAX + 0.5); }, -1},
        {"double just past INT_MIN",
         [](umessage& c) { c.append<double>("colourspace", type_double, INT_MIN - 0.5); }, -1},
        {"NaN", [&](umessage& c) { c.append<double>("colourspace", type_double, nan); }, -1},
        {"infinity", [&](umessage& c) { c.append<double>("colourspace", type_double, infinity); },
         -1},
        {"text", [](umessage& c) { c.add_string("colourspace", "7"); }, -1},
        {"bool", [](umessage& c) { c.append<bool>("colourspace", type_bool, true); }, -1},
        {"absent", [](umessage&) {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A structure with this one colour, so its index is 0.
        auto colour = std::make_shared<umessage>();
        c.store(*colour);
        umessage structure;
        structure.append<umessage>("colours", type_message, colour, true);
        std::set<int> found;
        coloursInColourSpace(&structure, c.space, found);
        // Each form has to turn up under its expected number, so a usable value read as missing
        // fails as surely as the reverse.
        EXPECT_EQ(found, std::set<int>{0});
    }
}

TEST(InspectorViewServices, FinderOnAnotherPageMovesThereAndKeepsItsPages) {
    InspectorHarness harness;
    harness.openDocument();
    harness.view->setAnalysis(analysisWithPages(6));
    // A finder for the page already shown can be done at once, without a page change.
    PreviewFinder onPage(AnalysisRecord(), 0, true);
    harness.view->applyFindRequest(onPage);
    EXPECT_TRUE(onPage.finished());
    EXPECT_EQ(harness.view->currentPage(), 0);
    // This one is for the page with index 4, which is not shown, so the view has to go there
    // first.
    PreviewFinder elsewhere(AnalysisRecord(), 4, true);
    harness.view->applyFindRequest(elsewhere);
    EXPECT_EQ(harness.view->currentPage(), 4);
    // View, preview and page button have to agree on the new page; the button counts from 1 and so
    // reads 5.
    EXPECT_EQ(harness.preview()->page(), 4);
    EXPECT_EQ(harness.child<QToolButton>("pageButton")->text(), "5 of 6");
}

// ---- soft proof ------------------------------------------------------------------

TEST(InspectorViewSoftProof, ProofIsShownRelayedAndOneSessionAtOnce) {
    InspectorHarness harness;
    harness.openDocument();
    ASSERT_TRUE(harness.waitRendered(0));
    std::vector<bool> answers;
    harness.view->softProofFinished.connect([&](umessage& result) {
        // Starts as true, so a result without an "accepted" field would be recorded as true and
        // fail against the expected false.
        bool accepted = true;
        result.get_bool("accepted", 0, accepted);
        answers.push_back(accepted);
    });
    // The session does not have to be there when this returns, hence the wait for running().
    harness.view->startSoftProof(nullptr);
    ASSERT_TRUE(testsupport::waitUntil([] { return SoftProofSession::running() != nullptr; },
                                       testsupport::kLongWorkWaitMs));
    SoftProofSession* session = SoftProofSession::running();
    harness.view->startSoftProof(nullptr); // raises the open one
    EXPECT_EQ(SoftProofSession::running(), session);
    // Closes the proof as a user who cancels would. The session goes away through the event loop,
    // which is why the next line waits.
    session->reject();
    ASSERT_TRUE(testsupport::waitUntil([] { return SoftProofSession::running() == nullptr; }));
    // One answer for two calls of startSoftProof(): the second call must not add another session
    // or another relay of the result.
    EXPECT_EQ(answers, std::vector<bool>{false});
    // Cancelling is an answer and not a failure, so no failure text may be left.
    EXPECT_TRUE(harness.view->lastSoftProofFailure().isEmpty());
}

TEST(InspectorViewSoftProof, ProofThatCannotBeDrawnIsToldInWords) {
    // Collects the texts of the boxes over the whole test. The later blocks therefore compare with
    // the size before their own call.
    QList<QString> told;
    // The failure box is shown without waiting; close each as it comes.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                // The text is taken before the box is closed, as the box may be gone afterwards.
                told.append(box->text());
                box->done(QMessageBox::Ok);
            }
    });
    // The timer fires inside the event loop that waitUntil() runs, so boxes are answered while the
    // test waits.
    closer.start(10);
    {
        InspectorHarness failing;
        // Set before the document is opened, so the first render of page 0 already comes back
        // empty.
        failing.fake->setNull(0, true);
        failing.openDocument();
        failing.view->startSoftProof(nullptr);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !told.isEmpty(); }, testsupport::kLongWorkWaitMs));
        // The user reads the reason in the box, and the view keeps the same text for
        // lastSoftProofFailure().
        EXPECT_EQ(told.last(), softProofFailureText(SoftProofFailure::RenderFailed));
        EXPECT_EQ(failing.view->lastSoftProofFailure(), told.last());
        // A proof that could not be drawn must not leave a session behind, as that one would block
        // the next start.
        EXPECT_EQ(SoftProofSession::running(), nullptr);
    }
    {
        // The page draws, its proof does not; asked again, the failure comes
        // from the renderer's cache.
        InspectorHarness proofFails;
        // The fake fails requests of render mode 2 alone, so the wait for the normal page below
        // still succeeds.
        proofFails.fake->setProofFails(true);
        proofFails.openDocument();
        ASSERT_TRUE(proofFails.waitRendered(0));
        // The second attempt has to tell the failure again instead of staying silent because the
        // result is already known.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            const int before = told.size();
            proofFails.view->startSoftProof(nullptr);
            ASSERT_TRUE(testsupport::waitUntil([&] { return told.size() > before; },
                                               testsupport::kLongWorkWaitMs));
            EXPECT_EQ(told.last(), softProofFailureText(SoftProofFailure::RenderFailed));
        }
    }
    {
        // No document is opened here, so the reason differs: there is no PDF to proof, and nothing
        // was drawn that could have failed.
        InspectorHarness nothingOpen;
        const int before = told.size();
        nothingOpen.view->startSoftProof(nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return told.size() > before; }));
        EXPECT_EQ(told.last(), softProofFailureText(SoftProofFailure::NotPdf));
    }
}

// A session outliving its view relays nothing and does not crash.
TEST(InspectorViewSoftProof, SessionOutlivingTheViewDropsTheRelay) {
    // Declared outside the block, so the session can still be reached after the harness and its
    // view are gone.
    SoftProofSession* session = nullptr;
    {
        InspectorHarness harness;
        harness.openDocument();
        ASSERT_TRUE(harness.waitRendered(0));
        harness.view->startSoftProof(nullptr);
        ASSERT_TRUE(testsupport::waitUntil([] { return SoftProofSession::running() != nullptr; },
                                           testsupport::kLongWorkWaitMs));
        // The session is open at this point, and the end of the block destroys the view under it.
        session = SoftProofSession::running();
    }
    // Ending the session now sends its result while the view that asked for it no longer exists.
    // The relay has to notice that, and the session must still close in the usual way.
    session->reject();
    EXPECT_TRUE(testsupport::waitUntil([] { return SoftProofSession::running() == nullptr; }));
}

} // namespace inspector_view_test
