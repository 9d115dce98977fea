#include "desktop/TSApplicationQt.h"

#include "app/JobDispatcher.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "app/TSDocumentFactory.h"
#include "desktop/AboutBox.h"
#include "desktop/DatabaseSyncSchedule.h"
#include "desktop/LocalRequestServer.h"
#include "desktop/PluginCommands.h"
#include "desktop/TSMainWindow.h"
#include "desktop/Translator.h"
#include "jobListWindow/TSDovetrackController.h"
#include "preferences/PreferencesWindows.h"
#include "setupWizard/SetupWizard.h"
#include "syncWindow/DatabaseSync.h"
#include "syncWindow/DatabaseWithProgress.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "updater/SoftwareUpdateLookup.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/CallLater.h"
#include "widgets/LongOperation.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModifierKeys.h"
#include "widgets/RenderWorkerStop.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/ScreenScale.h"
#include "widgets/TSFileDialog.h"
#include "widgets/UiResources.h"
#include "widgets/WebRendering.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

namespace {

TSApplicationQt::UrlOpener& urlOpener() {
    static TSApplicationQt::UrlOpener opener;
    return opener;
}

TSApplicationQt::ProcessExit& processExit() {
    static TSApplicationQt::ProcessExit exit;
    return exit;
}

TSApplicationQt::TeardownObserver& teardownObserver() {
    static TSApplicationQt::TeardownObserver observer;
    return observer;
}

void teardownStep(const char* step) {
    if (teardownObserver())
        teardownObserver()(step);
}

void openUrl(const QUrl& url) {
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

void endProcess(int code) {
    if (processExit()) {
        processExit()(code);
        return;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

QString mainUiText(const char* key) {
    return localised_qstring(key, "main_ui");
}

// Set once the application object is ending (its event loop has ended or
// it is being destroyed): from then on the GUI thread shows no box that
// another thread could wait for.
std::atomic<bool> applicationEnding{false};

// The Window menu's marker: the menu that already has the separator before
// its document entries.
const char* const kDocumentListProperty = "tsDocumentList";

} // namespace

// ---- theme --------------------------------------------------------------------

QPalette darkPalette() {
    QPalette palette;
    const QColor window(45, 45, 45);
    const QColor base(31, 31, 31);
    const QColor alternate(53, 53, 53);
    const QColor link(42, 130, 218);
    const QColor disabled(127, 127, 127);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::ToolTipBase, alternate);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, alternate);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::Highlight, link);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    // Disabled text is etched with the Light colour: on a dark window it must
    // be dark too, or every greyed entry gets a white shadow.
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
    return palette;
}

bool desktopWantsDarkTheme() {
    if (!qEnvironmentVariableIsSet("TS_APPS_USE_LIGHT_THEME"))
        return false;
    bool ok = false;
    const uint value = qEnvironmentVariable("TS_APPS_USE_LIGHT_THEME").trimmed().toUInt(&ok, 10);
    return ok && value == 0;
}

bool styleSheetAllowed(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() >= 128 ||
           qEnvironmentVariable("TS_ALLOW_QSS_DARK") == QLatin1String("1");
}

// ---- construction and destruction ---------------------------------------------

TSApplicationQt::TSApplicationQt(int& argc, char** argv)
    : QApplication(argc, argv), mDispatcher(std::make_unique<JobDispatcher>(-1)) {
    setQuitOnLastWindowClosed(false);
    if (desktopWantsDarkTheme())
        setPalette(darkPalette());
    connect(this, &TSApplicationQt::show_exceptionQt, this, &TSApplicationQt::on_show_exceptionQt);
    const QString style = toQString(getConfigValue("QT_STYLE"));
    if (!style.isEmpty() && styleSheetAllowed(palette()))
        setStyleSheet(style);
    // Completions that throw are shown like any other error of a worker.
    mDispatcher->setFailureDisplay([this](const std::string& what) {
        on_show_exception("A task could not be completed.", ustring(what));
    });
    mSerialTimer = new QTimer(this);
    mSerialTimer->setInterval(10);
    connect(mSerialTimer, &QTimer::timeout, this, &TSApplicationQt::runSerialJobs);
    mSerialTimer->start();
    // Changed preferences are announced on this thread, from the queue the
    // timer drains, after the changing call has returned to the event loop.
    JobDispatcher* dispatcher = mDispatcher.get();
    mPreviousAnnouncer = TSPreferences::setAnnouncer([dispatcher](std::function<void()> announce) {
        dispatcher->post_completion(
            std::make_shared<worker::LambdaJob>(nullptr, std::move(announce)));
    });
    applicationEnding = false;
    connect(this, &QCoreApplication::aboutToQuit, this, [] { applicationEnding = true; });
    connect(this, &QCoreApplication::aboutToQuit, this, &TSApplicationQt::shutdownWebEngine);
}

