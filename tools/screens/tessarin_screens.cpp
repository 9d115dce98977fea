// tessarin-screens: shows the program's windows one scene at a time on the
// X display and writes a PNG of each scene into a folder, for looking at
// them without starting the program. A scene is one row of the table
// below: its name (the file name), what it shows, the size its picture must
// have (empty when it varies) and the code that opens its windows.
//
// Usage: tessarin-screens OUT_DIR [SCENE...]   (--list names the scenes)
// Run it under xvfb-run (tools/tessarin-screens does, then checks the files).
#include "main/TSApplication.h"
#include "main/ui/AboutBox.h"
#include "main/ui/AlertsOnce.h"
#include "main/ui/FileDialogRunner.h"
#include "main/ui/LongOperationWindow.h"
#include "main/ui/MenuBuilder.h"
#include "main/ui/MessageBoxes.h"
#include "main/ui/QElideLabel.h"
#include "main/ui/QtBusyLabelPair.h"
#include "main/ui/QtBusyWidget.h"
#include "main/ui/TSElidedLabel.h"
#include "main/ui/TSMainWindow.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a scene leaves behind: the windows it opened (deleted after the
// picture) and what it changed in the process (undone afterwards).
class Stage {
  public:
    ~Stage() {
        for (const QPointer<QObject>& object : mObjects)
            delete object.data();
        for (auto it = mUndo.rbegin(); it != mUndo.rend(); ++it)
            (*it)();
    }
    // The window is placed at the stage's corner and deleted afterwards.
    template <class T> T* keep(T* window) {
        mObjects.emplace_back(window);
        window->setPosition(kCorner);
        return window;
    }
    QObject* keepObject(QObject* object) {
        mObjects.emplace_back(object);
        return object;
    }
    QWidget* keepWidget(QWidget* widget) {
        mObjects.emplace_back(widget);
        widget->move(kCorner);
        return widget;
    }
    void atEnd(std::function<void()> undo) { mUndo.push_back(std::move(undo)); }
    // A scene whose window waits (a modal box) takes its picture from inside
    // the wait: the capture the stage is given shows and reads the screen.
    void setCapture(std::function<void()> capture) { mCapture = std::move(capture); }
    void captureNow() {
        if (mCapture)
            mCapture();
    }
    // Runs once the windows are on the screen (to open a menu, say).
    void whenShown(std::function<void()> step) { mWhenShown = std::move(step); }
    std::function<void()> takeWhenShown() { return std::move(mWhenShown); }

    static constexpr QPoint kCorner{40, 40};

  private:
    std::vector<QPointer<QObject>> mObjects;
    std::vector<std::function<void()>> mUndo;
    std::function<void()> mWhenShown;
    std::function<void()> mCapture;
};

// Runs every animation of the object's tree to its end (a sliding mark is
// shown where it comes to rest).
void finishAnimations(QObject* root) {
    for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running && animation->duration() > 0)
            animation->setCurrentTime(animation->duration());
}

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

// The main window at the stage's corner, 800 x 600, with the shipped menus;
// once shown, the menu of that id is opened.
void showMainWindow(Stage& stage, const char* menuId) {
    {
        QSettings place(QStringLiteral("corvalen"), QStringLiteral("tessarin"));
        place.setValue(QLatin1String(tsui::kMainWindowPosKey), Stage::kCorner);
        place.setValue(QLatin1String(tsui::kMainWindowSizeKey), QSize(800, 600));
        place.setValue(QLatin1String(tsui::kMainWindowMaxKey), 0);
    }
    auto* owner = new QObject;
    stage.keepObject(owner);
    auto* window = new tsui::TSMainWindow;
    stage.keepObject(window);
    auto* area = new QMdiArea;
    window->setCentralWidget(area);
    auto table = std::make_shared<tsui::ActionTable>();
    tsui::buildMenus(window->menuBar(), area, *table, owner);
    const QString wanted = tsui::menuText(QString::fromLatin1(menuId));
    stage.whenShown([window, wanted, table] {
        for (QAction* action : window->menuBar()->actions())
            if (action->menu() != nullptr && action->text() == wanted)
                window->menuBar()->setActiveAction(action);
    });
}

// The eliding labels beside a plain label, in a narrow window.
void showLabels(Stage& stage) {
    auto* window = new QWidget;
    stage.keepWidget(window);
    window->setWindowTitle(QStringLiteral("Labels"));
    auto* layout = new QVBoxLayout(window);
    const QString path =
        QStringLiteral("/Volumes/Production/Clients/Northwind Weekly/2026/Week 50/Ads/"
                       "Full page, Autumn campaign, final approved version.pdf");
    auto* plain = new QLabel(QStringLiteral("QLabel: ") + path);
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
        QFileDialog dialog(request.parent, request.caption);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilter(request.filter);
        const QFileInfo path(request.path);
        dialog.setDirectory(path.isDir() ? request.path : path.absolutePath());
        if (request.kind == FileDialogRequest::SaveFile) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.selectFile(path.fileName());
        } else if (request.kind == FileDialogRequest::OpenFiles) {
            dialog.setFileMode(QFileDialog::ExistingFiles);
        } else if (request.kind == FileDialogRequest::Folder) {
            dialog.setFileMode(QFileDialog::Directory);
        } else {
            dialog.setFileMode(QFileDialog::ExistingFile);
        }
        dialog.resize(640, 420);
        dialog.move(Stage::kCorner);
        dialog.show();
        stage.captureNow();
        return QStringList();
    });
    FileDialogRequest request;
    request.kind = kind;
    request.caption = kind == FileDialogRequest::SaveFile ? QStringLiteral("Save the report")
                                                          : QStringLiteral("Open a PDF");
    request.path = kind == FileDialogRequest::SaveFile ? QStringLiteral("/usr/share/Report.html")
                                                       : QStringLiteral("/usr/share");
    request.filter = QStringLiteral("PDF files (*.pdf *.PDF);;All files (*)");
    runFileDialog(request);
    setFileDialogAnswerer(std::move(previous));
}

struct Scene {
    const char* name;
    const char* what;
    QSize size; // of the picture; empty when it varies
    std::function<void(Stage&)> show;
};

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> table = {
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
        {"main-file", "main window, File menu open", QSize(),
         [](Stage& s) { showMainWindow(s, "file"); }},
        {"main-edit", "main window, Edit menu open", QSize(),
         [](Stage& s) { showMainWindow(s, "edit"); }},
        {"main-view", "main window, View menu open", QSize(),
         [](Stage& s) { showMainWindow(s, "view"); }},
        {"main-database", "main window, Database menu open", QSize(),
         [](Stage& s) { showMainWindow(s, "database"); }},
        {"main-window", "main window, Window menu open", QSize(),
         [](Stage& s) { showMainWindow(s, "window"); }},
        {"main-help", "main window, Help menu open", QSize(),
         [](Stage& s) { showMainWindow(s, "help"); }},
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
    };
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

// Lets the event loop run for the time given, or until done answers true.
void runEvents(int milliseconds, const std::function<bool()>& done = {}) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Shows the scene and writes its picture; false with a line on stderr when
// it fails.
bool takeScene(const Scene& scene, const QString& folder) {
    QImage picture;
    QRect area;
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
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", scene.name, failure.toLocal8Bit().constData());
            return false;
        }
    }
    // Windows the scene's objects leave behind go too.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) {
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
    return true;
}

} // namespace

int main(int argc, char** argv) {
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
        if (!takeScene(scene, folder))
            ++failed;
    }
    return failed == 0 && taken > 0 ? 0 : 1;
}
