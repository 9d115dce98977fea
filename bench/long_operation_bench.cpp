// What waiting through the long-operation dialog costs. The work is
// `gs -sDEVICE=bbox` over the 100-page sample ad (samples/make-sample-ad.sh
// --pages 100, kept in ~/.cache/tessarin-bench); the anchor is the same
// command run alone in the same rounds. While runLongOperation waits (grace
// 1 s, then the progress window), a 10 ms timer on the GUI thread records
// its worst lateness, and the GUI thread's processor time is taken.
//
//   long_operation_bench [--rounds N]   (default 5)
//
// Each round runs the command alone and through the dialog (the wall-time
// ratio, no timer on either side), through the dialog with the timer (the
// GUI figures) and beside a plain event loop with the same timer (their
// anchor: what a loaded machine does to any waiting GUI thread), in an
// order that rotates from round to round. Prints every round, then the
// ratio of the median wall times dialog / alone (target at most 1.05) and
// of gs's processor times, the GUI thread's processor time as a share of
// the waits' wall time (target at most 5 %), the timer's worst lateness
// (target at most 50 ms), the anchor's two figures and the load average
// before and after.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "child_timing.h"
#include "sample_ad_file.h"

#include "widgets/LongOperation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

struct DialogRun {
    bool ok = false;
    double childCpu = 0;  // seconds of gs's own processor time
    double wall = 0;      // seconds, the whole runLongOperation call
    double guiCpu = 0;    // seconds of the GUI thread meanwhile
    double worstLate = 0; // milliseconds, the 10 ms timer
};

// Runs `wait` (which runs the command and returns whether all went well)
// on the GUI thread, with the 10 ms timer going when `inTicking`.
DialogRun MeasureWait(const std::function<bool()>& inWait, bool inTicking = true) {
    DialogRun run;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double late = sinceTick.nsecsElapsed() / 1e6 - 10.0;
        run.worstLate = std::max(run.worstLate, late);
        sinceTick.restart();
    });
    const double cpuStart = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    if (inTicking)
        ticker.start(10);
    run.ok = inWait();
    ticker.stop();
    run.wall = wall.nsecsElapsed() / 1e9;
    run.guiCpu = ThreadCpuSeconds() - cpuStart;
    return run;
}

// The command as runLongOperation work: 1 s quiet, then the window.
DialogRun RunThroughDialog(const std::vector<std::string>& inCommand, bool inTicking) {
    benchchild::Timing work;
    DialogRun run = MeasureWait(
        [&] {
            const bool finished = runLongOperation([&] { work = benchchild::Run(inCommand, 1); },
                                                   "Measuring the page boxes", false, 1);
            return finished && work.ok;
        },
        inTicking);
    run.childCpu = work.cpu;
    return run;
}

// The anchor of the GUI figures: the command on a plain thread while the
// GUI thread runs an ordinary event loop, quit by the thread's end.
DialogRun RunBesidePlainLoop(const std::vector<std::string>& inCommand) {
    return MeasureWait([&] {
        benchchild::Timing work;
        QEventLoop loop;
        std::thread worker([&] {
            work = benchchild::Run(inCommand, 1);
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        return work.ok;
    });
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::string ad = benchchild::SampleAdFile(std::string(TS_SOURCE_DIR), 100);
    if (ad.empty()) {
        std::printf("the 100-page sample ad could not be made\n");
        return 1;
    }
    const std::vector<std::string> command = {
        "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", ad};
    std::printf("long_operation_bench: gs -sDEVICE=bbox over %s, %d rounds\n", ad.c_str(), rounds);
    std::printf("load average before: %s\n", benchchild::LoadAverage().c_str());

    // Per round: gs alone and through the dialog (the wall-time ratio, no
    // timer on either side), through the dialog with the 10 ms timer (the
    // GUI figures) and beside a plain event loop with the same timer (their
    // anchor). The order rotates from round to round.
    std::vector<double> alone, dialog, paired, aloneCpu, dialogCpu;
    double guiCpu = 0, dialogWall = 0, worstLate = 0, worstCpuShare = 0;
    double plainCpu = 0, plainWall = 0, plainLate = 0;
    for (int r = 0; r < rounds; ++r) {
        benchchild::Timing a;
        DialogRun d, t, p;
        for (int side = 0; side < 4; ++side) {
            switch ((side + r) % 4) {
            case 0:
                a = benchchild::Run(command, 1);
                break;
            case 1:
                d = RunThroughDialog(command, false);
                break;
            case 2:
                t = RunThroughDialog(command, true);
                break;
            default:
                p = RunBesidePlainLoop(command);
                break;
            }
        }
        if (!a.ok || !d.ok || !t.ok || !p.ok) {
            std::printf("round %d: gs %s failed\n", r + 1,
                        !a.ok             ? "alone"
                        : !(d.ok && t.ok) ? "in the dialog"
                                          : "beside the plain loop");
            return 1;
        }
        alone.push_back(a.wall);
        dialog.push_back(d.wall);
        paired.push_back(d.wall / a.wall);
        aloneCpu.push_back(a.cpu);
        dialogCpu.push_back(d.childCpu);
        guiCpu += t.guiCpu;
        dialogWall += t.wall;
        worstLate = std::max(worstLate, t.worstLate);
        worstCpuShare = std::max(worstCpuShare, t.guiCpu / t.wall);
        plainCpu += p.guiCpu;
        plainWall += p.wall;
        plainLate = std::max(plainLate, p.worstLate);
        std::printf("round %d: alone %.3f s, dialog %.3f s; with the timer: GUI thread %.2f %%, "
                    "late by at most %.1f ms; plain loop %.2f %%, %.1f ms\n",
                    r + 1, a.wall, d.wall, 100 * t.guiCpu / t.wall, t.worstLate,
                    100 * p.guiCpu / p.wall, p.worstLate);
    }
    const double ratio = benchchild::Median(dialog) / benchchild::Median(alone);
    std::printf("median wall: alone %.3f s, dialog %.3f s; ratio dialog / alone %.3f "
                "(target <= 1.05)\n",
                benchchild::Median(alone), benchchild::Median(dialog), ratio);
    std::printf("median of the rounds' own ratios dialog / alone: %.3f\n",
                benchchild::Median(paired));
    std::printf("median processor time of gs: alone %.3f s, in the dialog %.3f s; ratio %.3f\n",
                benchchild::Median(aloneCpu), benchchild::Median(dialogCpu),
                benchchild::Median(dialogCpu) / benchchild::Median(aloneCpu));
    std::printf("GUI thread while waiting: %.2f %% of wall over all rounds, %.2f %% in the "
                "worst (target <= 5 %%)\n",
                100 * guiCpu / dialogWall, 100 * worstCpuShare);
    std::printf("10 ms timer: worst lateness %.1f ms (target <= 50 ms)\n", worstLate);
    std::printf("anchor, a plain event loop with the same timer: GUI thread %.2f %%, late by at "
                "most %.1f ms\n",
                100 * plainCpu / plainWall, plainLate);
    std::printf("load average after: %s\n", benchchild::LoadAverage().c_str());
    return 0;
}
