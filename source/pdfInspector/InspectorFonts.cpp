// The font tab of the inspector view: the tree of fonts and their text
// sizes, its selection outlined in the preview, and a click into the
// preview selecting the next size row whose text lies under it.
#include "pdfInspector/FontTableModel.h"
#include "pdfInspector/InspectorItemDelegates.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/OverviewModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PreviewFinder.h"
#include "widgets/ModelIndexes.h"

#include <QItemSelectionModel>
#include <QTreeView>

using namespace FontTable;

void PDFInspectorView::setupFonts() {
    fontsTreeView->setItemDelegate(new FontTableItemDelegate(fontsTreeView));
    fontsTreeView->setModel(new FontTableModel(fontsTreeView));
    fontsTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    fontsTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fontsTreeView->setColumnWidth(0, 170);
    fontsTreeView->setColumnWidth(1, 100);
    fontsTreeView->setColumnWidth(2, 82);
    connect(fontsTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PDFInspectorView::on_fontsTreeView_selectionChanged);
}

void PDFInspectorView::clearFonts() {
    if (FontTableModel* model = fontTableModelOf(fontsTreeView))
        model->setStructure(nullptr);
}

void PDFInspectorView::loadFonts() {
    FontTableModel* model = fontTableModelOf(fontsTreeView);
    if (!model)
        return;
    model->setStructure(structure());
    fontsTreeView->expandAll();
    // "Embedded Subset" and the type names are shown whole; the names of
    // the fonts keep their column and are cut when long.
    fitColumns(fontsTreeView, {{1, 100}, {2, 82}});
}

void PDFInspectorView::on_fontsTreeView_selectionChanged() {
    findFontSelectionInPreview(true);
}

void PDFInspectorView::findFontSelectionInPreview(bool pageChange) {
    if (!fontTableModelOf(fontsTreeView))
        return;
    const QModelIndexList rows = fontsTreeView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    Node* node = FontTableModel::nodeOf(sourceIndexOf(rows.first()));
    PreviewFinder finder(AnalysisRecord(structure()), currentPage(), pageChange);
    if (auto* size = dynamic_cast<SizeNode*>(node))
        finder.addTextItems(size->font()->font, size->size, size->kind, size->colour);
    else if (auto* font = dynamic_cast<FontNode*>(node))
        finder.addFontItems(font->font);
    applyFindRequest(finder);
}

void PDFInspectorView::findFontRowAt(const tsu::Point2D& point) {
    FontTableModel* model = fontTableModelOf(fontsTreeView);
    if (!model || !analysis() || !structure())
        return;
    const umessage& root = *structure();
    // The text items under the click with the row they are listed under,
    // gathered once; each size row is tested against these.
    struct TextUnder {
        int font;
        double size;
        ItemPaint paint;
    };
    std::vector<TextUnder> under;
    for (const ItemUnderPoint& hit : itemsUnderPoint(*this, mItemsOnPage, point))
        if (hit.item.isText())
            under.push_back({RecordFields(hit.item).intOf("font"), hit.item.textSize(),
                             clickPaintOf(root, hit.item)});
    if (under.empty())
        return;

    QList<QModelIndex> indexes;
    collectModelIndexes(model, indexes);
    const int n = indexes.size();
    const QModelIndexList rows = fontsTreeView->selectionModel()->selectedRows();
    const int start = rows.isEmpty() ? -1 : indexes.indexOf(sourceIndexOf(rows.first()));
    for (int k = 0; k < n; ++k) {
        const QModelIndex candidate = indexes[(start + 1 + k) % n];
        auto* size = dynamic_cast<SizeNode*>(FontTableModel::nodeOf(candidate));
        if (!size)
            continue;
        const int font = fontIndex(size->font()->font);
        if (font < 0)
            continue;
        for (const TextUnder& text : under) {
            if (text.font == font && text.size == size->size && text.paint.kind == size->kind &&
                text.paint.colour == size->colour) {
                fontsTreeView->setCurrentIndex(viewIndexOf(fontsTreeView, candidate));
                return;
            }
        }
    }
}
