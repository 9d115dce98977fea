// The destination editor of the document window ("jobInfo" in
// TSDocument.ui): the list of the ticket's destinations, a form of fields
// for the selected destination, the lookup table the active field fills,
// and the web view with the info pages. The view owns the ticket model;
// every field edits the ticket through it.
//
// The form is rebuilt only from the event loop, after every view call that
// is running has returned: a database change, a unit change or a reload
// asked while a dialog of the view (booking query, live sync, message box,
// file dialog) serves events waits until that call is over, so no field is
// deleted while its own slot still runs. Changes announced on other threads
// (database, preferences) only post to the view's thread.
//
// Ticket files, dropped files and dropped ticket data above 16 MiB are
// refused; every file that cannot be read is named in the message the user
// sees, and so is a save that failed.
#pragma once

#include "ticketEditor/Bubble.h"
#include "ticketEditor/DestinationModelQt.h"
#include "ticketEditor/FormNavigator.h"
#include "ticketHandling/TicketFiles.h" // kMaxTicketBytes, the largest ticket file read
#include "ticketHandling/TicketRecord.h"

#include <boost/signals2/connection.hpp>

#include <QItemSelection>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class BDestination;
class LookupTicketModel;
class QLabel;
class QScrollArea;
class TSDBAccess;
class TSDBReader;
class ThreadRelay;
class umessage;

// Where the view finds the database: its reader and the access object whose
// change signal it follows. Null functions restore the application's.
void setLookupViewDatabase(std::function<std::shared_ptr<TSDBReader>()> reader,
                           std::function<std::shared_ptr<TSDBAccess>()> access);

// The names of the publications (or, without a publisher in the database,
// of the publishers) that the model's destinations name and the database
// lacks, each once, in destination order. The ticket is not changed.
std::vector<ustring> missingPublicationNames(const LookupTicketModel& model);

class LookupView : public QWidget {
    Q_OBJECT
  public:
    explicit LookupView(QWidget* parent = nullptr);
    ~LookupView() override;

    // Gives the model its ticket and wires the widgets of the form (which
    // must provide every object the view looks up); builds no form yet.
    void setupForm(WTicketT* ticket);
    int currentGroup() const;
    // The splitters under "splitter1" to "splitter3", hexadecimal states.
    void loadExtraState(const umessage& state);
    void saveExtraState(umessage& state) const;
    // Rebuilds the destinations from the ticket and refreshes the list.
    void reloadTicket();
    void showExportedColumn();
    // Whether the ticket may be used now; asks when there are problems.
    bool confirmTicketUse();

    // Reads the files (each at most 16 MiB) and merges their tickets;
    // files that do not read are named to the user. True when merged.
    bool loadTicketFiles(const QStringList& paths);
    // Asks Replace, Append or Cancel when details exist, merges the tickets
    // and selects the destination the merge names; true when merged.
    // problems: what could not be read, named to the user.
    bool askReplaceOrAppend(const std::vector<WTicketT>& tickets,
                            const QStringList& problems = QStringList());
    // Writes the ticket to a path (extension "tsticket"); a failure is
    // shown with the file's name.
    bool saveTicketTo(const QString& path);
    // mode 1: the booking number was edited; 0: a destination stopped
    // being exported. False when the number must be entered again.
    bool checkBooking(const std::shared_ptr<BDestination>& destination, int mode);
    void refreshDestinations(const ustring& identifier);
    // The missing-publication box, once per ticket and set of names.
    void warnMissingPublications();
    // One rebuild of the form after the current turn of the event loop,
    // however often asked; code: the field to focus (the variant without
    // keeps the pending one).
    void scheduleFormReload();
    void scheduleFormReload(const ustring& code);

    LookupTicketModel& ticketModel() const { return *mModel; }
    const FormNavigator::FieldList& fields() const { return mNavigator.fields(); }
    FormField* fieldWithCode(const ustring& code) const { return mNavigator.fieldWithCode(code); }
    FormNavigator& navigator() { return mNavigator; }
    // How often the form was built anew (not counting value reloads).
    int formBuildCount() const { return mBuildCount; }
    const ustring& formKey() const { return mFormKey; }
    bool exportMode() const { return mExportMode; }
    bool reloadPending() const { return mReloadPending; }
    QTableView* destinationListView() const { return destinationList; }
    DestinationModelQt* destinationModel() const { return mListModel; }

