// The normaliser driver and program on a 20-page export (one EPS file per
// page, each with text and a 600 ppi image) against Ghostscript's PDF
// writer run alone on the same pages in one PostScript file, in the same
// run; prints both times, the ratio and the load. "--pages N" sets the pages.
#include "best_time.h"
#include "run_program.h"

#include "plugins/NormaliserDriver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The 288 pt square is 4 inches, so 2400 samples a side make 600 ppi. The image procedure hands
// back the same zero-filled row each time, which keeps the file small while the interpreter still
// handles 5.76 MB.
std::string page(int n) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 596 842\n"
           "%%HiResBoundingBox: 0 0 595.3 841.9\n%%EndComments\n"
           "/Helvetica findfont 24 scalefont setfont 100 700 moveto (Page " +
           std::to_string(n) +
           ") show\n"
           "gsave 100 100 translate 288 288 scale /row 2400 string def\n"
           "2400 2400 8 [2400 0 0 2400 0 0] { row } image grestore\n"
           "showpage\n%%EOF\n";
}

} // namespace

int main(int argc, char** argv) {
    int pages = 20;
    int runs = 3;
    // Stopping one short of argc ensures that an option has a value to read; a trailing option
    // without one is ignored. Zero or unreadable numbers become 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--pages")
            pages = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[++i]));
    }
    const fs::path folder =
        fs::temp_directory_path() / ("normalise-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream whole(folder / "all.ps", std::ios::binary);
    whole << "%!PS-Adobe-3.0\n";
    for (int n = 1; n <= pages; ++n) {
        // The driver is given only ad.eps and the range 1 to pages, so later pages must lie beside
        // it as ad.eps#2, ad.eps#3 and so on.
        const std::string name = n == 1 ? "ad.eps" : "ad.eps#" + std::to_string(n);
        std::ofstream(folder / name, std::ios::binary) << page(n);
        // The save and restore pair keeps one page's font, graphics state and definition of row
        // from reaching the next.
        whole << "save\n" << page(n) << "restore\n";
    }
    // The stream lives until main ends, so it must be closed here for gs to find the whole file on
    // disk.
    whole.close();

    NormaliserDriver::setProgram(TS_NORMALISE_PROGRAM);
    PluginData data;
    data.tempFolder = UFileSpecCore(ustring(folder.string()));
    data.exportedFileSpec = UFileSpecCore(ustring((folder / "ad.eps").string()));
    data.exportRanges.ranges.push_back(BPageRange(kLabelDecimal, 1, pages));
    const UFileSpecCore output(ustring((folder / "out.pdf").string()));
    const double driver = Seconds(
        [&] {
            // The driver is built anew inside the timed part, so its construction counts in every
            // run.
            NormaliserDriver normaliser(data, output, WEffectiveProfileT());
            if (normaliser.Normalize() != 0) {
                std::cerr << "the normaliser failed\n";
                std::exit(1);
            }
        },
        runs);
    const double alone = Seconds(
        [&] {
            pdfroundtrip::RunOptions options;
            options.discardStandardOutput = true;
            const auto result = pdfroundtrip::RunProgram(
                {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                 "-sOutputFile=" + (folder / "gs.pdf").string(), "-f",
                 (folder / "all.ps").string()},
                options);
            // A failure ends the bench at once, so no ratio is printed from a broken run.
            if (result.exitCode != 0) {
                std::cerr << "gs failed: " << result.output << "\n";
                std::exit(1);
            }
        },
        runs);
    // Both sides read their input from this folder, so it goes only after the last measurement.
    fs::remove_all(folder);
    // Zeroed, so a failed load query prints 0.00 rather than garbage.
    double load[3] = {};
    ::getloadavg(load, 3);
    // Above 1 the driver is the slower: 3 s against 2 s prints 1.50. The ratio does not affect the
    // exit code.
    std::printf("%d pages: driver and program %.3f s, gs alone %.3f s, ratio %.2f (load %.2f %.2f "
                "%.2f)\n",
                pages, driver, alone, driver / alone, load[0], load[1], load[2]);
    return 0;
}
