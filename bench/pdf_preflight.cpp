// pdf-preflight IN.pdf [--profile NAME|FILE.mvs] [--ticket FILE.json]
//               [--context FILE.json] [--password PW] [--json OUT] [--log FILE]
//
// Checks one PDF file as a check job does (the engine's checkFile) and
// prints what its check report holds, one line per check key in the order of
// the report's problems:
//
//   KEY <tab> SEVERITY <tab> fix=N <tab> count=N <tab> TEXT
//
// SEVERITY is the highest of the key's entries (ignore, note, warn, fault),
// fix 1 when an entry of the key will be fixed, count the findings of the key
// (a group counts every finding, those past its limit too) and TEXT the
// sentence of its first entry with the arguments filled in. A last line
// gives the verdict of the report's "checkReport":
// "verdict: faults=yes|no fixes=yes|no softproof=yes|no".
//
// The profile is a check-settings file (.mvs, or any path with a '/') or the
// name of a built-in profile of Required/Settings/DefaultSet; without
// --profile, a ticket's own "mvs" is kept, else the built-in "Default" is
// used. The ticket (none: a ticket without destinations) and the engine's
// context record are JSON records; --password sets the context's password.
// --json writes the same as a JSON record ("status", "profile", "keys",
// "verdict") with the whole check report under "report"; --log writes the
// engine's log.
//
// What reading the file mended (a damaged page tree: kids left out, Counts
// corrected) goes to standard error, one line "pdf-preflight: warning: TEXT"
// each, TEXT naming the object; the check report lists it too.
//
// Exit status: 0 when no record other than "NoWorries" and "NeedsSoftProof"
// is a warning or a fault; 1 otherwise; 2 on an error, with one line
// "pdf-preflight: error: KIND: REASON" on standard error, KIND one of usage,
// profile, ticket, context, unreadable, not-pdf, locked, exception, output.
// The password never appears in anything the program writes: every text
// that could carry it (a file name, an engine message) has it masked.
// tools/run-pdf-preflight-corpus runs it over a corpus.
#include "Base/UPdfDebugging.h"
#include "Checks/ProblemEntry.h"
#include "PDFPreflight.h"
#include "command_line.h"
#include "utils/file/ResourceFolders.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"
#include "utils/string/ucomposed_string.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char kDefaultProfile[] = "Default";
constexpr const char kBuiltInFolder[] = "Required/Settings/DefaultSet/";

struct Options {
    std::string input;
    std::string profile;
    std::string ticket;
    std::string context;
    std::string password;
    bool hasPassword = false;
    std::string json;
    std::string log;
};

// An error that ends the program with status 2.
struct Failure {
    std::string kind;
    std::string reason;
};

// One check key of the run, summed over its records.
struct KeyLine {
    std::string key;
    int32_t severity = 0;
    int32_t fix = 0;
    int64_t count = 0;
    std::string text;
};

struct Verdict {
    bool faults = false;
    bool fixes = false;
    bool softProof = false;
};

// Masks every occurrence of the password.
std::string Masked(const std::string& inText, const Options& inOptions) {
    return benchcli::MaskPassword(inText, inOptions.password);
}

// One line of text: tabs and line ends become blanks.
std::string OneLine(std::string inText) {
    for (char& c : inText)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return inText;
}

// Masks the password in every string value of the record and of the records
// within it. Masking the written JSON text would also hit its syntax (a
// password "true" or "1") and leave a text no reader takes.
void MaskStrings(umessage& ioRecord, const Options& inOptions) {
    if (inOptions.password.empty())
        return;
    for (const ustring& name : ioRecord.names()) {
        uint64_t count = 0;
        ioRecord.value_count(name, count);
        for (uint64_t i = 0; i < count; ++i) {
            ustring text;
            std::shared_ptr<umessage> nested;
            if (ioRecord.get_string(name, i, text))
                ioRecord.replace<ustring>(name, i, ustring(Masked(text.str(), inOptions)));
            else if (ioRecord.get_message_ptr(name, i, nested))
                MaskStrings(*nested, inOptions);
        }
    }
}

const char* SeverityWord(int32_t inSeverity) {
    const char* word = ProblemSeverityWord(inSeverity);
    return word != nullptr ? word : "none";
}

// A JSON string of the text, escaped as the record's JSON form does it, so
// that bytes which are not UTF-8 never reach the output.
std::string JsonString(const std::string& inText) {
    std::ostringstream out;
    write_json_string(out, ustring(inText));
    return out.str();
}

