// Ticket speed against the tools that do the same work elsewhere:
//   - readTicketFile over 2,000 generated XML tickets against one
//     `xmllint --noout` over the same files (target ratio <= 2.0);
//   - readTicketFile over 1,000 .tsticket files against `jq -c .` over them
//     (target <= 1.0);
//   - BDestination resolution of 10,000 destinations on a 120-publisher
//     reference database against the sqlite3 shell running the same lookups
//     as one script on a plain copy (target <= 1.0);
//   - buildEffectiveProfile of a ten-destination ticket (target <= 5 ms);
//   - growth at n and 4n (--scaling runs only these): grouping a ticket of
//     1,000 and 4,000 destinations (loadDestinations with regrouping, then
//     ticketsPerGroup, every destination in a group of its own) against
//     `jq -c .` over the same ticket, and readTicketStream over a crafted
//     job-bag XML of ~1 MB and ~4 MB (deep nesting around one long text,
//     read by both XML readers) and over a job bag of ~1 MB and ~4 MB that
//     is nearly all one attribute value, each against `xmllint --noout`;
//     the growth t(4n)/t(n) should stay near 4 (linear), well below 20.
// Prints the times, ratios and the load; exit status 1 when a tool is
// missing.
#include "../tests/tsdb/reference_data.h"
#include "best_time.h"
#include "run_program.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/EffectiveProfile.h"
#include "ticketHandling/GroupingEngine.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketModel.h"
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

// Elapsed time on the steady clock, which setting the system time cannot move, so a clock
// correction during a run does not distort a result.
double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Looks at the folder's own entries, not at subfolders. The extension is compared with its dot, as
// in ".xml".
std::vector<std::string> filesWith(const std::string& folder, const std::string& extension) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The whole path, so the ".expected." test below looks at the folder part as well as at
        // the file name.
        const std::string name = entry.path().string();
        if (entry.path().extension() == extension && name.find(".expected.") == std::string::npos)
            out.push_back(name);
    }
    // Directory order is unspecified. Sorting fixes the order in which both sides read the files
    // and which tickets benchReaders picks for its records.
    std::sort(out.begin(), out.end());
    return out;
}

// Reads every file as a ticket; the count of tickets read.
int readAll(const std::vector<std::string>& files) {
    // A file that cannot be read as a ticket is left out of the count and the loop goes on, so the
    // time of the caller covers rejected files too.
    int read = 0;
    for (const std::string& file : files) {
        std::ifstream input(file, std::ios::binary);
        // A new ticket for each file, so nothing of the previous one is carried over or merged.
        WTicketT ticket;
        if (readTicketFile(input, ticket, true))
            ++read;
    }
    return read;
}

// Runs one process over all the files, so the tool pays its start-up once. The time is returned
// even when the run failed; callers must look at ok before they use it. ok is overwritten by each
// call, so a loop over several runs has to stop at the first failure.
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

// Prints the ratio ours/theirs, so 0.5 s against 0.25 s gives 2.00 and smaller is better. A tool
// time of zero prints 0.00 instead of dividing by it. The target is printed for the reader and not
// enforced: missing it does not change the exit status.
void report(const char* what, double ours, double theirs, double target) {
    std::printf("%-44s ours %8.3f s  tool %8.3f s  ratio %5.2f  (target <= %.1f)\n", what, ours,
                theirs, theirs > 0 ? ours / theirs : 0.0, target);
}

// Times the XML corpus first, then turns tickets from that same corpus into .tsticket records and
// times those. False means that the generator or a tool failed, not that a target was missed.
bool benchReaders(const std::string& work) {
    const std::string corpus = work + "/corpus";
    auto made = pdfroundtrip::RunProgram(
        {pdfroundtrip::kPython3, std::string(TS_SOURCE_DIR) + "/tests/data/tickets/make_tickets.py",
         "--corpus", corpus, "2000"});
    if (!made.started || made.exitCode != 0) {
        std::cerr << "make_tickets.py failed: " << made.output << "\n";
        return false;
    }
    const auto xml = filesWith(corpus + "/generated", ".xml");
    // Best of three on both sides: a single pass of a fraction of a second
    // swings with the load of the machine.
    constexpr int kRuns = 3;
    // Set anew by each timed round. All rounds read the same list, so the last count stands for
    // them all.
    int read = 0;
    const double ours = Seconds([&] { read = readAll(xml); }, kRuns);
    bool ok = true;
    // Larger than any real time, so the first run replaces it in the minimum.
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
    // The name takes the index of the XML file, not a running number, so names stay unique and a
    // rejected ticket leaves a gap: if file 3 cannot be read, t2.tsticket is followed by
    // t4.tsticket.
    for (std::size_t i = 0; i < xml.size() && written.size() < 1000; ++i) {
        std::ifstream input(xml[i], std::ios::binary);
        WTicketT ticket;
        if (!readTicketFile(input, ticket, true))
            continue;
        const std::string path = records + "/t" + std::to_string(i) + ".tsticket";
        // Closed at the end of the iteration, so the records are completely on file before the
        // timed pass opens them.
        std::ofstream output(path, std::ios::binary);
        // A record joins the list after it was written successfully; both sides then read exactly
        // this list.
        if (writeTicketFile(output, ticket))
            written.push_back(path);
    }
    // One pass on both sides here, unlike the best of three above.
    const Clock::time_point start = Clock::now();
    readAll(written);
    const double ownRecords = seconds(start);
    const double jq = runTool({"jq", "-c", "."}, written, ok);
    if (!ok)
        return false;
    report("readTicketFile, 1000 .tsticket vs jq -c .", ownRecords, jq, 1.0);
    return true;
}

