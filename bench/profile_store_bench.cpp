// The profile store over 2,000 user profiles in 40 sub-folders: listed,
// each loaded and saved back, against one jq pass that parses and prints
// the same files (the anchor, in the same run). Prints the ratio and the
// machine's load.
#include "ticketHandling/LocalProfileRepository.h"

#include "best_time.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

// Copies one shipped profile into a scratch tree, times the store and then jq over that same tree,
// and removes it at the end. The order matters: the store's saves go back into the tree, so the
// read-only pass and jq work on the files as the store left them.
int main(int argc, char** argv) {
    // Text that is not a number gives 0 from atoi, which is raised to 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path shipped = fs::path(TS_SOURCE_DIR) / "resources/Required/Settings/DefaultSet";
    std::string sample;
    // Directory order is unspecified, so which profile gets copied can differ between machines;
    // both sides still read copies of the same one.
    for (const auto& entry : fs::directory_iterator(shipped)) {
        if (entry.path().extension() == ".mvs") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            sample = text.str();
            break;
        }
    }
    if (sample.empty()) {
        std::fprintf(stderr, "no shipped profile under %s\n", shipped.c_str());
        return 1;
    }
    char pattern[] = "/tmp/profile-store-bench-XXXXXX";
    const fs::path data = ::mkdtemp(pattern);
    const fs::path settings = data / "Settings";
    // 40 folders of 50 files give the 2000 checked at the end. P0 to P49 recur in each folder, so
    // that count also needs the listing to keep equal names apart.
    for (int folder = 0; folder < 40; ++folder) {
        const fs::path sub = settings / ("group" + std::to_string(folder));
        fs::create_directories(sub);
        for (int i = 0; i < 50; ++i)
            std::ofstream(sub / ("P" + std::to_string(i) + ".mvs"), std::ios::binary) << sample;
    }
    const UFileSpecCore dataFolder{ustring(data.c_str())};
    std::size_t listed = 0;
    bool failed = false;
    const double store = Seconds(
        [&] {
            const std::vector<ustring> names = LocalProfileRepository::listUserProfiles(dataFolder);
            listed = names.size();
            for (const ustring& name : names) {
                WMVS profile;
                // A failed load skips the save, so an unread profile is not written back. The flag
                // stays set across runs.
                if (!LocalProfileRepository::getProfileByName(dataFolder, name, profile) ||
                    !LocalProfileRepository::saveUserProfile(dataFolder, name, profile))
                    failed = true;
            }
        },
        runs);
    // The same without the saves: jq writes no file, while each save writes
    // a whole profile and renames it over the old one.
    const double readOnly = Seconds(
        [&] {
            for (const ustring& name : LocalProfileRepository::listUserProfiles(dataFolder)) {
                WMVS profile;
                if (!LocalProfileRepository::getProfileByName(dataFolder, name, profile))
                    failed = true;
            }
        },
        runs);
    // The pipeline's status is that of xargs, which is nonzero when a jq call fails.
    const std::string command =
        "find '" + settings.string() + "' -name '*.mvs' -print0 | xargs -0 jq -c . > /dev/null";
    const double jq = Seconds([&] { failed |= std::system(command.c_str()) != 0; }, runs);
    // Zeros mean the file did not open; -1 first means it did not parse.
    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = -1;
        std::fclose(f);
    }
    std::printf("profiles: %zu listed; store (list, load, save) %.3f s, jq -c %.3f s, "
                "ratio %.2f (target <= 1.0); load %.2f %.2f %.2f\n",
                listed, store, jq, store / jq, load[0], load[1], load[2]);
    std::printf("without the saves (list, load) %.3f s, ratio %.2f\n", readOnly, readOnly / jq);
    std::error_code ignored;
    fs::remove_all(data, ignored);
    // A missed ratio target is only printed and does not change the exit status.
    return failed || listed != 2000 ? 1 : 0;
}
