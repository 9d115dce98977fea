// pdf-postprocess IN.pdf OUTDIR [--password PW] [--split] [--sign] [--marks SIZE]
//                 [--no-thumbnails] [--ticket T] [--key KEY.pem] [--cert CERT]...
//
// Post-processes one PDF file as an accepted job does and checks what it
// wrote. The document facts of the input (the engine's extractMetadata)
// become a check report, with the multi-page problem a check run reports
// for a file of several pages; the ticket (bench/data/postprocess-ticket.json
// unless --ticket) is the run's effective profile: --split switches the fix
// of "PDFMultiPage" on (one output per page), --marks SIZE gives its first
// destination printer marks of that band width in points. postProcess then
// writes the outputs into OUTDIR, and every output is read back:
//
//   - its check history is one record longer than the input's (up to the
//     history limit),
//   - its XMP packet parses, holds no check-settings profile of the ticket,
//     and is not oversized (more than 1 MiB over the input's, or over the
//     size the reader refuses); outputs with a thumbnail are counted,
//   - its legacy comment block is present and reads back as a history entry,
//   - the multi-page problem is listed in a one-file output only,
//   - it has printer marks exactly when they were asked for,
//   - it holds one page after a split, all of them otherwise.
//
// --no-thumbnails replaces the thumbnail renderer by one that draws nothing
// (a split renders one per output, which dominates its time).
//
// With --sign every output is signed with the key and certificate chain of
// --key and --cert (or the variables TS_PROOF_SIGNING_KEY and
// TS_PROOF_SIGNING_CERTIFICATES, colon-separated), the engine context keys
// "ProofSigningKey" and "ProofSigningCertificates", and the signature is
// verified.
//
// What reading IN.pdf mended (a damaged page tree: kids left out, Counts
// corrected) goes to standard error, one line "pdf-postprocess: warning:
// TEXT" each; a split writes one file per page that is read.
//
// Prints one line of counts. Exit status 0 when every output passed, 1 on
// a failure (a line "pdf-postprocess: error: ..." for an input or run that
// failed, "pdf-postprocess: check: ..." for each output that failed a
// check), 2 on a usage error. tools/run-pdf-postprocess-corpus runs it over
// a corpus.
#include "Base/UPdfDebugging.h"
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/DocumentFacts.h"
#include "Metadata/LegacyComments.h"
#include "Metadata/XmpNamespaces.h"
#include "Output/Thumbnail.h"
#include "PDFPreflight.h"
#include "command_line.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <list>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An output packet larger than the input's by more than this is oversized:
// a post-processing adds one history record, the problems and a thumbnail.
constexpr int64_t kXmpGrowthLimit = 1024 * 1024;
// The check-settings profile's name in the committed ticket; post-processing
// must leave the profile out of everything it writes.
constexpr const char kProfileName[] = "Bench post-processing";

int Usage() {
    std::fprintf(
        stderr,
        "usage: pdf-postprocess IN.pdf OUTDIR [--password PW] [--split] [--sign]\n"
        "                       [--marks SIZE] [--no-thumbnails] [--ticket T] [--key KEY.pem]\n"
        "                       [--cert CERT]...\n");
    return 2;
}

int Fail(const std::string& inText) {
    std::fprintf(stderr, "pdf-postprocess: error: %s\n", inText.c_str());
    return 1;
}

struct Options {
    std::string input;
    std::string outputFolder;
    std::string password;
    bool hasPassword = false;
    bool split = false;
    bool sign = false;
    bool thumbnails = true;
    double marks = 0;
    std::string ticket;
    std::string key;
    std::vector<std::string> certificates;
};