// Fills two databases with the same rows. One is encoded and opened through TSDBAccess, the other
// stays plain for the sqlite3 shell, so both sides answer the same lookups from the same data.
bool benchResolution(const std::string& work) {
    tsdbtest::ReferenceShape shape;
    shape.publishersPerCountry = 40; // 120 publishers
    const std::string build = work + "/build.db";
    const std::string plain = work + "/plain.db";
    TSDBAccess::Options options;
    options.keys = DBKeySettings::defaults();
    // The page pad goes to the database that is encoded afterwards; the other keeps the default
    // options. db leaves scope at the end of each iteration, before writeEncodedCopy reads the
    // file.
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
    // Takes the same options, and so the same keys, that encoded the shared file above.
    auto access = TSDBAccess::open(spec, options);
    if (!access)
        return false;
    auto reader = access->getReader();

    constexpr int kDestinations = 10000;
    std::vector<std::shared_ptr<umessage>> destinations;
    std::ostringstream script;
    for (int i = 0; i < kDestinations; ++i) {
        // The codes cycle with i: i = 125 gives p = 6, k = 2, j = 3, c = 1. As 4, 3 and 5 all
        // divide 120, the combination repeats after 120 steps, so the 10,000 destinations are 120
        // different ones, each met 83 or 84 times. The literal ids in the script follow from the
        // same numbers, here publicationID 602 and mechSpecID 61, and have to agree with the ids
        // fillReferenceData assigns, or the shell would search for rows that do not exist.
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
        // Kept after the timed loop as well: the first ten make up the ticket for the profile
        // timing below.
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
    // The temporary stream is closed at the end of this statement, so the shell finds the whole
    // script.
    std::ofstream(scriptPath) << script.str();
    auto start = Clock::now();
    int resolved = 0;
    // section() is asked inside the timed loop, so the lookup is counted whether the constructor
    // or this call makes it. The count printed below shows whether the destinations were really
    // found.
    for (const auto& d : destinations) {
        BDestination destination(reader, d);
        if (destination.section())
            ++resolved;
    }
    const double ours = seconds(start);
    // The arguments after the command text become $0 and $1, here the database and the script;
    // quoted, they stay whole even when the path has spaces. exec puts sqlite3 in the place of the
    // shell, so the exit code is its own.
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
    // Appends ten times under one name, which makes a list of the destinations for publishers R1
    // to R10.
    for (int i = 0; i < 10; ++i)
        ticket->append_message_copy("destinations", *destinations[static_cast<std::size_t>(i)]);
    // A mean over the rounds, not a best time: 0.1 s for all 50 is printed as 2 ms. There is no
    // tool to compare with, so the target is absolute.
    constexpr int kRounds = 50;
    start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        buildEffectiveProfile(UFileSpecCore((work + "/data").c_str()), reader, WTicketT(ticket),
                              UFileSpecCore(), "Default", nullptr);
    std::printf("%-44s %8.3f ms  (target <= 5 ms)\n", "buildEffectiveProfile, 10 destinations",
                seconds(start) * 1000 / kRounds);
    return true;
}

double loadAverage() {
    // Stays zero when the system gives no load figures.
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    return load[0];
}

// Every destination in a group of its own: the most tickets per group.
class EachAlone : public DestinationGroupingEngine {
  public:
    // The groups hold indexes into tickets: three tickets give {0}, {1}, {2}.
    void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                           std::vector<std::vector<int>>& groups) override {
        // The result replaces whatever the vector held before.
        groups.clear();
        for (int i = 0; i < static_cast<int>(tickets.size()); ++i)
            groups.push_back({i});
    }
};

