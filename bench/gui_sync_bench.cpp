// The desktop program's database synchronisation of the large HG sample
// (tests/data/hg/make_hg_sample.py --large, served by the test peer),
// offscreen, in one run:
//
// 1. A first synchronisation through startDatabaseSync(true): a new database
//    for the sample user (made before the clock starts), every country
//    chosen whole; timed from the call until the controller is gone (sync,
//    commit, log upload, the window following). Against the anchor of
//    sync_bench: curl replaying the requests the run made plus the sqlite3
//    shell importing the rows it stored. Target at most 2.0. As the run
//    includes its commit (the working copy written back as one zlib stream
//    at level 9), it is printed against the anchor plus gzip -9 of the same
//    copy as well.
// 2. A 10 ms timer on the GUI thread during every run: its worst lateness
//    (the longest gap between two ticks less 10 ms). Target at most 50 ms.
//    The same timer over 2 seconds with nothing running is printed beside
//    it (what the machine's load alone does).
// 3. A run cancelled by its window's Cancel when the progress reaches 50 %:
//    the time from the click until the controller is gone. Target at most
//    1 s.
//
// Each measure runs --runs times (3 by default); medians are printed (the
// lateness and the cancel as their worst) with the load average.
//
//   gui_sync_bench --large [--runs N] [--sample FOLDER] [--verbose]
//
// Without --sample the large sample is written to a scratch folder first.
#include "best_time.h"
#include "peers/HGPeer.h"
#include "peers/TransactionPeer.h"
#include "run_program.h"
#include "syncWindow/DatabaseSync.h"
#include "syncWindow/TSSyncDatabase.h"
#include "syncWindow/TSSyncProgressDialog.h"
#include "sync_anchor.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace syncanchor;

// --verbose: a line per run (its time, the start call's share, the worst
// gap of the timer and when it began).
bool verbose = false;

// The 10 ms timer of the GUI thread and its worst lateness while it runs.
class LatenessProbe {
  public:
    LatenessProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double at = now();
            if (at - m_last - 0.010 > worst) {
                worst = at - m_last - 0.010;
                worstAt = m_last - m_start;
            }
            m_last = at;
        });
        m_last = m_start = now();
        m_timer.start(10);
    }
    double worst = 0;
    double worstAt = 0; // when the worst gap began, from the start

  private:
    QTimer m_timer;
    double m_last = 0, m_start = 0;
};

TSSyncProgressDialog* window() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TSSyncProgressDialog*>(widget))
            return dialog;
    return nullptr;
}

void closeWindows() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TSSyncProgressDialog*>(widget))
            widget->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct RunResult {
    bool ok = false;
    double seconds = 0;       // from the start until the controller is gone
    double cancelSeconds = 0; // from Cancel until the controller is gone
    double lateness = 0;
    std::string lastText;
    std::vector<peers::HttpRequestRecord> requests; // the run's own
    std::shared_ptr<TSDBAccess> access;
};