bool ParseArguments(int argc, char** argv, Options& outOptions) {
    benchcli::CommandLine line;
    line.Password("--password", outOptions.password, outOptions.hasPassword);
    line.Switch("--split", outOptions.split);
    line.Switch("--sign", outOptions.sign);
    line.Switch("--no-thumbnails", outOptions.thumbnails, false);
    std::string marks;
    line.Value("--marks", marks);
    line.Value("--ticket", outOptions.ticket);
    line.Value("--key", outOptions.key);
    line.Repeated("--cert", outOptions.certificates);
    std::vector<std::string> positional;
    std::string why;
    if (!line.Read(argc, argv, positional, why))
        return false;
    if (!marks.empty()) {
        std::istringstream in(marks);
        in.imbue(std::locale::classic());
        if (!(in >> outOptions.marks) || !in.eof() || !(outOptions.marks > 0) ||
            outOptions.marks > 1000)
            return false;
    }
    if (positional.size() != 2)
        return false;
    outOptions.input = positional[0];
    outOptions.outputFolder = positional[1];
    if (outOptions.sign && outOptions.key.empty())
        if (const char* key = std::getenv("TS_PROOF_SIGNING_KEY"))
            outOptions.key = key;
    if (outOptions.sign && outOptions.certificates.empty())
        if (const char* chain = std::getenv("TS_PROOF_SIGNING_CERTIFICATES")) {
            std::string text = chain;
            for (size_t start = 0; start <= text.size();) {
                size_t end = text.find(':', start);
                if (end == std::string::npos)
                    end = text.size();
                if (end > start)
                    outOptions.certificates.push_back(text.substr(start, end - start));
                start = end + 1;
            }
        }
    return !outOptions.sign || (!outOptions.key.empty() && !outOptions.certificates.empty());
}

// The committed ticket beside the sources, found from the program's folder
// (build/bench) or the working folder.
std::string DefaultTicket(const char* inProgram) {
    const char* relative = "bench/data/postprocess-ticket.json";
    std::error_code ignored;
    fs::path program = fs::weakly_canonical(fs::path(inProgram), ignored);
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / relative, ignored))
            return (folder / relative).string();
        if (folder == folder.root_path())
            break;
    }
    return fs::exists(relative, ignored) ? std::string(relative) : std::string();
}

uint64_t CountAt(const umessage& inRecord, const char* inPath) {
    uint64_t count = 0;
    inRecord.value_count_at_path(inPath, count);
    return count;
}

double NumberAt(const umessage& inRecord, const char* inPath) {
    double value = 0;
    inRecord.get_double_at_path(inPath, value);
    return value;
}

std::vector<ustring> CommentLines(const umessage& inFacts) {
    std::vector<ustring> lines;
    uint64_t count = 0;
    inFacts.value_count("mvcomments", count);
    for (uint64_t i = 0; i < count; ++i) {
        ustring line;
        if (inFacts.get_string("mvcomments", i, line))
            lines.push_back(line);
    }
    return lines;
}

bool Mentions(const std::vector<ustring>& inLines, const std::string& inText) {
    for (const ustring& line : inLines)
        if (line.str().find(inText) != std::string::npos)
            return true;
    return false;
}

// The check report of an accepted run over the facts of the input: what a
// check run writes of them, the document name and, for several pages, the
// multi-page problem.
umessage CheckReport(const umessage& inFacts, const std::string& inName,
                     const std::string& inMultiPageText) {
    umessage report(inFacts);
    report.add_string("documentName", ustring(inName));
    if (!inMultiPageText.empty()) {
        umessage problem;
        problem.add_string("what", "PDFMultiPage");
        problem.add_string("sev", "warn");
        problem.add_string("desc", ustring(inMultiPageText));
        report.append_message_copy("problems", problem);
    }
    return report;
}

struct Tally {
    uint64_t outputs = 0;
    uint64_t historyOk = 0;
    uint64_t historyMax = 0;
    uint64_t xmpOk = 0;
    uint64_t xmpInvalid = 0;
    uint64_t xmpOversized = 0;
    int64_t xmpBytesMax = 0;
    uint64_t thumbnails = 0;
    uint64_t blocksOk = 0;
    uint64_t blocksRefused = 0;
    uint64_t problemsOk = 0;
    uint64_t profileLeaks = 0;
    uint64_t marksOk = 0;
    uint64_t pagesOk = 0;
    uint64_t signedOk = 0;
    uint64_t failedChecks = 0;
};

void Check(bool inPassed, const std::string& inOutput, const std::string& inWhat, Tally& ioTally) {
    if (inPassed)
        return;
    ++ioTally.failedChecks;
    std::fprintf(stderr, "pdf-postprocess: check: %s: %s\n", inOutput.c_str(), inWhat.c_str());
}

struct Expected {
    uint64_t history = 0;
    int64_t xmpBytes = 0;
    int64_t pages = 0;
    bool split = false;
    bool marks = false;
    std::string multiPageText;
};

