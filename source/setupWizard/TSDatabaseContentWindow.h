// The setup wizard's choice, country by country, of what the local database
// holds: nothing, all publications, or a selection made in the publication
// selection window. The country list is read on a worker thread behind a
// busy indicator; choices stay in the window's list until the page stores
// them, except a selection, which is stored when its window closes.
#pragma once

#include "tsdb/source/DBRecords.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class QLabel;
class QRadioButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class QtBusyLabelPair;
class TSDatabaseContentWindow;
class WizardDatabase;

// What the window needs of the wizard page that holds it.
class DatabaseContentPage {
  public:
    virtual ~DatabaseContentPage() = default;
    // The database being set up; null when the wizard has none.
    virtual WizardDatabase* databaseUpdater() = 0;
    virtual void enableNextButton(bool enable) = 0;
    // A failure to show (the error's text, a second text).
    virtual void on_show_exception(const QString& text, const QString& detail) = 0;
};

// The countries in list order: name and what is included of each.
class TSCountryTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TSCountryTableModel(TSDatabaseContentWindow* window);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void resetRows();

  signals:
    void aboutToChange();
    void hasChanged();

  private:
    TSDatabaseContentWindow* mWindow;
};

class TSDatabaseContentWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TSDatabaseContentWindow(QWidget* parent = nullptr);
    ~TSDatabaseContentWindow() override;

    // Wires the window to its page and its form's controls; once, after
    // the form is loaded.
    void attachToPage(DatabaseContentPage* page);
    // Shows where the database lies and the last synchronisation, and reads
    // the country list again (behind the busy indicator).
    void startFetch(const QString& lastSync);
    // Returns when no reading runs.
    void waitForFetch();
    // The countries with the choices as the user left them.
    const std::vector<DBCountry>& countries() const { return mCountries; }
    virtual void refresh();
    // Where the current country lies in the list; -1 without one.
    int currentCountryIndex() const;
    QTableView* tableView() const { return mTable; }

  signals:
    void show_exception(const QString& text, const QString& detail);
    void hasList();

  public slots:
    void on_fetchCountriesThread_hasList();
    void on_radiobutton_clicked();
    void on_currentselection_changed(const QModelIndex& in_current, const QModelIndex& previous);
    void on_selectPublicationsPushButton_clicked();
    void on_selectPublication_finished(int result);

  private:
    void fetchCountries(WizardDatabase* database);
    void selectCurrentRow();
    // The radio buttons name the current country and check its choice.
    void showCurrentChoice();

    DatabaseContentPage* mPage = nullptr;
    QRadioButton* mNone = nullptr;
    QRadioButton* mAll = nullptr;
    QRadioButton* mSelected = nullptr;
    QLabel* mDatabasePath = nullptr;
    QLabel* mLastSync = nullptr;
    QStackedWidget* mStack = nullptr;
    QTableView* mTable = nullptr;
    QtBusyLabelPair* mBusy = nullptr;
    TSCountryTableModel* mModel = nullptr;
    QSortFilterProxyModel* mProxy = nullptr;
    ustring mCurrentCode;
    std::vector<DBCountry> mCountries;
    // Written by the reading thread only, taken over on the GUI thread.
    std::vector<DBCountry> mFetched;
    std::mutex mFetchMutex;
    std::condition_variable mFetchDone;
    bool mFetching = false;
    // A complete list waits in mFetched.
    bool mFetchedReady = false;
    std::thread mFetchThread;

    friend class TSCountryTableModel;
};