TSApplicationQt::~TSApplicationQt() {
    applicationEnding = true;
    mSerialTimer->stop();
    // What is still queued goes out now, while the windows that follow the
    // preferences are still there.
    TSPreferences::setAnnouncer(std::move(mPreviousAnnouncer));
    TSPreferences::instance().emitQueuedChanges();
    stopRenderWorker();
    teardownStep("renderer");
    mPlugins.reset();
    teardownStep("plugins");
    mActions.clear();
    teardownStep("actions");
    mUpdateLookup.reset();
    teardownStep("update lookup");
    mDovetrack.reset();
    teardownStep("job list");
    tellWebEngineStops();
    // The documents go with their windows while the dispatcher still lives,
    // so that their jobs are cancelled through it.
    delete mMainWindow;
    mMainWindow = nullptr;
    mMdiArea = nullptr;
    mMenuBar = nullptr;
    teardownStep("main window");
    try {
        mDispatcher.reset();
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSApplicationQt::~TSApplicationQt") << e.what();
    }
    teardownStep("dispatcher");
    // The controller goes now (it saves the preferences); the view base
    // then finds nothing left to detach.
    if (TSApplication* bound = controller) {
        controller = nullptr;
        bound->view = nullptr;
        delete bound;
    }
    // The document windows the program installed go with the application.
    setDocumentViewFactory({});
    teardownStep("controller");
}

TSApplicationQt* TSApplicationQt::instance() {
    return qobject_cast<TSApplicationQt*>(QCoreApplication::instance());
}

void TSApplicationQt::init() {
    TS_LOG_INFO("TSApplicationQt::init") << "init UI";
    scaledFontStyleSheet(this);

    mMainWindow = new tsui::TSMainWindow();
    mMenuBar = mMainWindow->menuBar();

    mMdiArea = new QMdiArea();
    mMdiArea->setObjectName(QStringLiteral("documentArea"));
    mMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mMdiArea->setBackground(palette().brush(QPalette::Window));
    mMainWindow->setCentralWidget(mMdiArea);

    mTranslator = new TSTranslator(this);
    installTranslator(mTranslator);

    tsui::buildMenus(mMenuBar, mMdiArea, mActions, this);

    mServer = new LocalRequestServer(this);
    mServer->setHandler([this](const LocalRequest& request) {
        if (!mPlugins)
            mPlugins = std::make_unique<PluginCommands>();
        try {
            dispatchLocalRequest(request, *this, *mPlugins);
        } catch (const std::exception& e) {
            on_show_exception("The request of a layout application failed.", ustring(e.what()));
        }
    });
    const QString folder = localServerFolder();
    const QString name = QString::fromStdString(
        localServerName(localServerUser(std::getenv("USERNAME"), std::getenv("USER"))));
    if (folder.isEmpty() || !mServer->listen(folder, name))
        TS_LOG_WARN("TSApplicationQt::init") << "the local server does not listen";

    if (!mPlugins)
        mPlugins = std::make_unique<PluginCommands>();

    installLongOperationDialog();
    // The controller goes at the end of the program, when no event loop
    // will end a running synchronisation: its thread is waited for.
    setDatabaseSyncStopper(finishDatabaseSync);
    createApplicationController(*this,
                                std::make_unique<TSDocumentFactory>([](const UFileSpecCore& path) {
                                    return openProfileEditorWindow(path);
                                }));

    mDispatcher->post_completion(makeStartupJob(*this, *mDispatcher));
}

void TSApplicationQt::runSerialJobs() {
    if (mDispatcher)
        mDispatcher->process_completions();
}

void TSApplicationQt::shutdownWebEngine() {
    tellWebEngineStops();
    if (webEngineHasStarted()) {
        if (QWebEngineProfile* profile = QWebEngineProfile::defaultProfile())
            profile->removeAllUrlSchemeHandlers();
    }
    for (int pass = 0; pass < 3; ++pass) {
        // The views are gathered before any is deleted: deleting one deletes
        // its children, which the list of all widgets still holds.
        std::vector<QPointer<QWebEngineView>> views;
        for (QWidget* widget : allWidgets())
            if (auto* view = qobject_cast<QWebEngineView*>(widget))
                views.emplace_back(view);
        const bool found = !views.empty();
        for (const QPointer<QWebEngineView>& view : views) {
            if (view.isNull())
                continue;
            if (view->page() != nullptr && view->page()->profile() != nullptr)
                view->page()->profile()->removeAllUrlSchemeHandlers();
            view->close();
            delete view.data();
        }
        sendPostedEvents(nullptr, QEvent::DeferredDelete);
        processEvents(QEventLoop::AllEvents, 50);
        if (!found)
            break;
    }
}

