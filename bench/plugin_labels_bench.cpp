// The normaliser driver's preparation of a 9,999-page export whose pages lie
// at the end of n and 4n page-label ranges (n = 100,000), each run beside an
// anchor that prepares as many pages without label ranges, in the same run. The preparation writes
// two wrapper files per page either way; the labels must add little to it and grow with the ranges,
// not with pages times ranges. Prints seconds, the ratios to the anchor and the load.
// "--ranges N" sets n.
#include "best_time.h"

#include "Output/PageRanges.h"
#include "plugins/NormaliserDriver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 9999;

// One range of one page each, the pages converted being the last ones.
PluginData session(const fs::path& folder, int ranges) {
    PluginData data;
    data.documentName = "Ad.pdf";
    data.tempFolder = UFileSpecCore(ustring(folder.string()));
    data.exportedFileSpec = UFileSpecCore(ustring((folder / "ad.eps").string()));
    const int first = ranges - kPages + 1;
    data.exportRanges.ranges.push_back(BPageRange(kLabelDecimal, std::max(first, 1), kPages));
    for (int i = 0; i < ranges; ++i) {
        BPageRange range(i % 2 ? kLabelLowerRoman : kLabelDecimal, i + 1, 1);
        data.pageLabelRanges.ranges.push_back(range);
    }
    return data;
}

double prepare(const fs::path& folder, int ranges, int runs) {
    const PluginData data = session(folder, ranges);
    const UFileSpecCore output(ustring((folder / "out.pdf").string()));
    return Seconds([&] { NormaliserDriver driver(data, output, WEffectiveProfileT()); }, runs);
}

} // namespace

int main(int argc, char** argv) {
    int n = 100000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--ranges")
            n = std::max(kPages, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[++i]));
    }
    // On the memory file system when there is one: the 20,000 small files
    // per run would otherwise time the disk of a busy machine.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = base / ("plugin-labels-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "ad.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 596 842\n"
                                        "%%EndComments\nshowpage\n%%EOF\n";
    double load[3] = {0, 0, 0};
    for (const int ranges : {n, 4 * n}) {
        const double anchor = prepare(folder, 0, runs);
        const double labelled = prepare(folder, ranges, runs);
        ::getloadavg(load, 3);
        std::printf("%d pages over %d label ranges: %.3f s; without labels (anchor) %.3f s; "
                    "ratio %.2f (load %.2f %.2f %.2f)\n",
                    kPages, ranges, labelled, anchor, labelled / anchor, load[0], load[1], load[2]);
    }
    fs::remove_all(folder);
    return 0;
}
