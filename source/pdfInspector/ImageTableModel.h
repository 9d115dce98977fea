// The image tab's table: one row per image item of a check run's structure
// record, in list order, with five columns (name, resolution, ink weight,
// compression, colour space), and the proxy that sorts it.
#pragma once

#include "app/AnalysisRecord.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>
#include <vector>

struct ImageTableRow {
    AnalysisPageItem item;
    QString name;       // display name, " (x3)" when placed three times
    int resolution = 0; // the smaller resolution; kNoResolution when absent
    bool mask = false;
    int inkWeight = -1;
    QString compression; // short name of the first filter, "-" without
    QString colourSpaceName;
    AnalysisColourSpace colourSpace;
};

class ImageTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The value the proxy sorts the resolution column by: the number, an
    // absent resolution after every number.
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit ImageTableModel(QObject* parent = nullptr);

    // Replaces every row inside one model reset (null: no rows).
    void setStructure(std::shared_ptr<const umessage> structure);
    const std::shared_ptr<const umessage>& structure() const { return mStructure; }
    bool rowAt(int row, ImageTableRow& out) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    QString mHeaders[5];
    std::vector<ImageTableRow> mRows;
    std::shared_ptr<const umessage> mStructure;
};

// Names and weights in natural order of their texts, resolutions by value
// (absent last), the other columns as the proxy compares them.
class ImageTableSortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
