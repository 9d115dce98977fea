// The inspector view's layout: the tabs and their lists folded or unfolded
// at once, the splitters kept in the document window's extra state, and the
// tab and splitter changes mirrored between the two views of one window.
#include "pdfInspector/PDFInspectorView.h"

#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

// ---- extra state -----------------------------------------------------------------

void PDFInspectorView::loadExtraState(QObject* object, const umessage& extraState) {
    auto* view = qobject_cast<PDFInspectorView*>(object);
    if (!view)
        return;
    // These keys must match the ones in saveExtraState, or a splitter's stored state is not found
    // again.
    const std::pair<const char*, QSplitter*> keys[] = {{"splitter3", view->infoSplitter},
                                                       {"splitter2", view->overviewSplitter},
                                                       {"splitter1", view->mainSplitter}};
    for (const auto& [key, splitter] : keys) {
        ustring hex;
        // A splitter without a stored state keeps its present position.
        if (!splitter || !extraState.get_string(key, 0, hex) || hex.empty())
            continue;
        splitter->restoreState(QByteArray::fromHex(QByteArray(hex.c_str())));
    }
}

void PDFInspectorView::saveExtraState(QObject* object, umessage& extraState) {
    // Cleared before the cast is checked, so an object of another class leaves an empty message
    // and no stale entries.
    extraState.clear();
    auto* view = qobject_cast<PDFInspectorView*>(object);
    if (!view)
        return;
    const std::pair<const char*, QSplitter*> keys[] = {{"splitter1", view->mainSplitter},
                                                       {"splitter2", view->overviewSplitter},
                                                       {"splitter3", view->infoSplitter}};
    // saveState returns binary data that may contain zero bytes. As hex it survives being passed
    // as a C string, and loadExtraState turns it back with fromHex.
    for (const auto& [key, splitter] : keys)
        if (splitter)
            extraState.add_string(key, ustring(splitter->saveState().toHex().constData()));
}

// ---- tabs ----------------------------------------------------------------------------------

void PDFInspectorView::showOverviewTab() {
    // The tab numbers 0 to 4 used here are repeated in collapseAllLists and expandAllLists, so
    // moving a tab means changing all three places.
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
    // Folds the lists of the current tab and leaves the other tabs alone; tab 0 has two lists.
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

void PDFInspectorView::on_tabWidget_currentChanged(int index) {
    reselectFocusedList(true);
    // The first argument says what changed: 1 the main splitter, 2 the tab, 3 the overview
    // splitter, 4 the info splitter. otherViewStateChange decodes the same numbers and also
    // accepts 5 for the destination disclosure.
    emit viewStateChange(2, index);
}

// ---- splitters and the other view ------------------------------------------------------

void PDFInspectorView::on_splitterMoved(int pos, int) {
    // One slot serves several splitters and tells them apart by sender(), which is null when the
    // slot is called directly and not by a signal.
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
    // Blocks this view's own signals, not those of its widgets. Setting the tab below still runs
    // on_tabWidget_currentChanged and its reselection, but the viewStateChange emitted there goes
    // nowhere, so the two views do not send the change back and forth.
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
        // An index outside this view's tabs is ignored.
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
    // With panes of 300 and 500 the sum is 800: a value of 200 gives 200 and 600, while 900 is
    // clamped to 800 and leaves the second pane 0. Any further panes keep the sizes just read.
    long long first = std::clamp<long long>(value, 0, sum);
    sizes[0] = static_cast<int>(first);
    sizes[1] = static_cast<int>(sum - first);
    splitter->setSizes(sizes);
}
