// Rewrite throughput of unchanged content through the graphics accessor:
// every page's content and every form, tiling pattern and glyph procedure
// of a large real file walked and rewritten in memory (the document is not
// changed), in pages/s and MB/s of content read, best of --runs.
//
//   content_edit_bench [--runs N] [FILE.pdf ...]
//
// Without files it uses the joined file of content_walk_bench
// (~/.cache/tessarin-bench/content-walk.pdf) when it is there.
#include "best_time.h"
#include "pdf_roundtrip_lib.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Gfx/Gfx_Core/PdfContentRewrite.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> files;
    ParseRunsAndFiles(argc, argv, runs, files);
    if (files.empty()) {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const fs::path base = cache ? fs::path(cache) : fs::path(std::getenv("HOME")) / ".cache";
        const fs::path joined = base / "tessarin-bench" / "content-walk.pdf";
        if (!fs::exists(joined)) {
            std::fprintf(stderr,
                         "content_edit_bench: give a file, or run content_walk_bench once "
                         "to make %s\n",
                         joined.c_str());
            return 2;
        }
        files.push_back(joined.string());
    }
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    for (const std::string& file : files) {
        std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(file, std::nullopt);
        const int32_t pages = doc->GetCatalog()->GetPageCount();
        double best = 1e300;
        SPdfRewriteCounts counts;
        int64_t failures = 0;
        for (int r = 0; r < runs; ++r) {
            counts = SPdfRewriteCounts();
            failures = 0;
            const auto start = std::chrono::steady_clock::now();
            PdfRewriteDocumentContent(
                *doc, {}, [&](PdfContentKind, int32_t, const std::string&) { ++failures; }, &counts,
                false);
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%s: %d pages, %.1f MB content, %lld steps, %lld failed contents\n"
                    "  rewrite: %.3f s  %.0f pages/s  %.1f MB/s\n",
                    file.c_str(), pages, double(counts.mBytesIn) / 1e6,
                    static_cast<long long>(counts.mSteps), static_cast<long long>(failures), best,
                    pages / best, double(counts.mBytesIn) / 1e6 / best);
    }
    return 0;
}
