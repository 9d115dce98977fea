// tessarin-screens: shows the program's windows one scene at a time on the
// X display and writes a PNG of each scene into a folder, for looking at
// them without starting the program. A scene is one row of the table
// below: its name (the file name), what it shows, the size its picture must
// have (empty when it varies) and the code that opens its windows.
//
// The scenes named "desktop-..." and "main-..." show the desktop program
// itself: each runs in a process of its own (the program re-started with
// --desktop SCENE OUT_DIR), which starts the application object as the
// program does, over a scratch home folder, a copy of the sample database
// and the HG test peer in place of the synchronisation service, then opens
// the sample ad or brings up the box of the scene. Every box is shown and
// read while it waits, then answered by the tool. One more such process
// (SampleRuns.h) checks and optimises the sample ad and its variants for the
// document scenes, once per run, before the first scene that shows them.
//
// A scene whose windows do not show what they must (Stage::fail) fails
// the run, and its picture is not written.
//
// Each scene is also checked while its windows are shown: a text its
// widgets cut (ClippedTexts.h), a document sub-window that runs off its
// area, is squeezed below its least size or has parts of its form drawn
// over each other (SubWindowPlaces.h), or a save dialog that proposes a
// name its filter refuses (FileDialogScenes.h) fails the scene, its
// picture still written.
//
// Usage: tessarin-screens OUT_DIR [SCENE...]   (--list names the scenes)
// Run it under xvfb-run (tools/tessarin-screens does, then checks the files).
#include "ClippedTexts.h"
#include "FileDialogScenes.h"
#include "Stage.h"
#include "SubWindowPlaces.h"
#include "app/CommandLine.h"
#include "app/HtmlReport.h"
#include "app/ProgramEntry.h"
#include "app/ProgramModes.h"
#include "app/TSApplication.h"
#include "desktop/AboutBox.h"
#include "desktop/MenuBuilder.h"
#include "desktop/PluginCommands.h"
#include "desktop/TSApplicationQt.h"
#include "desktop/TSMainWindow.h"
#include "peers/HGPeer.h"
#include "plugins/URemoteProcess.h"
#include "scratch_home.h"
#include "setupWizard/SetupWizard.h"
#include "syncWindow/DatabaseSync.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/HGDLLQuery.h"
#include "tsdb/source/TSDBAccess.h"
#include "widgets/AlertsOnce.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/LongOperationWindow.h"
#include "widgets/MessageBoxes.h"
#include "widgets/QElideLabel.h"
#include "widgets/QtBusyLabelPair.h"
#include "widgets/QtBusyWidget.h"
#include "widgets/TSElidedLabel.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileOpenEvent>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#ifdef TS_SCREENS_DOCUMENT_WINDOW
#include "DocumentStage.h"
#include "SampleRuns.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "documentWindow/TSDocumentQt.h"
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif
#ifndef TS_HG_SAMPLE_DIR
#define TS_HG_SAMPLE_DIR ""
#endif

namespace {}

void finishAnimations(QObject* root) {
    for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running && animation->duration() > 0)
            animation->setCurrentTime(animation->duration());
}