// One run through startDatabaseSync(true) into a new database of the
// sample user; with cancelAt, Cancel is pressed when the progress reaches
// that value.
RunResult runOnce(const std::string& sample, const Folder& folder, const std::string& name,
                  int cancelAt) {
    RunResult result;
    peers::HGPeer peer(sample, false, true);
    const ServerConnectionSettings settings = settingsFor(peer);
    const std::string databaseFolder = folder.file(name);
    fs::create_directories(databaseFolder);
    TSDBSpec spec;
    spec.path = UFileSpecCore((databaseFolder + "/sample.db").c_str());
    try {
        result.access = TSDBAccess::createNew(spec, settings, kSampleUser);
    } catch (const std::exception& e) {
        std::printf("creation failed: %s\n", e.what());
    }
    if (!result.access)
        return result;
    TSPreferences::instance().setValue("DatabaseSpec", spec.path.path());
    std::shared_ptr<TSDBAccess> access = result.access;
    // Every country chosen whole, as the user would have before: the choice
    // stays in the working copy and goes out with the run's commit.
    {
        std::unique_ptr<TSDBUpdater> chooser = access->createUpdater(settings);
        if (!chooser) {
            std::printf("no updater\n");
            return result;
        }
        chooser->setCountryChoices(
            {{"GB", "", "ALL"}, {"DE", "", "ALL"}, {"AT", "", "ALL"}, {"FR", "", "ALL"}});
    }
    setDatabaseUpdaterSource([access, settings]() { return access->createUpdater(settings); });
    const std::size_t asked = peer.httpRequests().size();

    QEventLoop loop;
    double cancelled = 0, ended = 0;
    LatenessProbe probe;
    const double start = now();
    startDatabaseSync(true);
    const double started = now();
    TSSyncDatabase* controller = TSSyncDatabase::current();
    TSSyncProgressDialog* dialog = window();
    if (controller == nullptr || dialog == nullptr) {
        std::printf("the synchronisation did not start\n");
        return result;
    }
    QObject::connect(controller, &QObject::destroyed, [&] {
        ended = now();
        loop.quit();
    });
    if (cancelAt > 0)
        QObject::connect(dialog->progressBar, &QProgressBar::valueChanged, [&](int value) {
            if (value >= cancelAt && cancelled == 0) {
                cancelled = now();
                dialog->cancelButton->click();
            }
        });
    loop.exec();
    result.seconds = ended - start;
    result.cancelSeconds = cancelled > 0 ? ended - cancelled : 0;
    result.lateness = probe.worst;
    if (verbose)
        std::printf("  %s: %.1f ms (start call %.1f ms), worst gap %.1f ms at %.1f ms\n",
                    name.c_str(), result.seconds * 1000, (started - start) * 1000,
                    probe.worst * 1000, probe.worstAt * 1000);
    result.lastText = dialog->label->text().toStdString();
    const std::vector<peers::HttpRequestRecord> all = peer.httpRequests();
    result.requests.assign(all.begin() + std::ptrdiff_t(asked), all.end());
    result.ok = peer.refusals().empty() && (cancelAt > 0 ? cancelled > 0 : true);
    closeWindows();
    setDatabaseUpdaterSource(nullptr);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool large = false;
    std::string sample;
    std::vector<std::string> rest, unused;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sample" && i + 1 < argc)
            sample = argv[++i];
        else if (arg == "--large")
            large = true;
        else if (arg == "--verbose")
            verbose = true;
        else
            rest.emplace_back(arg);
    }
    {
        std::vector<char*> args{argv[0]};
        for (std::string& a : rest)
            args.push_back(a.data());
        ParseRunsAndFiles(int(args.size()), args.data(), runs, unused);
    }
    if (!large || !unused.empty()) {
        std::printf("usage: gui_sync_bench --large [--runs N] [--sample FOLDER] [--verbose]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Left allocated: the logger flushes its sink when the program ends.
    tsu::g_logger.redirect_sink_for_testing(new std::ostringstream);

    for (const char* program : {"curl", "sqlite3", "python3", "gzip", "sh"})
        if (!pdfroundtrip::IsProgramInstalled(program)) {
            std::printf("%s is not installed\n", program);
            return 1;
        }
    Folder folder;
    if (sample.empty()) {
        sample = folder.file("hg");
        if (!writeLargeSample(sample))
            return 1;
    }
    ::setenv("TS_APPDATA_DIR", folder.file("appdata").c_str(), 1);
    useShippedProfiles(sample, folder.path);
    UserSettings::set_store_root(UFileSpecCore(folder.file("settings").c_str()));
    UserSettings::set_identity("corvalen", "tessarinbench");
    TSPreferences::instance().setValue("private1", "16");
    // The desktop program shows its main window before any synchronisation:
    // the process's first window (fonts, platform set-up) is not the run's.
    {
        TSSyncProgressDialog first;
        first.show();
        QCoreApplication::processEvents();
    }
    peers::TransactionPeer transactions;
    setConfigValue("TXURL", ustring(transactions.url().c_str()));

    // The same timer with nothing running, over 2 seconds: what the
    // machine's load alone does to it.
    double idleLateness = 0;
    {
        LatenessProbe probe;
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        idleLateness = probe.worst;
    }

    std::vector<double> guiTimes, curlTimes, importTimes, gzipTimes, lateness, cancelTimes;
    std::vector<peers::HttpRequestRecord> requests;
    std::shared_ptr<TSDBAccess> kept;
    for (int run = 0; run < runs; ++run) {
        RunResult r = runOnce(sample, folder, "first" + std::to_string(run), 0);
        if (!r.ok || r.lastText != "Database is up to date") {
            std::printf("the first synchronisation failed: %s\n", r.lastText.c_str());
            return 1;
        }
        guiTimes.push_back(r.seconds);
        lateness.push_back(r.lateness);
        requests = r.requests;
        kept = r.access;
    }
    std::size_t rowCount = 0;
    const std::string importScript = writeImportScript(*kept->store(), folder, rowCount);
    for (int run = 0; run < runs; ++run) {
        double seconds = 0;
        if (!curlReplay(sample, requests, folder, "first", seconds))
            return 1;
        curlTimes.push_back(seconds);
        const std::string db = folder.file("import" + std::to_string(run) + ".db");
        const double start = now();
        const auto result =
            pdfroundtrip::RunProgram({"sqlite3", "-bail", db, ".read " + importScript});
        importTimes.push_back(now() - start);
        if (result.exitCode != 0 || !result.output.empty()) {
            std::printf("sqlite3 import failed: %s\n", result.output.c_str());
            return 1;
        }
        // The run's commit writes the working copy back compressed: gzip -9
        // of the same copy, for the second ratio.
        const double zipStart = now();
        const auto zipped = pdfroundtrip::RunProgram(
            {"sh", "-c", "gzip -9 -c \"$1\" > /dev/null", "sh", kept->copyPath().native_path()});
        gzipTimes.push_back(now() - zipStart);
        if (zipped.exitCode != 0) {
            std::printf("gzip -9 failed: %s\n", zipped.output.c_str());
            return 1;
        }
    }
    for (int run = 0; run < runs; ++run) {
        RunResult r = runOnce(sample, folder, "cancel" + std::to_string(run), 50);
        if (!r.ok || r.lastText != "Update cancelled") {
            std::printf("the cancelled synchronisation ended otherwise: %s\n", r.lastText.c_str());
            return 1;
        }
        cancelTimes.push_back(r.cancelSeconds);
        lateness.push_back(r.lateness);
    }
    kept.reset();

    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    const double gui = median(guiTimes), curl = median(curlTimes), import = median(importTimes),
                 gzip = median(gzipTimes);
    const double worstLate = *std::max_element(lateness.begin(), lateness.end());
    const double worstCancel = *std::max_element(cancelTimes.begin(), cancelTimes.end());
    std::printf("The desktop program's synchronisation of the large HG sample, offscreen, median "
                "of %d (load average %.2f %.2f %.2f)\n",
                runs, load[0], load[1], load[2]);
    std::printf("First synchronisation (%zu requests, %zu rows stored):\n", requests.size(),
                rowCount);
    std::printf("  startDatabaseSync(true) until the controller is gone: %8.1f ms\n", gui * 1000);
    std::printf("  curl replaying the requests:                          %8.1f ms\n", curl * 1000);
    std::printf("  sqlite3 .import in one transaction:                   %8.1f ms\n",
                import * 1000);
    std::printf("  ratio GUI run/(curl + sqlite3): %.2f (target at most 2.0)\n",
                gui / (curl + import));
    std::printf("  gzip -9 of the working copy:                          %8.1f ms\n", gzip * 1000);
    std::printf("  ratio GUI run/(curl + sqlite3 + gzip -9): %.2f (the run includes its commit)\n",
                gui / (curl + import + gzip));
    std::printf("Worst lateness of a 10 ms GUI timer during the runs: %.1f ms (target at most "
                "50 ms)\n",
                worstLate * 1000);
    std::printf("  the same timer over 2 s with nothing running: %.1f ms\n", idleLateness * 1000);
    std::printf("Cancel at 50 %%: controller gone %.1f ms after the click, worst of %d (target "
                "at most 1000 ms)\n",
                worstCancel * 1000, runs);
    return 0;
}
