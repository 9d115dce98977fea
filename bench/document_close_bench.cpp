// Closing a finished document: a document of three destinations in state 19
// is destroyed while the application runs over a database file on disk whose
// service user tracks uploads, so the recorder the application installs
// (transactionLogRecorder) reads the user record, appends three lines to
// "TS Checked Jobs.txt", takes the database lock file, appends three records
// to ".TransactionLog" and stores the user's counter in "VAV Preferences";
// then the work folder goes. Only the destruction is timed; making the
// document is not. The anchor is the same close without a recorder.
//
//   document_close_bench [--runs N]
//
// Prints the median and 90th percentile per close in ms (target: median at
// most 5 ms), the anchor and the load average.
#include "app/PreferenceStore.h"
#include "app/TSApplication.h"
#include "app/TSApplicationCmdLine.h"
#include "app/TSDocument.h"
#include "app/TSDocumentFactory.h"
#include "best_time.h"
#include "support/log_sink_guard.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/DBKeySettings.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "utils/file/FileTree.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    std::string path;
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/document-close-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder() { tsu::file::remove_tree(path.c_str()); }
    std::string sub(const std::string& name) const {
        const std::string p = path + "/" + name;
        ::mkdir(p.c_str(), 0700);
        return p;
    }
};

// The reference database, its user tracking uploads, encoded as the
// preference DatabaseSpec names it; its folder is the data folder.
std::string makeDatabase(const std::string& folder) {
    const std::string shared = tsdbtest::encodedReferenceDatabase(
        folder + "/jobs.db", "UPDATE user SET trackUploads=1, trackDiscards=1, syncTime=?",
        {ustring("2026-12-01T08:30:05Z")});
    std::remove((shared + ".build").c_str());
    return shared;
}

std::shared_ptr<umessage> destination(int n) {
    auto d = std::make_shared<umessage>();
    const std::string code = "P" + std::to_string(n);
    d->append<ustring>("publisher", umessage_details::type_string, "PUB", true);
    d->append<ustring>("publisher", umessage_details::type_string, "Publisher & Sons", true);
    d->append<ustring>("publication", umessage_details::type_string, ustring(code.c_str()), true);
    d->append<ustring>("publication", umessage_details::type_string,
                       ustring(("Daily " + code).c_str()), true);
    d->append<ustring>("section", umessage_details::type_string, "S1");
    d->append<ustring>("style", umessage_details::type_string, "process");
    d->append<ustring>("namedSize", umessage_details::type_string, "Half page");
    d->append<ustring>("identifier", umessage_details::type_string,
                       ustring(("ID-" + code).c_str()));
    d->append<ustring>("country", umessage_details::type_string, "AT");
    d->append<ustring>("dtkey", umessage_details::type_string, ustring(("K" + code).c_str()));
    d->append<double>("width", umessage_details::type_double, 210.5);
    d->append<double>("depth", umessage_details::type_double, 297.25);
    d->append<int>("columns", umessage_details::type_int, 3);
    return d;
}

WTicketT threeDestinationTicket() {
    auto ticket = std::make_shared<umessage>();
    ticket->append<ustring>("operator", umessage_details::type_string, "Operator One");
    for (int n = 1; n <= 3; ++n)
        ticket->append<umessage>("destinations", umessage_details::type_message, destination(n),
                                 true);
    return WTicketT(ticket);
}

// Makes a finished document on the input and times its destruction; ms.
double closeOnce(const std::shared_ptr<TSDBReader>& reader, const UFileSpecCore& input) {
    auto* document = new TSDocument(reader);
    document->inputFile = input;
    document->ticket = threeDestinationTicket();
    for (int state : {kStateChecking, kStateReady, kStateUploading, kStateDone})
        document->setState(state);
    const auto start = std::chrono::steady_clock::now();
    delete document;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Figures {
    double median = 0;
    double p90 = 0;
};

Figures figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10]};
}