bool ParseArguments(int argc, char** argv, Options& outOptions, std::string& outWhy) {
    benchcli::CommandLine line;
    line.Password("--password", outOptions.password, outOptions.hasPassword);
    line.Value("--profile", outOptions.profile);
    line.Value("--ticket", outOptions.ticket);
    line.Value("--context", outOptions.context);
    line.Value("--json", outOptions.json);
    line.Value("--log", outOptions.log);
    std::vector<std::string> positional;
    if (!line.Read(argc, argv, positional, outWhy))
        return false;
    if (positional.size() != 1) {
        outWhy = "one input file is needed";
        return false;
    }
    outOptions.input = positional[0];
    return true;
}

// Reads a JSON (or binary) record; false when the file cannot be read or
// holds no record.
bool ReadRecord(const std::string& inPath, umessage& outRecord) {
    return outRecord.read_file(UFileSpecCore(ustring(inPath)));
}

// The check-settings profile: a file, or a built-in profile by name.
std::shared_ptr<umessage> LoadProfile(const std::string& inProfile, std::string& outName) {
    std::string path = inProfile;
    outName = inProfile;
    const bool isFile =
        inProfile.find('/') != std::string::npos ||
        (inProfile.size() > 4 && inProfile.compare(inProfile.size() - 4, 4, ".mvs") == 0);
    if (!isFile) {
        const UFileSpecCore found =
            find_localised_resource(ustring(std::string(kBuiltInFolder) + inProfile + ".mvs"));
        if (!found.is_valid())
            throw Failure{"profile", "no built-in profile named " + inProfile};
        path = found.native_path();
    }
    auto profile = std::make_shared<umessage>();
    if (!ReadRecord(path, *profile))
        throw Failure{"profile", "cannot read the profile " + inProfile};
    return profile;
}

// The effective profile of the run: the ticket with the profile under "mvs".
std::shared_ptr<umessage> LoadTicket(const Options& inOptions, std::string& outProfileName) {
    auto ticket = std::make_shared<umessage>();
    if (!inOptions.ticket.empty() && !ReadRecord(inOptions.ticket, *ticket))
        throw Failure{"ticket", "cannot read the ticket " + inOptions.ticket};
    if (inOptions.profile.empty() && ticket->has_field("mvs")) {
        outProfileName = "ticket";
        return ticket;
    }
    std::shared_ptr<umessage> profile = LoadProfile(
        inOptions.profile.empty() ? kDefaultProfile : inOptions.profile, outProfileName);
    ticket->erase("mvs");
    ticket->append<umessage>("mvs", umessage_details::type_message, profile, true);
    return ticket;
}

umessage LoadContext(const Options& inOptions) {
    umessage context;
    if (!inOptions.context.empty() && !ReadRecord(inOptions.context, context))
        throw Failure{"context", "cannot read the context " + inOptions.context};
    if (!context.has_field("AppVersion"))
        context.add_string("AppVersion", "pdf-preflight");
    if (!context.has_field("productName"))
        context.add_string("productName", "Tessarin");
    if (inOptions.hasPassword) {
        context.erase("password");
        context.add_string("password", ustring(inOptions.password));
    }
    return context;
}

// The severity number of a report entry's "sev"; 0 without one.
int32_t SeverityNumber(const umessage& inEntry) {
    const std::string word = inEntry.string_or("sev", 0, ustring()).str();
    for (int32_t severity = 1; severity <= 4; ++severity)
        if (word == SeverityWord(severity))
            return severity;
    return 0;
}

// The composed "desc" of an entry; its plain string as the template.
ucomposed_string Description(const umessage& inEntry) {
    ustring plain;
    if (inEntry.get_string("desc", 0, plain))
        return ucomposed_string(plain);
    umessage composed;
    if (inEntry.get_message_at("desc", 0, composed))
        return ucomposed_string::from_umessage(&composed);
    return ucomposed_string();
}

std::string Rendered(const ucomposed_string& inText) {
    return inText.render([](const ustring& inPart) { return inPart; }).str();
}

