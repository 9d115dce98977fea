// The dialog in which the user chooses which publications of one country
// the local database holds: a filterable, sortable table with a check box
// per publication that applies to every selected row at once, and counts of
// the publications, the displayed ones and the chosen ones. It writes
// nothing itself: whoever opened it stores the edited list (accepted) or
// the list as first loaded (any other ending).
#pragma once

#include "tsdb/source/DBRecords.h"

#include <QDialog>
#include <QTableView>

#include <unordered_set>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class TSPublicationsTableModel;
class WizardDatabase;

// A click on a check box (column 2) or on empty space leaves the selection
// as it is.
class TSPublicationsTableView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

class TSSelectedPublicationsWindow : public QDialog {
    Q_OBJECT
  public:
    explicit TSSelectedPublicationsWindow(QWidget* parent = nullptr);

    // Looks up the form's controls and connects them.
    void findControls();
    // Reads the country's publications (a server query, behind the
    // long-operation window with Cancel) and sets up the table. False when
    // the reading failed (the user has been told) or was cancelled.
    bool loadPublications(WizardDatabase& database, const DBCountry& country,
                          const ustring& countryName);

    const std::vector<DBPublisherPublication>& editedList() const { return mEdited; }
    const std::vector<DBPublisherPublication>& loadedList() const { return mLoaded; }
    const ustring& countryCode() const { return mCountryCode; }
    TSPublicationsTableModel* model() const { return mModel; }
    QTableView* tableView() const { return mTable; }

  signals:
    void isDirty(bool dirty);
    void dismissSelectPublication(ustring inCountryCode,
                                  std::vector<DBPublisherPublication> i_publicationList);

  public slots:
    void on_filter_textChanged(const QString& in_text);
    void on_model_dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void on_model_aboutToChange();
    void on_model_hasChanged();
    void on_tableView_selectionChanged();

  private:
    void setUpTable();
    void updateCounts();

    std::vector<DBPublisherPublication> mLoaded;
    std::vector<DBPublisherPublication> mEdited;
    TSPublicationsTableModel* mModel = nullptr;
    ustring mCountryCode;
    QTableView* mTable = nullptr;
    QLabel* mTitle = nullptr;
    QLabel* mNumPubs = nullptr;
    QLabel* mNumShown = nullptr;
    QLabel* mNumSelected = nullptr;
    QLineEdit* mFilter = nullptr;
    QStackedWidget* mStack = nullptr;
    QDialogButtonBox* mButtons = nullptr;
    // The publications selected before a rebuild, found again after it.
    std::unordered_set<DBID> mSavedSelection;
};
