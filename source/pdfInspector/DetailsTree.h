// The details tab of the inspector: the document information of the checked
// file (version, title, producer, creator, creation date), its output
// intents and the history of earlier checks recorded in the file, as lines
// of a tree widget; "Label: value" lines are drawn in two aligned columns.
#pragma once

#include <QStyledItemDelegate>

class QTreeWidget;
class QTreeWidgetItem;
class UDateTime;
class umessage;

class PDFDetailsDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // Labels end at this x, values start at the second.
    static constexpr int kLabelRight = 150;
    static constexpr int kValueLeft = 155;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Appends a child line with the text as its display value.
QTreeWidgetItem* addDetailLine(QTreeWidgetItem* parent, const QString& text);

// Fills the (cleared) tree from a "details" message (none: nothing is
// added), then collapses every item but "PDF Details". Nearby days are
// named against now (the clock when none is given).
void fillDetailsTree(QTreeWidget* tree, const umessage* details, const UDateTime* now = nullptr);
