// The inspector's box table: the page boxes of the current page, the choice
// of reference box, and the outline of the selected box in the preview.
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/BoxTableModel.h"
#include "pdfInspector/PDFInspectorView.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

// The page message at the index of the record's "pages" (none when absent).
const umessage* pageMessage(const std::shared_ptr<const umessage>& analysis, int page) {
    std::shared_ptr<umessage> message;
    if (!analysis || page < 0 || !analysis->get_message_ptr("pages", uint64_t(page), message))
        return nullptr;
    return message.get();
}

// The box model behind the view, through any proxies.
BoxTableModel* boxModelOf(QAbstractItemModel* model, QModelIndex* index = nullptr) {
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model)) {
        if (index)
            *index = proxy->mapToSource(*index);
        model = proxy->sourceModel();
    }
    return qobject_cast<BoxTableModel*>(model);
}

} // namespace

void PDFInspectorView::setupBoxes() {
    setUpBoxTable(*boxTableView);
    connect(boxTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PDFInspectorView::on_boxTableView_selectionChanged);
}

void PDFInspectorView::clearBoxes() {
    if (BoxTableModel* model = boxModelOf(boxTableView->model()))
        model->clearRows();
}

void PDFInspectorView::loadBoundsChoice() {
    {
        // Rebuilding the entries must not refill the table for each one.
        const QSignalBlocker block(showBoundsChoice);
        while (showBoundsChoice->count() > 1)
            showBoundsChoice->removeItem(showBoundsChoice->count() - 1);
        clearBoxes();
        const umessage* page = pageMessage(mAnalysis, mCurrentPage);
        if (!page)
            return;
        showBoundsChoice->insertSeparator(1);
        for (const BoundsChoice& choice : boundsChoices(page))
            showBoundsChoice->addItem(QIcon(), choice.text, choice.data);
    }
    setBoxesForPage();
}

void PDFInspectorView::setBoxesForPage() {
    BoxTableModel* model = boxModelOf(boxTableView->model());
    if (!model)
        return;
    const int reference = showBoundsChoice->currentData(Qt::UserRole).toInt();
    fillBoxTable(*model, pageMessage(mAnalysis, mCurrentPage), reference,
                 pageMarginsChoice->currentIndex());
}

void PDFInspectorView::on_boxTableView_selectionChanged() {
    findBoxSelectionInPreview();
}

void PDFInspectorView::findBoxSelectionInPreview() {
    QItemSelectionModel* selection = boxTableView->selectionModel();
    if (!selection || !mPreview)
        return;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return;
    QModelIndex index = rows.first();
    const BoxTableModel* model = boxModelOf(boxTableView->model(), &index);
    const BoxRow* row = model ? model->boxAt(index.row()) : nullptr;
    if (!row)
        return;
    mPreview->setSelection({boxPlacement(*row)});
    clearPageSet();
}
