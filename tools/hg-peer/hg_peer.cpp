// hg-peer DATA [--tls] [--large] [--revision 2] [--update]: serves the HG
// sample set that tests/data/hg/make_hg_sample.py wrote into DATA on
// 127.0.0.1, for the command-line synchronisation, the desktop program's
// sample road and the benchmarks. Prints the port, then the three addresses
// (with --update a fourth: a software-update service that answers every
// lookup with "no newer version"), and serves until SIGINT or SIGTERM;
// exits 1 when it refused a malformed request.
#include "peers/HGPeer.h"
#include "peers/UpdatePeer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) {
    gStop = 1;
}

int usage() {
    std::cerr << "usage: hg-peer DATA [--tls] [--large] [--revision 1|2] [--update]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    std::string folder;
    bool tls = false, large = false, update = false;
    int revision = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tls")
            tls = true;
        else if (arg == "--large")
            large = true;
        else if (arg == "--update")
            update = true;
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
        std::unique_ptr<peers::UpdatePeer> updates;
        if (update) {
            // The oldest possible version: the running program is never older.
            updates = std::make_unique<peers::UpdatePeer>();
            updates->script({peers::UpdatePeer::text(
                "latest_version=000000000000\nrelease_date=20261201\nupdate_url=" +
                updates->newsURL("get") + "\nwhats_new_url=" + updates->newsURL("new") + "\n")});
        }
        std::cout << peer.port() << "\nSYNCURL=" << peer.syncURL()
                  << "\nYKJSONSERVICEURL=" << peer.liveSyncURL()
                  << "\nIMAGEURL=" << peer.imageURL();
        if (updates)
            std::cout << "\nSOFTWAREUPDATE1=" << updates->url();
        std::cout << std::endl;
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