void TSApplicationQt::initWebEngine() {
    if (webEngineHasStarted())
        return;
    webrendering::chooseForDisplay();
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    tellWebEngineStarted();
}

namespace {

// Starts the web engine from the event loop after the first exposure of the
// window it watches, then goes.
class WebEngineStarter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !started_) {
            started_ = true;
            QTimer::singleShot(0, watched, [] { TSApplicationQt::initWebEngine(); });
            deleteLater();
        }
        return false;
    }

  private:
    bool started_ = false;
};

} // namespace

void TSApplicationQt::initWebEngineWhenShown() {
    TSApplicationQt* app = instance();
    QWindow* window =
        app != nullptr && app->mMainWindow != nullptr ? app->mMainWindow->windowHandle() : nullptr;
    if (window == nullptr) {
        QTimer::singleShot(0, [] { initWebEngine(); });
        return;
    }
    window->installEventFilter(new WebEngineStarter(window));
}

// ---- seams ----------------------------------------------------------------------

TSApplicationQt::UrlOpener TSApplicationQt::setUrlOpener(UrlOpener opener) {
    return std::exchange(urlOpener(), std::move(opener));
}

TSApplicationQt::ProcessExit TSApplicationQt::setProcessExit(ProcessExit exit) {
    return std::exchange(processExit(), std::move(exit));
}

TSApplicationQt::TeardownObserver TSApplicationQt::setTeardownObserver(TeardownObserver observer) {
    return std::exchange(teardownObserver(), std::move(observer));
}

void TSApplicationQt::setPluginCommands(std::unique_ptr<PluginCommands> commands) {
    mPlugins = std::move(commands);
}

// ---- the controller's view --------------------------------------------------------

std::shared_ptr<TSDBAccess> TSApplicationQt::openDatabase() {
    int code = 0;
    ustring text;
    std::shared_ptr<TSDBAccess> access = openDatabaseWithProgress(code, text);
    if (code != 0)
        ::reportDatabaseError(code, text);
    return access;
}

void TSApplicationQt::mirrorICCProfilesToSystem(const std::shared_ptr<TSDBReader>& i_db) {
    if (!i_db)
        return;
    UFileSpecCore dataFolder;
    {
        TSPreferences::ReadLock lock;
        dataFolder = UFileSpecCore(TSPreferences::instance().dataFolder());
    }
    ProfileInstallResult result;
    ustring failure;
    runLongOperation(
        [&] { result = i_db->installProfilesIfPending(dataFolder); },
        ustring(localised_qstring("Mirroring profiles into system", "database").toStdString()),
        false, 3, &failure);
    if (!failure.empty())
        on_show_exception("The colour profiles could not be installed.", failure);
    else if (!result.ok)
        showReinstallErrorAndExit(
            ustring("required colour profiles missing: " + result.missingFolder.path().str()));
}

void TSApplicationQt::refreshDovetrackWindow() {
    if (mDovetrack)
        mDovetrack->forceRefresh();
}

std::unique_ptr<TSDBUpdater>
TSApplicationQt::updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>& access,
                                            int& errorCode, ustring& errorText) {
    return ::updateDatabaseWithProgress(access, errorCode, errorText);
}

void TSApplicationQt::reportDatabaseError(int errorCode, const ustring& errorText) {
    ::reportDatabaseError(errorCode, errorText);
}

void TSApplicationQt::showPreferencesWindow() {
    ::showPreferencesWindow();
}

void TSApplicationQt::exportForPlugin(const std::vector<WTicketT>& i_tickets,
                                      const WEffectiveProfileT& i_profile,
                                      const PluginData& i_plugin) {
    if (!mPlugins)
        mPlugins = std::make_unique<PluginCommands>();
    mPlugins->exportForPlugin(i_tickets, i_profile, i_plugin);
}

void TSApplicationQt::saveDetailsForPlugin(const std::vector<WTicketT>& i_tickets,
                                           const WEffectiveProfileT& i_profile,
                                           const PluginData& i_plugin) {
    if (!mPlugins)
        mPlugins = std::make_unique<PluginCommands>();
    mPlugins->saveDetailsForPlugin(i_tickets, i_profile, i_plugin);
}

