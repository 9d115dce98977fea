// The long-operation wait: quiet within the grace time, a window after it,
// Cancel, failures of the work, and the dialog as the ticket code's runner.
// A timer of the test watches the GUI while the wait runs; the work waits
// for what the watcher saw, so no case depends on how fast anything runs.
#include "widgets/LongOperation.h"

#include "ticketHandling/LongOperation.h"
#include "widgets/LongOperationWindow.h"

#include "dialog_test_support.h"
#include "log_sink_guard.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The visible progress window, if any.
LongOperationWindow* progressWindow() {
    // Hidden windows are passed over, so null means that no progress window is on screen, whether
    // or not one has been built. The cast also gives null if a widget of another class carries the
    // name.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "LOOMTProgress" && widget->isVisible())
            return qobject_cast<LongOperationWindow*>(widget);
    return nullptr;
}

// Calls `look` every few milliseconds on the GUI thread while it lives.
class Watcher {
  public:
    // The count goes up before the callback runs, so the first look already reads ticks as 1.
    // Callbacks may refer to the watcher they are passed to, because none runs before the event
    // loop turns, and by then the constructor is done.
    explicit Watcher(std::function<void(LongOperationWindow*)> look) : m_look(std::move(look)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++ticks;
            m_look(progressWindow());
        });
        m_timer.start(5);
    }
    std::atomic<int> ticks{0};

  private:
    std::function<void(LongOperationWindow*)> m_look;
    // Declared after m_look and therefore destroyed before it, so no timeout can reach a callback
    // that is already gone.
    QTimer m_timer;
};

// Waits on the worker until the flag is set. A guard of a minute ends the
// wait so that a GUI thread that stopped serving events fails the test
// instead of hanging it.
bool waitFor(const std::atomic<bool>& flag) {
    // A steady clock keeps the guard at a minute even if the system time is changed meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!flag) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        // A standard-library sleep is not a Boost interruption point, so interrupting the thread
        // does not cut this wait short. The Cancel tests rely on that when they need work that
        // goes on after the click.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(LongOperation, WorkWithinTheGraceTimeShowsNothingWhileTimersRun) {
    std::atomic<bool> fiveTicks{false};
    bool sawWindow = false;
    Watcher watcher([&](LongOperationWindow* window) {
        sawWindow = sawWindow || window != nullptr;
        // Five ticks of 5 ms take about 25 ms, far inside the 600 ms of grace. The work ends only
        // after them, so it cannot finish unless the GUI thread serves timers during the wait.
        if (watcher.ticks >= 5)
            fiveTicks = true;
    });
    bool reached = false;
    // The worker writes the plain bool and the test reads it afterwards. This needs
    // runLongOperation to return only once the work has ended; the tests below lean on the same
    // rule.
    EXPECT_TRUE(runLongOperation([&] { reached = waitFor(fiveTicks); }, "Quiet", true, 600));
    EXPECT_TRUE(reached) << "timers must run while the work runs";
    EXPECT_FALSE(sawWindow);
    EXPECT_EQ(progressWindow(), nullptr);
}

TEST(LongOperation, WindowAfterTheGraceTimeWithoutCancel) {
    std::atomic<bool> seen{false};
    QString label;
    // Both flags start at the opposite of what is expected, so a callback that never saw the
    // window fails the checks.
    bool hasBusyBar = false, hasCancel = true;
    Qt::WindowModality modality = Qt::NonModal;
    Watcher watcher([&](LongOperationWindow* window) {
        if (window == nullptr || seen)
            return;
        label = window->findChild<QLabel*>()->text();
        auto* bar = window->findChild<QProgressBar*>();
        // Equal minimum and maximum of 0 put a QProgressBar into its busy state, without a
        // percentage.
        hasBusyBar = bar != nullptr && bar->minimum() == 0 && bar->maximum() == 0;
        hasCancel = window->cancelButton() != nullptr;
        modality = window->windowModality();
        // Set last, since it lets the worker finish and the window go; everything wanted from the
        // window has been copied by then.
        seen = true;
    });
    bool reached = false;
    EXPECT_TRUE(runLongOperation([&] { reached = waitFor(seen); }, "Mirroring profiles", false, 1));
    EXPECT_TRUE(reached);
    EXPECT_EQ(label, "Mirroring profiles");
    EXPECT_TRUE(hasBusyBar);
    EXPECT_FALSE(hasCancel);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(progressWindow(), nullptr) << "the window goes with the wait";
}

