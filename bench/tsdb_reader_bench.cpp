// The local database: reader lookups of a mechanical spec with its merged
// check settings on a realistic reference database (time per lookup), the
// lookup of a publication by publisher and code at n and 4n publications
// against the lookup by ID (the ratio must stay flat), the merging of a settings blob whose keys
// the server sent as long runs of paired entries (at n and 4n: the cost must grow linearly), and
// the refresh of the working copy from a 50 MB shared file (decode, write, open).
#include "../tests/tsdb/reference_data.h"
#include "tsdb/source/DBSettingsBlob.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/FileTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace {

struct Folder {
    std::string path;
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tsdb-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder() { tsu::file::remove_tree(path.c_str()); }
};

TSDBAccess::Options quiet() {
    TSDBAccess::Options o;
    o.keys = DBKeySettings::defaults();
    return o;
}

// A shared file (encoded) of the given working copy; answers its spec.
TSDBSpec shareCopy(const Folder& folder, const std::string& working) {
    TSDBSpec spec;
    spec.path = UFileSpecCore((folder.path + "/shared.db").c_str());
    tsdb::writeEncodedCopy(UFileSpecCore(working.c_str()), spec.path, quiet().keys);
    ::setenv("TS_APPDATA_DIR", (folder.path + "/appdata").c_str(), 1);
    return spec;
}

void BM_MechSpecLookupWithSettings(benchmark::State& state) {
    static std::ostringstream sink;
    tsu::g_logger.redirect_sink_for_testing(&sink);
    Folder folder;
    const std::string working = folder.path + "/build.db";
    {
        SQLiteDB::Options o;
        o.pad = quiet().keys.pagePad();
        SQLiteDB db(UFileSpecCore(working.c_str()), o);
        tsdbtest::ReferenceShape shape;
        shape.publishersPerCountry = 40; // 120 publishers, 240 specs, 1440 sections
        tsdbtest::fillReferenceData(db, shape);
    }
    auto access = TSDBAccess::open(shareCopy(folder, working), quiet());
    auto reader = access->getReader();
    std::mt19937 random(1);
    std::size_t entries = 0;
    for (auto _ : state) {
        const DBID publisher = 1 + random() % 120;
        auto spec = reader->getMechSpec(publisher * 10 + 1 + random() % 2);
        auto settings = reader->getMechSpecSettings(*spec);
        entries += settings->size();
    }
    benchmark::DoNotOptimize(entries);
    state.counters["lookups/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    reader.reset();
}
BENCHMARK(BM_MechSpecLookupWithSettings)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// A publication looked up by publisher and code, as resolving a ticket's
// destination does, in a database of 40 publications per publisher and
// publishersPerCountry (the argument) publishers in each of three countries:
// 100 gives n = 12000 publications, 400 gives 4n. The anchor is the lookup
// by publication ID (through the table's unique index) in the same
// database: the ratio byCode/byID must stay flat from n to 4n.
void BM_PublicationByCode(benchmark::State& state) {
    static std::ostringstream sink;
    tsu::g_logger.redirect_sink_for_testing(&sink);
    Folder folder;
    const std::string working = folder.path + "/build.db";
    tsdbtest::ReferenceShape shape;
    shape.publishersPerCountry = static_cast<int>(state.range(0));
    shape.publicationsPerPublisher = 40;
    shape.sectionsPerPublication = 1;
    {
        SQLiteDB::Options o;
        o.pad = quiet().keys.pagePad();
        SQLiteDB db(UFileSpecCore(working.c_str()), o);
        tsdbtest::fillReferenceData(db, shape);
    }
    auto access = TSDBAccess::open(shareCopy(folder, working), quiet());
    auto reader = access->getReader();
    const int publishers = 3 * shape.publishersPerCountry;
    std::mt19937 random(1);
    const auto pick = [&](int64_t& publisher, int& k) {
        publisher = 1 + static_cast<int64_t>(random() % uint32_t(publishers));
        k = 1 + static_cast<int>(random() % 40u);
    };
    std::size_t found = 0;
    const auto loopStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int64_t publisher = 0;
        int k = 0;
        pick(publisher, k);
        const std::string code = "N" + std::to_string(publisher) + "_" + std::to_string(k);
        found += reader->getPublicationByCode(publisher, ustring(code.c_str())) ? 1 : 0;
    }
    const double byCodeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count() /
        static_cast<double>(std::max<int64_t>(1, state.iterations()));
    // The anchor, timed after the loop.
    const int anchorRuns = 2000;
    const auto anchorStart = std::chrono::steady_clock::now();
    for (int i = 0; i < anchorRuns; ++i) {
        int64_t publisher = 0;
        int k = 0;
        pick(publisher, k);
        found += reader->publicationById(publisher * 100 + k) ? 1 : 0;
    }
    const double byIDSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count() /
        anchorRuns;
    // The publisher by its code, the step before each publication look-up.
    const auto publisherStart = std::chrono::steady_clock::now();
    for (int i = 0; i < anchorRuns; ++i) {
        int64_t publisher = 0;
        int k = 0;
        pick(publisher, k);
        const std::string code = "R" + std::to_string(publisher);
        found += reader->getPublisherByCode(ustring(code.c_str())) ? 1 : 0;
    }
    const double publisherSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - publisherStart).count() /
        anchorRuns;
    benchmark::DoNotOptimize(found);
    if (found != static_cast<std::size_t>(state.iterations()) + 2 * anchorRuns)
        state.SkipWithError("a lookup found nothing");
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    state.counters["publications"] = 40.0 * publishers;
    state.counters["byCode_us"] = byCodeSeconds * 1e6;
    state.counters["byID_us"] = byIDSeconds * 1e6;
    state.counters["byCode_over_byID"] = byCodeSeconds / byIDSeconds;
    state.counters["publisherByCode_over_byID"] = publisherSeconds / byIDSeconds;
    state.counters["load1"] = load[0];
    reader.reset();
}
BENCHMARK(BM_PublicationByCode)
    ->Arg(100)
    ->Arg(400)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// A blob of one check key sent as n entries, to be merged into one: every