namespace {

// The about box with these database facts (and QA mode as given).
void showAboutBox(Stage& stage, const AboutDatabaseFacts& facts, bool qaMode) {
    const bool previousQa = isQAMode();
    setQAMode(qaMode);
    auto previousSource = TSAboutBox::setFactsSource([facts] { return facts; });
    stage.atEnd([previousQa, source = std::move(previousSource)]() mutable {
        setQAMode(previousQa);
        TSAboutBox::setFactsSource(std::move(source));
    });
    auto* box = new TSAboutBox;
    stage.keepWidget(box);
    box->show();
    finishAnimations(box);
}

// The eliding labels beside a plain label, in a narrow window.
void showLabels(Stage& stage) {
    auto* window = new QWidget;
    stage.keepWidget(window);
    window->setWindowTitle(QStringLiteral("Labels"));
    auto* layout = new QVBoxLayout(window);
    const QString path =
        QStringLiteral("/Volumes/Production/Clients/Quillmere Weekly/2026/Week 50/Ads/"
                       "Full page, Autumn campaign, final approved version.pdf");
    auto* plain = new QLabel(QStringLiteral("QLabel: ") + path);
    // Shown cut beside the labels that elide, for comparison.
    plain->setProperty(kElidesOnPurposeProperty, true);
    layout->addWidget(plain);
    auto* middle = new TSElidedLabel;
    middle->setText(QStringLiteral("TSElidedLabel: ") + path);
    layout->addWidget(middle);
    auto* fits = new TSElidedLabel;
    fits->setText(QStringLiteral("TSElidedLabel that fits"));
    layout->addWidget(fits);
    for (const auto& [mode, name] :
         {std::pair{int(Qt::ElideLeft), "left"}, std::pair{int(Qt::ElideMiddle), "middle"},
          std::pair{int(Qt::ElideRight), "right"}})
        layout->addWidget(new QElideLabel(
            mode, QStringLiteral("QElideLabel, %1: ").arg(QLatin1String(name)) + path));
    window->setFixedWidth(360);
    window->show();
}

// The busy indicator running beside its text.
void showBusyPair(Stage& stage) {
    auto* pair = new QtBusyLabelPair(nullptr, QStringLiteral("Synchronising the database"));
    stage.keepWidget(pair);
    pair->busy->start();
    pair->show();
}

// A modal message box of the kind, its picture taken while it waits.
void showBox(Stage& stage, QMessageBox::Icon icon, const char* title, const char* text,
             int buttons) {
    auto previous = setMessageBoxAnswerer([&stage](QMessageBox& box) {
        box.move(Stage::kCorner);
        box.show();
        stage.captureNow();
        return int(QMessageBox::Cancel);
    });
    showMessageBox(icon, nullptr, ustring(title), ustring(text), buttons);
    setMessageBoxAnswerer(std::move(previous));
}

void showAlert(Stage& stage) {
    auto previous = setMessageBoxAnswerer([&stage](QMessageBox& box) {
        box.move(Stage::kCorner);
        box.show();
        stage.captureNow();
        return int(QMessageBox::Ok);
    });
    resetAlertsShownOnce();
    showWarningAlertOnce(ustring("screensAlert"), nullptr, QStringLiteral("Tessarin"),
                         QStringLiteral("The ticket names a publication the database does not "
                                        "hold yet. It is fetched when the job is checked."),
                         QMessageBox::Ok | QMessageBox::Cancel);
    setMessageBoxAnswerer(std::move(previous));
}

void showLongOperation(Stage& stage, bool cancellable) {
    auto* window = new LongOperationWindow(QStringLiteral("Updating the database..."),
                                           cancellable ? std::function<void()>([] {})
                                                       : std::function<void()>());
    stage.keepWidget(window);
    window->show();
}

// Qt's file dialog as the program asks for it, its picture taken while it
// waits.
void showFileDialog(Stage& stage, FileDialogRequest::Kind kind) {
    auto previous = setFileDialogAnswerer([&stage](const FileDialogRequest& request) {
        const std::unique_ptr<QFileDialog> dialog = sceneFileDialog(stage, request);
        dialog->resize(640, 420);
        dialog->move(Stage::kCorner);
        dialog->show();
        stage.captureNow();
        return QStringList();
    });
    FileDialogRequest request;
    request.kind = kind;
    request.caption = kind == FileDialogRequest::SaveFile ? QStringLiteral("Save the report")
                                                          : QStringLiteral("Open a PDF");
    request.path = kind == FileDialogRequest::SaveFile ? QStringLiteral("/usr/share/Report.html")
                                                       : QStringLiteral("/usr/share");
    // The report is saved as the document window saves it.
    request.filter = kind == FileDialogRequest::SaveFile
                         ? QString::fromLatin1(kHtmlReportFilter)
                         : QStringLiteral("PDF files (*.pdf *.PDF);;All files (*)");
    runFileDialog(request);
    setFileDialogAnswerer(std::move(previous));
}

// Lets the event loop run for the time given, or until done answers true.
} // namespace

