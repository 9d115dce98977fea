// Natural order of 200,000 generated file names, and of four times as many:
// sorting them with naturalSort (one sort key per name, naturalCompare where
// the keys cannot tell) against `sort -V` (version sort, C locale) over the
// same names in the same run; the ratio ours / sort -V must stay at or below
// 1.0 at both sizes. The names are lower-case letters and digits without
// leading zeros, where both orders are the same; the bench checks that they
// are. For comparison it also times std::sort with naturalCompare at every
// comparison, the road before the keys.
#include "best_time.h"
#include "child_timing.h"
#include "widgets/NaturalCompare.h"
#include "widgets/NaturalSort.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNames = 200000;
constexpr double kLimit = 1.0;

// Names like "scan12b7", "ad2026december", "p1": letter runs and numbers
// (1 to 10^9, no leading zero) in turn.
std::vector<std::string> GenerateNames(int count) {
    std::mt19937 rng(20261215);
    std::vector<std::string> names;
    names.reserve(std::size_t(count));
    const char* stems[] = {"ad", "page", "scan", "img", "proof", "p", "v", "file"};
    for (int i = 0; i < count; ++i) {
        std::string name = stems[rng() % 8];
        const int parts = 1 + int(rng() % 4);
        for (int p = 0; p < parts; ++p) {
            if (p % 2 == 0) {
                const unsigned digits = 1 + rng() % 9;
                name += char('1' + rng() % 9);
                for (unsigned d = 1; d < digits; ++d)
                    name += char('0' + rng() % 10);
            } else {
                const unsigned letters = 1 + rng() % 4;
                for (unsigned l = 0; l < letters; ++l)
                    name += char('a' + rng() % 26);
            }
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> SortedBySortV(const std::string& file) {
    std::vector<std::string> out;
    const std::string command = "LC_ALL=C sort -V " + file;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        out.push_back(text);
    }
    pclose(pipe);
    return out;
}

QStringList ToQStrings(const std::vector<std::string>& names) {
    QStringList list;
    list.reserve(int(names.size()));
    for (const std::string& name : names)
        list.append(QString::fromUtf8(name.data(), int(name.size())));
    return list;
}

// One size: ours, the road before the keys and sort -V on the same names;
// prints the figures and answers whether the order is sort -V's and the
// ratio within the limit.
bool RunSize(int count, int runs) {
    const std::vector<std::string> names = GenerateNames(count);
    char folder[] = "/tmp/natural_sort_benchXXXXXX";
    if (mkdtemp(folder) == nullptr)
        return false;
    const std::string file = std::string(folder) + "/names.txt";
    {
        std::ofstream out(file);
        for (const std::string& name : names)
            out << name << '\n';
    }

    // Ours: the names into QStrings and sorted, as a window would.
    QStringList sorted;
    const double ours = Seconds(
        [&] {
            QStringList list = ToQStrings(names);
            naturalSort(list);
            sorted = std::move(list);
        },
        runs);
    const double before = Seconds(
        [&] {
            QStringList list = ToQStrings(names);
            std::sort(list.begin(), list.end(),
                      [](const QString& a, const QString& b) { return naturalCompare(a, b) < 0; });
        },
        runs);
    const benchchild::Timing sortV = benchchild::Run({"sort", "-V", file}, runs);

    const std::vector<std::string> reference = SortedBySortV(file);
    std::remove(file.c_str());
    rmdir(folder);
    // The first line where the two orders differ (the shorter length when
    // one is a prefix of the other).
    std::size_t firstDifference = 0;
    const std::size_t common = std::min(reference.size(), std::size_t(sorted.size()));
    while (firstDifference < common &&
           sorted.at(int(firstDifference)).toStdString() == reference[firstDifference])
        ++firstDifference;
    const bool same = firstDifference == common && reference.size() == std::size_t(sorted.size());
    if (!sortV.ok || reference.empty()) {
        std::printf("sort -V did not run\n");
        return false;
    }
    const double ratio = ours / sortV.wall;
    std::printf("names %d, runs %d (best), load %s\n", count, runs,
                benchchild::LoadAverage().c_str());
    std::printf("naturalSort (keys)   %8.1f ms\n", ours * 1e3);
    std::printf("std::sort with naturalCompare %8.1f ms (ratio %.3f, for comparison)\n",
                before * 1e3, before / sortV.wall);
    std::printf("sort -V (C locale)   %8.1f ms wall, %.1f ms cpu\n", sortV.wall * 1e3,
                sortV.cpu * 1e3);
    std::printf("ratio                %8.3f (limit %.2f) %s\n", ratio, kLimit,
                ratio <= kLimit ? "ok" : "SLOW");
    if (!same)
        std::printf("orders differ at line %zu: ours \"%s\", sort -V \"%s\"\n", firstDifference + 1,
                    firstDifference < std::size_t(sorted.size())
                        ? sorted.at(int(firstDifference)).toStdString().c_str()
                        : "",
                    firstDifference < reference.size() ? reference[firstDifference].c_str() : "");
    else
        std::printf("orders equal over %zu names\n", reference.size());
    return same && ratio <= kLimit;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::string> unused;
    ParseRunsAndFiles(argc, argv, runs, unused);
    setenv("LC_ALL", "C", 1);
    const bool small = RunSize(kNames, runs);
    const bool large = RunSize(4 * kNames, runs);
    return small && large ? 0 : 1;
}
