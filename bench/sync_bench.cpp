// The database synchronisation against the HG test peer serving the large
// sample (tests/data/hg/make_hg_sample.py --large: 2,000 publishers, 20,000
// publications, 60,000 sections, 4,000 mech specs), in one run:
//
// 1. A first synchronisation: a new database for the sample user, every
//    country chosen whole, one sync and its commit. The creation and the
//    sync (TSDBUpdater::sync) are timed against curl replaying the requests
//    the peer recorded (same bodies, same order, one curl process) plus the
//    sqlite3 shell importing the rows the sync stored (one CSV per table,
//    schema and indexes first, the imports inside BEGIN/COMMIT). Target at
//    most 2.0.
// 2. A synchronisation with nothing changed (a further sync and commit on the
//    same database): the sync against curl replaying its requests. Target at
//    most 1.5.
//
// The commit writes the whole working copy back as one zlib stream at level
// 9; it is timed on its own against gzip -9 compressing the same working
// copy right after the commit (aim at most 1.5). The whole (sync and commit)
// is printed against the sum of the anchors as well.
//
// Each measure runs --runs times (3 by default); the median is printed with
// the ratios and the load average.
//
//   sync_bench [--runs N] [--sample FOLDER]
//
// Without --sample the large sample is written to a scratch folder first.
#include "best_time.h"
#include "peers/HGPeer.h"
#include "run_program.h"
#include "sync_anchor.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/FileTree.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace syncanchor;

// The sync call's and the commit's share of the last syncOnce.
double syncShare = 0, commitShare = 0;

// Times gzip -9 compressing the working copy to nothing; false when gzip
// fails.
bool gzipWorkingCopy(const TSDBAccess& access, double& seconds) {
    const double start = now();
    const auto result = pdfroundtrip::RunProgram(
        {"sh", "-c", "gzip -9 -c \"$1\" > /dev/null", "sh", access.copyPath().native_path()});
    seconds = now() - start;
    if (result.exitCode != 0) {
        std::printf("gzip -9 failed: %s\n", result.output.c_str());
        return false;
    }
    return true;
}