void runEvents(int milliseconds, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// ---- the desktop program's scenes ------------------------------------------------

// What the desktop scenes share in their process: the scratch home, the HG
// test peer serving the synchronisation, and the application object.
struct Desktop {
    std::string home;
    std::unique_ptr<peers::HGPeer> peer;
    TSApplicationQt* app = nullptr;
};
Desktop gDesktop;

QString samplePath(const char* name) {
    return QStringLiteral(TS_SAMPLES_DIR "/") + QLatin1String(name);
}

// Where the desktop scenes put their boxes and windows: over the main
// window, below its menu bar.
constexpr QPoint kOverMainWindow{Stage::kCorner.x() + 160, Stage::kCorner.y() + 140};

// Moves the windows other than the main window over it (boxes a little
// lower, so that the window under a box stays in sight).
void placeOverMainWindow() {
    QWidget* mainWindow = gDesktop.app != nullptr ? gDesktop.app->mainWindow() : nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget == mainWindow || widget->windowType() == Qt::Popup)
            continue;
        widget->move(qobject_cast<QMessageBox*>(widget) != nullptr
                         ? kOverMainWindow + QPoint(60, 130)
                         : kOverMainWindow);
    }
}

// A scene's box is shown where it waits, read once, then answered with
// Cancel (or the escape button of a box without one).
void captureBoxes(Stage& stage) {
    auto taken = std::make_shared<bool>(false);
    auto previous = setMessageBoxAnswerer([&stage, taken](QMessageBox& box) {
        if (!*taken) {
            *taken = true;
            box.move(kOverMainWindow);
            box.show();
            stage.captureNow();
        }
        return int(QMessageBox::Cancel);
    });
    stage.atEnd([previous]() mutable { setMessageBoxAnswerer(std::move(previous)); });
}

#ifdef TS_SCREENS_DOCUMENT_WINDOW
// The sample ad (checked and optimised) and its faulty variant (checked),
// from the sample runs, their windows cascaded; once shown, the menu of
// that id is opened.
void showTwoDocuments(Stage& stage, const char* menuId) {
    TSApplicationQt* app = gDesktop.app;
    for (const std::vector<int>& path :
         {std::vector<int>{4, 9, 10, 11, 15}, std::vector<int>{4, 9, 12}}) {
        TSDocument* document = TSDocument::createOwned(theApplication->openDatabaseReader());
        if (document == nullptr || document->view == nullptr) {
            stage.fail(QStringLiteral("a document window did not open"));
            return;
        }
        document->showAndTitle();
        QString failure;
        if (!documentscenes::replay(*document, path, 0, failure))
            stage.fail(failure);
    }
    app->cascadeWindows();
    if (menuId == nullptr)
        return;
    const QString wanted = tsui::menuText(QString::fromLatin1(menuId));
    stage.whenShown([app, wanted] {
        for (QAction* action : app->menuBar()->actions())
            if (action->menu() != nullptr && action->text() == wanted)
                app->menuBar()->setActiveAction(action);
    });
}
#endif

#ifdef TS_SCREENS_DOCUMENT_WINDOW
// The main window at the size given, once its document area has taken it.
void resizeMainWindow(const QSize& size) {
    QWidget* main = gDesktop.app->mainWindow();
    QMdiArea* area = gDesktop.app->documentArea();
    main->resize(size);
    runEvents(5000, [main, area, size] {
        return main->size() == size && area->viewport()->height() < size.height();
    });
    runEvents(200);
}

// The two documents in the program's first, small main window (600 x 450),
// opened as at start, then cascaded: each inside the area, or maximised
// where its form cannot have its least size there.
void showTwoDocumentsInASmallWindow(Stage& stage) {
    resizeMainWindow(QSize(600, 450));
    showTwoDocuments(stage, nullptr);
}

// The two documents cascaded in an 800 x 600 main window, which is then
// made 600 x 450: they are fitted into the smaller area again.
void showTwoDocumentsInAWindowMadeSmaller(Stage& stage) {
    showTwoDocuments(stage, nullptr);
    runEvents(300);
    resizeMainWindow(QSize(600, 450));
}
#endif

