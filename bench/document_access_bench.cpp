// Access to the objects of generated documents held in memory:
// - every page of a 100,000-page file (and of a 10,000-page one, to show how
//   the time grows) whose page tree is one flat Kids array, reached through
//   the catalog one index after the other;
// - a full rewrite of a file of 200 object streams of 100 objects each whose
//   objects are reached in an order that changes stream at every step (the
//   "decodes" counter is how many times an object stream was decoded; once
//   per stream is the aim).
#include "../tests/Folmarin/xref_fixture.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"

#include <benchmark/benchmark.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using xreftest::Entry;
using xreftest::PdfBuilder;

namespace {

constexpr int kStreams = 200;
constexpr int kObjectsPerStream = 100;

// Catalog 1, root 2 with every page as a direct kid, pages from 3 on.
const std::string& FlatTreeFile(int inPages) {
    static std::map<int, std::string> files;
    std::string& file = files[inPages];
    if (file.empty()) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        kids.reserve(size_t(inPages) * 10);
        for (int i = 0; i < inPages; ++i)
            kids += std::to_string(3 + i) + " 0 R ";
        b.Obj(2, "<< /Type /Pages /Count " + std::to_string(inPages) + " /Kids [" + kids + "] >>");
        for (int i = 0; i < inPages; ++i)
            b.Obj(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
        for (int n = 1; n < 3 + inPages; ++n)
            lines.emplace_back(n, PdfBuilder::Line(b.mOffsets[n], 0, 'n'));
        const int64_t x =
            b.Classic(lines, "<< /Size " + std::to_string(3 + inPages) + " /Root 1 0 R >>");
        b.StartXRef(x);
        file = b.mOut;
    }
    return file;
}

void BM_WalkEveryPageOfAFlatTree(benchmark::State& ioState) {
    const int pages = int(ioState.range(0));
    const std::string& file = FlatTreeFile(pages);
    for (auto _ : ioState) {
        LPdfXRefReader doc(file);
        LPdfCatalog* catalog = doc.GetCatalog();
        int64_t found = 0;
        for (int32_t i = 0; i < catalog->GetPageCount(); ++i)
            found += catalog->GetPageAt(i) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    ioState.counters["pages"] = pages;
}
BENCHMARK(BM_WalkEveryPageOfAFlatTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Catalog 1 whose /All array lists objects 1000.. so that neighbours lie in
// different object streams (object 1000 + j is in stream 10 + j % kStreams).
const std::string& InterleavedFile() {
    static const std::string file = [] {
        PdfBuilder b;
        const int objects = kStreams * kObjectsPerStream;
        std::string all;
        for (int j = 0; j < objects; ++j)
            all += std::to_string(1000 + j) + " 0 R ";
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /All [" + all + "] >>");
        b.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        for (int s = 0; s < kStreams; ++s) {
            std::vector<std::pair<int, std::string>> held;
            for (int k = 0; k < kObjectsPerStream; ++k) {
                const int number = 1000 + k * kStreams + s;
                held.emplace_back(number, "<< /N " + std::to_string(number) + " /S (text) >>");
            }
            b.ObjStream(10 + s, held);
        }
        std::vector<Entry> entries{{1, b.mOffsets[1], 0}, {1, b.mOffsets[2], 0}};
        for (int s = 0; s < kStreams; ++s)
            entries.push_back({1, b.mOffsets[10 + s], 0});
        for (int j = 0; j < objects; ++j)
            entries.push_back({2, 10 + j % kStreams, j / kStreams});
        const int xref = 1000 + objects;
        const int64_t x = b.XRefStream(xref, entries, {1, 4, 2},
                                       "/Size " + std::to_string(xref + 1) + " /Index [1 2 10 " +
                                           std::to_string(kStreams) + " 1000 " +
                                           std::to_string(objects) + "] /Root 1 0 R");
        b.StartXRef(x);
        return b.mOut;
    }();
    return file;
}

void BM_RewriteInterleavedObjectStreams(benchmark::State& ioState) {
    const std::string& file = InterleavedFile();
    int64_t decodes = 0;
    for (auto _ : ioState) {
        LPdfXRefReader doc(file);
        std::ostringstream out;
        if (!doc.GetTable().CommitOptimisedToStorage(doc.GetInput(), out))
            ioState.SkipWithError("the rewrite failed");
        decodes = doc.GetTable().GetObjectStreamDecodeCount();
        benchmark::DoNotOptimize(out.str().size());
    }
    ioState.counters["streams"] = kStreams;
    ioState.counters["decodes"] = double(decodes);
}
BENCHMARK(BM_RewriteInterleavedObjectStreams)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
