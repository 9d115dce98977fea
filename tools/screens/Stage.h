// The stage of a tessarin-screens scene, and how a window area adds its
// scenes: a file of its own (tools/screens/scenes_AREA.cpp) registers a
// list with a static SceneRegistration; the tool shows them after its own.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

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
    // A fault the scene's windows show (a cut text, say): the picture is
    // still taken, the scene fails.
    void fault(const QString& what) { mFaults.push_back(what); }
    const QStringList& faults() const { return mFaults; }
    // Runs once the windows are on the screen (to open a menu, say).
    void whenShown(std::function<void()> step) { mWhenShown = std::move(step); }
    std::function<void()> takeWhenShown() { return std::move(mWhenShown); }
    // A scene whose windows do not show what they must fails with the
    // reason (the first one given); its picture is not written.
    void fail(const QString& why) {
        if (mFailure.isEmpty())
            mFailure = why;
    }
    const QString& failure() const { return mFailure; }

    static constexpr QPoint kCorner{40, 40};

  private:
    std::vector<QPointer<QObject>> mObjects;
    std::vector<std::function<void()>> mUndo;
    std::function<void()> mWhenShown;
    std::function<void()> mCapture;
    QStringList mFaults;
    QString mFailure;
};

struct Scene {
    const char* name;
    const char* what;
    QSize size; // of the picture; empty when it varies
    std::function<void(Stage&)> show;
    // Shown by the desktop program in a process of its own.
    bool desktop = false;
    // Shows the sample runs (SampleRuns.h): the tool makes them before it
    // starts the scene's process.
    bool sampleRuns = false;
};

// Adds the scenes a window area's file lists.
struct SceneRegistration {
    explicit SceneRegistration(std::vector<Scene> (*list)());
};

// The tool's own scenes followed by every registered list.
std::vector<Scene> withRegisteredScenes(std::vector<Scene> own);

// Runs every animation of the object's tree to its end (a sliding mark is
// shown where it comes to rest).
void finishAnimations(QObject* root);

// Lets the event loop run for the time given, or until done answers true.
void runEvents(int milliseconds, const std::function<bool()>& done = {});
