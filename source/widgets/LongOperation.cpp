// The long-operation wait. The work runs on a thread of its own (not a job
// dispatcher: cancelling a dispatcher's job joins it, and the GUI thread
// must not block while the work winds down). The GUI thread serves events
// and sleeps between them; the worker's end posts a call that wakes it.
#include "widgets/LongOperation.h"

#include "Base/UPdfDebugging.h"
#include "ticketHandling/LongOperation.h"
#include "utils/log/Logger.h"
#include "widgets/LongOperationWindow.h"
#include "widgets/WindowState.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// Longest grace time honoured: the deadline timer counts in int milliseconds.
constexpr int kMaxGraceSeconds = 1000000;

// What the worker hands to the GUI thread.
struct Outcome {
    std::mutex lock;
    bool done = false;
    bool failed = false;
    ustring failure;
};

bool isDone(Outcome& outcome) {
    std::lock_guard<std::mutex> hold(outcome.lock);
    return outcome.done;
}

// Runs the work and records how it ended. An interruption is how Cancel
// stops the work, not a failure.
void runAndRecord(const std::function<void()>& work, Outcome& outcome) {
    bool failed = false;
    ustring failure;
    try {
        work();
    } catch (const boost::thread_interrupted&) {
    } catch (const std::exception& error) {
        failed = true;
        // The user is shown a sentence, the log the failure's own text.
        TS_LOG_ERROR("runLongOperation") << error.what();
        failure = UPdfDebugging::UserFailureText(error);
    } catch (...) {
        failed = true;
        failure = "Unknown exception";
    }
    std::lock_guard<std::mutex> hold(outcome.lock);
    outcome.failed = failed;
    outcome.failure = std::move(failure);
    outcome.done = true;
}

// Lives on the GUI thread; quits the event loop the wait currently runs.
class Waker : public QObject {
  public:
    void wake() {
        if (m_loop != nullptr)
            m_loop->quit();
    }
    void setLoop(QEventLoop* loop) { m_loop = loop; }

  private:
    QEventLoop* m_loop = nullptr;
};

// Serves events until the work is done or `stop` is set (and the waker
// called). Each turn sleeps until an event arrives. While the application
// quits, QEventLoop::exec refuses to run; the events are then served
// directly, still sleeping between them.
void serveEventsUntilDone(Outcome& outcome, Waker& waker, QEventLoop::ProcessEventsFlags flags,
                          const bool& stop) {
    QEventLoop loop;
    waker.setLoop(&loop);
    while (!stop && !isDone(outcome)) {
        if (loop.exec(flags) == -1)
            QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
    waker.setLoop(nullptr);
}

bool finish(const Outcome& outcome, const ustring& label, ustring* failure) {
    if (outcome.failed) {
        TS_LOG_ERROR("runLongOperation")
            << "the work \"" << label << "\" failed: " << outcome.failure;
        if (failure != nullptr)
            *failure = outcome.failure;
    }
    return true;
}

// Off the GUI thread: the work on the calling thread, nothing shown.
bool runHere(const std::function<void()>& work, const ustring& label, ustring* failure) {
    Outcome outcome;
    runAndRecord(work, outcome);
    return finish(outcome, label, failure);
}

struct JoinOnExit {
    boost::thread& worker;
    ~JoinOnExit() {
        if (worker.joinable()) {
            worker.interrupt();
            worker.join();
        }
    }
};

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<const QApplication*>(app) != nullptr &&
           QThread::currentThread() == app->thread();
}

} // namespace

bool runLongOperationDialog(const std::function<void()>& work, const std::function<void()>& cancel,
                            const ustring& label, int graceSeconds, ustring* failure) {
    if (failure != nullptr)
        failure->clear();
    if (!onGuiThread())
        return runHere(work, label, failure);

    auto outcome = std::make_shared<Outcome>();
    Waker waker;
    boost::thread worker;
    try {
        worker = boost::thread([outcome, work, &waker] {
            runAndRecord(work, *outcome);
            // The GUI thread joins this thread before the waker goes away.
            QMetaObject::invokeMethod(
                &waker, [&waker] { waker.wake(); }, Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        TS_LOG_ERROR("runLongOperation")
            << "no worker thread (" << error.what() << "); the work runs on the GUI thread";
        return runHere(work, label, failure);
    }

    // Leaving early (an exception of the GUI side) still ends the worker
    // before the waker it posts to goes away.
    JoinOnExit joinOnExit{worker};

    bool expired = false;
    const int grace = std::clamp(graceSeconds, 0, kMaxGraceSeconds);
    if (grace > 0) {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &waker, [&expired, &waker] {
            expired = true;
            waker.wake();
        });
        deadline.start(grace * 1000);
        // Quietly: no window yet, and user input waits until one shows.
        serveEventsUntilDone(*outcome, waker, QEventLoop::ExcludeUserInputEvents, expired);
    }

    bool cancelled = false;
    if (!isDone(*outcome)) {
        std::function<void()> cancelWork;
        if (cancel)
            cancelWork = [&cancel, &worker] {
                try {
                    cancel();
                } catch (const std::exception& error) {
                    TS_LOG_ERROR("runLongOperation") << "cancelling failed: " << error.what();
                } catch (...) {
                    TS_LOG_ERROR("runLongOperation") << "cancelling failed";
                }
                worker.interrupt();
            };
        LongOperationWindow window(QString::fromUtf8(label.c_str(), int(label.size())),
                                   std::move(cancelWork));
        if (!isDone(*outcome)) {
            loadWindowState(&window);
            window.show();
            const bool never = false;
            serveEventsUntilDone(*outcome, waker, QEventLoop::AllEvents, never);
            saveWindowState(&window);
        }
        cancelled = window.cancelled();
    }
    worker.join();
    finish(*outcome, label, failure);
    return !cancelled;
}

bool runLongOperation(const std::function<void()>& work, const ustring& label, bool cancellable,
                      int graceSeconds, ustring* failure) {
    std::function<void()> cancel;
    if (cancellable)
        cancel = [] {};
    return runLongOperationDialog(work, cancel, label, graceSeconds, failure);
}

void installLongOperationDialog() {
    LOOMTDialog::setRunner(
        [](const LOOMTDialog::Action& work, const LOOMTDialog::Action& cancel, const ustring& label,
           int graceSeconds) { return runLongOperationDialog(work, cancel, label, graceSeconds); });
}