// A ticket of n destinations of about 95 bytes of JSON each.
std::shared_ptr<umessage> ticketOf(int n) {
    using umessage_details::type_double;
    using umessage_details::type_string;
    auto ticket = std::make_shared<umessage>();
    ticket->add_string("local", "Default");
    // The identifier differs for each destination, while the codes and sizes repeat, so the JSON
    // grows almost evenly with n.
    for (int i = 0; i < n; ++i) {
        umessage d;
        d.add_string("identifier", ustring(("d" + std::to_string(i)).c_str()));
        d.add_string("publisher", ustring(("R" + std::to_string(i % 9 + 1)).c_str()));
        d.add_string("publication", "N1_1");
        d.add_string("section", "S1");
        d.append<double>("width", type_double, 100.5 + i % 7);
        d.append<double>("depth", type_double, 50.25);
        // Four values under the one name bleed.
        for (int b = 0; b < 4; ++b)
            d.append<double>("bleed", type_double, 3.0, true);
        ticket->append_message_copy("destinations", d);
    }
    return ticket;
}

// A job-bag XML of about bytes bytes: half of it element tags nested inside
// each other, half one long text in the innermost element.
std::string nestedXml(std::size_t bytes) {
    // A level costs 7 bytes, "<e>" and "</e>", so bytes / 14 levels fill half of the size. For
    // 1,048,576 bytes that is 74,898 levels, or 524,286 bytes of tags, next to 524,288 bytes of
    // text.
    const std::size_t depth = bytes / 14;
    std::string xml = "<jobbag>";
    xml.reserve(bytes + 64);
    for (std::size_t i = 0; i < depth; ++i)
        xml += "<e>";
    xml.append(bytes / 2, 'a');
    for (std::size_t i = 0; i < depth; ++i)
        xml += "</e>";
    return xml + "</jobbag>\n";
}

// A job bag of about bytes bytes, nearly all of it one attribute value of
// one destination's field.
std::string longAttributeXml(std::size_t bytes) {
    // Everything but the pstitle value has a fixed size, so the growth measured from this document
    // comes from the one attribute.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<jobbag>\n  <jobentry>\n"
                      "    <style>1</style>\n    <publisher_code>PB1</publisher_code>\n"
                      "    <publication_code>PC1</publication_code>\n"
                      "    <section_code>S1</section_code>\n"
                      "    <booking pscode=\"BkNo\" psformat=\"lZ1F\" pstitle=\"";
    xml.reserve(bytes + 256);
    xml.append(bytes, 'a');
    return xml + "\">B1</booking>\n  </jobentry>\n</jobbag>\n";
}

// Growth is t(4n)/t(n): 0.010 s and 0.042 s print 4.20, while a quadratic step would push it
// towards 16. The limit is printed, not enforced. Times of zero print 0.00 instead of dividing.
void reportGrowth(const char* what, double small, double large, double anchorSmall,
                  double anchorLarge, const char* anchor) {
    std::printf("%-34s n %8.3f s  4n %8.3f s  growth %5.2f (linear 4, limit 20)  "
                "%s n %7.3f s  4n %7.3f s  ratio at 4n %6.2f\n",
                what, small, large, small > 0 ? large / small : 0.0, anchor, anchorSmall,
                anchorLarge, anchorLarge > 0 ? large / anchorLarge : 0.0);
}