// The findings a top-level entry stands for: one, or for a group header
// its items, where a limit marker ("MaxItemCountLimitReached" with the
// limit and the findings past it) tells how many there were in all.
int64_t FindingsOf(const umessage& inEntry) {
    if (!inEntry.has_field("sub"))
        return 1;
    int64_t count = 0;
    umessage item;
    for (uint64_t i = 0; inEntry.get_message_at("sub", i, item); ++i) {
        const ucomposed_string text = Description(item);
        if (text.text != "MaxItemCountLimitReached" || text.arguments.size() < 2) {
            ++count;
            continue;
        }
        const auto number = [&](size_t inIndex) {
            const ucomposed_argument& argument = text.arguments[inIndex];
            const std::string digits = argument.plain      ? argument.plain->str()
                                       : argument.composed ? Rendered(*argument.composed)
                                                           : std::string();
            return std::strtoll(digits.c_str(), nullptr, 10);
        };
        return number(0) + number(1);
    }
    return count;
}

// The report's problems as one line per key, in the order of the report.
std::vector<KeyLine> SumKeys(const umessage& inReport) {
    std::vector<KeyLine> lines;
    std::map<std::string, size_t> index;
    umessage entry;
    for (uint64_t i = 0; inReport.get_message_at("problems", i, entry); ++i) {
        const std::string key = entry.what().str();
        auto [at, added] = index.emplace(key, lines.size());
        if (added) {
            KeyLine line;
            line.key = key;
            line.text = Rendered(Description(entry));
            lines.push_back(line);
        }
        KeyLine& line = lines[at->second];
        line.severity = std::max(line.severity, SeverityNumber(entry));
        if (entry.bool_at_path_or("fix", false))
            line.fix = 1;
        line.count += FindingsOf(entry);
    }
    return lines;
}

// 1 when an entry other than the closing notes is a warning or a fault; a
// group header is at least as severe as its items.
int StatusOf(const umessage& inReport) {
    umessage entry;
    for (uint64_t i = 0; inReport.get_message_at("problems", i, entry); ++i)
        if (SeverityNumber(entry) >= 3 && entry.what() != "NoWorries" &&
            entry.what() != "NeedsSoftProof")
            return 1;
    return 0;
}

// The input opened as a regular file only (UFileSpecCore::open_ifstream): a
// named pipe or a device in its place is refused at once, never waited on.
bool OpenInput(const std::string& inPath, std::ifstream& outInput) {
    return bool(UFileSpecCore(ustring(inPath)).open_ifstream(outInput, std::ios::binary));
}

bool StartsLikePdf(std::ifstream& ioInput) {
    char head[1024] = {};
    ioInput.read(head, sizeof head);
    return std::string(head, size_t(ioInput.gcount())).find("%PDF-") != std::string::npos;
}

struct Outcome {
    int status = 2;
    std::string profileName;
    std::vector<KeyLine> keys;
    Verdict verdict;
    Failure failure;
    // The engine's check report.
    umessage report;
};

Outcome Run(const Options& inOptions) {
    Outcome outcome;
    const std::shared_ptr<umessage> ticket = LoadTicket(inOptions, outcome.profileName);
    const umessage context = LoadContext(inOptions);
    {
        std::ifstream probe;
        if (!OpenInput(inOptions.input, probe))
            throw Failure{"unreadable", "cannot read the input file"};
    }

    InitPDFPreflight();
    EnsureEngineThreadInit();
    PDFPreflight engine(&context);
    umessage& report = outcome.report;
    engine.checkFile(UFileSpecCore(ustring(inOptions.input)), WTicketT(ticket), report, true);

    ustring exception;
    if (report.get_string("exception", 0, exception)) {
        if (report.bool_at_path_or("locked", false))
            throw Failure{"locked", inOptions.hasPassword
                                        ? "the file is encrypted and the password does not open it"
                                        : "the file is encrypted and needs a password"};
        std::ifstream input;
        if (!OpenInput(inOptions.input, input))
            throw Failure{"unreadable", "cannot read the input file"};
        if (!StartsLikePdf(input))
            throw Failure{"not-pdf", "not a PDF file: " + exception.str()};
        throw Failure{"exception", exception.str()};
    }
    if (!report.has_field("checkReport"))
        throw Failure{"exception", "the check run ended without its verdict"};
    outcome.keys = SumKeys(report);
    outcome.status = StatusOf(report);
    outcome.verdict.faults = report.bool_at_path_or("checkReport/hasFaults", false);
    outcome.verdict.fixes = report.bool_at_path_or("checkReport/needFixes", false);
    outcome.verdict.softProof = report.bool_at_path_or("checkReport/needSoftProof", false);
    return outcome;
}

