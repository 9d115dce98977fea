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

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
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
    QWidget* keepWidget(QWidget* widget) {
        mObjects.emplace_back(widget);
        widget->move(kCorner);
        return widget;
    }
    void atEnd(std::function<void()> undo) { mUndo.push_back(std::move(undo)); }

    static constexpr QPoint kCorner{40, 40};

  private:
    std::vector<QPointer<QObject>> mObjects;
    std::vector<std::function<void()>> mUndo;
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
        scene.show(stage);
        runEvents(5000, allExposed);
        if (!allExposed()) {
            std::fprintf(stderr, "%s: no window was shown\n", scene.name);
            return false;
        }
        // Paints and the first frames of a scene graph land after the expose.
        runEvents(600);
        area = shownArea();
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr && !area.isEmpty())
            picture =
                screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }
    runEvents(100); // the windows go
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
    QApplication app(argc, argv);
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
