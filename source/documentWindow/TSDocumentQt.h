// The document window: the view of one TSDocument in the desktop program.
// A tab widget holds the ticket editor (always the first tab) and up to two
// inspectors, "Original" for the input file and "Optimised" for the fixed
// file; under it a button box offers the commands that the document's
// state and the current tab allow. The window runs the document's jobs on
// the application's job dispatcher, shows their progress, answers the
// document's questions with boxes and dialogs, prints hard proofs and
// saves the HTML report.
//
// The window owns its document (closing the window deletes it). Nothing
// here ever waits on the GUI thread for a running job: Cancel, a new job,
// closing and destruction ask the job to stop and go on; the window shows
// "Cancelling" until the job has ended, and a window closed while its job
// still runs is hidden and goes when the job has ended.
#pragma once

#include "app/TSDocument.h"
#include "documentWindow/DocumentWindowTables.h"
#include "pdfInspector/PDFInspectorView.h"

#include <boost/signals2/connection.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LookupView;
class QAction;
class QDialogButtonBox;
class QMdiSubWindow;
class QPushButton;
class QTabWidget;
class ThreadRelay;

namespace printServiceUtils {
class PrintDialog;
}

class TSDocumentQt : public QWidget, public TSDocumentInterface, public InspectorDocumentWindow {
    Q_OBJECT

  public:
    explicit TSDocumentQt(QWidget* parent = nullptr);
    ~TSDocumentQt() override;

    // Loads TSDocument.ui for the document and sets the window up; the
    // window is not shown. Null, with the reason in *failure, when the form
    // is missing, unreadable or does not give a window.
    static TSDocumentQt* loadForm(TSDocument& document, std::string* failure = nullptr);

    // ---- TSDocumentInterface -------------------------------------------------
    void destroyView() override;
    void showWindow() override;
    void stateChanged(int state) override;
    void runJob(const std::shared_ptr<TSAsyncJob>& job) override;
    void setColourProfiles(const std::array<UFileSpecCore, 3>& workingProfiles,
                           const std::array<UFileSpecCore, 2>& outputProfiles) override;
    void showInputFile(const UFileSpecCore& input, bool allDestinationsMono,
                       bool applyOutputProfile) override;
    void showFixedFile(const UFileSpecCore& fixed, bool allDestinationsMono) override;
    void setTitle(const ustring& title) override;
    void showDistillingFile(const UFileSpecCore& file, bool allDestinationsMono) override;
    bool askReplaceAccepted() override;
    int askExportWrongSize() override;
    bool askPageRange(BPageRangeList& labelRanges, BPageRangeAbsoluteList& absoluteRanges,
                      int currentPage, bool selectionBasedExport) override;
    bool reportDestinationGroups(int groupCount) override;
    void askRetryUpload(const ustring& message, bool retryPossible) override;
    bool runSoftProof(const std::shared_ptr<umessage>& information) override;
    void chooseAcceptFolder(UFileSpecCore& folder) override;
    bool warnPageSplit() override;
    void notifyFileSent() override;
    void notifyLeftOnHold() override;
    bool askAcceptAs(ustring& outputName, UFileSpecCore& folder, bool sending, bool askForFolder,
                     bool forcedOnHold, bool* notOnHold, int nameLengthLimit,
                     bool anyCharacterAllowed) override;
    void askTestCaseName(ustring& name) override;
    void postDeferred() override;

    // ---- InspectorDocumentWindow ---------------------------------------------
    ustring documentPassword() const override;
    // Asks for the document's password without waiting; a given password
    // starts a new check.
    void askDocumentPassword() override;

    // ---- what the window shows (tests and tools read it) ---------------------
    TSDocument* document() const { return controller; }
    QTabWidget* tabWidget() const { return topTabWidget; }
    LookupView* ticketEditor() const { return jobInfo; }
    PDFInspectorView* originalView() const { return inputView; }
    PDFInspectorView* optimisedView() const { return fixedView; }
    QDialogButtonBox* buttons() const { return buttonBox; }
    const std::vector<int>& tabKindList() const { return tabKinds; }
    // The kind of the current tab (0: none).
    int currentTabKind() const;
    // The button of that kind, or null.
    QPushButton* buttonOfKind(int kind) const;
    // The button of that kind while it is enabled, or null.
    QPushButton* enabledButtonOfKind(int kind) const;
    // The entries the last button update laid out.
    const std::vector<docwindow::ButtonEntry>& buttonEntries() const { return mButtonEntries; }
    bool modalBoxIsOpen() const { return modalBoxOpen; }
    std::shared_ptr<TSAsyncJob> currentJob() const { return runningJob.lock(); }
    // A cancel was asked and the job has not ended yet.
    bool cancelling() const;
    // Closed while its job ran: hidden until the job has ended.
    bool closePending() const { return mCloseWhenJobEnds; }
    const umessage& inspectorExtraState() const { return inspectorState; }

    // ---- seams of the desktop program, tests and tools -----------------------
    // Whether the service user sends (user-type bit 1); the default asks the
    // application's database. Null restores the default.
    using SendingUserSource = std::function<bool()>;
    static SendingUserSource setSendingUserSource(SendingUserSource source);
    // The print dialog of hard proofs; the default is the system's.
    using PrintDialogMaker = std::function<std::unique_ptr<printServiceUtils::PrintDialog>()>;
    static PrintDialogMaker setPrintDialogMaker(PrintDialogMaker maker);
    // When set, hard proofs are written as PDF files into this folder
    // (proof1.pdf, proof2.pdf, ...) instead of going to the printer.
    static void setProofOutputFolder(const QString& folder);
    // Whether the form's web views are real ones (default) or plain widgets
    // (a real one needs the web engine and a display).
    static void setRealWebViews(bool real);
    // What a failed hard proof showed last (tests).
    QString lastProofFailure() const { return mProofFailure; }
    // Told of every state change once the window has followed it, also of
    // the states that change nothing here (tools compare the window with
    // its tables). Null removes it; answers the previous one.
    using StateWatcher = std::function<void(TSDocumentQt& window, int state)>;
    static StateWatcher setStateWatcher(StateWatcher watcher);

