// The GUI thread while the job-list controller fetches 1,000 jobs from the
// job-list peer (output profiles read from the database on its service
// thread) and hands them to its window (list swap, rows, model reset),
// offscreen: the worst lateness of a 10 ms timer on the GUI thread during
// each fetch. Target at most 50 ms. The tickets name publications of the
// editor tests' fixture database (a scratch copy), so every job's output
// profile is looked up there; the bench fails when a job is left without
// one. The same timer
// over 2 s with nothing running is printed beside it (what the machine's
// load alone does), with the load average and the fetch time.
//
//   joblist_gui_bench [--runs N] [--jobs N]
#include "jobListClient/JobListClient.h"
#include "jobListWindow/TSDovetrackController.h"
#include "jobListWindow/TSDovetrackWindow.h"
#include "peers/JobListPeer.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/UserSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class LatenessProbe {
  public:
    LatenessProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double at = now();
            worst = std::max(worst, at - m_last - 0.010);
            m_last = at;
        });
        m_last = now();
        m_timer.start(10);
    }
    double worst = 0;

  private:
    QTimer m_timer;
    double m_last = 0;
};

std::string ticket(int i) {
    const std::string n = std::to_string(i);
    // Two publications of the fixture database whose section "ED" has a
    // mechanical specification with a process profile.
    return "{\"identifier\":\"T-" + n + "\",\"destinations\":[{\"publisher\":\"HRB\"," +
           "\"publication\":[\"" + (i % 2 == 0 ? "HLV" : "HTR") +
           "\"],\"section\":[\"ED\"],\"style\":\"process\",\"namedSize\":\"Module " + n +
           "\",\"width\":" + std::to_string(100 + i % 400) +
           ".0,\"depth\":200.0,\"userFields\":{\"ACNm\":{\"value\":\"Advertiser " + n +
           "\"},\"PdKy\":{\"value\":\"AG " + n + "\"},\"RnDt\":{\"value\":\"2027-0" +
           std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "\"}}}]}\n";
}

bool runUntil(const std::function<bool()>& done, double seconds) {
    const double end = now() + seconds;
    while (!done() && now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3, count = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--jobs" && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else {
            std::printf("usage: joblist_gui_bench [--runs N] [--jobs N]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir home;
    UserSettings::set_store_root(UFileSpecCore(ustring(home.path().toStdString())));
    UserSettings::set_identity("Bench", "JobListGui");

    // A scratch copy of the fixture database, opened as the program does.
    const std::string database = home.path().toStdString() + "/ticket-ui.db";
    std::error_code copyError;
    std::filesystem::copy_file(TS_TICKET_UI_DB, database, copyError);
    if (copyError) {
        std::fprintf(stderr, "joblist_gui_bench: fixture database missing: %s\n", TS_TICKET_UI_DB);
        return 1;
    }
    ::setenv("TS_APPDATA_DIR", (home.path().toStdString() + "/appdata").c_str(), 1);
    TSDBSpec spec;
    spec.path = UFileSpecCore(database.c_str());
    std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
    std::shared_ptr<TSDBReader> reader = access ? access->getReader() : nullptr;
    if (!reader) {
        std::fprintf(stderr, "joblist_gui_bench: cannot open the fixture database\n");
        return 1;
    }

    peers::JobListPeer peer;
    std::vector<peers::JobListJob> jobs;
    for (int i = 0; i < count; ++i)
        jobs.push_back({"K" + std::to_string(i), i % 3 == 0 ? "Newjob" : "Sent",
                        "Booking " + std::to_string(i), "Orvik News", "Main", ticket(i)});
    peer.setJobs(jobs);
    setConfigValue("DOVETRACKURL", ustring(peer.url()));
    DovetrackServices services;
    services.makeClient = [] { return std::make_unique<JobListClient>("bench", "pw", "bench"); };
    services.openReader = [reader] { return reader; };
    services.startDelay = 3600000;
    services.pollInterval = 3600000;
    setDovetrackServices(services);
    TSDovetrackController controller;
    controller.showWindow();

    double idle = 0;
    {
        LatenessProbe probe;
        runUntil([] { return false; }, 2.0);
        idle = probe.worst;
    }
    std::vector<double> lateness, seconds;
    for (int run = 0; run < runs; ++run) {
        peer.setStamp("stamp-" + std::to_string(run + 10));
        const int before = controller.completedFetches();
        LatenessProbe probe;
        const double start = now();
        controller.forceRefresh();
        if (!runUntil([&] { return controller.completedFetches() > before; }, 120.0) ||
            int(controller.jobs().size()) != count) {
            std::fprintf(stderr, "joblist_gui_bench: the fetch did not bring %d jobs\n", count);
            return 1;
        }
        for (const DTEntity& job : controller.jobs())
            if (job.outputProfile().empty()) {
                std::fprintf(stderr, "joblist_gui_bench: job %s has no output profile\n",
                             job.jobKey().c_str());
                return 1;
            }
        seconds.push_back(now() - start);
        runUntil([] { return false; }, 0.05); // the timer's tick after the hand-over
        lateness.push_back(probe.worst);
    }
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::sort(seconds.begin(), seconds.end());
    const double worst = *std::max_element(lateness.begin(), lateness.end());
    std::printf("Fetch of %d jobs with the window shown: median %.3f s over %d runs "
                "(load average %.2f %.2f %.2f)\n",
                count, seconds[seconds.size() / 2], runs, load[0], load[1], load[2]);
    std::printf("Worst lateness of a 10 ms GUI timer during the fetches: %.1f ms (target at most "
                "50 ms)\n",
                worst * 1000);
    std::printf("  the same timer over 2 s with nothing running: %.1f ms\n", idle * 1000);
    return worst <= 0.050 ? 0 : 1;
}
