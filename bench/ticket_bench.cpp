// Ticket speed against the tools that do the same work elsewhere:
//   - readTicketFile over 2,000 generated XML tickets against one
//     `xmllint --noout` over the same files (target ratio <= 2.0);
//   - readTicketFile over 1,000 .tsticket files against `jq -c .` over them
//     (target <= 1.0);
//   - BDestination resolution of 10,000 destinations on a 120-publisher
//     reference database against the sqlite3 shell running the same lookups
//     as one script on a plain copy (target <= 1.0);
//   - buildEffectiveProfile of a ten-destination ticket (target <= 5 ms).
// Prints the times and ratios; exit status 1 when a tool is missing.
#include "../tests/tsdb/reference_data.h"
#include "best_time.h"
#include "run_program.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/EffectiveProfile.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "tsdb/source/TSDBAccess.h"
#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> filesWith(const std::string& folder, const std::string& extension) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().string();
        if (entry.path().extension() == extension && name.find(".expected.") == std::string::npos)
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Reads every file as a ticket; the count of tickets read.
int readAll(const std::vector<std::string>& files) {
    int read = 0;
    for (const std::string& file : files) {
        std::ifstream input(file, std::ios::binary);
        WTicketT ticket;
        if (readTicketFile(input, ticket, true))
            ++read;
    }
    return read;
}

double runTool(std::vector<std::string> argv, const std::vector<std::string>& files, bool& ok) {
    argv.insert(argv.end(), files.begin(), files.end());
    pdfroundtrip::RunOptions options;
    options.discardStandardOutput = true;
    const auto result = pdfroundtrip::RunProgram(argv, options);
    ok = result.started && result.exitCode == 0;
    if (!ok)
        std::cerr << argv[0] << " failed: " << result.output.substr(0, 300) << "\n";
    return result.seconds;
}

void report(const char* what, double ours, double theirs, double target) {
    std::printf("%-44s ours %8.3f s  tool %8.3f s  ratio %5.2f  (target <= %.1f)\n", what, ours,
                theirs, theirs > 0 ? ours / theirs : 0.0, target);
}

bool benchReaders(const std::string& work) {
    const std::string corpus = work + "/corpus";
    auto made = pdfroundtrip::RunProgram(
        {"python3", std::string(TS_SOURCE_DIR) + "/tests/data/tickets/make_tickets.py", "--corpus",
         corpus, "2000"});
    if (!made.started || made.exitCode != 0) {
        std::cerr << "make_tickets.py failed: " << made.output << "\n";
        return false;
    }
    const auto xml = filesWith(corpus + "/generated", ".xml");
    // Best of three on both sides: a single pass of a fraction of a second
    // swings with the load of the machine.
    constexpr int kRuns = 3;
    int read = 0;
    const double ours = Seconds([&] { read = readAll(xml); }, kRuns);
    bool ok = true;
    double lint = 1e300;
    for (int i = 0; i < kRuns && ok; ++i)
        lint = std::min(lint, runTool({"xmllint", "--noout"}, xml, ok));
    if (!ok)
        return false;
    std::printf("%d of %zu XML tickets read\n", read, xml.size());
    report("readTicketFile, 2000 XML vs xmllint --noout", ours, lint, 2.0);

    const std::string records = work + "/records";
    fs::create_directories(records);
    std::vector<std::string> written;
    for (std::size_t i = 0; i < xml.size() && written.size() < 1000; ++i) {
        std::ifstream input(xml[i], std::ios::binary);
        WTicketT ticket;
        if (!readTicketFile(input, ticket, true))
            continue;
        const std::string path = records + "/t" + std::to_string(i) + ".tsticket";
        std::ofstream output(path, std::ios::binary);
        if (writeTicketFile(output, ticket))
            written.push_back(path);
    }
    const Clock::time_point start = Clock::now();
    readAll(written);
    const double ownRecords = seconds(start);
    const double jq = runTool({"jq", "-c", "."}, written, ok);
    if (!ok)
        return false;
    report("readTicketFile, 1000 .tsticket vs jq -c .", ownRecords, jq, 1.0);
    return true;
}