  signals:
    // Each state the document tells the window of, in order, before the
    // window follows it (tests and tools watch the road through it).
    void stateShown(int state);
    void job_progress_fromThread(int done, int total);
    void useTicketWithPDF(QString i_path);

  public slots:
    // Closes the enclosing document-area sub-window, or the window itself.
    void closeWindow() override;
    void on_checkButton_clicked();
    void on_recheckButton_clicked();
    void on_useTicket_clicked();
    void on_useTicket_dropped(QString i_path);
    void on_acceptOrSendButton_clicked();
    void on_acceptOrSendAsButton_clicked();
    void on_softProofButton_clicked();
    void on_proofButton_clicked();
    void on_optimiseButton_clicked();
    void on_tabWidget_currentChanged();
    void on_cancelButton_clicked();
    void on_showOptimisedButton_clicked();
    void on_export_clicked();
    void on_save_clicked();
    void on_createLayout_clicked();
    // File > Check and File > Optimise press the button of that name; each
    // is enabled only while the window shows its button enabled.
    void check();
    void updateCheck(QAction* io_Action);
    void optimise();
    void updateOptimise(QAction* io_Action);
    void save();
    void updateSave(QAction* io_Action);
    void saveAs();
    void updateSaveAs(QAction* io_Action);
    void saveReport();
    void updateSaveReport(QAction* io_Action);
    void showOverview();
    void updateShowOverview(QAction* io_Action);
    void showColourInformation();
    void updateShowColourInformation(QAction* io_Action);
    void showFontInformation();
    void updateShowFontInformation(QAction* io_Action);
    void showImageInformation();
    void updateShowImageInformation(QAction* io_Action);
    void showMoreInformation();
    void updateShowMoreInformation(QAction* io_Action);
    void expandAllLists();
    void updateExpandAllLists(QAction* io_Action);
    void collapseAllLists();
    void updateCollapseAllLists(QAction* io_Action);
    void previousPage();
    void updatePreviousPage(QAction* io_Action);
    void nextPage();
    void updateNextPage(QAction* io_Action);
    void showHelp();

  private slots:
    void jobProgress(int done, int total);
    void on_reportSendError_finished(int result);
    void on_noJobsToBeExported_finished(int result);
    void on_chooseSaveReport_finished(int i_result);
    void validateLookupDeferred();

  public:
    Q_INVOKABLE void loadExtraState(QString i_extra);
    Q_INVOKABLE QString saveExtraState();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void setupForm();
    void rebuildTabs();
    void selectTabKind(int kind);
    void updateTabsEnabled();
    void updateButtons();
    PDFInspectorView* createInspector();
    void removeInputView();
    void removeFixedView();
    void showHeader(PDFInspectorView* view);
    void setAnalysisOn(PDFInspectorView* view, const umessage& report);
    // Cancels the running job without waiting; with dropCompletion the job's
    // completion never runs (a job replaced by a new one).
    void stopRunningJob(bool dropCompletion);
    void jobEnded(TSAsyncJob* job);
    // Moves the queued job to the front of its queue.
    void prioritiseJob();
    // Inside a document area: follows which sub-window the area activates.
    void followSubWindowActivation();
    bool inspectorTabCurrent() const;
    bool deliveryTabRule() const;
    bool sendingUser() const;
    docwindow::DeliveryFacts deliveryFacts() const;
    std::vector<WTicketT> currentGroupTickets();
    bool confirmTicket();
    void checkWithPDF(const UFileSpecCore& path);
    void showInspectorTab(int index);
    void updateInspectorTabAction(QAction* action, int index) const;
    QString text(const char* key) const;

    QTabWidget* topTabWidget = nullptr;
    LookupView* jobInfo = nullptr;
    PDFInspectorView* inputView = nullptr;
    PDFInspectorView* fixedView = nullptr;
    umessage inspectorState;
    QDialogButtonBox* buttonBox = nullptr;
    std::vector<int> tabKinds;
    bool modalBoxOpen = false;
    std::array<UFileSpecCore, 3> workingProfiles;
    std::array<UFileSpecCore, 2> outputProfiles;
    std::weak_ptr<TSAsyncJob> runningJob;
    QPushButton* useTicketButton = nullptr;

    std::vector<docwindow::ButtonEntry> mButtonEntries;
    // Whether the buttons were laid out while a cancel was pending.
    bool mButtonsStopping = false;
    // The standard Cancel button, made once, and its text.
    QPointer<QPushButton> mCancelButton;
    QString mCancelText;
    std::shared_ptr<ThreadRelay> mProgressRelay;
    // The one connection of the soft-proof sessions to the document, and
    // the view it listens to.
    boost::signals2::scoped_connection mSoftProofConnection;
    QPointer<PDFInspectorView> mSoftProofView;
    bool mCloseWhenJobEnds = false;
    bool mClosing = false;
    QString mProofFailure;
    // The document area's activations: its connection, and the sub-window
    // it last activated (an area that loses its window and gets it back
    // activates the same one again, which is no choice of the user's).
    QMetaObject::Connection mAreaActivation;
    QPointer<QMdiSubWindow> mAreaActive;
};

// Makes every new document's window a TSDocumentQt (the desktop program
// installs it after the application object). A window whose form cannot be
// loaded leaves the document without a view and shows the reason.
void installDocumentWindows();
