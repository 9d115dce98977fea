#include "pdfInspector/InspectorItemDelegates.h"

#include "widgets/ScreenScale.h"

int inspectorRowHeight(double scale) {
    return int(20 * scale);
}

QSize InspectorRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // All lists of the inspector share the main window's scale.
    size.setHeight(inspectorRowHeight(screenScale(nullptr)));
    return size;
}