TEST(LongOperation, GraceZeroShowsTheWindowAtOnce) {
    std::atomic<bool> seen{false};
    int ticksWhenSeen = -1;
    Watcher watcher([&](LongOperationWindow* window) {
        if (window != nullptr && !seen) {
            // Stays at -1 if no window ever appears. A window first noticed on the second tick
            // would give 2 and fail the test too.
            ticksWhenSeen = watcher.ticks;
            seen = true;
        }
    });
    EXPECT_TRUE(runLongOperation([&] { waitFor(seen); }, "At once", false, 0));
    EXPECT_EQ(ticksWhenSeen, 1) << "shown before the first tick of the watcher";
}

// Cancel greys the button, events keep flowing while the work winds down,
// and the answer is false once it stopped.
TEST(LongOperation, CancelGreysAndKeepsServingUntilTheWorkStopped) {
    std::atomic<bool> release{false};
    int clickedAt = -1;
    bool greyedWhileRunning = false;
    Watcher watcher([&](LongOperationWindow* window) {
        if (window == nullptr || window->cancelButton() == nullptr)
            return;
        if (clickedAt < 0) {
            window->cancelButton()->click();
            // Remembers the tick of the click, so that the next branch can demand more ticks after
            // it. With a click on tick 1, ticks 2 and 3 do nothing and tick 4 inspects the button
            // and releases the work.
            clickedAt = watcher.ticks;
        } else if (watcher.ticks > clickedAt + 2 && !release) {
            greyedWhileRunning = !window->cancelButton()->isEnabled() && window->isVisible();
            release = true;
        }
    });
    bool released = false;
    // The work ignores interruption; it ends when the watcher lets it.
    const bool result = runLongOperation([&] { released = waitFor(release); }, "Sync", true, 0);
    // The work returned normally here, yet the answer is false: it tells whether the user
    // cancelled, not how the work ended.
    EXPECT_FALSE(result);
    EXPECT_TRUE(released) << "the GUI thread stopped serving events after Cancel";
    EXPECT_TRUE(greyedWhileRunning);
}

