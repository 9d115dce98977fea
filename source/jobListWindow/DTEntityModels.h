// The two item models between the job-list controller and the window's
// table: DTEntityTableModel shows the controller's visible jobs as rows of
// fifteen columns (a status icon, then the ticket data), with titles, tool
// tips and a drag format carrying the jobs' tickets; DTEntityProxyModel
// filters the rows by the search text and sorts them column by column.
// Both read the controller's jobs on every request and store no rows.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>

class DTEntity;
class TSDovetrackController;

// The drag format: one record in the binary form whose "list" holds the
// dragged jobs' tickets.
inline constexpr const char* kTicketMimeType = "application/ts-ticket";

class DTEntityTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kColumns = 15;
    DTEntityTableModel(QObject* parent, TSDovetrackController* controller);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // Makes the views read every row again.
    void resetRows();
    // The column's title ("dovetrack" table), empty for column 0.
    static QString columnTitle(int column);
    // The display text of a job's column.
    static QString columnText(const DTEntity& job, int column);

  private:
    TSDovetrackController* mController;
    QIcon mWorking, mWaiting, mSent, mReturned;
};

class DTEntityProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    DTEntityProxyModel(QObject* parent, TSDovetrackController* controller);

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    TSDovetrackController* mController;
};