// Three pairs of timings, at n and 4n: grouping, nested XML and the long attribute. Each checks
// its outcome before the tool runs, because a time for the wrong outcome would say nothing about
// growth.
bool benchScaling(const std::string& work) {
    std::printf("load average (1 min) before: %.2f\n", loadAverage());
    // Has to be in place before loadDestinations regroups below. The factory ignores both of its
    // arguments and hands out a new EachAlone.
    registerGroupingEngineFactory(
        [](const ustring&, const umessage&) { return std::make_unique<EachAlone>(); });
    const UFileSpecCore data((work + "/data").c_str());
    double grouping[2] = {0, 0}, jq[2] = {0, 0};
    const int sizes[2] = {1000, 4000};
    for (int k = 0; k < 2; ++k) {
        auto message = ticketOf(sizes[k]);
        const std::string file = work + "/grouped" + std::to_string(k) + ".tsticket";
        {
            // The inner block closes the file, so the size printed next and the jq runs see all of
            // it.
            std::ofstream out(file, std::ios::binary);
            message->write(out);
        }
        std::printf("ticket of %d destinations: %lld bytes\n", sizes[k],
                    static_cast<long long>(fs::file_size(file)));
        std::size_t tickets = 0;
        grouping[k] = Seconds(
            [&] {
                // A fresh copy in each round, so changes made by regrouping do not reach the next
                // round; the copying is part of the time. The model gets a pointer to this ticket,
                // which is declared first and so outlives it.
                WTicketT ticket(std::make_shared<umessage>(*message));
                TicketModel model;
                model.setTicket(&ticket);
                model.loadDestinations(data, "mm", nullptr, true);
                std::vector<WTicketT> out;
                model.ticketsPerGroup(out, -1);
                tickets = out.size();
            },
            3);
        // With one group per destination, the number of tickets must equal the number of
        // destinations, 1,000 or 4,000. Another number means that other work was timed.
        if (tickets != static_cast<std::size_t>(sizes[k])) {
            std::cerr << "grouping gave " << tickets << " tickets\n";
            return false;
        }
        bool ok = true;
        jq[k] = 1e300;
        for (int i = 0; i < 3 && ok; ++i)
            jq[k] = std::min(jq[k], runTool({"jq", "-c", "."}, {file}, ok));
        if (!ok)
            return false;
    }
    // Takes the EachAlone factory out again once both sizes are timed.
    registerGroupingEngineFactory(nullptr);
    reportGrowth("group 1000/4000 destinations", grouping[0], grouping[1], jq[0], jq[1], "jq");

    double reading[2] = {0, 0}, lint[2] = {0, 0};
    // 1,048,576 and 4,194,304 bytes, exactly four times as much, as the growth figure assumes.
    const std::size_t bytes[2] = {1 << 20, 4 << 20};
    for (int k = 0; k < 2; ++k) {
        const std::string file = work + "/nested" + std::to_string(k) + ".xml";
        std::ofstream(file, std::ios::binary) << nestedXml(bytes[k]);
        std::printf("nested XML ticket: %lld bytes\n", static_cast<long long>(fs::file_size(file)));
        // Starts as the opposite of the expected result, so the check below cannot pass unless the
        // read really set it.
        TicketFormat format = TicketFormat::jobBag;
        reading[k] = Seconds(
            [&] {
                // Opened inside the timed function, since each round has to read from the start of
                // the file.
                std::ifstream input(file, std::ios::binary);
                umessage ticket;
                format = readTicketStream(input, ticket);
            },
            3);
        // Rejection is the expected outcome for this document, so the time is the cost of turning
        // it down.
        if (format != TicketFormat::none) {
            std::cerr << "the nested XML was accepted as " << ticketFormatName(format) << "\n";
            return false;
        }
        bool ok = true;
        lint[k] = 1e300;
        // --huge lifts the parser limits of libxml2; without it xmllint would refuse nesting this
        // deep and the run would count as failed.
        for (int i = 0; i < 3 && ok; ++i)
            lint[k] = std::min(lint[k], runTool({"xmllint", "--noout", "--huge"}, {file}, ok));
        if (!ok)
            return false;
    }
    reportGrowth("read nested XML 1 MB/4 MB", reading[0], reading[1], lint[0], lint[1], "xmllint");

    for (int k = 0; k < 2; ++k) {
        const std::string file = work + "/attribute" + std::to_string(k) + ".xml";
        std::ofstream(file, std::ios::binary) << longAttributeXml(bytes[k]);
        std::printf("XML ticket with one long attribute: %lld bytes\n",
                    static_cast<long long>(fs::file_size(file)));
        // The other way round from the nested case: this document must be accepted as a job bag,
        // so the start value is none.
        TicketFormat format = TicketFormat::none;
        reading[k] = Seconds(
            [&] {
                std::ifstream input(file, std::ios::binary);
                umessage ticket;
                format = readTicketStream(input, ticket);
            },
            3);
        if (format != TicketFormat::jobBag) {
            std::cerr << "the long-attribute XML was read as " << ticketFormatName(format) << "\n";
            return false;
        }
        bool ok = true;
        lint[k] = 1e300;
        for (int i = 0; i < 3 && ok; ++i)
            lint[k] = std::min(lint[k], runTool({"xmllint", "--noout", "--huge"}, {file}, ok));
        if (!ok)
            return false;
    }
    reportGrowth("read long attribute 1 MB/4 MB", reading[0], reading[1], lint[0], lint[1],
                 "xmllint");
    // Set against the figure printed at the start, this shows whether the machine was busy while
    // the times were taken.
    std::printf("load average (1 min) after: %.2f\n", loadAverage());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so the string must end with them and holds the real
    // folder name afterwards. An unset or empty TMPDIR falls back to /tmp.
    std::string work = std::string(base && *base ? base : "/tmp") + "/ticket-bench-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr)
        return 1;
    // Set before the benchmarks run, so application data goes to the scratch folder.
    TSPreferences::instance().setApplicationDataFolder(ustring(work.c_str()));
    // Looks at the first argument alone; with anything else there, all the benchmarks run.
    const bool scalingOnly = argc > 1 && std::string(argv[1]) == "--scaling";
    // The first benchmark that fails stops the ones after it.
    const bool ok = scalingOnly ? benchScaling(work)
                                : benchReaders(work) && benchResolution(work) && benchScaling(work);
    // Reached after a failed benchmark too, so the scratch folder does not stay behind.
    tsu::file::remove_tree(work.c_str());
    return ok ? 0 : 1;
}