void TSApplicationQt::createLayoutForPlugin(const std::vector<WTicketT>& i_tickets,
                                            const WEffectiveProfileT& i_profile,
                                            const PluginData& i_plugin) {
    if (!mPlugins)
        mPlugins = std::make_unique<PluginCommands>();
    mPlugins->createLayoutForPlugin(i_tickets, i_profile, i_plugin);
}

// ---- start-up host and local-request target ---------------------------------------

bool TSApplicationQt::runInitialSetupWizard() {
    return runInitialSetupSequence([this] { on_attemptToQuit(); });
}

void TSApplicationQt::refreshMetadataDefinition() {
    if (controller != nullptr)
        controller->refreshMetadataDefinition();
}

void TSApplicationQt::openPluginDetails(const WTicketT& ticket, const PluginData& plugin,
                                        bool existingLayout) {
    if (controller != nullptr)
        controller->openPluginDetails(ticket, plugin, existingLayout);
}

void TSApplicationQt::openPluginExport(const WTicketT& ticket, const PluginData& plugin) {
    if (controller != nullptr)
        controller->openPluginExport(ticket, plugin);
}

// ---- slots that start other parts ---------------------------------------------------

void TSApplicationQt::startDovetrack() {
    mDovetrack.reset();
    mDovetrack = std::make_unique<TSDovetrackController>();
}

void TSApplicationQt::showJobListWindow() {
    if (mDovetrack)
        mDovetrack->showWindow();
}

void TSApplicationQt::onShowLookup() {
    if (controller != nullptr)
        controller->newDocumentForTicket();
}

void TSApplicationQt::onReOpenApp() {
    if (mDovetrack && mDovetrack->availableTicketCount() > 0)
        showJobListWindow();
    else
        onShowLookup();
}

void TSApplicationQt::showPreferences() {
    if (controller != nullptr)
        controller->showPreferences();
}

void TSApplicationQt::showUserPrivileges() {
    UserPrivileges::showDialog();
}

void TSApplicationQt::changeDatabase() {
    stopDatabaseSync();
    SetupWizard::changeDatabase();
}

void TSApplicationQt::changeDatabaseContent() {
    stopDatabaseSync();
    SetupWizard::changeDatabaseContent();
}

void TSApplicationQt::installPlugins() {
    SetupWizard::installPlugins();
}

void TSApplicationQt::checkForUpdates(bool i_force) {
    if (!mUpdateLookup)
        mUpdateLookup = std::make_unique<SoftwareUpdateLookup>();
    mUpdateLookup->start(i_force);
}

void TSApplicationQt::armDailyUpdateCheck() {
    // The start-up task has just made the day's lookup: the next is due in
    // 24 hours.
    if (!mUpdateLookup)
        mUpdateLookup = std::make_unique<SoftwareUpdateLookup>();
    mUpdateLookup->armDailyUpdateCheck();
}

void TSApplicationQt::synchroniseDatabaseNow() {
    ::synchroniseDatabaseNow();
}

void TSApplicationQt::databaseSyncTimer() {
    if (mSyncScheduler == nullptr)
        mSyncScheduler = makeDatabaseSyncScheduler(this);
    mSyncScheduler->check();
}

void TSApplicationQt::updateSynchroniseDatabaseNow(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(canSynchroniseDatabaseNow());
}

void TSApplicationQt::updateChangeDatabase(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(canChangeDatabase());
}

void TSApplicationQt::updateChangeDatabaseContent(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(canChangeDatabaseContent());
}

void TSApplicationQt::showHelp(QString) {
    const QString helpUrl = toQString(getConfigValue("HELP_URL"));
    if (!helpUrl.isEmpty() && helpUrl.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        openUrl(QUrl(helpUrl));
        return;
    }
    const QString page = uiResourcePath(QStringLiteral("Help/index.htm"));
    if (page.isEmpty()) {
        TS_LOG_WARN("TSApplicationQt::showHelp") << "the help page is missing";
        return;
    }
    // A local path is made a URL as a path, so that "#" or "?" in a folder
    // name stay part of the file name.
    openUrl(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
}

void TSApplicationQt::showSupportWebsite() {
    openUrl(QUrl(toQString(getConfigValue("MVSUPPORT"))));
}

void TSApplicationQt::open() {
    const UFileSpecCore path =
        TSFileDialog::getOpenFileName("application_open_folder", 9, mMdiArea, ustring(),
                                      "All Files (*.pdf *.mvs *.tsticket *.xml *.tic)");
    if (path.is_file())
        openPath(toQString(path.path()));
}

void TSApplicationQt::openPath(const QString& path) {
    // The path is taken as given: blanks at either end belong to the name.
    QString reason;
    bool taken = false;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if ((info.isFile() || info.isDir()) && controller != nullptr) {
            ustring why;
            taken = controller->open(UFileSpecCore(toUstring(info.absoluteFilePath())), why);
            reason = toQString(why);
        }
    }
    if (taken) {
        TS_LOG_INFO("TSApplicationQt::openPath") << "opened " << path.toStdString();
        return;
    }
    TS_LOG_INFO("TSApplicationQt::openPath") << "refused '" << path.toStdString() << "'";
    ustring text = toUstring(mainUiText("Cannot open that type of file."));
    if (!reason.isEmpty())
        text += "\n\n" + toUstring(localised_qstring(toUstring(reason), "main_ui"));
    showCriticalMessage(mMdiArea, ustring(), text, QMessageBox::Ok);
}