#ifdef TS_SCREENS_DOCUMENT_WINDOW
// Three files named at start, in the program's default 1200 x 750 main
// window: handed to the application object as the program hands the files
// of its command line (one file-open event each), their windows placed as
// they open and fitted again as their forms fill.
void showThreeDocumentsAtStart(Stage& stage) {
    resizeMainWindow(QSize(1200, 750));
    for (const char* name : {"sample-ad.pdf", "sample-ad-faulty.pdf", "sample-ad-multipage.pdf"})
        QCoreApplication::postEvent(gDesktop.app, new QFileOpenEvent(samplePath(name)));
    QMdiArea* area = gDesktop.app->documentArea();
    const auto shown = [area] {
        int count = 0;
        for (const QMdiSubWindow* sub : area->subWindowList())
            count += sub->isVisible() ? 1 : 0;
        return count;
    };
    runEvents(60000, [&shown] { return shown() == 3; });
    if (shown() != 3)
        stage.fail(QStringLiteral("%1 of 3 document windows opened").arg(shown()));
    // Their forms fill from the event loop.
    runEvents(1500);
}
#endif

// The HG query numbers of the country list and the publishers.
constexpr int kCountryListOrdinal = 2;
constexpr int kPublishersOrdinal = 8;

// A database of the peer's sample user, made from the peer as the setup
// does, becomes the configured one; the user may synchronise.
bool useSynchronisedDatabase() {
    ServerConnectionSettings settings;
    settings.syncURL = ustring(gDesktop.peer->syncURL());
    settings.imageURL = ustring(gDesktop.peer->imageURL());
    settings.retryWaitSeconds = 0.05;
    TSDBSpec spec;
    spec.path = UFileSpecCore((gDesktop.home + "/synchronised.db").c_str());
    try {
        if (!TSDBAccess::createNew(spec, settings,
                                   ServiceCredentials{"sample", "GB", "s3cret pass"}))
            return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no database from the peer: %s\n", e.what());
        return false;
    }
    if (theApplication != nullptr)
        theApplication->closeDatabase();
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("DatabaseSpec", spec.path.path());
    preferences.setValue("private1", "16");
    return true;
}

// Stops the scene's synchronisation and waits until its controller is gone.
void endSynchronisation(Stage& stage) {
    stage.atEnd([] {
        gDesktop.peer->clearHooks();
        stopDatabaseSync();
        runEvents(10000, [] { return !isDatabaseSyncRunning(); });
    });
}

// The synchronisation window of a run the user started; the peer holds its
// answer about the publishers back, so that the run is seen under way.
void showSyncProgress(Stage& stage) {
    if (!useSynchronisedDatabase())
        return;
    gDesktop.peer->setHook(kPublishersOrdinal, 0, peers::HGHook::Stall, "60000");
    endSynchronisation(stage);
    startDatabaseSync(true);
    runEvents(20000, [] {
        for (const peers::HGRequest& request : gDesktop.peer->requests())
            if (request.ordinal == kPublishersOrdinal)
                return true;
        return false;
    });
    placeOverMainWindow();
    runEvents(300);
}

// The box over the synchronisation window of a run the service refused
// with an error reply; it stays until answered.
void showSyncError(Stage& stage) {
    if (!useSynchronisedDatabase())
        return;
    gDesktop.peer->setHook(kCountryListOrdinal, 0, peers::HGHook::ErrorReply, "Q1002");
    endSynchronisation(stage);
    startDatabaseSync(true);
    runEvents(20000, [] { return !isDatabaseSyncRunning(); });
    runEvents(300);
    placeOverMainWindow();
}

// The error box of a configured database that is no database: the sample
// ad is named as the database and the program opens it.
void showDatabaseError(Stage& stage) {
    captureBoxes(stage);
    TSPreferences::instance().setValue("DatabaseSpec",
                                       ustring(samplePath("sample-ad.pdf").toStdString().c_str()));
    if (theApplication != nullptr) {
        theApplication->closeDatabase();
        theApplication->databaseAccess();
    }
}

// A file the program cannot open, handed over by the desktop.
void showRefusedFile(Stage& stage) {
    const QString notes = QString::fromStdString(gDesktop.home) + QStringLiteral("/notes.txt");
    QFile file(notes);
    if (file.open(QIODevice::WriteOnly))
        file.write("a note, not an ad\n");
    file.close();
    captureBoxes(stage);
    QFileOpenEvent event(notes);
    QCoreApplication::sendEvent(gDesktop.app, &event);
}

