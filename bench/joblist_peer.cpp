// joblist-peer: the job-list test peer as a program, for screenshots and
// trying the job list by hand. Serves every file of DIR (in name order) as
// one job on 127.0.0.1, the statuses taking turns (waiting, parked, in
// progress, returned, sent), prints the service's address and runs until
// it is interrupted or terminated.
//
//   joblist-peer [--tls] DIR
#include "peers/JobListPeer.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
volatile std::sig_atomic_t gStop = 0;
void stop(int) {
    gStop = 1;
}
} // namespace

int main(int argc, char** argv) {
    bool tls = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tls")
            tls = true;
        else
            folder = arg;
    }
    if (folder.empty()) {
        std::cerr << "usage: joblist-peer [--tls] DIR\n";
        return 2;
    }
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    if (error) {
        std::cerr << "joblist-peer: cannot read " << folder << "\n";
        return 2;
    }
    std::sort(files.begin(), files.end());
    static const char* const statuses[] = {"Newjob", "Parked", "TessarinInProgress", "Returned",
                                           "Sent"};
    std::vector<peers::JobListJob> jobs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string name = files[i].stem().string();
        jobs.push_back({"J" + std::to_string(1000 + i), statuses[i % 5], "Booking " + name,
                        "Orvik News", "Sports", text.str()});
    }
    // The peer's threads start with the two signals blocked; this thread
    // waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    peers::JobListPeer peer(tls);
    peer.setJobs(std::move(jobs));
    std::cout << peer.url() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