std::string VerdictLine(const Verdict& inVerdict) {
    const auto word = [](bool inValue) { return inValue ? "yes" : "no"; };
    return std::string("verdict: faults=") + word(inVerdict.faults) +
           " fixes=" + word(inVerdict.fixes) + " softproof=" + word(inVerdict.softProof);
}

std::string JsonReport(const Outcome& inOutcome, const Options& inOptions) {
    std::ostringstream out;
    out << "{\"status\":" << inOutcome.status;
    if (inOutcome.status == 2) {
        out << ",\"error\":{\"kind\":" << JsonString(inOutcome.failure.kind)
            << ",\"reason\":" << JsonString(Masked(inOutcome.failure.reason, inOptions)) << "}}\n";
        return out.str();
    }
    out << ",\"profile\":" << JsonString(Masked(inOutcome.profileName, inOptions)) << ",\"keys\":[";
    for (size_t i = 0; i < inOutcome.keys.size(); ++i) {
        const KeyLine& line = inOutcome.keys[i];
        out << (i ? "," : "") << "{\"key\":" << JsonString(line.key)
            << ",\"severity\":" << JsonString(SeverityWord(line.severity))
            << ",\"fix\":" << line.fix << ",\"count\":" << line.count
            << ",\"text\":" << JsonString(Masked(line.text, inOptions)) << "}";
    }
    const auto flag = [](bool inValue) { return inValue ? "true" : "false"; };
    out << "],\"verdict\":{\"faults\":" << flag(inOutcome.verdict.faults)
        << ",\"fixes\":" << flag(inOutcome.verdict.fixes)
        << ",\"softproof\":" << flag(inOutcome.verdict.softProof) << "},\"report\":";
    // The whole check report, its texts masked like every other text.
    umessage report(inOutcome.report);
    MaskStrings(report, inOptions);
    report.write(out);
    out << "}\n";
    return out.str();
}

bool WriteFile(const std::string& inPath, const std::string& inText) {
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out << inText;
    out.close();
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    Outcome outcome;
    std::string why;
    // The engine's log stays in memory; --log writes it, masked.
    std::ostringstream log;
    tsu::g_logger.redirect_sink_for_testing(&log);
    if (!ParseArguments(argc, argv, options, why)) {
        outcome.failure = {"usage", why + " (usage: pdf-preflight IN.pdf [--profile NAME|FILE.mvs] "
                                          "[--ticket FILE.json] [--context FILE.json] "
                                          "[--password PW] [--json OUT] [--log FILE])"};
    } else {
        try {
            outcome = Run(options);
        } catch (const Failure& failure) {
            outcome.status = 2;
            outcome.failure = failure;
        } catch (const std::bad_alloc&) {
            outcome.status = 2;
            outcome.failure = {"exception", "out of memory"};
        } catch (const std::exception& e) {
            // The log (--log) keeps the failure's own text.
            TS_LOG_ERROR("pdf-preflight") << e.what();
            outcome.status = 2;
            outcome.failure = {"exception", UPdfDebugging::UserFailureText(e).str()};
        }
    }
    tsu::g_logger.redirect_sink_for_testing(&std::clog);

    if (outcome.status == 2) {
        std::fprintf(stderr, "pdf-preflight: error: %s: %s\n", outcome.failure.kind.c_str(),
                     OneLine(Masked(outcome.failure.reason, options)).c_str());
    } else {
        for (const KeyLine& line : outcome.keys)
            std::printf("%s\t%s\tfix=%d\tcount=%lld\t%s\n", line.key.c_str(),
                        SeverityWord(line.severity), line.fix, static_cast<long long>(line.count),
                        OneLine(Masked(line.text, options)).c_str());
        std::printf("%s\n", VerdictLine(outcome.verdict).c_str());
    }
    std::fflush(stdout);
    ustring repair;
    for (uint64_t i = 0; outcome.report.get_string("repairs", i, repair); ++i)
        std::fprintf(stderr, "pdf-preflight: warning: %s\n",
                     OneLine(Masked(repair.str(), options)).c_str());
    int status = outcome.status;
    if (!options.json.empty() && !WriteFile(options.json, JsonReport(outcome, options))) {
        std::fprintf(stderr, "pdf-preflight: error: output: cannot write the JSON file\n");
        status = 2;
    }
    if (!options.log.empty() && !WriteFile(options.log, Masked(log.str(), options))) {
        std::fprintf(stderr, "pdf-preflight: error: output: cannot write the log file\n");
        status = 2;
    }
    return status;
}