// Both layout applications run: the commands ask which one to use.
void showLayoutQuestion(Stage& stage) {
    auto remote = std::make_unique<RecordingRemoteProcess>();
    remote->processes = {"InDesign.exe", "Illustrator.exe"};
    auto commands = std::make_unique<PluginCommands>(std::move(remote));
    PluginCommands* asking = commands.get();
    gDesktop.app->setPluginCommands(std::move(commands));
    captureBoxes(stage);
    asking->chooseLayoutApplication();
}

// The box before the program ends for a damaged installation (the process
// does not end here).
void showReinstall(Stage& stage) {
    captureBoxes(stage);
    auto previous = TSApplicationQt::setProcessExit([](int) {});
    stage.atEnd([previous]() mutable { TSApplicationQt::setProcessExit(std::move(previous)); });
    TSApplicationQt::showReinstallErrorAndExit(
        ustring("required colour profiles missing: /usr/share/color/icc/Tessarin"));
}

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> table = withRegisteredScenes({
        {"about-short", "about box, short creator name, synchronised", QSize(640, 400),
         [](Stage& s) {
             showAboutBox(s, {"Ann", "Lee", "2024-03-05T10:20:30Z"}, false);
         }},
        {"about-long", "about box, creator name cut to the box", QSize(640, 400),
         [](Stage& s) {
             showAboutBox(s,
                          {"Wolfgang-Maximilian Bartholomew",
                           "von Hohenzollern-Sigmaringen & Partner Print Services", ""},
                          false);
         }},
        {"about-qa", "about box with the QA Mode mark", QSize(640, 400),
         [](Stage& s) {
             showAboutBox(s, {"Ann", "Lee", "2024-03-05T10:20:30Z"}, true);
         }},
        {"about-hidden", "hidden about box: the credits scene", QSize(480, 320),
         [](Stage& s) { s.keep(new TSSecretAboutBox)->show(); }},
        {"box-critical", "message box: critical", QSize(),
         [](Stage& s) {
             showBox(s, QMessageBox::Critical, "Tessarin", "The database cannot be opened.",
                     QMessageBox::Ok);
         }},
        {"box-warning", "message box: warning with three buttons", QSize(),
         [](Stage& s) {
             showBox(s, QMessageBox::Warning, "Tessarin",
                     "The job has unsaved changes. Save them before closing?",
                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
         }},
        {"box-information", "message box: information", QSize(),
         [](Stage& s) {
             showBox(s, QMessageBox::Information, "Tessarin", "The database was synchronised.",
                     QMessageBox::Ok);
         }},
        {"box-question", "message box: question", QSize(),
         [](Stage& s) {
             showBox(s, QMessageBox::Question, "Tessarin", "Send the file to the publisher now?",
                     QMessageBox::Yes | QMessageBox::No);
         }},
        {"alert", "alert with its do-not-show-again box", QSize(), [](Stage& s) { showAlert(s); }},
        {"long-operation", "long-operation window with Cancel", QSize(),
         [](Stage& s) { showLongOperation(s, true); }},
        {"long-operation-plain", "long-operation window without Cancel", QSize(),
         [](Stage& s) { showLongOperation(s, false); }},
        {"file-open", "file dialog: open a file", QSize(),
         [](Stage& s) { showFileDialog(s, FileDialogRequest::OpenFile); }},
        {"file-save", "file dialog: save", QSize(),
         [](Stage& s) { showFileDialog(s, FileDialogRequest::SaveFile); }},
        {"file-folder", "file dialog: choose a folder", QSize(),
         [](Stage& s) { showFileDialog(s, FileDialogRequest::Folder); }},
        {"labels", "eliding labels beside a plain label", QSize(), [](Stage& s) { showLabels(s); }},
        {"busy-pair", "busy indicator beside its text, running", QSize(),
         [](Stage& s) { showBusyPair(s); }},
#ifdef TS_SCREENS_DOCUMENT_WINDOW
        {"desktop-documents", "desktop program: the sample ad and its faulty variant, cascaded",
         QSize(), [](Stage& s) { showTwoDocuments(s, nullptr); }, true, true},
        {"desktop-window-menu", "desktop program: two documents, Window menu open", QSize(),
         [](Stage& s) { showTwoDocuments(s, "window"); }, true, true},
        {"desktop-documents-small",
         "desktop program: two documents in a 600 x 450 main window, cascaded", QSize(),
         [](Stage& s) { showTwoDocumentsInASmallWindow(s); }, true, true},
        {"desktop-three-documents-at-start",
         "desktop program: three files named at start, in a 1200 x 750 main window", QSize(),
         [](Stage& s) { showThreeDocumentsAtStart(s); }, true, false},
        {"desktop-documents-shrunk",
         "desktop program: two documents cascaded, the main window made 600 x 450", QSize(),
         [](Stage& s) { showTwoDocumentsInAWindowMadeSmaller(s); }, true, true},
#endif
        {"desktop-sync-progress", "desktop program: synchronisation window, run under way", QSize(),
         [](Stage& s) { showSyncProgress(s); }, true},
        {"desktop-sync-error", "desktop program: synchronisation refused by the service", QSize(),
         [](Stage& s) { showSyncError(s); }, true},
        {"desktop-database-error", "desktop program: the configured database is no database",
         QSize(), [](Stage& s) { showDatabaseError(s); }, true},
        {"desktop-refused-file", "desktop program: a file it cannot open", QSize(),
         [](Stage& s) { showRefusedFile(s); }, true},
        {"desktop-layout-question", "desktop program: which layout application", QSize(),
         [](Stage& s) { showLayoutQuestion(s); }, true},
        {"desktop-reinstall", "desktop program: the re-install box", QSize(),
         [](Stage& s) { showReinstall(s); }, true},
    });
    return table;
}