// fourth entry a full one (severity and two parameters), the others empty,
// the smallest an entry can be (one byte each in the blob).
void BM_SettingsBlobWithPairedEntries(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    umessage settings;
    const char* sev[] = {"note", "warn", "fault", "ignore"};
    for (int i = 0; i < entries; ++i) {
        const std::string p = std::to_string(i);
        settings.append_message_copy(
            "Check_Pair",
            i % 4 == 0 ? tsdbtest::settingEntry(sev[i / 4 % 4], {"", p.c_str()}) : umessage());
    }
    DBMechSpec spec;
    spec.setSettings(settings);
    std::size_t fields = 0;
    for (auto _ : state)
        fields += tsdb::readSettingsBlob(spec.settingsBlob)->size();
    benchmark::DoNotOptimize(fields);
    state.counters["blobKB"] = static_cast<double>(spec.settingsBlob.length) / 1e3;
}
BENCHMARK(BM_SettingsBlobWithPairedEntries)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_WorkingCopyRefresh50MB(benchmark::State& state) {
    static std::ostringstream sink;
    tsu::g_logger.redirect_sink_for_testing(&sink);
    Folder folder;
    const std::string working = folder.path + "/build.db";
    {
        SQLiteDB::Options o;
        o.pad = quiet().keys.pagePad();
        SQLiteDB db(UFileSpecCore(working.c_str()), o);
        tsdbtest::fillReferenceData(db);
        // Text-like rows compress about as the reference data does.
        db.exec("CREATE TABLE filler (t TEXT);");
        db.exec("BEGIN;");
        std::mt19937 random(3);
        std::string row;
        for (int i = 0; i < 200000; ++i) {
            row.clear();
            for (int w = 0; w < 30; ++w)
                row += "word" + std::to_string(random() % 5000) + ' ';
            db.exec("INSERT INTO filler VALUES (?);", {ustring(row.c_str())});
        }
        db.exec("COMMIT;");
    }
    const TSDBSpec spec = shareCopy(folder, working);
    struct stat info;
    ::stat(working.c_str(), &info);
    auto access = TSDBAccess::open(spec, quiet());
    for (auto _ : state) {
        // A newer shared file: the next refresh copies it.
        state.PauseTiming();
        struct stat shared;
        ::stat(spec.path.native_path().c_str(), &shared);
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {shared.st_mtim.tv_sec + 1, shared.st_mtim.tv_nsec}};
        ::utimensat(AT_FDCWD, spec.path.native_path().c_str(), times, 0);
        state.ResumeTiming();
        access->makeSureItsUpToDate();
    }
    state.counters["MB"] = static_cast<double>(info.st_size) / 1e6;
    state.counters["encodedMB"] = static_cast<double>(spec.path.size()) / 1e6;
}
BENCHMARK(BM_WorkingCopyRefresh50MB)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
