// The setup wizard's synchronisation page on the large HG sample
// (tests/data/hg/make_hg_sample.py --large, served by the test peer),
// offscreen, in one run:
//
// 1. The page entered on a new database of the sample user (made before
//    the clock starts, every country chosen whole), timed until the page
//    reports the run finished (sync, commit, thread joined). Against
//    sync_bench's anchor: curl replaying the requests the run made plus the
//    sqlite3 shell importing the rows it stored. Target at most 2.0.
// 2. The same run through TSDBUpdater::sync and commit alone, on a thread,
//    in the same process: the page may cost at most 5 % more.
// 3. A 10 ms timer on the GUI thread during every page run: its worst
//    lateness. Target at most 50 ms (the idle timer is printed beside it).
// 4. Cancel pressed when the progress reaches 50 %: the time until the
//    wizard's Cancel has returned (the thread joined). Target at most 1 s.
//
// Each measure runs --runs times (3 by default); medians are printed (the
// lateness and the cancel as their worst) with the load average.
//
//   wizard_sync_bench --large [--runs N] [--sample FOLDER] [--verbose]
#include "best_time.h"
#include "peers/HGPeer.h"
#include "run_program.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/WizardSyncPages.h"
#include "sync_anchor.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <boost/thread/thread.hpp>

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

bool verbose = false;

// The 10 ms timer of the GUI thread and its worst lateness while it runs.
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

// A new database of the sample user with every country chosen whole,
// named by the preferences; null when it could not be made.
std::shared_ptr<TSDBAccess> newDatabase(const peers::HGPeer& peer, const Folder& folder,
                                        const std::string& name) {
    const ServerConnectionSettings settings = settingsFor(peer);
    fs::create_directories(folder.file(name));
    TSDBSpec spec;
    spec.path = UFileSpecCore((folder.file(name) + "/sample.db").c_str());
    std::shared_ptr<TSDBAccess> access;
    try {
        access = TSDBAccess::createNew(spec, settings, kSampleUser);
    } catch (const std::exception& e) {
        std::printf("creation failed: %s\n", e.what());
    }
    if (!access)
        return nullptr;
    std::unique_ptr<TSDBUpdater> chooser = access->createUpdater(settings);
    if (!chooser)
        return nullptr;
    chooser->setCountryChoices(
        {{"GB", "", "ALL"}, {"DE", "", "ALL"}, {"AT", "", "ALL"}, {"FR", "", "ALL"}});
    chooser.reset();
    TSPreferences::instance().setValue("DatabaseSpec", spec.path.path());
    return access;
}

struct PageRun {
    bool ok = false;
    double seconds = 0;
    double cancelSeconds = 0;
    double lateness = 0;
    std::vector<peers::HttpRequestRecord> requests;
};

// The page on a new database; with cancelAt, Cancel is pressed when the
// progress reaches that value.
PageRun pageRun(const std::string& sample, const Folder& folder, const std::string& name,
                int cancelAt) {
    PageRun result;
    peers::HGPeer peer(sample, false, true);
    setConfigValue("SYNCURL", ustring(peer.syncURL()));
    setConfigValue("IMAGEURL", ustring(peer.imageURL()));
    if (!newDatabase(peer, folder, name))
        return result;
    const std::size_t asked = peer.httpRequests().size();
    SetupWizard wizard;
    auto* page = new SyncDatabaseWizardPage(&wizard);
    wizard.addPage(page);
    // The database is opened before the clock starts, as the pages before
    // this one did.
    if (wizard.databaseUpdater() == nullptr) {
        std::printf("the database could not be opened\n");
        return result;
    }
    QEventLoop loop;
    double cancelled = 0, ended = 0;
    if (cancelAt > 0)
        QObject::connect(page->progressBar(), &QProgressBar::valueChanged, [&](int value) {
            if (value >= cancelAt && cancelled == 0) {
                cancelled = now();
                wizard.cancelButton()->click();
                ended = now();
                loop.quit();
            }
        });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (page->state() != SyncDatabaseWizardPage::State::Running && ended == 0) {
            ended = now();
            loop.quit();
        }
    });
    LatenessProbe probe;
    const double start = now();
    wizard.showPage(0);
    poll.start(1);
    loop.exec();
    result.seconds = ended - start;
    result.cancelSeconds = cancelled > 0 ? ended - cancelled : 0;
    result.lateness = probe.worst;
    const std::vector<peers::HttpRequestRecord> all = peer.httpRequests();
    result.requests.assign(all.begin() + std::ptrdiff_t(asked), all.end());
    result.ok = peer.refusals().empty() &&
                (cancelAt > 0 ? cancelled > 0 && !page->threadRunning()
                              : page->state() == SyncDatabaseWizardPage::State::Finished);
    if (verbose)
        std::printf("  %s: %.1f ms, worst gap %.1f ms\n", name.c_str(), result.seconds * 1000,
                    probe.worst * 1000);
    return result;
}

