// The inspector view's paging: the page button's label (the file's own page
// labels where it has them), the page menu around the current page, and the
// next and previous page commands.
#include "Output/PageRanges.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/InspectorTexts.h"
#include "pdfInspector/PDFInspectorView.h"
#include "utils/string/UstringQt.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace {

// A page menu lists at most this many pages, those around the current one:
// a document may have a million pages and a menu that long helps nobody.
constexpr int kPageMenuEntries = 500;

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
            out.push_back(label.empty() ? QString::number(page) : toQString(label));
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
        label = inspectorText("%1 of %2").arg(current, total);
    else {
        // One pass of arg: a label from the file that holds "%1" stays as
        // it is.
        label = inspectorText("%3 (%1 of %2)")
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