bool benchResolution(const std::string& work) {
    tsdbtest::ReferenceShape shape;
    shape.publishersPerCountry = 40; // 120 publishers
    const std::string build = work + "/build.db";
    const std::string plain = work + "/plain.db";
    TSDBAccess::Options options;
    options.keys = DBKeySettings::defaults();
    for (const std::string& path : {build, plain}) {
        SQLiteDB::Options o;
        if (path == build)
            o.pad = options.keys.pagePad();
        SQLiteDB db(UFileSpecCore(path.c_str()), o);
        tsdbtest::fillReferenceData(db, shape);
    }
    TSDBSpec spec;
    spec.path = UFileSpecCore((work + "/shared.db").c_str());
    tsdb::writeEncodedCopy(UFileSpecCore(build.c_str()), spec.path, options.keys);
    ::setenv("TS_APPDATA_DIR", (work + "/appdata").c_str(), 1);
    auto access = TSDBAccess::open(spec, options);
    if (!access)
        return false;
    auto reader = access->getReader();

    constexpr int kDestinations = 10000;
    std::vector<std::shared_ptr<umessage>> destinations;
    std::ostringstream script;
    for (int i = 0; i < kDestinations; ++i) {
        const int p = i % 120 + 1, k = i % 4 + 1, j = i % 3 + 1, c = i % 5 + 1;
        const std::string publisher = "R" + std::to_string(p);
        const std::string publication = "N" + std::to_string(p) + "_" + std::to_string(k);
        auto d = std::make_shared<umessage>();
        d->append<ustring>("publisher", umessage_details::type_string, ustring(publisher.c_str()),
                           true);
        d->append<ustring>("publication", umessage_details::type_string,
                           ustring(publication.c_str()), true);
        d->append<ustring>("section", umessage_details::type_string,
                           ustring(("S" + std::to_string(j)).c_str()), true);
        d->append<int>("columns", umessage_details::type_int, c);
        d->append<ustring>("style", umessage_details::type_string, "process");
        destinations.push_back(d);
        // The same lookups the resolution makes, as literal statements.
        script << "SELECT * FROM publisher WHERE code='" << publisher << "';\n"
               << "SELECT * FROM country WHERE code=(SELECT countryCode FROM publisher WHERE code='"
               << publisher << "');\n"
               << "SELECT * FROM publication WHERE publisherID=" << p << " AND code='"
               << publication << "';\n"
               << "SELECT * FROM section WHERE publicationID=" << p * 100 + k << " AND code='S" << j
               << "';\n"
               << "SELECT * FROM mechspec WHERE mechSpecID=(SELECT mechSpecID FROM section WHERE "
                  "publicationID="
               << p * 100 + k << " AND code='S" << j << "');\n"
               << "SELECT * FROM style WHERE mechSpecID=" << p * 10 + 1 << ";\n"
               << "SELECT * FROM size WHERE mechSpecID=" << p * 10 + 1 << " AND columns=" << c
               << ";\n"
               << "SELECT * FROM style WHERE mechSpecID=" << p * 10 + 1 << " AND style=3;\n";
    }
    const std::string scriptPath = work + "/lookups.sql";
    std::ofstream(scriptPath) << script.str();
    auto start = Clock::now();
    int resolved = 0;
    for (const auto& d : destinations) {
        BDestination destination(reader, d);
        if (destination.section())
            ++resolved;
    }
    const double ours = seconds(start);
    auto shell = pdfroundtrip::RunProgram(
        {"sh", "-c", "exec sqlite3 \"$0\" < \"$1\" > /dev/null", plain, scriptPath});
    if (!shell.started || shell.exitCode != 0) {
        std::cerr << "sqlite3 failed: " << shell.output << "\n";
        return false;
    }
    std::printf("%d of %d destinations resolved\n", resolved, kDestinations);
    report("BDestination, 10000 vs sqlite3 shell", ours, shell.seconds, 1.0);

    // The effective profile of ten destinations.
    auto ticket = std::make_shared<umessage>();
    for (int i = 0; i < 10; ++i)
        ticket->append_message_copy("destinations", *destinations[static_cast<std::size_t>(i)]);
    constexpr int kRounds = 50;
    start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        buildEffectiveProfile(UFileSpecCore((work + "/data").c_str()), reader, WTicketT(ticket),
                              UFileSpecCore(), "Default", nullptr);
    std::printf("%-44s %8.3f ms  (target <= 5 ms)\n", "buildEffectiveProfile, 10 destinations",
                seconds(start) * 1000 / kRounds);
    return true;
}

} // namespace

int main() {
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    const char* base = std::getenv("TMPDIR");
    std::string work = std::string(base && *base ? base : "/tmp") + "/ticket-bench-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr)
        return 1;
    TSPreferences::instance().setApplicationDataFolder(ustring(work.c_str()));
    const bool ok = benchReaders(work) && benchResolution(work);
    tsu::file::remove_tree(work.c_str());
    return ok ? 0 : 1;
}
