// What the GUI test binaries share: the one bound of every wait on the
// event loop, and the check that a test leaves no widget alive once its
// fixture has ended.
//
// Waits: every GUI wait of the suites goes through waitUntil and the
// helpers beside it, bounded by kGuiWaitMs (or, for a render of a whole
// page or a proof, kLongWorkWaitMs). The bound only ends a test whose
// condition never comes; a condition that comes returns at once, so the
// bound is generous, for a machine busy with a build.
//
// Widget leaks: LeakSanitizer cannot see a leaked QWidget (Qt keeps every
// widget in its list of all widgets, a pointer it can reach) nor a leaked
// QObject that once received a posted event. WidgetLeakCheck, added to the
// test events by the GUI test mains, compares the application's widgets
// after each test (its TearDown and the deletions it posted done) with those
// before it: a widget made during the test and still alive fails the test,
// unless the test named it with keepWidgetPastTest. Qt's own desktop widget
// is not the test's.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QToolTip>
#include <QWidget>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The bound of a GUI wait, in milliseconds.
inline constexpr int kGuiWaitMs = 20000;
// The bound of a wait for work that takes seconds on an idle machine (a
// page rendered at print resolution, a soft proof).
inline constexpr int kLongWorkWaitMs = 120000;

// Runs the event loop until the condition holds; false when it did not
// within the bound (the test then fails, it never hangs).
template <class Condition> bool waitUntil(Condition condition, int boundMs = kGuiWaitMs) {
    return QTest::qWaitFor(condition, boundMs);
}

// Until the window is exposed (shown on its screen) or active.
inline bool waitUntilExposed(QWidget* window, int boundMs = kGuiWaitMs) {
    return QTest::qWaitForWindowExposed(window, boundMs);
}
inline bool waitUntilActive(QWidget* window, int boundMs = kGuiWaitMs) {
    return QTest::qWaitForWindowActive(window, boundMs);
}

// Until the spy has caught a signal (at once when it already has one).
inline bool waitForSignal(QSignalSpy& spy, int boundMs = kGuiWaitMs) {
    return spy.count() > 0 || spy.wait(boundMs);
}

// Widgets a test leaves alive on purpose (a window its suite shares), named
// here: the leak check leaves them and the widgets below them alone.
inline std::vector<QPointer<QWidget>>& widgetsKeptPastTest() {
    static std::vector<QPointer<QWidget>> kept;
    return kept;
}
inline void keepWidgetPastTest(QWidget* widget) {
    widgetsKeptPastTest().emplace_back(widget);
}

// "QLabel#name 'title'": how a leaked widget is named in the failure.
inline std::string describeWidget(const QWidget* widget) {
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char('#') + widget->objectName();
    if (!widget->windowTitle().isEmpty())
        text += QStringLiteral(" '") + widget->windowTitle() + QLatin1Char('\'');
    return text.toStdString();
}

// The widgets made since `before` that are still alive, less those kept on
// purpose (and their children) and Qt's desktop widget; each leaked tree
// once, by its top-most leaked widget. Deletions already asked for
// (deleteLater, and those these ask for in turn) and a tool tip still up are
// done first.
inline std::vector<QWidget*> widgetsLeftSince(const std::set<const QWidget*>& before) {
    if (QApplication::instance() != nullptr)
        QToolTip::hideText();
    // A deletion may ask for more (an object whose destructor deletes its
    // windows later), and those posted while deletions are sent wait for the
    // next round: a few rounds, for chains of a few owners.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::set<const QWidget*> kept;
    for (const QPointer<QWidget>& widget : widgetsKeptPastTest())
        if (widget)
            kept.insert(widget.data());
    const auto leftOut = [&](const QWidget* widget) {
        for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
            if (kept.count(w) != 0 || w->windowType() == Qt::Desktop)
                return true;
        return false;
    };
    std::set<const QWidget*> leaked;
    for (QWidget* widget : QApplication::allWidgets())
        if (before.count(widget) == 0 && !leftOut(widget))
            leaked.insert(widget);
    std::vector<QWidget*> roots;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (leaked.count(widget) == 0)
            continue;
        const QWidget* parent = widget->parentWidget();
        while (parent != nullptr && leaked.count(parent) == 0)
            parent = parent->parentWidget();
        if (parent == nullptr)
            roots.push_back(widget);
    }
    return roots;
}

class WidgetLeakCheck : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        mBefore.clear();
        for (QWidget* widget : QApplication::allWidgets())
            mBefore.insert(widget);
    }

    // Runs before the result printer's (the listeners end in reverse
    // order), while the test is still the current one: the failure is the
    // test's own.
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::vector<QWidget*> left = widgetsLeftSince(mBefore);
        if (left.empty())
            return;
        std::string names;
        for (const QWidget* widget : left)
            names += (names.empty() ? "" : ", ") + describeWidget(widget);
        ADD_FAILURE() << "the test left " << left.size()
                      << " widget tree(s) alive after its fixture ended: " << names;
    }

  private:
    std::set<const QWidget*> mBefore;
};

// Adds the check to the test events (after the result printer, so that a
// leak shows as the test's failure).
inline void addWidgetLeakCheck() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WidgetLeakCheck);
}

} // namespace testsupport
