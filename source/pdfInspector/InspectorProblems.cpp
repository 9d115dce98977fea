// The inspector's problem list: the problems of the check run (or the entry
// of a damaged or locked file), the selected problem's resources outlined
// in the preview with its ink or float marking, the password prompt of a
// locked file, and the Copy / Copy All menu of the inspector's lists.
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/InspectorTexts.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PreviewFinder.h"
#include "pdfInspector/ProblemModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include <set>

namespace {

ItemMenuChooser& menuChooser() {
    static ItemMenuChooser chooser;
    return chooser;
}

ProblemModel* problemModelOf(const QTreeView* view) {
    return view ? qobject_cast<ProblemModel*>(view->model()) : nullptr;
}

} // namespace

ItemMenuChooser setItemMenuChooser(ItemMenuChooser chooser) {
    ItemMenuChooser previous = std::move(menuChooser());
    menuChooser() = std::move(chooser);
    return previous;
}

void PDFInspectorView::setupProblems() {
    problemList->setItemDelegate(new ProblemItemDelegate(problemList));
    problemList->setModel(new ProblemModel(problemList));
    problemList->setSelectionMode(QAbstractItemView::SingleSelection);
    problemList->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(problemList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PDFInspectorView::on_problemList_selectionChanged);
    connect(problemList, &QAbstractItemView::clicked, this,
            &PDFInspectorView::on_problemList_itemClicked);
    // Descriptions wrap to the column's width: a new width lays the rows
    // out again.
    connect(problemList->header(), &QHeaderView::sectionResized, problemList,
            [list = problemList](int section) {
                if (section == 0)
                    QMetaObject::invokeMethod(list, "doItemsLayout", Qt::QueuedConnection);
            });
    problemList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(problemList, &QWidget::customContextMenuRequested, this,
            &PDFInspectorView::on_contextMenuOnItemView);
}

void PDFInspectorView::clearProblems() {
    if (ProblemModel* model = problemModelOf(problemList))
        model->clear();
}

void PDFInspectorView::showProblems() {
    if (ProblemModel* model = problemModelOf(problemList))
        model->showProblems(mAnalysis.get());
}

void PDFInspectorView::showDamaged(const QString& text) {
    if (ProblemModel* model = problemModelOf(problemList))
        model->showDamaged(text);
}

void PDFInspectorView::showPasswordProtected() {
    if (ProblemModel* model = problemModelOf(problemList))
        model->showPasswordProtected();
}

void PDFInspectorView::on_problemList_selectionChanged() {
    findSelectedProblem(true);
}

void PDFInspectorView::findSelectedProblem(bool pageChange) {
    const ProblemModel* model = problemModelOf(problemList);
    if (!problemList || !mAnalysis || !model)
        return;
    PreviewFinder finder{AnalysisRecord(mStructure), mCurrentPage, pageChange};
    const QModelIndexList rows = problemList->selectionModel()
                                     ? problemList->selectionModel()->selectedRows()
                                     : QModelIndexList();
    const ProblemItem* item = rows.isEmpty() ? nullptr : model->itemAt(rows.first());
    if (item) {
        // The positions named, gathered first: the items are walked once for
        // all of them, however many the problem names.
        std::set<uint64_t> fonts;
        std::set<uint64_t> colourSpaces;
        std::set<uint64_t> colours;
        for (const ProblemAssociation& a : problemAssociations(*item)) {
            switch (a.kind) {
            case ProblemAssociation::kFont:
                fonts.insert(a.index);
                break;
            case ProblemAssociation::kColourSpace:
                colourSpaces.insert(a.index);
                break;
            case ProblemAssociation::kColour:
                colours.insert(a.index);
                break;
            case ProblemAssociation::kPageItem:
                finder.addItemAt(a.index);
                break;
            }
        }
        finder.addItemsUsing(fonts, colourSpaces, colours);
        if (mPreview) {
            if (const auto limits = problemInkLimits(*item)) {
                mPreview->showInkLimit((*limits)[0], (*limits)[1], (*limits)[2]);
            } else {
                mPreview->setSelectedPlates(QStringList());
                mPreview->showPlates();
            }
            mPreview->setZoomToSelection(problemZoomsToSelection(*item));
        }
    }
    applyFindRequest(finder);
}

void PDFInspectorView::on_problemList_itemClicked(QModelIndex index) {
    const ProblemModel* model = problemModelOf(problemList);
    if (!model || index.model() != model)
        return;
    const ProblemItem* item = model->itemAt(index);
    if (item && item->asksPassword && mDocumentWindow)
        mDocumentWindow->askDocumentPassword();
}

void PDFInspectorView::on_contextMenuOnItemView(QPoint point) {
    auto* view = qobject_cast<QAbstractItemView*>(sender());
    if (!view || !view->model())
        return;
    const QModelIndex index = view->indexAt(point);
    if (!index.isValid())
        return;
    QMenu menu(this);
    QAction* copy = menu.addAction(inspectorText("Copy"));
    QAction* copyAll = menu.addAction(inspectorText("Copy All"));
    const QPoint global = view->viewport()->mapToGlobal(point);
    QAction* chosen = menuChooser() ? menuChooser()(menu, global) : menu.exec(global);
    QString text;
    if (chosen == copy)
        text = index.data(Qt::DisplayRole).toString();
    else if (chosen == copyAll)
        text = problemListText(*view->model());
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}
