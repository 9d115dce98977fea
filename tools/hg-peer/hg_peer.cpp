// hg-peer DATA [--port N] [--tls] [--large] [--revision 2]: serves the HG
// sample set that tests/data/hg/make_hg_sample.py wrote into DATA on
// 127.0.0.1, for the command-line synchronisation demo and the benchmarks.
// Prints the port, then the three addresses, and serves until SIGINT or
// SIGTERM; exits 1 when it refused a malformed request.
#include "peers/HGPeer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) {
    gStop = 1;
}

int usage() {
    std::cerr << "usage: hg-peer DATA [--tls] [--large] [--revision 1|2]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    std::string folder;
    bool tls = false, large = false;
    int revision = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tls")
            tls = true;
        else if (arg == "--large")
            large = true;
        else if (arg == "--revision" && i + 1 < argc)
            revision = std::atoi(argv[++i]);
        else if (!arg.starts_with("--") && folder.empty())
            folder = arg;
        else
            return usage();
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        peers::HGPeer peer(folder, tls, large);
        peer.setRevision(revision);
        std::cout << peer.port() << "\nSYNCURL=" << peer.syncURL()
                  << "\nYKJSONSERVICEURL=" << peer.liveSyncURL() << "\nIMAGEURL=" << peer.imageURL()
                  << std::endl;
        while (!gStop)
            ::usleep(100000);
        const auto refused = peer.refusals();
        for (const std::string& why : refused)
            std::cerr << "hg-peer: refused a request: " << why << "\n";
        return refused.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "hg-peer: " << e.what() << "\n";
        return 1;
    }
}