// The visible windows of the process, and the part of the screen they cover.
QRect shownArea() {
    QRect area;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->type() != Qt::Desktop)
            area |= window->geometry();
    return area;
}

bool allExposed() {
    bool any = false;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->type() != Qt::Desktop) {
            if (!window->isExposed())
                return false;
            any = true;
        }
    return any;
}

// Shows the scene and writes its picture; false with a line on stderr when
// it fails.
bool takeScene(const Scene& scene, const QString& folder) {
    QImage picture;
    QRect area;
    QStringList faults;
    {
        Stage stage;
        bool captured = false;
        QString failure;
        // Waits for the windows, lets paints (and a scene graph's first
        // frames) land and reads the screen under them.
        const auto capture = [&] {
            runEvents(5000, allExposed);
            if (!allExposed()) {
                failure = QStringLiteral("no window was shown");
                return;
            }
            runEvents(600);
            for (const ClippedText& clipped : findClippedTexts(QApplication::topLevelWidgets()))
                stage.fault(QStringLiteral("clipped text, ") + clipped.describe());
            for (const SubWindowOutside& outside :
                 findSubWindowsOutside(QApplication::topLevelWidgets()))
                stage.fault((outside.least.isEmpty()
                                 ? QStringLiteral("sub-window outside its area, ")
                                 : QStringLiteral("sub-window squeezed, ")) +
                            outside.describe());
            for (const QString& overlap : findOverlapsInSubWindows(QApplication::topLevelWidgets()))
                stage.fault(QStringLiteral("sub-window parts drawn over each other, ") + overlap);
            area = shownArea();
            QScreen* screen = QGuiApplication::primaryScreen();
            if (screen != nullptr && !area.isEmpty())
                picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage();
            captured = true;
        };
        stage.setCapture(capture);
        scene.show(stage);
        if (!captured && failure.isEmpty()) {
            runEvents(5000, allExposed);
            if (const std::function<void()> step = stage.takeWhenShown()) {
                runEvents(300);
                step();
            }
            capture();
        }
        if (failure.isEmpty())
            failure = stage.failure();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", scene.name, failure.toLocal8Bit().constData());
            return false;
        }
        faults = stage.faults();
    }
    // Windows the scene's objects leave behind go too; the desktop
    // program's main window stays with its application object.
    TSApplicationQt* desktop = TSApplicationQt::instance();
    QWidget* mainWindow = desktop != nullptr ? desktop->mainWindow() : nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget != mainWindow) {
            widget->close();
            widget->deleteLater();
        }
    runEvents(100);
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: the screen could not be read\n", scene.name);
        return false;
    }
    if (!scene.size.isEmpty() && picture.size() != scene.size) {
        std::fprintf(stderr, "%s: %dx%d instead of %dx%d\n", scene.name, picture.width(),
                     picture.height(), scene.size.width(), scene.size.height());
        return false;
    }
    const QString file = folder + "/" + scene.name + ".png";
    if (!picture.save(file, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", scene.name, file.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s %d %d %s\n", scene.name, picture.width(), picture.height(), scene.what);
    std::fflush(stdout);
    for (const QString& fault : faults)
        std::fprintf(stderr, "%s: %s\n", scene.name, fault.toLocal8Bit().constData());
    return faults.isEmpty();
}

