// The colour tab of the inspector view: the tree of colour spaces with
// their shadings, colours and pattern colours, its selection outlined in
// the preview, and a click into the preview selecting the next colour row
// that paints what lies under it.
#include "pdfInspector/ColourTableModel.h"
#include "pdfInspector/InspectorItemDelegates.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/OverviewModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PreviewFinder.h"
#include "widgets/ModelIndexes.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

// Joins the colour tree to its model and to the preview in both directions. Loading hands
// structure() to the model, and a selection change turns the selected node into a PreviewFinder
// request. A click works the other way: it makes a matching row current, and the selection signal
// then sends that row's request as well. Setup has to come first, because the later methods take
// the model from the tree and return if they get none.
void PDFInspectorView::setupColours() {
    colourTreeView->setItemDelegate(new ColourTableItemDelegate(colourTreeView));
    colourTreeView->setModel(new ColourTableModel(colourTreeView));
    colourTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    colourTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    colourTreeView->setColumnWidth(0, 250);
    colourTreeView->setColumnWidth(1, 100);
    // Connected after setModel, because setModel gives the tree a new selection model; a
    // connection made earlier would stay with the old one.
    connect(colourTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PDFInspectorView::on_colourTreeView_selectionChanged);
}

void PDFInspectorView::clearColours() {
    if (ColourTableModel* model = colourTableModelOf(colourTreeView))
        model->resetStructure(nullptr);
}

void PDFInspectorView::loadColours() {
    ColourTableModel* model = colourTableModelOf(colourTreeView);
    if (!model)
        return;
    model->resetStructure(structure());
    const int spaces = model->rowCount();
    for (int i = 0; i < spaces; ++i)
        colourTreeView->expand(viewIndexOf(colourTreeView, model->index(i, 0)));
}

void PDFInspectorView::on_colourTreeView_selectionChanged() {
    findColourSelectionInPreview(true);
}

void PDFInspectorView::findColourSelectionInPreview(bool pageChange) {
    if (!colourTableModelOf(colourTreeView))
        return;
    const QModelIndexList rows = colourTreeView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    ColourTableNode* node = ColourTableModel::nodeOf(sourceIndexOf(rows.first()));
    if (!node)
        return;
    PreviewFinder finder(AnalysisRecord(structure()), currentPage(), pageChange);
    switch (node->kind()) {
    case ColourTableNode::ColourSpace:
        finder.addColourSpaceItems(node->as<AnalysisColourSpace>());
        break;
    case ColourTableNode::Shading:
        finder.addShadingItems(node->as<AnalysisShading>());
        break;
    case ColourTableNode::Colour:
    case ColourTableNode::PatternColour:
        finder.addColourItems(node->as<AnalysisColour>());
        break;
    // A node of another kind adds nothing, yet the request below is still applied.
    default:
        break;
    }
    applyFindRequest(finder);
}

void PDFInspectorView::findColourRowAt(const tsu::Point2D& point) {
    ColourTableModel* model = colourTableModelOf(colourTreeView);
    if (!model || !structure())
        return;
    // The fill and stroke colours of the items under the click, gathered
    // once; each row is tested against these.
    std::vector<std::pair<int, int>> under;
    for (const ItemUnderPoint& hit : itemsUnderPoint(*this, mItemsOnPage, point)) {
        const RecordFields fields(hit.item);
        under.emplace_back(fields.intOf("fill"), fields.intOf("stroke"));
    }
    if (under.empty())
        return;

    QList<QModelIndex> indexes;
    collectModelIndexes(model, indexes);
    const int n = indexes.size();
    const QModelIndexList rows = colourTreeView->selectionModel()->selectedRows();
    // With no selection start is -1, so the search begins at entry 0.
    const int start = rows.isEmpty() ? -1 : indexes.indexOf(sourceIndexOf(rows.first()));
    for (int k = 0; k < n; ++k) {
        // Begins after the selected row and wraps round, trying that row last: with n = 5 and
        // start = 3 the order is 4, 0, 1, 2, 3. Repeated clicks on one spot therefore step through
        // the matching rows. With n = 0 the loop is not entered, so the remainder is never taken
        // by zero.
        const QModelIndex candidate = indexes[(start + 1 + k) % n];
        ColourTableNode* node = ColourTableModel::nodeOf(candidate);
        if (!node || node->kind() != ColourTableNode::Colour)
            continue;
        // A colour that is not in "colours" (a shading's stop) never hits.
        const int c = colourIndex(node->as<AnalysisColour>());
        if (c < 0)
            continue;
        for (const auto& colours : under) {
            if (colours.first == c || colours.second == c) {
                // Making the row current also selects it, and selectionChanged then runs
                // findColourSelectionInPreview.
                colourTreeView->setCurrentIndex(viewIndexOf(colourTreeView, candidate));
                return;
            }
        }
    }
}