// One synchronisation with a new updater, committed; false with the errors
// printed when it fails.
bool syncOnce(TSDBAccess& access, const ServerConnectionSettings& settings,
              const std::string& dataFolder, bool chooseAll) {
    std::unique_ptr<TSDBUpdater> updater = access.createUpdater(settings);
    if (!updater) {
        std::printf("no updater\n");
        return false;
    }
    std::vector<std::string> errors;
    updater->setExceptionCallback([&](const ParamString& t, const ParamString& m) {
        errors.push_back(t.text.str() + ": " + m.text.str());
    });
    if (chooseAll)
        updater->setCountryChoices(
            {{"GB", "", "ALL"}, {"DE", "", "ALL"}, {"AT", "", "ALL"}, {"FR", "", "ALL"}});
    const double start = now();
    bool ok = updater->sync(UFileSpecCore(dataFolder.c_str()), false) && errors.empty();
    const double synced = now();
    ok = ok && updater->commit();
    commitShare = now() - synced;
    syncShare = synced - start;
    for (const std::string& e : errors)
        std::printf("sync error: %s\n", e.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string sample;
    std::vector<std::string> rest, unused;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--sample" && i + 1 < argc)
            sample = argv[++i];
        else
            rest.emplace_back(argv[i]);
    }
    {
        std::vector<char*> args{argv[0]};
        for (std::string& a : rest)
            args.push_back(a.data());
        ParseRunsAndFiles(int(args.size()), args.data(), runs, unused);
    }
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
    fs::create_directories(folder.file("shared"));
    useShippedProfiles(sample, folder.path);

    std::vector<double> firstSync, firstCurl, importTimes, againSync, againCurl;
    std::vector<double> firstSyncCall, firstCommit, againSyncCall, againCommit;
    std::vector<double> firstCreate, firstGzip, againGzip;
    std::vector<peers::HttpRequestRecord> firstRequests, againRequests;
    std::size_t rowCount = 0;
    std::string importScript;
    std::shared_ptr<TSDBAccess> kept; // the last run's database, for the no-change syncs
    std::string keptData;
    bool ok = true;

    // 1. The first synchronisation, each run into a new database from a new peer.
    for (int run = 0; run < runs && ok; ++run) {
        kept.reset();
        auto peer = std::make_unique<peers::HGPeer>(sample, false, true);
        const ServerConnectionSettings settings = settingsFor(*peer);
        TSDBSpec spec;
        spec.path =
            UFileSpecCore(folder.file("shared/first" + std::to_string(run) + ".db").c_str());
        const std::string data = folder.file("data" + std::to_string(run));
        fs::create_directories(data);
        const double start = now();
        std::shared_ptr<TSDBAccess> access;
        try {
            access = TSDBAccess::createNew(spec, settings, kSampleUser);
        } catch (const std::exception& e) {
            std::printf("creation failed: %s\n", e.what());
        }
        const double created = now();
        ok = access && syncOnce(*access, settings, data, true);
        firstSync.push_back(now() - start);
        firstCreate.push_back(created - start);
        firstSyncCall.push_back(syncShare);
        firstCommit.push_back(commitShare);
        double gzipSeconds = 0;
        ok = ok && gzipWorkingCopy(*access, gzipSeconds);
        firstGzip.push_back(gzipSeconds);
        if (!ok || !peer->refusals().empty()) {
            std::printf("the first synchronisation failed\n");
            return 1;
        }
        firstRequests = peer->httpRequests();
        kept = access;
        keptData = data;
    }
    importScript = writeImportScript(*kept->store(), folder, rowCount);
    for (int run = 0; run < runs && ok; ++run) {
        double seconds = 0;
        ok = curlReplay(sample, firstRequests, folder, "first", seconds);
        firstCurl.push_back(seconds);
        const std::string db = folder.file("import" + std::to_string(run) + ".db");
        const double start = now();
        const auto result =
            pdfroundtrip::RunProgram({"sqlite3", "-bail", db, ".read " + importScript});
        importTimes.push_back(now() - start);
        if (result.exitCode != 0 || !result.output.empty()) {
            std::printf("sqlite3 import failed: %s\n", result.output.c_str());
            ok = false;
        }
    }

    // 2. Synchronisations with nothing changed on the last run's database,
    // each from a new peer with the same data (a peer serves a limited number
    // of connections).
    for (int run = 0; run < runs && ok; ++run) {
        peers::HGPeer peer(sample, false, true);
        const ServerConnectionSettings settings = settingsFor(peer);
        const double start = now();
        ok = syncOnce(*kept, settings, keptData, false);
        againSync.push_back(now() - start);
        againSyncCall.push_back(syncShare);
        againCommit.push_back(commitShare);
        double gzipSeconds = 0;
        ok = ok && gzipWorkingCopy(*kept, gzipSeconds);
        againGzip.push_back(gzipSeconds);
        againRequests = peer.httpRequests();
        if (!peer.refusals().empty())
            ok = false;
    }
    if (!ok)
        std::printf("a no-change synchronisation failed\n");
    for (int run = 0; run < runs && ok; ++run) {
        double seconds = 0;
        ok = curlReplay(sample, againRequests, folder, "again", seconds);
        againCurl.push_back(seconds);
    }
    if (!ok)
        return 1;

    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    const double all1 = median(firstSync), create1 = median(firstCreate),
                 call1 = median(firstSyncCall), commit1 = median(firstCommit),
                 gzip1 = median(firstGzip), curl1 = median(firstCurl),
                 import1 = median(importTimes), all2 = median(againSync),
                 call2 = median(againSyncCall), commit2 = median(againCommit),
                 gzip2 = median(againGzip), curl2 = median(againCurl);
    std::printf("Database synchronisation of the large HG sample from the loopback peer, median "
                "of %d (load average %.2f %.2f %.2f)\n",
                runs, load[0], load[1], load[2]);
    std::printf("First synchronisation (%zu requests, %zu rows stored):\n", firstRequests.size(),
                rowCount);
    std::printf("  createNew:                          %8.1f ms\n", create1 * 1000);
    std::printf("  sync (TSDBUpdater::sync):           %8.1f ms\n", call1 * 1000);
    std::printf("  curl replaying the requests:        %8.1f ms\n", curl1 * 1000);
    std::printf("  sqlite3 .import in one transaction: %8.1f ms\n", import1 * 1000);
    std::printf("  ratio createNew + sync/(curl + sqlite3): %.2f (target at most 2.0)\n",
                (create1 + call1) / (curl1 + import1));
    std::printf("  ratio sync/(curl + sqlite3):             %.2f\n", call1 / (curl1 + import1));
    std::printf("  write-back (commit):                %8.1f ms\n", commit1 * 1000);
    std::printf("  gzip -9 of the working copy:        %8.1f ms\n", gzip1 * 1000);
    std::printf("  ratio write-back/gzip -9: %.2f (aim at most 1.5)\n", commit1 / gzip1);
    std::printf("  createNew + sync + commit:          %8.1f ms\n", all1 * 1000);
    std::printf("  ratio all/(curl + sqlite3 + gzip -9): %.2f, all/(curl + sqlite3): %.2f\n",
                all1 / (curl1 + import1 + gzip1), all1 / (curl1 + import1));
    std::printf("No-change synchronisation (%zu requests):\n", againRequests.size());
    std::printf("  sync (TSDBUpdater::sync):           %8.1f ms\n", call2 * 1000);
    std::printf("  curl replaying the requests:        %8.1f ms\n", curl2 * 1000);
    std::printf("  ratio sync/curl: %.2f (target at most 1.5)\n", call2 / curl2);
    std::printf("  write-back (commit):                %8.1f ms\n", commit2 * 1000);
    std::printf("  gzip -9 of the working copy:        %8.1f ms\n", gzip2 * 1000);
    std::printf("  ratio write-back/gzip -9: %.2f (aim at most 1.5)\n", commit2 / gzip2);
    std::printf("  sync + commit:                      %8.1f ms\n", all2 * 1000);
    std::printf("  ratio all/(curl + gzip -9): %.2f, all/curl: %.2f\n", all2 / (curl2 + gzip2),
                all2 / curl2);
    return 0;
}
