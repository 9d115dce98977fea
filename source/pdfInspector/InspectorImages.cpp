// The image tab of the inspector view: the sortable table of images, the
// details of the selected one, its placements outlined in the preview, and
// a click into the preview selecting the next image under it.
#include "app/ColourSpaceName.h"
#include "pdfInspector/ImageTableModel.h"
#include "pdfInspector/InspectorItemDelegates.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/OverviewModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PreviewFinder.h"
#include "utils/string/UstringQt.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

#include <unordered_set>

using namespace umessage_details;

// Shows the image model through a sorting proxy, so a row number in the view differs from one in
// the model and has to be mapped with sourceIndexOf or viewIndexOf. Selecting a row fills the
// detail labels from its ImageTableRow and then asks the preview to outline that item. A click in
// the preview looks for a model row whose record lies under the point and makes it current, which
// leads back through the same selection path. Setup must run before loading, since the model is
// reached through the view.
void PDFInspectorView::setupImages() {
    imageTableView->setItemDelegate(new ImageTableItemDelegate(imageTableView));
    auto* model = new ImageTableModel(imageTableView);
    auto* proxy = new ImageTableSortFilterProxyModel(imageTableView);
    proxy->setSourceModel(model);
    proxy->setDynamicSortFilter(true);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    imageTableView->setModel(proxy);
    imageTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    imageTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {120, 48, 58, 38, 90};
    for (int i = 0; i < 5; ++i)
        imageTableView->setColumnWidth(i, widths[i]);
    // No header is cut ("Comp" is wider than its column in most fonts).
    fitColumns(imageTableView, {{1, 48}, {2, 58}, {3, 38}, {4, 90}});
    // Enabling sorting sorts at once by whatever column the header has marked, so the next line
    // sets the starting order explicitly: column 0, ascending.
    imageTableView->setSortingEnabled(true);
    imageTableView->sortByColumn(0, Qt::AscendingOrder);
    connect(imageTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PDFInspectorView::on_imageTableView_selectionChanged);
}

void PDFInspectorView::clearImages() {
    if (ImageTableModel* model = imageTableModelOf(imageTableView))
        model->setStructure(nullptr);
    // The labels are emptied directly, because a selection model that is reset along with its
    // model emits no selectionChanged.
    clearImageDetails();
}

void PDFInspectorView::loadImages() {
    if (ImageTableModel* model = imageTableModelOf(imageTableView))
        model->setStructure(structure());
    // Fitted again because the rows have just changed; column 0 is not in the list.
    fitColumns(imageTableView, {{1, 48}, {2, 58}, {3, 38}, {4, 90}});
}

void PDFInspectorView::clearImageDetails() {
    for (QLabel* label :
         {dpiLabel, colourspaceLabel, bitsPerComponentsLabel, overprintLabel, angleLabel, sizeLabel,
          filtersLabel, interpolateLabel, customScreenLabel, customTransferLabel})
        if (label)
            label->setText(QString());
}

void PDFInspectorView::on_imageTableView_selectionChanged() {
    showImageDetails(true);
}

namespace {

void setLabel(QLabel* label, const QString& text) {
    if (label)
        label->setText(text);
}

// "8 x 3 components (millions of colours)"; empty without a colour space or
// a depth. A product of depth and components below 1 names no colours.
QString componentsText(const ImageTableRow& row) {
    const int bits = row.item.bitsPerComponent();
    if (row.colourSpace.empty() || bits <= 0)
        return QString();
    if (row.mask)
        return inspectorText("1 (imagemask)");
    // An indexed pixel is a single palette index, so it counts as one component whatever the base
    // space has. A missing "numComponents" counts as 0, which makes the depth 0 and leaves the
    // colours unnamed.
    const int components = row.colourSpace.family() == "Indexed"
                               ? 1
                               : RecordFields(row.colourSpace).intOf("numComponents", 0);
    // Multiplied in 64 bits so that large record values cannot overflow an int. For example, 8
    // bits x 3 gives 24 and "millions", 16 x 1 gives 16 and "thousands", and 8 x 1 gives 8 and
    // "256 colours". The shift below sees depths from 1 to 8, so it stays at or under 256.
    const int64_t depth = int64_t(bits) * components;
    QString colours;
    if (depth >= 20)
        colours = inspectorText("millions of colours");
    else if (depth >= 9)
        colours = inspectorText("thousands of colours");
    else if (depth >= 1)
        colours = inspectorText("%0 colours").replace("%0", QString::number(1 << depth));
    if (colours.isEmpty())
        return inspectorText("%0 x %1 components")
            .replace("%0", QString::number(bits))
            .replace("%1", QString::number(components));
    return inspectorText("%0 x %1 components (%2)")
        .replace("%0", QString::number(bits))
        .replace("%1", QString::number(components))
        .replace("%2", colours);
}

// "90 deg." and, when skewed, "   Skew:12.5 deg."; "?" without a placement.
QString angleText(const AnalysisPageItem& item) {
    tsu::Matrix2D placement;
    // Placement 0 alone is read, so an image placed several times shows the angle of its first
    // placement.
    if (!item.placement(0, placement))
        return QStringLiteral("?");
    const QString degrees = inspectorText("deg.");
    QString text = toQString(ustring::from_double(placement.rotation_degrees(), 1)) +
                   QStringLiteral(" ") + degrees;
    ustring skew;
    // The skew part depends on what assign_double returns; when that is false the text ends after
    // the rotation.
    if (skew.assign_double(placement.skew_degrees(), 1))
        text += QStringLiteral("   ") + inspectorText("Skew") + QStringLiteral(":") +
                toQString(skew) + QStringLiteral(" ") + degrees;
    return text;
}

} // namespace