TEST(LongOperation, CancelInterruptsWorkAtItsInterruptionPoints) {
    bool clicked = false;
    Watcher watcher([&](LongOperationWindow* window) {
        if (window != nullptr && window->cancelButton() != nullptr && !clicked) {
            clicked = true;
            window->cancelButton()->click();
        }
    });
    bool interrupted = false;
    // Starts non-empty so that the check at the end proves the call cleared it.
    ustring failure = "stale";
    const bool result = runLongOperation(
        [&] {
            try {
                for (;;) {
                    // Throws boost::thread_interrupted once Cancel has asked the thread to stop.
                    // The sleep below does not react to that, so the request is noticed on the
                    // next pass, about 2 ms later at most on an idle machine.
                    boost::this_thread::interruption_point();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
                // Passed on so that the runner sees the interruption itself; the catch is here
                // only to record that it arrived.
                throw;
            }
        },
        "Interruptible", true, 0, &failure);
    EXPECT_FALSE(result);
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(failure.str(), "") << "an interruption is not a failure";
}

TEST(LongOperation, ThrowingWorkIsLoggedAndReportedBesideTrue) {
    std::ostringstream log;
    testsupport::LogSinkGuard sink(&log);
    ustring failure;
    // The result is true although the work threw, because nobody cancelled. Callers learn of a
    // failure from the text alone.
    EXPECT_TRUE(runLongOperation([] { throw std::runtime_error("disk full"); }, "Creating database",
                                 false, 3, &failure));
    EXPECT_EQ(failure.str(), "disk full");
    // An int carries no what() text, so a fixed message stands in for it.
    EXPECT_TRUE(runLongOperation([] { throw 42; }, "Odd", false, 0, &failure));
    EXPECT_EQ(failure.str(), "Unknown exception");
    EXPECT_TRUE(runLongOperation([] {}, "Fine", false, 0, &failure));
    EXPECT_EQ(failure.str(), "") << "a later success clears the text";
    EXPECT_TRUE(runLongOperation(nullptr, "Empty", false, 0, &failure));
    EXPECT_FALSE(failure.empty()) << "an empty work fails";
    // The log goes back to its former sink before the collected text is examined.
    sink.restore();
    EXPECT_NE(log.str().find("Creating database"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("disk full"), std::string::npos) << log.str();
}

TEST(LongOperation, InstalledAsTheTicketCodesRunner) {
    installLongOperationDialog();
    int cancels = 0;
    std::atomic<bool> stop{false};
    bool clicked = false;
    Watcher watcher([&](LongOperationWindow* window) {
        if (window != nullptr && window->cancelButton() != nullptr && !clicked) {
            clicked = true;
            window->cancelButton()->click();
            // QAbstractButton::click() does nothing on a disabled button. The count of one below
            // therefore also shows that the first click disabled it before returning.
            window->cancelButton()->click(); // greyed: no second cancel
        }
    });
    // The cancel callable is what ends this work: it sets the flag that the worker polls.
    const bool result = LOOMTDialog::run([&] { waitFor(stop); }, [&] { ++cancels, stop = true; },
                                         "Querying Booking Number...", 0);
    EXPECT_FALSE(result);
    EXPECT_EQ(cancels, 1);
    // Without a cancel callable there is no Cancel button; a throw is dropped.
    bool sawCancel = false;
    std::atomic<bool> seen{false};
    // The first watcher is still ticking, but its clicked flag is already set, so it leaves this
    // second window alone.
    Watcher second([&](LongOperationWindow* window) {
        if (window != nullptr) {
            sawCancel = window->cancelButton() != nullptr;
            seen = true;
        }
    });
    EXPECT_TRUE(LOOMTDialog::run(
        [&] {
            waitFor(seen);
            throw std::runtime_error("dropped");
        },
        nullptr, "Syncing", 0));
    EXPECT_FALSE(sawCancel);
    // The runner is shared by the whole program, so it is taken out again to keep later tests from
    // inheriting the dialog.
    LOOMTDialog::setRunner(nullptr);
}

TEST(LongOperation, OffTheGuiThreadTheWorkRunsThereWithoutWindow) {
    installLongOperationDialog();
    bool result = false;
    std::thread::id ranOn;
    std::thread caller([&] {
        result =
            LOOMTDialog::run([&] { ranOn = std::this_thread::get_id(); }, [] {}, "Elsewhere", 0);
    });
    // Read before join(), because a joined std::thread reports the id of no thread and the
    // comparison would fail.
    const std::thread::id callerId = caller.get_id();
    caller.join();
    LOOMTDialog::setRunner(nullptr);
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn, callerId);
}

} // namespace

namespace {

class LongOperationGeometry : public dialogtest::ScratchSettings {};

// A Qt message handler is a plain function pointer and cannot capture, so the list it fills has to
// be reachable without an argument.
QStringList& qtWarnings() {
    static QStringList warnings;
    return warnings;
}

// Other message types are swallowed while this handler is installed.
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg)
        qtWarnings().append(text);
}

// The window comes back where it was the last time; having no extra state
// it is saved without a word from Qt.
TEST_F(LongOperationGeometry, WindowKeepsItsPlaceAcrossWaits) {
    qtWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    // The first pass moves the window to (123, 77) and lets the wait end; the second opens a new
    // window and must find it there.
    for (const bool first : {true, false}) {
        std::atomic<bool> seen{false};
        QPoint shownAt;
        Watcher watcher([&](LongOperationWindow* window) {
            if (window == nullptr || seen)
                return;
            // Taken before any move, so on the second pass it is the place the window was opened
            // at.
            shownAt = window->pos();
            if (first)
                window->move(123, 77);
            seen = true;
        });
        EXPECT_TRUE(runLongOperation([&] { waitFor(seen); }, "Placed", false, 0));
        if (first)
            EXPECT_FALSE(setting("LOOMTProgress_window").empty());
        else
            EXPECT_EQ(shownAt, QPoint(123, 77));
    }
    qInstallMessageHandler(previous);
    // Only warnings that contain this word count; others do not fail the test.
    EXPECT_TRUE(qtWarnings().filter("ExtraState").isEmpty())
        << qtWarnings().join("\n").toStdString();
}

} // namespace
