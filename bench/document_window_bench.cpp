// document_window_bench: how long the document window keeps the GUI thread
// from its events while a job is cancelled in state 9 (checking). The job's
// body ignores interruption for two seconds, as a long engine step does;
// the window must go on serving events meanwhile. The largest lateness of a
// 10 ms timer over the cancel is printed beside the same timer's largest
// lateness over an idle loop of the same length in the same run (the
// anchor), with the machine's load before and after.
#include "child_timing.h"
#include "documentWindow/TSDocumentQt.h"
#include "main/JobDispatcher.h"
#include "main/TSAsyncJob.h"
#include "main/TSDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

class SlowJob : public TSAsyncJob {
  public:
    using TSAsyncJob::TSAsyncJob;

  protected:
    void do_run() override {
        // Sleeps without a Boost interruption point.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
};

// Runs the loop for the span while a 10 ms timer measures its lateness;
// step runs once, 100 ms in. Answers the largest lateness in milliseconds.
double largestLateness(int spanMs, const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 10;
    double worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, double(now - expected));
        expected = now + 10;
    });
    timer.start(10);
    bool stepped = false;
    while (clock.elapsed() < spanMs) {
        if (!stepped && clock.elapsed() >= 100) {
            stepped = true;
            if (step)
                step();
        }
        if (JobDispatcher* dispatcher = currentJobDispatcher())
            dispatcher->process_completions();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("load average (1, 5 min) before: %s\n", benchchild::LoadAverage().c_str());
    JobDispatcher dispatcher(2);
    TSDocumentQt::setRealWebViews(false);
    setDocumentViewFactory(
        [](TSDocument& d) -> TSDocumentInterface* { return TSDocumentQt::loadForm(d); });
    auto* document = new TSDocument(nullptr);
    auto* window = dynamic_cast<TSDocumentQt*>(document->view);
    if (window == nullptr) {
        std::fprintf(stderr, "document_window_bench: the window did not load\n");
        return 2;
    }
    document->setState(4);
    document->setState(9);

    const double idle = largestLateness(2500, nullptr);
    std::atomic<int> completions{0};
    auto job = std::make_shared<SlowJob>([&](TSAsyncJob*) { ++completions; });
    window->runJob(job);
    const double cancel = largestLateness(2500, [&] {
        if (QPushButton* button = window->buttonOfKind(docwindow::kCancelButton))
            button->click();
    });
    std::printf("event-loop stall, idle loop (anchor): %.0f ms\n", idle);
    std::printf("event-loop stall, Cancel in checking: %.0f ms (target <= 50 ms)\n", cancel);
    std::printf("completions: %d (expected 1)\n", completions.load());
    std::printf("load average (1, 5 min) after: %s\n", benchchild::LoadAverage().c_str());
    delete window;
    setDocumentViewFactory({});
    return completions.load() == 1 ? 0 : 1;
}