  signals:
    void selectNextFormFieldSignal(QString i_ffcode, bool i_backTab);
    void dropUrlsSignal(QStringList);
    void dropTSTicketsSignal(QByteArray);
    void db_is_changed_signal_from_thread();

  private slots:
    void on_addDestinationButton_clicked();
    void on_removeDestinationButton_clicked();
    void on_destinationList_selectionChanged(QItemSelection selected, QItemSelection deselected);
    void toggleEnableGroup(bool checked);
    void on_loadTicket_clicked();
    void on_saveTicket_clicked();
    void on_field_changeAffectingAllFields();
    void on_field_forceRegrouping();
    void on_updateWebView(QString d);
    void handleTabKeyFromFormField(FormField* in_field, bool i_backTab);
    void selectNextFormField(QString i_ffcode, bool i_backTab);
    void trackEditFormFocusChanged(QWidget* old, QWidget* now);
    void deferredUrlsDrop(QStringList paths);
    void deferredTSTicketsDrop(QByteArray data);
    void db_is_changed();
    void toggleExportedFlag();
    void toggleExportedFlagAlt();
    void on_exportedFlag_toggled(std::shared_ptr<BDestination> i_dest);
    void editFormLoadCurrentSelectionDeferred();
    void bubbleEvent(QString i_code);

  public:
    // Public so that a drop can be handed over as the window system would.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Marks a view call: rebuilds and database reloads asked while one runs
    // (from a nested event loop) run after the outermost has returned.
    class ViewCall {
      public:
        explicit ViewCall(LookupView& view);
        ~ViewCall();

      private:
        LookupView& mView;
    };
    friend class ViewCall;

    std::shared_ptr<TSDBReader> reader() const;
    void onPreferenceChanged(const ustring& key);
    void onUserFieldChanged(const ustring& code, bool* answer);
    void runDeferredWork();
    void rebuildForm(const std::vector<std::shared_ptr<umessage>>& definitions,
                     bool withDestination, bool showBleed);
    void addFieldRow(int row, std::shared_ptr<FormField> first, std::shared_ptr<FormField> second,
                     bool enabled, FormNavigator::FieldList& list);
    bool acceptActiveField();
    int selectedRow() const;
    void selectRowQuietly(int row);
    void validateCurrentGroup();
    void resetListModel();
    void updateDestinationStatus();
    void revealSecondPane();
    void showProblems(const QStringList& problems);
    void reloadDestinationsFromDatabase();

    std::unique_ptr<LookupTicketModel> mModel;
    FormNavigator mNavigator;
    WTicketT* mTicket = nullptr;

    QPointer<QWidget> webView;
    QPointer<QScrollArea> scrollArea;
    QPointer<QLabel> destinationListStatus;
    QPointer<QTableView> destinationList;
    QPointer<QTableView> lookupTable;
    QPointer<QWidget> form;
    QPointer<DestinationModelQt> mListModel;

    // The page the web view shows next (empty: the current destination's).
    QString mPendingWebPage;
    bool mWebPagePending = false;
    ustring mPendingFocusCode = "publication";
    ustring mFormKey;
    bool mReloadPending = false;
    bool mClearText = false;
    bool mExportMode = false;
    int mBuildCount = 0;
    // The fields of the form before the last rebuild, released at the next.
    FormNavigator::FieldList mRetiredFields;

    int mCallDepth = 0;
    bool mReloadAfterCall = false;
    bool mDatabaseChangeAfterCall = false;

    // The ticket and names the missing-publication box last showed.
    const umessage* mWarnedTicket = nullptr;
    std::vector<ustring> mWarnedNames;

    std::shared_ptr<ThreadRelay> mRelay;
    boost::signals2::scoped_connection mDatabaseConnection;
    boost::signals2::scoped_connection mPreferenceConnection;
    boost::signals2::scoped_connection mUserFieldConnection;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
