// The overview tab of the inspector view: the tree of colour spaces, fonts
// and images, its selection outlined in the preview, and a click into the
// preview selecting the next row whose resource lies under it.
#include "pdfInspector/InspectorItemDelegates.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/OverviewModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PreviewFinder.h"
#include "widgets/ModelIndexes.h"

#include <QItemSelectionModel>
#include <QTreeView>

void PDFInspectorView::setupOverview() {
    overviewTreeView->setItemDelegate(new OverviewItemDelegate(overviewTreeView));
    overviewTreeView->setModel(new OverviewModel(overviewTreeView));
    overviewTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    overviewTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(overviewTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PDFInspectorView::on_overviewTreeView_selectionChanged);
}

void PDFInspectorView::clearOverview() {
    mItemsOnPage.reset();
    if (OverviewModel* model = overviewModelOf(overviewTreeView))
        model->resetStructure(nullptr);
}

void PDFInspectorView::loadOverview() {
    OverviewModel* model = overviewModelOf(overviewTreeView);
    if (!model)
        return;
    model->resetStructure(structure());
    // The items of each page, sorted out now for the clicks into the
    // preview of every resource tab.
    if (structure())
        mItemsOnPage = itemsOnPageOf(*structure());
    const int lists = model->rowCount();
    for (int i = 0; i < lists; ++i)
        overviewTreeView->expand(viewIndexOf(overviewTreeView, model->index(i, 0)));
}

void PDFInspectorView::on_overviewTreeView_selectionChanged() {
    findOverviewSelectionInPreview(true);
}

void PDFInspectorView::findOverviewSelectionInPreview(bool pageChange) {
    if (!overviewModelOf(overviewTreeView))
        return;
    const QModelIndexList rows = overviewTreeView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    OverviewNode* node = OverviewModel::nodeOf(sourceIndexOf(rows.first()));
    if (!node)
        return;
    PreviewFinder finder(AnalysisRecord(structure()), currentPage(), pageChange);
    switch (node->kind()) {
    case OverviewNode::ColourSpace:
        finder.addColourSpaceItems(static_cast<OverviewColourspaceNode*>(node)->space);
        break;
    case OverviewNode::Font:
        finder.addFontItems(static_cast<OverviewFontNode*>(node)->font);
        break;
    case OverviewNode::Image:
        finder.addItem(static_cast<OverviewImageNode*>(node)->item);
        break;
    default:
        break;
    }
    applyFindRequest(finder);
}

namespace {

// What the rows of the overview ask of an item under the click.
struct OverviewItemFacts {
    const umessage* record;
    int colourSpace;       // its own "colourspace"
    int fillColourSpace;   // "colourspace" of the colour at its "fill"
    int strokeColourSpace; // and at its "stroke"
    int font;
};

int colourSpaceOfColour(const umessage& root, int colour) {
    std::shared_ptr<umessage> entry;
    if (colour < 0 || !root.get_message_ptr("colours", static_cast<uint64_t>(colour), entry) ||
        !entry)
        return -1;
    return RecordFields(entry).intOf("colourspace");
}

} // namespace

void PDFInspectorView::findOverviewRowAt(const tsu::Point2D& point) {
    OverviewModel* model = overviewModelOf(overviewTreeView);
    if (!model || !model->root() || model->root()->childCount() != 3 || !structure())
        return;
    const umessage& root = *structure();
    // The items under the click, gathered once; each row is tested against
    // these few, not against every item of the file.
    std::vector<OverviewItemFacts> under;
    for (const ItemUnderPoint& hit : itemsUnderPoint(*this, mItemsOnPage, point)) {
        const RecordFields fields(hit.item);
        under.push_back({hit.item.record(), fields.intOf("colourspace"),
                         colourSpaceOfColour(root, fields.intOf("fill")),
                         colourSpaceOfColour(root, fields.intOf("stroke")), fields.intOf("font")});
    }
    if (under.empty())
        return;

    QList<QModelIndex> indexes;
    collectModelIndexes(model, indexes);
    const int n = indexes.size();
    const QModelIndexList rows = overviewTreeView->selectionModel()->selectedRows();
    const int start = rows.isEmpty() ? -1 : indexes.indexOf(sourceIndexOf(rows.first()));
    for (int k = 0; k < n; ++k) {
        const QModelIndex candidate = indexes[(start + 1 + k) % n];
        OverviewNode* node = OverviewModel::nodeOf(candidate);
        bool hit = false;
        switch (node ? node->kind() : -1) {
        case OverviewNode::ColourSpace: {
            const int c = colourSpaceIndex(static_cast<OverviewColourspaceNode*>(node)->space);
            for (const auto& item : under)
                hit = hit || (c >= 0 && (item.colourSpace == c || item.fillColourSpace == c ||
                                         item.strokeColourSpace == c));
            break;
        }
        case OverviewNode::Font: {
            const int t = fontIndex(static_cast<OverviewFontNode*>(node)->font);
            for (const auto& item : under)
                hit = hit || (t >= 0 && item.font == t);
            break;
        }
        case OverviewNode::Image: {
            const umessage* image = static_cast<OverviewImageNode*>(node)->item.record();
            for (const auto& item : under)
                hit = hit || item.record == image;
            break;
        }
        default:
            break;
        }
        if (hit) {
            overviewTreeView->setCurrentIndex(viewIndexOf(overviewTreeView, candidate));
            return;
        }
    }
}