// ---- error display ----------------------------------------------------------------

void TSApplicationQt::on_show_exception(ustring in_mainText, ustring in_infoText) {
    emit show_exceptionQt(toQString(in_mainText), toQString(in_infoText));
}

void TSApplicationQt::on_show_exceptionQt(QString in_mainText, QString in_infoText) {
    QMessageBox box(QMessageBox::Warning, QString(), in_mainText, QMessageBox::Ok);
    box.setInformativeText(in_infoText);
    messagebox::run(box);
}

void TSApplicationQt::showReinstallErrorAndExit(const ustring& reason) {
    std::cerr << "Please re-install Tessarin: " << reason.str() << std::endl;
    TS_LOG_ERROR("TSApplicationQt::showReinstallErrorAndExit") << reason.str();
    QCoreApplication* app = QCoreApplication::instance();
    const auto showBox = [] {
        showCriticalMessage(nullptr, "Error", "Please re-install Tessarin", QMessageBox::Ok);
    };
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        if (qobject_cast<QApplication*>(app) != nullptr)
            showBox();
        endProcess(kReinstallExitCode);
        return;
    }
    // From another thread: the box is shown by the GUI thread; this thread
    // waits until it was answered. A GUI thread that does not take the box
    // soon, or that is ending the program (it may be waiting for this very
    // thread), never shows it: the process ends without it.
    struct Shown {
        std::mutex lock;
        std::condition_variable done;
        bool taken = false;
        bool answered = false;
    };
    auto shown = std::make_shared<Shown>();
    QMetaObject::invokeMethod(
        app,
        [shown, showBox] {
            {
                std::lock_guard<std::mutex> guard(shown->lock);
                shown->taken = true;
            }
            showBox();
            std::lock_guard<std::mutex> guard(shown->lock);
            shown->answered = true;
            shown->done.notify_all();
        },
        Qt::QueuedConnection);
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReinstallBoxWaitMs);
        std::unique_lock<std::mutex> guard(shown->lock);
        while (!shown->answered && !applicationEnding.load()) {
            if (!shown->taken && std::chrono::steady_clock::now() >= deadline)
                break;
            // Short waits: the end of the program sets no condition.
            shown->done.wait_for(guard, std::chrono::milliseconds(50));
        }
    }
    endProcess(kReinstallExitCode);
}

// ---- windows ------------------------------------------------------------------------

void TSApplicationQt::ActivateMain() {
    if (mMainWindow == nullptr)
        return;
    if (!mMainWindow->isMinimized())
        mMainWindow->show();
    else if (mMainWindow->windowState().testFlag(Qt::WindowMaximized))
        mMainWindow->showMaximized();
    else
        mMainWindow->showNormal();
    mMainWindow->raise();
    mMainWindow->activateWindow();
    if (QWindow* window = mMainWindow->windowHandle()) {
        // Top-most and at once not: brings the window in front of the other
        // programs without moving it.
        const Qt::WindowFlags flags = mMainWindow->windowFlags();
        window->setFlags(flags | Qt::WindowStaysOnTopHint);
        window->setFlags(flags);
        window->requestActivate();
    }
}

void TSApplicationQt::about() {
    if (isAltKeyDown()) {
        if (mSecretAboutBox.isNull()) {
            mSecretAboutBox = new TSSecretAboutBox();
            connect(mSecretAboutBox, &QObject::destroyed, this,
                    &TSApplicationQt::secretAboutBoxDestroyed);
        }
        mSecretAboutBox->show();
        mSecretAboutBox->raise();
        return;
    }
    if (mAboutBox.isNull()) {
        mAboutBox = new TSAboutBox();
        mAboutBox->setAttribute(Qt::WA_DeleteOnClose);
        connect(mAboutBox, &QObject::destroyed, this, &TSApplicationQt::aboutBoxDestroyed);
    }
    mAboutBox->show();
    mAboutBox->raise();
    mAboutBox->activateWindow();
}

