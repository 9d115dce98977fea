// The desktop program's application object: the QApplication of the process
// and at the same time the view of the application controller. It owns the
// main window with its document area and menus, the about boxes, the
// job-list controller, the software-update lookup, the commands to the layout
// applications, the single-instance server and the job dispatcher whose
// serial queue it runs on the GUI thread every 10 ms.
//
// The slot names are the program's command vocabulary: main_ui.xml names
// them and the menu actions call them by name.
#pragma once

#include "app/TSApplication.h"
#include "app/TSApplicationInterface.h"
#include "desktop/AboutBox.h"
#include "desktop/LocalRequestDispatch.h"
#include "desktop/MenuBuilder.h"
#include "desktop/StartupSequence.h"
#include "utils/string/ustring.h"
#include "widgets/DesktopShell.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class DatabaseSyncScheduler;
class JobDispatcher;
class LocalRequestServer;
class PluginCommands;
class QAction;
class QDialog;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QTimer;
class QUrl;
class SoftwareUpdateLookup;
class TSDBAccess;
class TSDBReader;
class TSDBUpdater;
class TSDovetrackController;
class TSTranslator;

namespace tsui {
class TSMainWindow;
}

// The palette installed when the desktop asks for the dark theme.
QPalette darkPalette();
// Whether the desktop asks for the dark theme: the per-user "apps use light
// theme" value, here the environment variable TS_APPS_USE_LIGHT_THEME,
// reads as the number 0. A missing or unreadable value keeps the platform's
// palette.
bool desktopWantsDarkTheme();
// Whether the QT_STYLE sheet is applied over a palette: only over a light
// window colour (lightness 128 or more), unless TS_ALLOW_QSS_DARK is "1".
bool styleSheetAllowed(const QPalette& palette);

// The one rule by which a document sub-window of the area gets its
// geometry, however it came or changed (added and placed, shown, restored,
// its contents grown, the area resized, cascaded or tiled): wholly inside the
// area's viewport, moved in and shrunk, never below its contents' minimum
// size; grown to the wanted size as far as the area allows, when one is
// given. When that minimum is larger than the area the sub-window is
// maximised (the active sub-window stays the active one, in front). A
// maximised one is made to cover the area at no less than its least size
// (the area scrolls over the rest). Minimised sub-windows, and those of
// another area, are left alone.
void fitSubWindowInArea(QMdiArea& area, QMdiSubWindow& sub, const QSize& wanted = QSize());
// The same for every shown sub-window of the area.
void fitSubWindowsInArea(QMdiArea& area);
// Fits the area's shown sub-windows again (deferred to the event loop)
// whenever the area's viewport is resized, or the sub-window is shown, is
// restored from minimised or maximised (as the area has it when another
// sub-window is activated), or its contents ask for a new layout.
void keepSubWindowFitted(QMdiArea& area, QMdiSubWindow& sub);