// The desktop scene of this process and the folder of its picture.
QString gDesktopScene;
QString gDesktopFolder;

// The desktop program's start for one scene: the application object over
// the sample database copy and the peer, the main window at the stage's
// corner, then the scene.
int runDesktopScene(const CommandLine&) {
    int argc = 1;
    char program[] = "tessarin";
    char* argv[] = {program, nullptr};
    TSApplicationQt app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    gDesktop.app = &app;
    {
        QSettings place(QStringLiteral("corvalen"), QStringLiteral("tessarin"));
        place.setValue(QLatin1String(tsui::kMainWindowPosKey), Stage::kCorner);
        place.setValue(QLatin1String(tsui::kMainWindowSizeKey), QSize(800, 600));
        place.setValue(QLatin1String(tsui::kMainWindowMaxKey), 0);
    }
    const QString database = QString::fromStdString(gDesktop.home) + QStringLiteral("/sample.db");
    if (!QFile::copy(samplePath("sample.db"), database)) {
        std::fprintf(stderr, "%s: no sample database in %s\n", qPrintable(gDesktopScene),
                     TS_SAMPLES_DIR);
        return 1;
    }
    app.init();
#ifdef TS_SCREENS_DOCUMENT_WINDOW
    // Documents open in the document window, as in the desktop program.
    installDocumentWindows();
    TSApplicationQt::initWebEngineWhenShown();
#endif
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("DatabaseSpec", ustring(database.toStdString().c_str()));
    // Synchronisation only when a scene asks for it, from the test peer.
    preferences.setValue("SyncInterval", "0");
    app.ActivateMain();
    // The start-up sequence runs before the scene.
    runEvents(800);
#ifdef TS_SCREENS_DOCUMENT_WINDOW
    // The process that checks and optimises the sample ad for the others.
    if (gDesktopScene == QLatin1String(samples::kProcessScene)) {
        const int made = samples::makeRuns(gDesktopFolder);
        gDesktop.app = nullptr;
        return made;
    }
#endif
    const std::vector<Scene>& table = scenes();
    const auto scene = std::find_if(table.begin(), table.end(),
                                    [](const Scene& s) { return gDesktopScene == s.name; });
    if (scene == table.end() || !scene->desktop) {
        std::fprintf(stderr, "unknown desktop scene %s\n", qPrintable(gDesktopScene));
        return 1;
    }
    const bool taken = takeScene(*scene, gDesktopFolder);
    gDesktop.app = nullptr;
    return taken ? 0 : 1;
}