void TSApplicationQt::aboutBoxDestroyed() {
    mAboutBox = nullptr;
}

void TSApplicationQt::secretAboutBoxDestroyed() {
    mSecretAboutBox = nullptr;
}

std::vector<QMenu*> TSApplicationQt::windowMenus() const {
    std::vector<QMenu*> menus;
    if (mMenuBar == nullptr)
        return menus;
    const QString title = tsui::menuText(QStringLiteral("window"));
    for (QAction* action : mMenuBar->actions()) {
        QMenu* menu = action->menu();
        if (menu != nullptr && menu->title() == title)
            menus.push_back(menu);
    }
    return menus;
}

void fitSubWindowInArea(QMdiArea& area, QMdiSubWindow& sub, const QSize& wanted) {
    if (sub.mdiArea() != &area || sub.isMinimized())
        return;
    const QSize room = area.viewport()->size();
    if (room.isEmpty())
        return;
    const QSize least = sub.minimumSizeHint().expandedTo(sub.minimumSize());
    if (sub.isMaximized()) {
        // A maximised window covers the area at no less than its least
        // size, also after its contents changed what they need.
        const QSize covering = room.expandedTo(least);
        if (sub.size() != covering)
            sub.resize(covering);
        return;
    }
    // The area's cascade and tile set sizes without regard to the room, and
    // a sub-window made smaller than its contents' minimum would cut them
    // (or draw one part over another): one that cannot have its minimum
    // inside the area is maximised. A size the contents want is taken as far
    // as the room allows.
    QRect current = sub.geometry();
    if (wanted.isValid())
        current.setSize(current.size().expandedTo(wanted.boundedTo(room)));
    const QRect fitted = tsui::fitInArea(current, least, room);
    if (fitted.isNull()) {
        // Maximised, the window would take the area's size: its least size
        // keeps it from becoming smaller, and the area scrolls over it.
        sub.setMinimumSize(least);
        // A sub-window that is maximised is shown anew, which activates it;
        // the area would then restore the active one if that is maximised
        // (and, activated again, restore this one). The window the user works
        // in stays the active one, in front, in the state it has.
        const QPointer<QMdiSubWindow> active = area.activeSubWindow();
        const bool followActive = !area.testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
        area.setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
        sub.showMaximized();
        if (active && active != &sub && active->isVisible() && !active->isMinimized())
            area.setActiveSubWindow(active);
        area.setOption(QMdiArea::DontMaximizeSubWindowOnActivation, !followActive);
        return;
    }
    if (fitted != sub.geometry())
        sub.setGeometry(fitted);
}

void fitSubWindowsInArea(QMdiArea& area) {
    for (QMdiSubWindow* sub : area.subWindowList())
        if (sub->isVisible())
            fitSubWindowInArea(area, *sub);
    // A window the area restored when another was activated may have come
    // in front of the active one, which is maximised then: the active one
    // is in front.
    QMdiSubWindow* active = area.activeSubWindow();
    if (active != nullptr && active->isVisible() && !active->isMinimized())
        active->raise();
}

namespace {

// Fits the sub-windows of its area again, once the event loop is free,
// after anything that may leave one off the area or below its least size:
// the area's viewport resized (the main window made smaller, or larger: a
// window placed before the area had its size), a watched sub-window shown,
// restored from minimised or from maximised (the area restores a maximised
// window when another one is activated, at its old place, which may no
// longer fit), or its contents asking for a new layout (a form that grew
// after it was placed). One fitting for any number of such events; the
// fitting itself changes no least size, so it asks for no further one.
class SubWindowRefit : public QObject {
  public:
    static constexpr const char* kName = "subWindowRefit";

    explicit SubWindowRefit(QMdiArea& area)
        : QObject(&area), mArea(&area), mViewport(area.viewport()) {
        setObjectName(QLatin1String(kName));
        area.viewport()->installEventFilter(this);
    }

    void watch(QMdiSubWindow& sub) { sub.installEventFilter(this); }