class TSApplicationQt : public QApplication,
                        public TSApplicationInterface,
                        public DesktopShell,
                        public StartupHost,
                        public LocalRequestTarget {
    Q_OBJECT

  public:
    // The value of the message box's Cancel button: a dialog finishing with
    // it withdraws a pending quit.
    static constexpr int kCancelResult = 0x00400000;
    // The exit code of showReinstallErrorAndExit.
    static constexpr int kReinstallExitCode = 3;

    // Builds the application: no quitting on the last window's close, the
    // dark palette when the desktop asks for it, the QT_STYLE sheet where it
    // is allowed, the 10 ms run of the serial queue and the web engine's
    // shutdown on aboutToQuit. argc must outlive the object.
    TSApplicationQt(int& argc, char** argv);
    // In this order: the preview's render worker, the layout-application
    // commands, the action table, the update lookup, the job-list
    // controller, the main window with its documents, the job dispatcher;
    // then the controller goes (it stops a running synchronisation and saves
    // the preferences) and last the QApplication.
    ~TSApplicationQt() override;

    // The object of the process, or null.
    static TSApplicationQt* instance();

    // The font and style, the main window and document area, the
    // translator, the menus (throws "cannot initialise ui"), the
    // single-instance server, the controller (its exceptions propagate) and
    // the queued start-up job. No document window is installed here: the
    // program installs its own through setDocumentViewFactory (until then
    // a document has no window).
    void init();

    // Opens a path through the controller; a refusal is shown in a box
    // ("Cannot open that type of file." and the controller's reason). Empty
    // paths and paths that are neither a file nor a folder are refused
    // without asking the controller.
    void openPath(const QString& path);

    // Shows the re-install box (on the GUI thread, also when called from
    // another one), writes the reason to standard error and ends the process
    // with kReinstallExitCode. From another thread it waits while the box is
    // open; a GUI thread that does not take the box within
    // kReinstallBoxWaitMs, or that is ending the program, is not waited for.
    static void showReinstallErrorAndExit(const ustring& reason);
    static constexpr int kReinstallBoxWaitMs = 3000;

    // A stop request (SIGINT, SIGTERM) closes the program as Quit does, but
    // without any question that waits: every modal window is rejected (the
    // setup wizard as cancelled), the windows close, and every running event
    // loop ends, nested ones included; loops started later return at once.
    // The program then ends as after Quit (documents, render workers,
    // temporary folder) with the exit code 128 + signalNumber. Only the
    // first request counts.
    void endOnStopSignal(int signalNumber);
    // The signal the program is ending on, or 0.
    int stopSignal() const { return mStopSignal; }

    // ---- seams for tests and tools ----------------------------------------
    // How URLs reach the desktop (help, support site); the default is
    // QDesktopServices::openUrl. Answers the previous one; null restores it.
    using UrlOpener = std::function<void(const QUrl&)>;
    static UrlOpener setUrlOpener(UrlOpener opener);
    // How the process ends (default: flush the standard streams, _Exit).
    using ProcessExit = std::function<void(int code)>;
    static ProcessExit setProcessExit(ProcessExit exit);
    // Told each step of the destruction by name.
    using TeardownObserver = std::function<void(const char* step)>;
    static TeardownObserver setTeardownObserver(TeardownObserver observer);
    // Replaces the layout-application commands (tests give a recording
    // channel).
    void setPluginCommands(std::unique_ptr<PluginCommands> commands);
    // The web engine's process-wide settings (in-memory cache, no persistent
    // cookies); the program calls it once after the object exists.
    static void initWebEngine();
    // The same from the event loop once the main window was first exposed
    // (at once when there is no main window).
    static void initWebEngineWhenShown();
    QMdiArea* documentArea() const override { return mMdiArea; }
    tsui::TSMainWindow* mainWindow() const { return mMainWindow; }
    QMenuBar* menuBar() const { return mMenuBar; }
    const tsui::ActionTable& actions() const { return mActions; }
    JobDispatcher* jobDispatcher() const { return mDispatcher.get(); }
    LocalRequestServer* localServer() const { return mServer; }
    TSAboutBox* aboutBox() const { return mAboutBox; }
    int32_t dialogCount() const { return int32_t(mDialogs.size()); }
    bool quitPending() const { return mQuitPending; }
    TSDovetrackController* dovetrack() const { return mDovetrack.get(); }

    // ---- the controller's view ----------------------------------------------
    // The object is not the controller's to delete (the program's start
    // owns it): a controller that goes first leaves it alone.
    void destroyView() override {}
    std::unique_ptr<TSDBUpdater>
    updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>& access, int& errorCode,
                               ustring& errorText) override;
    void reportDatabaseError(int errorCode, const ustring& errorText) override;
    void showPreferencesWindow() override;

    // ---- the start-up sequence's host ----------------------------------------
    void refreshMetadataDefinition() override;

    // ---- the local server's target -------------------------------------------
    void activateMain() override { ActivateMain(); }
    void showAbout() override { about(); }
    void showJobList() override { showJobListWindow(); }
    void openPluginDetails(const WTicketT& ticket, const PluginData& plugin,
                           bool existingLayout) override;
    void openPluginExport(const WTicketT& ticket, const PluginData& plugin) override;

  signals:
    void show_exceptionQt(QString in_mainText, QString in_infoText);

  private slots:
    void shutdownWebEngine();
    std::shared_ptr<TSDBAccess> openDatabase() override;
    void mirrorICCProfilesToSystem(const std::shared_ptr<TSDBReader>& i_db) override;
    void refreshDovetrackWindow() override;
    bool runInitialSetupWizard() override;
    void exportForPlugin(const std::vector<WTicketT>& i_tickets,
                         const WEffectiveProfileT& i_profile, const PluginData& i_plugin) override;
    void saveDetailsForPlugin(const std::vector<WTicketT>& i_tickets,
                              const WEffectiveProfileT& i_profile,
                              const PluginData& i_plugin) override;
    void createLayoutForPlugin(const std::vector<WTicketT>& i_tickets,
                               const WEffectiveProfileT& i_profile,
                               const PluginData& i_plugin) override;
    bool event(QEvent* ev) override;
    void on_show_exception(ustring in_mainText, ustring in_infoText);

  public slots:
    void setDialogIsShowing(QDialog* in_dialog) override;
    void ActivateMain() override;
    void about();
    void startDovetrack() override;
    void addDocumentWindow(QWidget* i_new) override;
    // Once a document window has its saved geometry (if any): its
    // sub-window is fitted into the document area (fitSubWindowInArea),
    // grown to the size its form wants as far as the area allows.
    void placeDocumentWindow(QWidget* window) override;
    void installPlugins();
    void showHelp(QString i_context = QString()) override;
    void showSupportWebsite();
    void checkForUpdates(bool i_force = true) override;
    // Arms the automatic update lookup every 24 hours from now.
    void armDailyUpdateCheck() override;
    void minimizeWindow();
    void updateMinimizeWindow(QAction* io_Action);
    void zoomWindow();
    void updateZoomWindow(QAction* io_Action);
    void bringAllToFront();
    void tileWindows();
    void cascadeWindows();
    void showUserPrivileges();
    void showPreferences();
    void onShowLookup();
    void synchroniseDatabaseNow();
    void databaseSyncTimer() override;
    void changeDatabase();
    void changeDatabaseContent();
    void showJobListWindow();
    void open();
    void updateSynchroniseDatabaseNow(QAction* io_Action);
    void updateChangeDatabase(QAction* io_Action);
    void updateChangeDatabaseContent(QAction* io_Action);
    void on_show_exceptionQt(QString in_mainText, QString in_infoText);
    void on_attemptToQuit();
    void onReOpenApp();
    void updateDocumentListInMenu();
    void activateDocumentWindow();
    void closeWindow();

  private slots:
    void aboutBoxDestroyed();
    void secretAboutBoxDestroyed();
    void on_dialog_finished(int i_result);

  private:
    // Runs the serial queue (the 10 ms tick).
    void runSerialJobs();
    // One registered dialog ended (finished or destroyed).
    void dialogEnded(QObject* dialog, int result);
    // The Window menus of the menu bar.
    std::vector<QMenu*> windowMenus() const;

    std::unique_ptr<JobDispatcher> mDispatcher;
    std::function<void(std::function<void()>)> mPreviousAnnouncer;
    QTimer* mSerialTimer = nullptr;
    tsui::TSMainWindow* mMainWindow = nullptr;
    QMdiArea* mMdiArea = nullptr;
    QMenuBar* mMenuBar = nullptr;
    TSTranslator* mTranslator = nullptr;
    QPointer<TSAboutBox> mAboutBox;
    QPointer<TSSecretAboutBox> mSecretAboutBox;
    // The registered dialogs still open; each counts once.
    std::set<QObject*> mDialogs;
    bool mQuitPending = false;
    int mStopSignal = 0;
    std::unique_ptr<TSDovetrackController> mDovetrack;
    std::unique_ptr<SoftwareUpdateLookup> mUpdateLookup;
    tsui::ActionTable mActions;
    std::unique_ptr<PluginCommands> mPlugins;
    LocalRequestServer* mServer = nullptr;
    DatabaseSyncScheduler* mSyncScheduler = nullptr;
};
