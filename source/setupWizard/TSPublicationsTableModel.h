// The publications of one country as the selection window shows them:
// publication, publisher and an "Include?" check box, over the window's
// edited list (the check boxes change it in place). The displayed rows are
// the positions of the records that match every filter word, in list order;
// sorting reorders the edited list itself.
#pragma once

#include "tsdb/source/DBRecords.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

class TSPublicationsTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    TSPublicationsTableModel(std::vector<DBPublisherPublication>& publications, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The check box of column 2 sets the record's include flag.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Column 0 by publication, 1 by publisher (case-insensitive collation),
    // 2 included first (ascending) or last.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setFilterText(const QString& text) { mFilter = text; }
    // Rebuilds the displayed rows from the filter text (a model reset).
    void applyFilter();
    // A reset around nothing: the views read every row again.
    void resetRows();
    // The record of a displayed row; null outside the rows.
    DBPublisherPublication* recordAt(int row);

  signals:
    void aboutToChange();
    void hasChanged();

  private:
    // The names as Qt text, per position of the edited list, for filtering
    // without converting each record per keystroke; rebuilt after a sort.
    void cacheNames();

    std::vector<DBPublisherPublication>& mPublications;
    std::vector<int> mDisplayed;
    QString mFilter;
    std::vector<QString> mPublicationNames, mPublisherNames;
};
