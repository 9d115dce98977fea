// The colour side of the page walk at scale: pages of stripes, every stripe
// in a colour of its own (bench/hostile/make_stripe_colours.py).
//
//   analysis_colour_bench [--runs N] [--stripes N] [--pages N] [--file FILE.pdf]
//
// 1. --pages pages (200) of --stripes stripes (2000), all colours distinct
//    across the file, walked as a check run walks them (item handlers,
//    colour registry, item collection after each page). The colour list
//    grows by 2000 per page; the time of the last 20 pages against the
//    first 20 shows whether registering a colour searches that list
//    (target: ratio at most 1.5). `mutool trace` on the same file for scale.
//    --file walks that file instead of the generated one.
// 2. One page of n and of 4n stripes: the 4n/n ratio of the walk (linear
//    is 4).
#include "best_time.h"
#include "pdf_roundtrip_lib.h"
#include "run_program.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/PageAnalysisContext.h"
#include "Analyse/PageContentWalk.h"
#include "Analyse/PageItemFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Font/Common/PdfFontFolders.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Generate(const fs::path& inFolder, int inStripes, int inPages) {
    const std::string out = (inFolder / ("stripes-" + std::to_string(inStripes) + "x" +
                                         std::to_string(inPages) + ".pdf"))
                                .string();
    const std::string script = std::string(TS_SOURCE_DIR) + "/bench/hostile/make_stripe_colours.py";
    const pdfroundtrip::ProgramResult made = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, script, std::to_string(inStripes), out, std::to_string(inPages)});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "generator failed: %s\n", made.output.c_str());
        std::exit(1);
    }
    return out;
}

// Walks every page of the file as a run does; the seconds of each page.
std::vector<double> WalkPages(const std::string& inPath, size_t* outColours = nullptr) {
    std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(inPath, std::nullopt);
    const int32_t pages = pdfroundtrip::CountPages(*doc);
    PageAnalysisContext context;
    BDocumentStructure structure;
    std::vector<double> seconds;
    for (int32_t i = 0; i < pages; ++i) {
        const auto start = std::chrono::steady_clock::now();
        LPdfPage* page = doc->GetCatalog()->GetPageAt(i);
        context.SetPageBoxes(Rect2D(0, 0, 600, 800), Rect2D(-9, -9, 618, 818));
        ItemFactsHandlers handlers(context, i, structure);
        FM::GraphicState tracker;
        AnalysePageContent(tracker, PageItemPath(i), *page, handlers);
        structure.MergePendingSpotColourSpaces();
        structure.CollectPageItems();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (outColours != nullptr)
        *outColours = structure.colours.size();
    return seconds;
}

double Sum(const std::vector<double>& inValues, size_t inFrom, size_t inCount) {
    double total = 0;
    for (size_t i = inFrom; i < inFrom + inCount && i < inValues.size(); ++i)
        total += inValues[i];
    return total;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3, stripes = 2000, pages = 200;
    std::string given;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--file")
            given = argv[i + 1];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--runs")
            runs = std::max(1, value);
        else if (option == "--stripes")
            stripes = std::max(1, value);
        else if (option == "--pages")
            pages = std::max(40, value);
    }
    InitPdfLibrary();
    const fs::path folder =
        fs::temp_directory_path() / ("tessarin-colour-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    // 1. The first 20 pages against the last 20.
    const std::string file = given.empty() ? Generate(folder, stripes, pages) : given;
    double first = 1e300, last = 1e300, whole = 1e300;
    size_t colours = 0;
    for (int r = 0; r < runs; ++r) {
        const std::vector<double> perPage = WalkPages(file, &colours);
        first = std::min(first, Sum(perPage, 0, 20));
        last = std::min(last, Sum(perPage, perPage.size() - 20, 20));
        whole = std::min(whole, Sum(perPage, 0, perPage.size()));
    }
    std::printf("%d pages x %d distinct stripe colours (%zu colours in the list)\n", pages, stripes,
                colours);
    std::printf("  first 20 pages %.3f s, last 20 pages %.3f s, ratio %.2f (target <= 1.5)\n",
                first, last, last / first);
    std::printf("  all pages      %.3f s\n", whole);
    if (pdfroundtrip::IsProgramInstalled("mutool")) {
        double mutool = 1e300;
        for (int r = 0; r < runs; ++r) {
            pdfroundtrip::RunOptions options;
            options.discardStandardOutput = true;
            const pdfroundtrip::ProgramResult traced =
                pdfroundtrip::RunProgram({"mutool", "trace", file}, options);
            mutool = std::min(mutool, traced.seconds);
        }
        std::printf("  mutool trace   %.3f s\n", mutool);
    }

    // 2. One page of n and of 4n stripes.
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const int n = stripes * (k == 0 ? 1 : 4);
        const std::string one = Generate(folder, n, 1);
        times[k] = Seconds([&] { WalkPages(one); }, runs);
        std::printf("one page of %6d stripes: %.4f s\n", n, times[k]);
    }
    std::printf("  4n/n ratio %.2f (linear is 4)\n", times[1] / times[0]);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