void CheckOutput(PDFPreflight& ioEngine, const fs::path& inPath, const Expected& inExpected,
                 const Options& inOptions, Tally& ioTally) {
    const std::string name = inPath.filename().string();
    umessage facts;
    if (!ioEngine.extractMetadata(UFileSpecCore(ustring(inPath.string())), facts)) {
        ustring text;
        facts.get_string("exception", 0, text);
        Check(false, name, "facts not read back: " + text.str(), ioTally);
        return;
    }
    const uint64_t history = CountAt(facts, "details/history");
    ioTally.historyMax = std::max(ioTally.historyMax, history);
    const bool historyOk = history == inExpected.history;
    ioTally.historyOk += historyOk ? 1 : 0;
    Check(historyOk, name,
          "history of " + std::to_string(history) + " records, expected " +
              std::to_string(inExpected.history),
          ioTally);

    ustring packet;
    facts.get_string("xmpmetadata", 0, packet);
    const auto bytes = int64_t(packet.str().size());
    ioTally.xmpBytesMax = std::max(ioTally.xmpBytesMax, bytes);
    AXMPMetaDataCollector collector(ioEngine.units());
    const bool parsed = !packet.empty() && collector.SetMetadataFromString(packet);
    ioTally.xmpOk += parsed ? 1 : 0;
    ioTally.xmpInvalid += parsed ? 0 : 1;
    Check(parsed, name, packet.empty() ? "no XMP packet" : "XMP packet does not parse", ioTally);
    const bool oversized =
        bytes >= kMaxXmpPacketBytes || bytes - inExpected.xmpBytes > kXmpGrowthLimit;
    ioTally.xmpOversized += oversized ? 1 : 0;
    Check(!oversized, name, "XMP packet of " + std::to_string(bytes) + " bytes", ioTally);
    const bool thumbnail = parsed && collector.packet().has(xmpns::kThumbnailImage, "image");
    ioTally.thumbnails += thumbnail ? 1 : 0;
    // A first page the renderer cannot draw leaves the thumbnail out; that is
    // counted, not failed (the corpus run asks Ghostscript about the page).

    const std::vector<ustring> lines = CommentLines(facts);
    bool blockOk = false;
    try {
        blockOk = !lines.empty() && ConvertLegacyComments(lines) != nullptr;
    } catch (const std::exception&) {
        blockOk = false;
    }
    ioTally.blocksOk += blockOk ? 1 : 0;
    ioTally.blocksRefused += blockOk ? 0 : 1;
    Check(blockOk, name,
          lines.empty() ? "no legacy comment block" : "legacy comment block does not read back",
          ioTally);

    const bool leaks =
        packet.str().find(kProfileName) != std::string::npos || Mentions(lines, kProfileName);
    ioTally.profileLeaks += leaks ? 1 : 0;
    Check(!leaks, name, "the check-settings profile was written", ioTally);

    if (!inExpected.multiPageText.empty()) {
        const bool listed = Mentions(lines, inExpected.multiPageText);
        const bool problemsOk = listed != inExpected.split;
        ioTally.problemsOk += problemsOk ? 1 : 0;
        Check(problemsOk, name,
              listed ? "multi-page problem listed in a page's output"
                     : "multi-page problem missing from the one output",
              ioTally);
    } else {
        ++ioTally.problemsOk;
    }

    const bool marks = NumberAt(facts, "details/printerMarksSize") > 0;
    ioTally.marksOk += marks == inExpected.marks ? 1 : 0;
    Check(marks == inExpected.marks, name,
          marks ? "printer marks recorded, none asked" : "printer marks asked, none recorded",
          ioTally);

    int64_t pages = 0;
    facts.get_int64("numPages", 0, pages);
    const int64_t expectedPages = inExpected.split ? 1 : inExpected.pages;
    ioTally.pagesOk += pages == expectedPages ? 1 : 0;
    Check(pages == expectedPages, name,
          std::to_string(pages) + " pages, expected " + std::to_string(expectedPages), ioTally);

    if (inOptions.sign) {
        const ustring reason("Preflighted with the bench ticket");
        bool verified = false;
        std::string why;
        try {
            ioEngine.signPreflightProof(UFileSpecCore(ustring(inPath.string())), reason);
            ustring found;
            verified =
                ioEngine.hasPreflightSignature(UFileSpecCore(ustring(inPath.string())), found) &&
                found == reason;
            why = verified ? "" : "signature does not verify";
        } catch (const std::exception& e) {
            why = std::string("not signed: ") + e.what();
        }
        ioTally.signedOk += verified ? 1 : 0;
        Check(verified, name, why, ioTally);
    }
}