void PDFInspectorView::showImageDetails(bool pageChange) {
    // Emptied before the early returns, so that with no selection or an unreadable row the labels
    // do not go on showing the previous image.
    clearImageDetails();
    ImageTableModel* model = imageTableModelOf(imageTableView);
    if (!model)
        return;
    const QModelIndexList rows = imageTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    ImageTableRow row;
    // The selected index belongs to the sorted view, while rowAt counts in the model, hence the
    // mapping.
    if (!model->rowAt(sourceIndexOf(rows.first()).row(), row) || !model->structure())
        return;
    const AnalysisPageItem& item = row.item;
    const RecordFields fields(item);
    const QString yes = inspectorText("Yes");
    const QString no = inspectorText("No");

    const int h = item.horizontalResolution();
    const int v = item.verticalResolution();
    // Equal resolutions are shown once, different ones as x and y. The two-argument arg() fills
    // both places in one pass, so a percent sign in the first text is not taken for a marker.
    setLabel(dpiLabel,
             h == v ? resolutionText(h)
                    : QStringLiteral("x:%1  y:%2").arg(resolutionText(h), resolutionText(v)));
    setLabel(colourspaceLabel, row.colourSpaceName);
    setLabel(bitsPerComponentsLabel, componentsText(row));
    setLabel(overprintLabel, item.overprint() ? yes : no);
    setLabel(angleLabel, angleText(item));
    setLabel(sizeLabel,
             QStringLiteral("x:%1  y:%2").arg(item.pixelWidth()).arg(item.pixelHeight()));
    QStringList filters;
    uint64_t count = 0;
    const umessage* record = item.record();
    // The field is checked for a string at index 0 before it is counted; without one the label
    // gets an empty text. An entry that cannot be read is left out of the joined list.
    if (record->contains("filters", type_string, 0) && record->value_count("filters", count)) {
        for (uint64_t i = 0; i < count; ++i) {
            ustring filter;
            if (record->get_string("filters", i, filter))
                filters << toQString(filterShortName(filter));
        }
    }
    setLabel(filtersLabel, filters.join(QStringLiteral(", ")));
    setLabel(interpolateLabel, fields.boolOf("interpolate") ? yes : no);
    setLabel(customScreenLabel, fields.boolOf("customScreen") ? yes : no);
    setLabel(customTransferLabel, fields.boolOf("customTransfer") ? yes : no);

    PreviewFinder finder(AnalysisRecord(structure()), currentPage(), pageChange);
    finder.addItem(item);
    applyFindRequest(finder);
}

void PDFInspectorView::findImageRowAt(const tsu::Point2D& point) {
    ImageTableModel* model = imageTableModelOf(imageTableView);
    if (!model)
        return;
    // Rows are matched by the address of their record, not by content, so two images with equal
    // properties remain distinct.
    std::unordered_set<const umessage*> under;
    for (const ItemUnderPoint& hit : itemsUnderPoint(*this, mItemsOnPage, point))
        under.insert(hit.item.record());
    if (under.empty())
        return;
    // Source order (the order of "pageItems"), whatever the table's sort.
    const int n = model->rowCount();
    const QModelIndexList rows = imageTableView->selectionModel()->selectedRows();
    const int start = rows.isEmpty() ? -1 : sourceIndexOf(rows.first()).row();
    ImageTableRow row;
    for (int k = 0; k < n; ++k) {
        // Goes on from the model row after the selected one and tries that row last: with n = 4
        // and start = 2 the order is 3, 0, 1, 2. Without a selection start is -1 and row 0 comes
        // first.
        const int candidate = (start + 1 + k) % n;
        if (model->rowAt(candidate, row) && under.count(row.item.record())) {
            // The model index is mapped back to the sorted view; the selection change this causes
            // fills the labels through showImageDetails.
            imageTableView->setCurrentIndex(
                viewIndexOf(imageTableView, model->index(candidate, 0)));
            return;
        }
    }
}
