// Item delegates of the inspector's lists (overview, colours, fonts,
// images): the styled size hint with rows 20 pixels high at 96 dpi, growing
// with the scale of the main window.
#pragma once

#include <QStyledItemDelegate>

class InspectorRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The row height at a screen scale: trunc(20 × scale).
int inspectorRowHeight(double scale);

class OverviewItemDelegate : public InspectorRowDelegate {
    Q_OBJECT
  public:
    using InspectorRowDelegate::InspectorRowDelegate;
};

class ColourTableItemDelegate : public InspectorRowDelegate {
    Q_OBJECT
  public:
    using InspectorRowDelegate::InspectorRowDelegate;
};

class FontTableItemDelegate : public InspectorRowDelegate {
    Q_OBJECT
  public:
    using InspectorRowDelegate::InspectorRowDelegate;
};

class ImageTableItemDelegate : public InspectorRowDelegate {
    Q_OBJECT
  public:
    using InspectorRowDelegate::InspectorRowDelegate;
};