std::size_t fileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? std::size_t(info.st_size) : 0;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 400;
    std::vector<std::string> unused;
    ParseRunsAndFiles(argc, argv, runs, unused);

    // The log is kept quiet while the bench runs and handed back before the
    // stream goes.
    std::ostringstream quiet;
    testsupport::LogSinkGuard quietLog(&quiet);

    Folder folder;
    if (folder.path.empty()) {
        std::printf("no scratch folder\n");
        return 1;
    }
    ::setenv("TS_COMMON_DATA_DIR", folder.sub("common").c_str(), 1);
    ::setenv("TS_APPDATA_DIR", folder.sub("roaming").c_str(), 1);
    ::setenv("TS_COLOR_DIR", (folder.path + "/colour").c_str(), 1);
    ::setenv("TMPDIR", folder.sub("tmp").c_str(), 1);
    UserSettings::set_store_root(UFileSpecCore(folder.sub("settings").c_str()));
    UserSettings::set_identity("corvalen", "tessarinpro");
    TSPreferences& preferences = TSPreferences::instance();
    for (const PreferenceDefault& entry : preferenceDefaults())
        preferences.setValue(entry.key, entry.value);
    preferences.setApplicationDataFolder(ustring(folder.sub("appdata").c_str()));
    clearConfigValues();
    const std::string data = folder.sub("data");
    preferences.setValue("DatabaseSpec", ustring(makeDatabase(data).c_str()));

    std::ostringstream errors;
    auto* view = new TSApplicationCmdLine(errors); // owns the application
    TSApplication* application =
        createApplicationController(*view, std::make_unique<TSDocumentFactory>());
    const std::shared_ptr<TSDBReader> reader = application->openDatabaseReader();
    if (!reader) {
        std::printf("the database did not open: %s\n", errors.str().c_str());
        delete view;
        return 1;
    }
    const std::string inputPath = data + "/Spring ad.pdf";
    std::ofstream(inputPath) << "%PDF-1.4\n";
    const UFileSpecCore input(inputPath.c_str());

    // Warm-up, then the timed closes with the installed recorder.
    for (int i = 0; i < 10; ++i)
        closeOnce(reader, input);
    std::vector<double> withLog;
    for (int i = 0; i < runs; ++i)
        withLog.push_back(closeOnce(reader, input));
    const std::size_t logBytes = fileSize(data + "/.TransactionLog");
    const std::size_t textBytes = fileSize(data + "/TS Checked Jobs.txt");

    const JobRecorder installed = setJobRecorder({});
    std::vector<double> bare;
    for (int i = 0; i < runs; ++i)
        bare.push_back(closeOnce(reader, input));
    setJobRecorder(installed);

    delete view;
    UserSettings::set_store_root(UFileSpecCore());
    UserSettings::clear_identity();

    const Figures log = figures(withLog);
    const Figures anchor = figures(bare);
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("Closing a three-destination document in state 19, %d runs (load average "
                "%.2f)\n",
                runs, load[0]);
    std::printf("  with the transaction log:  median %7.3f ms  p90 %7.3f ms  (target: median at "
                "most 5 ms)\n",
                log.median, log.p90);
    std::printf("  without a recorder:        median %7.3f ms  p90 %7.3f ms\n", anchor.median,
                anchor.p90);
    std::printf("  ratio with/without: %.2f\n", log.median / anchor.median);
    // The log grows with every close; the cost of one close must not.
    const std::size_t quarter = withLog.size() / 4;
    if (quarter > 0)
        std::printf("  first quarter median %.3f ms, last quarter median %.3f ms\n",
                    figures({withLog.begin(), withLog.begin() + quarter}).median,
                    figures({withLog.end() - quarter, withLog.end()}).median);
    std::printf("  .TransactionLog %zu bytes, TS Checked Jobs.txt %zu bytes after %d closes\n",
                logBytes, textBytes, runs + 10);
    const bool written = logBytes > 4 && textBytes > 0;
    if (!written)
        std::printf("the log was not written\n");
    return written ? 0 : 1;
}
