// The analysis model over whole documents against Ghostscript's bbox device
// on the same files, in the same run.
//
//   analysis_bench [--runs N] [FILE.pdf ...]
//
// Files: the arguments, else (1) a 100-page file laid out like print
// advertisements, made by Ghostscript's pdfwrite from bench/analysis_ad.ps
// (text, CMYK and spot vectors, a 300 ppi CMYK image, an axial shading, a
// form and a blend of 60 stripes on every page; kept in
// ~/.cache/tessarin-bench), and (2) the largest file of more than one page
// in the corpus of tools/gather-pdf-corpus. Each file is analysed by the
// pdf-analyse program beside this benchmark (the structure report written
// too) and drawn by `gs -sDEVICE=bbox`, best of --runs each. Prints the
// processor time (user + system) and wall time per page of both and the
// ratio of pdf-analyse to gs; the target is a ratio of at most 1.0.
#include "Analyse/AnalyseDocument.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "best_time.h"
#include "child_timing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using benchchild::AdFile;
using benchchild::CacheFolder;
using benchchild::Run;
using benchchild::Timing;

int32_t PageCount(const std::string& inPath) {
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenDocumentForAnalysis(inPath, {});
        return doc->GetCatalog() != nullptr ? doc->GetCatalog()->GetPageCount() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// The largest file of the corpus with more than one page.
std::string LargestCorpusFile() {
    const char* home = std::getenv("HOME");
    const fs::path corpus = fs::path(home != nullptr ? home : "/tmp") / ".cache/tessarin-corpus";
    std::error_code ec;
    std::vector<std::pair<uintmax_t, std::string>> files;
    for (auto it = fs::recursive_directory_iterator(corpus, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        if (it->is_regular_file(ec) && it->path().extension() == ".pdf" &&
            path.find(".pw-") == std::string::npos)
            files.emplace_back(it->file_size(ec), path);
    }
    std::sort(files.rbegin(), files.rend());
    for (const auto& [size, path] : files) {
        if (PageCount(path) > 1)
            return path;
    }
    return {};
}

void Bench(const std::string& inAnalyse, const std::string& inFile, int inRuns) {
    const int32_t pages = PageCount(inFile);
    if (pages <= 0) {
        std::printf("%s: cannot be opened\n", inFile.c_str());
        return;
    }
    const std::string json = CacheFolder() + "/analysis_bench.json";
    const Timing ours = Run({inAnalyse, inFile, "--json", json}, inRuns);
    std::printf("%s (%d pages, %ju bytes)\n", inFile.c_str(), int(pages),
                uintmax_t(fs::file_size(inFile)));
    benchchild::CompareWithGhostscriptBbox("pdf-analyse", ours, inFile, pages, inRuns);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    ParseRunsAndFiles(argc, argv, runs, files);
    InitPdfLibrary();
    const std::string analyse =
        (fs::read_symlink("/proc/self/exe").parent_path() / "pdf-analyse").string();
    if (files.empty()) {
        const std::string ad = AdFile();
        if (ad.empty())
            std::printf("the advertisement file could not be made (gs pdfwrite failed)\n");
        else
            files.push_back(ad);
        const std::string largest = LargestCorpusFile();
        if (largest.empty())
            std::printf("no corpus file of more than one page (tools/gather-pdf-corpus)\n");
        else
            files.push_back(largest);
    }
    for (const std::string& file : files)
        Bench(analyse, file, runs);
    return 0;
}