// The updater alone: sync and commit on a thread, the GUI thread waiting.
double updaterRun(const std::string& sample, const Folder& folder, const std::string& name,
                  std::shared_ptr<TSDBAccess>& kept) {
    peers::HGPeer peer(sample, false, true);
    std::shared_ptr<TSDBAccess> access = newDatabase(peer, folder, name);
    if (!access)
        return -1;
    std::unique_ptr<TSDBUpdater> updater = access->createUpdater(settingsFor(peer));
    if (!updater)
        return -1;
    const UFileSpecCore dataFolder(folder.file(name).c_str());
    bool ok = false;
    const double start = now();
    boost::thread thread(
        [&] { ok = SyncDatabaseWizardPage::defaultSyncRun(*updater, dataFolder); });
    thread.join();
    const double seconds = now() - start;
    updater.reset();
    kept = access;
    return ok ? seconds : -1;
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
        std::printf("usage: wizard_sync_bench --large [--runs N] [--sample FOLDER] [--verbose]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    tsu::g_logger.redirect_sink_for_testing(new std::ostringstream);

    for (const char* program : {"curl", "sqlite3", "python3"})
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
    setConfigValue("TIMEOUT", "60");

    double idleLateness = 0;
    {
        LatenessProbe probe;
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        idleLateness = probe.worst;
    }

    std::vector<double> pageTimes, updaterTimes, curlTimes, importTimes, lateness, cancelTimes;
    std::vector<peers::HttpRequestRecord> requests;
    std::shared_ptr<TSDBAccess> kept;
    for (int run = 0; run < runs; ++run) {
        // Alternated, so that the machine's load falls on both alike.
        PageRun r = pageRun(sample, folder, "page" + std::to_string(run), 0);
        if (!r.ok) {
            std::printf("the page's synchronisation failed\n");
            return 1;
        }
        pageTimes.push_back(r.seconds);
        lateness.push_back(r.lateness);
        requests = r.requests;
        const double alone = updaterRun(sample, folder, "updater" + std::to_string(run), kept);
        if (alone < 0) {
            std::printf("the updater's synchronisation failed\n");
            return 1;
        }
        updaterTimes.push_back(alone);
    }
    std::size_t rowCount = 0;
    const std::string importScript = writeImportScript(*kept->store(), folder, rowCount);
    for (int run = 0; run < runs; ++run) {
        double seconds = 0;
        if (!curlReplay(sample, requests, folder, "page", seconds))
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
    }
    for (int run = 0; run < runs; ++run) {
        PageRun r = pageRun(sample, folder, "cancel" + std::to_string(run), 50);
        if (!r.ok) {
            std::printf("the cancelled synchronisation did not stop\n");
            return 1;
        }
        cancelTimes.push_back(r.cancelSeconds);
        lateness.push_back(r.lateness);
    }
    kept.reset();

    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    const double page = median(pageTimes), alone = median(updaterTimes), curl = median(curlTimes),
                 import = median(importTimes);
    std::printf("The setup wizard's synchronisation page on the large HG sample, offscreen, "
                "median of %d (load average %.2f %.2f %.2f)\n",
                runs, load[0], load[1], load[2]);
    std::printf("First synchronisation (%zu requests, %zu rows stored):\n", requests.size(),
                rowCount);
    std::printf("  the page, entered until it reports the end: %8.1f ms\n", page * 1000);
    std::printf("  TSDBUpdater::sync and commit alone:         %8.1f ms\n", alone * 1000);
    std::printf("  curl replaying the requests:                %8.1f ms\n", curl * 1000);
    std::printf("  sqlite3 .import in one transaction:         %8.1f ms\n", import * 1000);
    std::printf("  ratio page/(curl + sqlite3): %.2f (target at most 2.0)\n",
                page / (curl + import));
    std::printf("  ratio page/updater alone: %.3f (target at most 1.05)\n", page / alone);
    std::printf("Worst lateness of a 10 ms GUI timer during the runs: %.1f ms (target at most "
                "50 ms); idle: %.1f ms\n",
                *std::max_element(lateness.begin(), lateness.end()) * 1000, idleLateness * 1000);
    std::printf("Cancel at 50 %%: returned %.1f ms after the click, worst of %d (target at most "
                "1000 ms)\n",
                *std::max_element(cancelTimes.begin(), cancelTimes.end()) * 1000, runs);
    return 0;
}
