// The details tab of the inspector: the document information of the checked
// file (version, title, producer, creator, creation date), its output
// intents and the history of earlier checks recorded in the file, as lines
// of a tree widget; "Label: value" lines are drawn in two aligned columns.
#pragma once

#include <QStyledItemDelegate>

#include <cstddef>

class QTreeWidget;
class QTreeWidgetItem;
class UDateTime;
class umessage;

class PDFDetailsDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // Labels end at this x, values start at the second; further right when
    // a label would not fit in front of it (fitLabelColumn).
    static constexpr int kLabelRight = 150;
    static constexpr int kValueLeft = 155;

    using QStyledItemDelegate::QStyledItemDelegate;
    int labelRight() const { return mLabelRight; }
    int valueLeft() const { return mLabelRight + (kValueLeft - kLabelRight); }
    // Moves the label column right (never left of kLabelRight) until every
    // bold label of the tree's "Label: value" lines fits between its line's
    // indentation, past the expand arrows, and the column.
    void fitLabelColumn(const QTreeWidget& inTree);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    int mLabelRight = kLabelRight;
};

// Appends a child line with the text as its display value.
QTreeWidgetItem* addDetailLine(QTreeWidgetItem* parent, const QString& text);

// The warning lines of the whole history are bounded: at most this many,
// holding at most this many bytes of text (UTF-8) together. The warnings of
// an entry beyond either are left out, and a last line under its "Shown
// Warnings" says how many.
constexpr int kMaxShownWarningLines = 1000;
constexpr std::size_t kMaxShownWarningBytes = std::size_t(1) << 20;

// Fills the (cleared) tree from a "details" message (none: nothing is
// added), then collapses every item but "PDF Details". Nearby days are
// named against now (the clock when none is given).
void fillDetailsTree(QTreeWidget* tree, const umessage* details, const UDateTime* now = nullptr);
