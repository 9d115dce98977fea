// The HG reply reader (framing the whole reply, then splitting every row into
// its fields) on a 100 MiB reply held in memory, against
// mawk 'BEGIN{RS="~";FS="\t"}{n+=NF}END{print n}' over the same bytes in a
// file, in the same run. Prints both times and their ratio (target <= 1.0).
//
// hg_reply_bench [--runs N]   exit status 1 when mawk is missing or the
// reader fails.
#include "best_time.h"
#include "run_program.h"

#include "tsdb/source/sync/HGReply.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kReplySize = 100u << 20;
constexpr int kColumns = 17;

// A publication-like reply: 17 columns, values of 0 to 40 bytes (some
// UTF-8, some padded, a few empty), each value TAB-ended, rows ended by "~"
// and a line break, as the query service sends them.
std::string makeReply(std::size_t& rows) {
    std::mt19937 random(42);
    std::string body = "[COL_NAMES]";
    for (int c = 0; c < kColumns; ++c)
        body += (c ? "\t" : "") + std::string("COLUMN_") + std::to_string(c);
    body += "~[_COL_NAMES]\r\n[RECORD]";
    static const char* const words[] = {"Zeitung",     "Süd",    "Daily",
                                        "  padded ",   "",       "https://example.test/rates",
                                        "+49 30 1234", "Édition"};
    rows = 0;
    while (body.size() < kReplySize - 256) {
        body += std::to_string(100000 + rows);
        body += '\t';
        for (int c = 1; c < kColumns; ++c) {
            const unsigned pick = random() % 16;
            if (pick < 8)
                body += words[pick];
            else if (pick < 12)
                body += std::to_string(random() % 100000);
            body += '\t';
        }
        body += "~\r\n";
        ++rows;
    }
    body += "[_RECORD]";
    return body;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> unused;
    ParseRunsAndFiles(argc, argv, runs, unused);
    if (!pdfroundtrip::IsProgramInstalled("mawk")) {
        std::fprintf(stderr, "hg_reply_bench: mawk is not installed (scripts/setup)\n");
        return 1;
    }
    std::size_t rows = 0;
    const std::string body = makeReply(rows);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("hg_reply_bench-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(body.data(), std::streamsize(body.size()));
    }

    std::size_t fields = 0;
    bool failed = false;
    const double ours = Seconds(
        [&] {
            try {
                HGReplyFrame frame;
                frameHGReply(body, frame, "Ordinal 9 (bench)");
                std::size_t n = 0;
                frame.eachRow([&n](std::string_view row) { n += splitHGFields(row).size(); });
                fields = n;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "hg_reply_bench: %s\n", e.what());
                failed = true;
            }
        },
        runs);

    std::string mawkCount;
    const double mawk = Seconds(
        [&] {
            const pdfroundtrip::ProgramResult result = pdfroundtrip::RunProgram(
                {"mawk", "BEGIN{RS=\"~\";FS=\"\\t\"}{n+=NF}END{print n}", file.string()});
            if (result.exitCode != 0)
                failed = true;
            mawkCount = result.output;
        },
        runs);
    std::filesystem::remove(file);
    while (!mawkCount.empty() && (mawkCount.back() == '\n' || mawkCount.back() == '\r'))
        mawkCount.pop_back();

    // A row whose every value but the last is cut by "~" is read piece by
    // piece: its cost must grow with its length (n and 4n pieces in 1,000
    // values, ratio near 4; sizes past the caches, so that the ratio shows
    // the work). The reader takes at most kMaxHGColumns columns, so the row
    // grows by its pieces, not by its columns.
    const auto cutRow = [&](std::size_t pieces) {
        constexpr std::size_t kValues = 1000;
        std::string text = "[COL_NAMES]";
        for (std::size_t c = 0; c <= kValues; ++c)
            text += "C" + std::to_string(c) + "\t";
        text += "~[_COL_NAMES][RECORD]";
        std::string value = "x";
        for (std::size_t p = 1; p < pieces / kValues; ++p)
            value += "~x";
        for (std::size_t c = 0; c < kValues; ++c)
            text += value + "\t";
        text += "end\t~[_RECORD]";
        return Seconds(
            [&] {
                HGReplyFrame frame;
                frameHGReply(text, frame, "Ordinal 9 (bench)");
                if (frame.rowCount != 1)
                    failed = true;
            },
            runs);
    };
    const double cutSmall = cutRow(1000000), cutLarge = cutRow(4000000);

    // Rows of one byte each: framing and delivery keep nothing per row, so
    // the time grows with the body and the memory stays near the body's.
    const auto tinyRows = [&](std::size_t count) {
        std::string text = "[COL_NAMES]A\t~[_COL_NAMES][RECORD]";
        text.reserve(text.size() + 2 * count + 16);
        for (std::size_t i = 0; i < count; ++i)
            text += "x~";
        text += "[_RECORD]";
        return Seconds(
            [&] {
                HGReplyFrame frame;
                frameHGReply(text, frame, "Ordinal 9 (bench)");
                HGRowBuilder builder(frame.columns);
                std::size_t delivered = 0;
                frame.eachRow(
                    [&](std::string_view row) { delivered += builder.build(row).size(); });
                if (delivered != count)
                    failed = true;
            },
            runs);
    };
    const double tinySmall = tinyRows(std::size_t(12) << 20),
                 tinyLarge = tinyRows(std::size_t(48) << 20);

    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = -1;
        std::fclose(f);
    }
    std::printf("reply: %.1f MiB, %zu rows of %d columns; fields: reader %zu (expected %zu), "
                "mawk %s\n",
                double(body.size()) / (1 << 20), rows, kColumns, fields, rows * kColumns,
                mawkCount.c_str());
    std::printf("%-44s ours %8.3f s  tool %8.3f s  ratio %5.2f  (target <= 1.0)\n",
                "frameHGReply + splitHGFields vs mawk NF", ours, mawk, ours / mawk);
    std::printf("%-44s n %8.4f s  4n %8.4f s  ratio %5.2f  (target <= 5.0, quadratic: 16)\n",
                "one row cut into n pieces by \"~\"", cutSmall, cutLarge, cutLarge / cutSmall);
    std::printf("%-44s n %8.4f s  4n %8.4f s  ratio %5.2f  (target <= 5.0)\n",
                "12 Mi and 48 Mi one-byte rows, framed and built", tinySmall, tinyLarge,
                tinyLarge / tinySmall);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MiB (largest body 96 MiB)\n", double(usage.ru_maxrss) / 1024);
    std::printf("load average %.2f %.2f %.2f, best of %d runs\n", load[0], load[1], load[2], runs);
    return failed || fields != rows * kColumns ? 1 : 0;
}