// The log's lines of one level, counted by a piece of their text.
uint64_t CountLogLines(const std::string& inLog, const char* inLevel, const char* inText) {
    uint64_t count = 0;
    std::istringstream in(inLog);
    for (std::string line; std::getline(in, line);)
        if (line.find(inLevel) != std::string::npos && line.find(inText) != std::string::npos)
            ++count;
    return count;
}

// Shows the log's errors and faults; gives the text of the last one that
// postProcess logged (the reason it failed), else of the last one.
std::string PrintLogErrors(const std::string& inLog) {
    std::string reason, last;
    std::istringstream in(inLog);
    for (std::string line; std::getline(in, line);) {
        if (line.find("][ERROR][") == std::string::npos &&
            line.find("][FAULT][") == std::string::npos)
            continue;
        std::fprintf(stderr, "pdf-postprocess: log: %s\n", line.substr(0, 400).c_str());
        const size_t end = line.find("] ");
        const std::string text = end == std::string::npos ? line : line.substr(end + 2);
        last = text;
        if (line.find("PDFPreflight::postProcess:") != std::string::npos)
            reason = text;
    }
    return (reason.empty() ? last : reason).substr(0, 200);
}

int Run(const Options& inOptions, const char* inProgram, std::ostringstream& ioLog) {
    const std::string ticketPath =
        inOptions.ticket.empty() ? DefaultTicket(inProgram) : inOptions.ticket;
    auto ticket = std::make_shared<umessage>();
    if (ticketPath.empty() || !ticket->read_file(UFileSpecCore(ustring(ticketPath))))
        return Fail("cannot read the ticket " +
                    (ticketPath.empty() ? std::string("postprocess-ticket.json") : ticketPath));
    std::shared_ptr<umessage> mvs;
    std::shared_ptr<umessage> checks;
    std::shared_ptr<umessage> multiPage;
    if (!ticket->get_message_ptr("mvs", 0, mvs) || !mvs->get_message_ptr("checks", 0, checks) ||
        !checks->get_message_ptr("PDFMultiPage", 0, multiPage))
        return Fail("the ticket has no setting of PDFMultiPage under mvs/checks");
    multiPage->erase("fix");
    multiPage->append<int>("fix", umessage_details::type_int, inOptions.split ? 1 : 0);
    if (inOptions.marks > 0) {
        std::shared_ptr<umessage> destination;
        if (!ticket->get_message_ptr("destinations", 0, destination))
            return Fail("the ticket has no destination for printer marks");
        destination->erase("printerMarkSize");
        destination->erase("printerMarkOffset");
        destination->append<double>("printerMarkSize", umessage_details::type_double,
                                    inOptions.marks);
        destination->append<double>("printerMarkOffset", umessage_details::type_double, 0.0);
    }

    umessage context;
    context.add_string("AppVersion", "pdf-postprocess");
    context.add_string("DBVersion", "1");
    context.add_string("productName", "Tessarin");
    if (inOptions.hasPassword)
        context.add_string("password", ustring(inOptions.password));
    if (inOptions.sign) {
        context.add_string("ProofSigningKey", ustring(inOptions.key));
        for (const std::string& certificate : inOptions.certificates)
            context.append<ustring>("ProofSigningCertificates", umessage_details::type_string,
                                    ustring(certificate));
    }
    PDFPreflight engine(&context);
    if (!inOptions.thumbnails)
        SetThumbnailRendererForTesting([](const UFileSpecCore&, umessage&) {});

    umessage facts;
    if (!engine.extractMetadata(UFileSpecCore(ustring(inOptions.input)), facts)) {
        ustring text;
        facts.get_string("exception", 0, text);
        return Fail("facts: " + (text.empty() ? std::string("not read") : text.str()));
    }
    const uint64_t labelPairsSkipped = CountLogLines(ioLog.str(), "][WARN][", "page-label pair");
    int64_t pages = 0;
    facts.get_int64("numPages", 0, pages);
    ustring repair;
    for (uint64_t i = 0; facts.get_string("repairs", i, repair); ++i)
        std::fprintf(stderr, "pdf-postprocess: warning: %s\n", repair.str().c_str());
    const uint64_t historyIn = CountAt(facts, "details/history");
    ustring packetIn;
    facts.get_string("xmpmetadata", 0, packetIn);

    const fs::path input(inOptions.input);
    const std::string multiPageText =
        pages > 1 ? "The document has " + std::to_string(pages) + " pages." : std::string();
    const umessage report = CheckReport(facts, input.stem().string(), multiPageText);

    std::error_code made;
    fs::create_directories(inOptions.outputFolder, made);
    std::list<ustring> names;
    const bool written =
        engine.postProcess(UFileSpecCore(ustring(inOptions.input)),
                           UFileSpecCore(ustring(fs::absolute(inOptions.outputFolder).string())),
                           WTicketT(ticket), report, names);
    if (!written) {
        const std::string reason = PrintLogErrors(ioLog.str());
        return Fail("postProcess failed after " + std::to_string(names.size()) +
                    " outputs: " + (reason.empty() ? std::string("no reason logged") : reason));
    }

    Expected expected;
    expected.history = std::min<uint64_t>(historyIn + 1, AXMPMetaDataCollector::kHistoryLimit);
    expected.xmpBytes = int64_t(packetIn.str().size());
    expected.pages = pages;
    expected.split = inOptions.split && pages > 1;
    expected.marks = inOptions.marks > 0;
    expected.multiPageText = multiPageText;
    Tally tally;
    tally.outputs = names.size();
    const uint64_t expectedOutputs = expected.split ? uint64_t(pages) : 1;
    Check(tally.outputs == expectedOutputs, inOptions.input,
          std::to_string(tally.outputs) + " outputs, expected " + std::to_string(expectedOutputs),
          tally);
    for (const ustring& name : names)
        CheckOutput(engine, fs::path(inOptions.outputFolder) / name.str(), expected, inOptions,
                    tally);

    std::string line = "outputs=" + std::to_string(tally.outputs) +
                       " pages=" + std::to_string(pages) +
                       " history_in=" + std::to_string(historyIn) +
                       " history_out=" + std::to_string(tally.historyMax) +
                       " history_ok=" + std::to_string(tally.historyOk) +
                       " xmp_ok=" + std::to_string(tally.xmpOk) +
                       " xmp_invalid=" + std::to_string(tally.xmpInvalid) +
                       " xmp_oversized=" + std::to_string(tally.xmpOversized) +
                       " xmp_bytes_in=" + std::to_string(expected.xmpBytes) +
                       " xmp_bytes_max=" + std::to_string(tally.xmpBytesMax) +
                       " thumbnails=" + std::to_string(tally.thumbnails) +
                       " block_ok=" + std::to_string(tally.blocksOk) +
                       " blocks_refused=" + std::to_string(tally.blocksRefused) +
                       " problems_ok=" + std::to_string(tally.problemsOk) +
                       " profile_leaks=" + std::to_string(tally.profileLeaks) +
                       " marks_ok=" + std::to_string(tally.marksOk) +
                       " pages_ok=" + std::to_string(tally.pagesOk) +
                       " label_pairs_skipped=" + std::to_string(labelPairsSkipped);
    if (inOptions.sign)
        line += " signed=" + std::to_string(tally.signedOk);
    line += " failed_checks=" + std::to_string(tally.failedChecks);
    std::printf("%s\n", line.c_str());
    return tally.failedChecks == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options))
        return Usage();
    // The engine's log is read for skipped page labels and shown on
    // failure; it does not go to the terminal.
    std::ostringstream log;
    tsu::g_logger.redirect_sink_for_testing(&log);
    int status = 1;
    try {
        InitPDFPreflight();
        EnsureEngineThreadInit();
        status = Run(options, argv[0], log);
    } catch (const std::bad_alloc&) {
        status = Fail("out of memory");
    } catch (const std::exception& e) {
        status = Fail(UPdfDebugging::UserFailureText(e).str());
    }
    tsu::g_logger.redirect_sink_for_testing(&std::clog);
    return status;
}
