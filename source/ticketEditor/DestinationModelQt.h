// The table model of the destination editor's list: one row per destination
// of the ticket, grouped under "GROUP n" header rows when the ticket model
// holds two or more groups, in six columns (Active, Destination, Height,
// Width, Group, Exported). It owns no ticket data: every answer is read from
// the ticket model when asked. The only things it writes are a destination's
// "exported" flag and the ticket model's active group.
//
// Also the size texts of the list and of the size choices, and splitting a
// wide text at separator characters.
#pragma once

#include "utils/string/ustring.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BDestination;
class LookupTicketModel;
class umessage;

class DestinationModelQt : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumnCount = 6;
    enum Column { kActive = 0, kDestination, kHeight, kWidth, kGroup, kExported };

    // listFont is the destination list's font; header rows show it bold.
    DestinationModelQt(QObject* parent, LookupTicketModel* model, const QFont& listFont);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Reports the whole row changed (after a change behind the model's back).
    void notifyRowChanged(int row);
    // Reports every row anew (after the destinations or groups changed).
    void resetRows() {
        beginResetModel();
        endResetModel();
    }

    // Whether Alt is held when an Exported box is ticked (null: the
    // keyboard's state); Alt gives every destination the new state.
    static void setAltKeyQuery(std::function<bool()> query);

  signals:
    void exportedFlagToggled(std::shared_ptr<BDestination> destination);

  private:
    // Sets the exported flag of the destination shown in a row; nothing for
    // a header row or a row without destination.
    void setExported(int row, const std::shared_ptr<umessage>& destination, bool exported);

    LookupTicketModel* mModel;
    QString mTitles[kColumnCount];
    QFont mBoldFont;
};

Q_DECLARE_METATYPE(std::shared_ptr<BDestination>)

// A destination's height or width in the user's unit: empty for 0 or less;
// with its float when that shows as other than 0, else with its bleeds.
QString sizeText(double value, double floatValue, double bleedA, double bleedB);
// The height or width of a size choice: the value when fixed, else "Up to"
// the limit or "Any"; followed by the bleeds when there are any.
QString sizeLimitText(bool fixed, double value, double bleedA, double bleedB, bool hasLimit,
                      double limit);

// The non-empty runs of characters between separators, in order.
std::vector<std::u16string> splitWords(const std::u16string& text,
                                       bool (*isSeparator)(char16_t unit));