  protected:
    // Reads nothing of the area: the filter still sees the events of the
    // area's children while the area is being destroyed, when it is no
    // longer a QMdiArea.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == mViewport.data()) {
            if (event->type() == QEvent::Resize)
                schedule();
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::LayoutRequest:
            schedule();
            break;
        case QEvent::WindowStateChange: {
            const auto* sub = qobject_cast<const QMdiSubWindow*>(watched);
            if (sub != nullptr && !sub->isMinimized())
                schedule();
            break;
        }
        default:
            break;
        }
        return false;
    }

  private:
    void schedule() {
        if (mPending)
            return;
        mPending = true;
        // The timer goes with this object, which goes with the area.
        QTimer::singleShot(0, this, [this] {
            mPending = false;
            fitSubWindowsInArea(*mArea);
        });
    }

    QMdiArea* const mArea; // the parent
    QPointer<QWidget> mViewport;
    bool mPending = false;
};

} // namespace

void keepSubWindowFitted(QMdiArea& area, QMdiSubWindow& sub) {
    auto* refit = dynamic_cast<SubWindowRefit*>(
        area.findChild<QObject*>(QLatin1String(SubWindowRefit::kName), Qt::FindDirectChildrenOnly));
    if (refit == nullptr)
        refit = new SubWindowRefit(area);
    refit->watch(sub);
}

void TSApplicationQt::addDocumentWindow(QWidget* i_new) {
    if (i_new == nullptr || mMdiArea == nullptr)
        return;
    QMdiSubWindow* current = mMdiArea->currentSubWindow();
    const bool wasMaximised = current != nullptr && current->isMaximized();
    // The widget's own flags and size limits, before the sub-window takes it.
    const bool fixedSize = !i_new->windowFlags().testFlag(Qt::WindowMaximizeButtonHint) &&
                           i_new->minimumWidth() == i_new->maximumWidth() &&
                           i_new->minimumHeight() == i_new->maximumHeight();
    QMdiSubWindow* sub = mMdiArea->addSubWindow(i_new, Qt::WindowFlags());
    keepSubWindowFitted(*mMdiArea, *sub);
    if (wasMaximised) {
        QPointer<QMdiArea> area = mMdiArea;
        callLater(1, [area] {
            if (area) {
                area->cascadeSubWindows();
                fitSubWindowsInArea(*area);
            }
        });
    } else if (fixedSize) {
        sub->adjustSize();
        sub->setMinimumSize(sub->size());
        sub->setWindowFlags((sub->windowFlags() & ~Qt::WindowMaximizeButtonHint) |
                            Qt::CustomizeWindowHint);
    }
    for (QMenu* menu : windowMenus()) {
        // Each Window menu gets its separator and its refresh once, however
        // many documents and application objects the process has had.
        if (!menu->property(kDocumentListProperty).toBool()) {
            menu->setProperty(kDocumentListProperty, true);
            menu->addSeparator();
            connect(menu, &QMenu::aboutToShow, this, &TSApplicationQt::updateDocumentListInMenu);
        }
        QAction* entry = menu->addAction(QString());
        entry->setData(QVariant::fromValue(i_new));
        entry->setCheckable(true);
        // The entry forgets its window at once when the window goes, so that
        // nothing reads the window in the while before the entry is deleted.
        connect(i_new, &QObject::destroyed, entry, [entry] {
            entry->setData(QVariant());
            entry->deleteLater();
        });
        connect(entry, &QAction::triggered, this, &TSApplicationQt::activateDocumentWindow);
    }
}

void TSApplicationQt::placeDocumentWindow(QWidget* window) {
    auto* sub = window != nullptr ? qobject_cast<QMdiSubWindow*>(window->parentWidget()) : nullptr;
    if (sub == nullptr || mMdiArea == nullptr)
        return;
    // The size the form wants now; what it asks for later (its tabs filled,
    // say) comes through its layout requests.
    fitSubWindowInArea(*mMdiArea, *sub, sub->sizeHint().expandedTo(sub->minimumSize()));
}

void TSApplicationQt::updateDocumentListInMenu() {
    QMdiSubWindow* active = mMdiArea != nullptr ? mMdiArea->activeSubWindow() : nullptr;
    QWidget* activeWidget = active != nullptr ? active->widget() : nullptr;
    for (QMenu* menu : windowMenus()) {
        for (QAction* action : menu->actions()) {
            auto* widget = action->data().value<QWidget*>();
            if (widget == nullptr)
                continue;
            action->setText(widget->windowTitle());
            action->setChecked(activeWidget != nullptr && widget == activeWidget);
        }
    }
}

