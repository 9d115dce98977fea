// The box table of the inspector: the page boxes of one page (media, crop,
// art, trim and bleed box) with their four edges, height and width in a
// length unit, either absolute or relative to a reference box, and the
// delegate that writes each box's name above its left value.
#pragma once

#include "utils/geom/Matrix2D.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStyledItemDelegate>
#include <QVector>

#include <array>

class umessage;

struct BoxRow {
    QString name;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return std::min(x, x + width); }
    double right() const { return std::max(x, x + width); }
    double bottom() const { return std::min(y, y + height); }
    double top() const { return std::max(y, y + height); }
};

class BoxTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kLeft = 0, kRight, kBottom, kTop, kHeight, kWidth, kColumnCount };
    // No column is shown with more decimals than this.
    static constexpr int kMaxDecimals = 6;

    explicit BoxTableModel(QObject* parent = nullptr);

    // Appends a row and marks the decimals stale (the model is reset).
    void addBox(double x, double y, double width, double height, const QString& name);
    // Removes every row; the unit and the reference stay.
    void clearRows();
    // Absolute values, or edges relative to the reference box: positive
    // where a box reaches beyond the reference on that side.
    void setRelative(bool relative, double top = 0, double left = 0, double bottom = 0,
                     double right = 0);
    // A unit index as UUnits numbers them (an index outside is millimetres).
    void setUnit(int unitIndex);
    int unit() const { return mUnit; }
    bool relative() const { return mRelative; }
    // Tells the views that everything changed.
    void reset();

    const BoxRow* boxAt(int row) const;

    // The value in the model's unit with that many decimals, trailing zeros
    // dropped, the unit's short name appended; a "+" in front of a positive
    // relative edge. A non-finite value reads "–".
    QString formatLength(int decimals, double points, bool edge) const;
    // The decimals of each column: the unit's own, more where two different
    // values of the column would read the same (at most kMaxDecimals).
    void updateDecimals() const;
    int decimals(int column) const;
    // The number a cell shows, in points (relative when relative is on).
    double cellValue(const BoxRow& row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    bool mRelative = false;
    double mRefTop = 0;
    double mRefLeft = 0;
    double mRefBottom = 0;
    double mRefRight = 0;
    int mUnit = 2;
    QVector<BoxRow> mRows;
    std::array<QString, kColumnCount> mHeaders;
    mutable bool mDecimalsStale = true;
    mutable std::array<int, kColumnCount> mDecimals{};
};

class QTableView;

class TableBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A left cell is wide enough for its box's bold name too.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Sets a table view up as the inspector shows the boxes: a box model and
// the delegate, one row selected at a time, rows two lines high, each column
// as wide as its contents and the last one taking the rest of the view.
void setUpBoxTable(QTableView& view);

// The five page boxes in table order, their "Relative to" choice data.
enum PageBox { kMediaBox = 0, kCropBox, kArtBox, kTrimBox, kBleedBox, kPageBoxCount };
constexpr int kFirstBoundsChoiceData = 2; // media box; crop 3, art 4, trim 5, bleed 6

// The boxes of one page message: each box's four numbers (x, y, width,
// height, points) and whether the page holds it. A box stored with fewer
// than four finite numbers is absent and takes the crop box's numbers (the
// crop box the media box's). valid is false without a complete media box.
struct PageBoxes {
    bool valid = false;
    std::array<std::array<double, 4>, kPageBoxCount> numbers{};
    std::array<bool, kPageBoxCount> present{};
};
PageBoxes readPageBoxes(const umessage& page);

// The record key and the row name ("PDFInspector" text) of a box.
const char* pageBoxKey(int box);
QString pageBoxName(int box);

// The "Relative to … Box" entries a page offers, with their choice data:
// none without a media box, else the media box and each further box present.
struct BoundsChoice {
    QString text;
    int data = 0;
};
QVector<BoundsChoice> boundsChoices(const umessage* page);

// Refills the model from a page message (none: the table stays empty):
// the reference is a choice's data (0 absolute, 2–6 a box), the unit a
// UUnits index.
void fillBoxTable(BoxTableModel& model, const umessage* page, int reference, int unit);

// The placement that maps the unit square onto the box: from its left and
// bottom edges, whatever the signs of the stored width and height.
tsu::Matrix2D boxPlacement(const BoxRow& row);