// tessarin-screens --desktop SCENE OUT_DIR: one desktop scene, started the
// way the program starts its GUI mode (the logger, the engine).
int desktopProcess(const QString& scene, const QString& folder) {
    gDesktopScene = scene;
    gDesktopFolder = folder;
    gDesktop.home = makeScratchHome("tessarin-screens");
    if (gDesktop.home.empty()) {
        std::fprintf(stderr, "tessarin-screens: no temporary folder\n");
        return 2;
    }
    SetupWizardHooks wizard;
    wizard.runInitialSetup = [](bool, bool, bool) { return true; };
    wizard.isRunning = [] { return false; };
    setSetupWizardHooks(wizard);
    TSApplicationQt::setUrlOpener([](const QUrl&) {});
    int status = 1;
    try {
        gDesktop.peer = std::make_unique<peers::HGPeer>(TS_HG_SAMPLE_DIR);
        // The configuration in the user's data folder names the peer's
        // services (and a closed port for the job log).
        const std::string appData = gDesktop.home + "/appdata";
        ::mkdir(appData.c_str(), 0700);
        std::ofstream config(appData + "/Tessarin_config.txt");
        config << "SYNCURL " << gDesktop.peer->syncURL() << "\nYKJSONSERVICEURL "
               << gDesktop.peer->liveSyncURL() << "\nIMAGEURL " << gDesktop.peer->imageURL()
               << "\nTXURL http://127.0.0.1:9/\n";
        config.close();
        prepareProcess();
        setGuiModeRunner(runDesktopScene);
        CommandLine line;
        line.mode = ProgramMode::none;
        line.programPath = "tessarin";
        status = runCommandLine(line, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(scene), e.what());
    }
    gDesktop.peer.reset();
    QDir(QString::fromStdString(gDesktop.home)).removeRecursively();
    return status == 0 ? 0 : 1;
}

// Runs a desktop scene in a process of its own; its manifest line is
// passed on.
bool takeDesktopScene(const Scene& scene, const QString& folder) {
#ifdef TS_SCREENS_DOCUMENT_WINDOW
    if (scene.sampleRuns && samples::result(samples::Run::Sample) == nullptr) {
        std::fprintf(stderr, "%s: no sample runs to show\n", scene.name);
        return false;
    }
#endif
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--desktop"), QString::fromLatin1(scene.name), folder});
    if (!child.waitForStarted(10000)) {
        std::fprintf(stderr, "%s: cannot start the desktop program\n", scene.name);
        return false;
    }
    if (!child.waitForFinished(120000)) {
        std::fprintf(stderr, "%s: the desktop program did not end\n", scene.name);
        child.kill();
        child.waitForFinished(5000);
        return false;
    }
    const QByteArray lines = child.readAllStandardOutput();
    for (const QByteArray& line : lines.split('\n'))
        if (line.startsWith(QByteArray(scene.name) + ' ')) {
            std::printf("%s\n", line.constData());
            std::fflush(stdout);
        }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    // The web engine refuses its sandbox to root; the pages the scenes show
    // are the program's own.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (argc == 4 && std::string(argv[1]) == "--desktop")
        return desktopProcess(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // The windows keep their places and remembered answers in settings of
    // their own, never the user's.
    QTemporaryDir settings;
    if (!settings.isValid()) {
        std::fprintf(stderr, "tessarin-screens: no temporary folder\n");
        return 2;
    }
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("TS_APPDATA_DIR", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == "--list") {
        for (const Scene& scene : scenes())
            std::printf("%s\t%s\n", scene.name, scene.what);
        return 0;
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: tessarin-screens OUT_DIR [SCENE...] | --list\n");
        return 2;
    }
    if (QGuiApplication::platformName() != "xcb")
        std::fprintf(stderr, "tessarin-screens: platform %s; the pictures need an X display\n",
                     QGuiApplication::platformName().toLocal8Bit().constData());
    const QString folder = args.front();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.toLocal8Bit().constData());
        return 2;
    }
    const QStringList wanted = args.mid(1);
    int failed = 0;
    int taken = 0;
    for (const QString& name : wanted) {
        bool known = false;
        for (const Scene& scene : scenes())
            known = known || name == scene.name;
        if (!known) {
            std::fprintf(stderr, "unknown scene %s (see --list)\n", name.toLocal8Bit().constData());
            ++failed;
        }
    }
    for (const Scene& scene : scenes()) {
        if (!wanted.isEmpty() && !wanted.contains(scene.name))
            continue;
        ++taken;
        if (!(scene.desktop ? takeDesktopScene(scene, folder) : takeScene(scene, folder)))
            ++failed;
    }
    return failed == 0 && taken > 0 ? 0 : 1;
}