void TSApplicationQt::activateDocumentWindow() {
    auto* action = qobject_cast<QAction*>(sender());
    if (action == nullptr)
        return;
    auto* widget = action->data().value<QWidget*>();
    if (widget == nullptr)
        return;
    if (mMdiArea != nullptr) {
        widget->showNormal();
        widget->raise();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) {
            sub->showNormal();
            mMdiArea->setActiveSubWindow(sub);
        }
        widget->setFocus(Qt::OtherFocusReason);
    } else {
        QWidget* top = widget->window();
        top->showNormal();
        top->raise();
        top->activateWindow();
    }
}

void TSApplicationQt::minimizeWindow() {
    if (QWidget* window = activeWindow())
        window->showMinimized();
}

void TSApplicationQt::updateMinimizeWindow(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(activeWindow() != nullptr);
}

void TSApplicationQt::zoomWindow() {
    QWidget* window = activeWindow();
    if (window == nullptr)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void TSApplicationQt::updateZoomWindow(QAction* io_Action) {
    if (io_Action != nullptr)
        io_Action->setEnabled(activeWindow() != nullptr);
}

void TSApplicationQt::bringAllToFront() {}

void TSApplicationQt::tileWindows() {
    if (mMdiArea == nullptr)
        return;
    mMdiArea->tileSubWindows();
    fitSubWindowsInArea(*mMdiArea);
}

void TSApplicationQt::cascadeWindows() {
    if (mMdiArea == nullptr)
        return;
    mMdiArea->cascadeSubWindows();
    fitSubWindowsInArea(*mMdiArea);
}

void TSApplicationQt::closeWindow() {
    if (mMdiArea != nullptr)
        mMdiArea->closeActiveSubWindow();
}

// ---- quitting -------------------------------------------------------------------------

void TSApplicationQt::setDialogIsShowing(QDialog* in_dialog) {
    if (in_dialog == nullptr || mDialogs.count(in_dialog) != 0)
        return;
    mDialogs.insert(in_dialog);
    connect(in_dialog, &QDialog::finished, this, &TSApplicationQt::on_dialog_finished);
    // A dialog deleted without finishing counts as finished.
    connect(in_dialog, &QObject::destroyed, this,
            [this](QObject* gone) { dialogEnded(gone, QDialog::Rejected); });
}

void TSApplicationQt::on_attemptToQuit() {
    mQuitPending = true;
    closeAllWindows();
    if (mDialogs.empty())
        quit();
}

void TSApplicationQt::endOnStopSignal(int signalNumber) {
    if (mStopSignal != 0 || signalNumber <= 0)
        return;
    mStopSignal = signalNumber;
    TS_LOG_INFO("TSApplicationQt::endOnStopSignal") << "closing on signal " << signalNumber;
    // Every registered dialog counts as answered: nothing withdraws the quit.
    for (QObject* dialog : std::set<QObject*>(mDialogs))
        disconnect(dialog, nullptr, this, nullptr);
    mDialogs.clear();
    mQuitPending = true;
    // The modal windows first, innermost first, then any other dialog still
    // shown: each is rejected as by Escape, so that its question ends
    // without an answer that waits.
    for (int guard = 0; guard < 64; ++guard) {
        QWidget* modal = activeModalWidget();
        if (modal == nullptr)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        modal->close();
        if (activeModalWidget() == modal)
            modal->hide();
    }
    for (QWidget* widget : topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            dialog->reject();
    closeAllWindows();
    // Ends every running loop. A loop that starts while the program unwinds
    // (a question asked after its dialog was rejected) returns at once; the
    // timer ends the main loop should none be running yet.
    const int code = 128 + signalNumber;
    exit(code);
    auto* again = new QTimer(this);
    again->setInterval(50);
    connect(again, &QTimer::timeout, this, [this, code] { exit(code); });
    again->start();
}

void TSApplicationQt::on_dialog_finished(int i_result) {
    dialogEnded(sender(), i_result);
}

void TSApplicationQt::dialogEnded(QObject* dialog, int result) {
    const auto found = mDialogs.find(dialog);
    if (found == mDialogs.end())
        return; // not registered, or already ended
    mDialogs.erase(found);
    disconnect(dialog, nullptr, this, nullptr);
    if (result == kCancelResult)
        mQuitPending = false;
    if (mDialogs.empty() && mQuitPending)
        postEvent(this, new QEvent(QEvent::Quit));
}

// ---- events -----------------------------------------------------------------------------

bool TSApplicationQt::event(QEvent* ev) {
    if (ev->type() == QEvent::FileOpen) {
        openPath(static_cast<QFileOpenEvent*>(ev)->file());
        return true;
    }
    if (ev->type() == QEvent::ApplicationDeactivate && !mAboutBox.isNull())
        mAboutBox->deleteLater();
    return QApplication::event(ev);
}
