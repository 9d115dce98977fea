// A 50 MB file to the loopback page store through the upload client (a
// first segment of 100 bytes, then segments of 900 KiB less 1 KiB, each on a
// connection of its own with a CRC pass before the data, then the notify
// request) against `curl -s --data-binary @FILE` posting the same file to
// the same store in one request, in the same run. Best wall time of --runs
// each, with the ratio (target at most 2.0) and the load average.
//
//   upload_bench [--runs N]
//
// curl is told not to send "Expect: 100-continue": it would otherwise idle
// for a second waiting for a provisional reply that the store never sends.
#include "app/PageStoreUploader.h"
#include "best_time.h"
#include "peers/PageStorePeer.h"
#include "run_program.h"
#include "support/log_sink_guard.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kFileSize = 50u * 1000u * 1000u;

struct Folder {
    std::string path;
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/upload-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder() { tsu::file::remove_tree(path.c_str()); }
};

std::string writeFile(const Folder& folder) {
    std::string bytes(kFileSize, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(&bytes[i], &v, 8);
    }
    const std::string path = folder.path + "/ad.pdf";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> unused;
    ParseRunsAndFiles(argc, argv, runs, unused);
    // The log is kept quiet while the bench runs and handed back before the
    // stream goes, since records are also written while the program ends.
    std::ostringstream quiet;
    testsupport::LogSinkGuard quietLog(&quiet);

    if (!pdfroundtrip::IsProgramInstalled("curl")) {
        std::printf("curl is not installed\n");
        return 1;
    }
    Folder folder;
    const std::string file = writeFile(folder);
    bool ok = true;

    const double client = Seconds(
        [&] {
            peers::PageStorePeer store; // a store of its own: its connections are counted
            setConfigValue("VMOLUPLOADURL", store.uploadURL().c_str());
            setConfigValue("VMOLNOTIFYURL", store.notifyURL().c_str());
            VaultmereOnline::Uploader uploader;
            uploader.upload(UFileSpecCore(file.c_str()), "ad.pdf", 1, nullptr);
            const auto files = store.files();
            if (uploader.failed || files.size() != 1 || !files.begin()->second.notified ||
                files.begin()->second.bytes.size() != kFileSize) {
                std::printf("upload failed: %s\n", uploader.message.c_str());
                ok = false;
            }
        },
        runs);

    const double curl = Seconds(
        [&] {
            peers::PageStorePeer store;
            const auto result = pdfroundtrip::RunProgram({"curl", "-s", "-o", "/dev/null", "-H",
                                                          "Expect:", "--data-binary", "@" + file,
                                                          store.uploadURL()});
            if (result.exitCode != 0 || store.requests().size() != 1) {
                std::printf("curl failed: %s\n", result.output.c_str());
                ok = false;
            }
        },
        runs);

    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("50 MB to the loopback page store, best of %d (load average %.2f)\n", runs,
                load[0]);
    std::printf("  Uploader (%zu segments + notify): %8.1f ms  %7.1f MB/s\n",
                std::size_t(1 + (kFileSize - 100 + 920575) / 920576), client * 1000,
                kFileSize / 1e6 / client);
    std::printf("  curl --data-binary (1 request):   %8.1f ms  %7.1f MB/s\n", curl * 1000,
                kFileSize / 1e6 / curl);
    std::printf("  ratio Uploader/curl: %.2f (target at most 2.0)\n", client / curl);
    return ok ? 0 : 1;
}
