// pdf-fix IN.pdf OUT.pdf [--password PW] [--profile NAME|FILE.mvs] [--all]
//         [--split DIR] [--downsample DPI] [--outline TYPES]
//         [--print-area trim|bleed] [--resample PPI] [--colour]
//
// Checks IN.pdf as a check job does, fixes a copy with that report as a fix
// job does (plan, pages, spreads, document, output intents), saves it as
// OUT.pdf and checks OUT.pdf again. Prints the problems before and after,
// one line per check key ("before|after <tab> KEY <tab> SEVERITY <tab>
// count=N"), the fixer's tally, one line per fix, and its counts of what
// the fixes did and refused, one "count<TAB>what<TAB>n" line each.
//
// --all forces every fixable check key into the fix plan, whatever the
// profile and the report say. --downsample DPI makes a screen copy instead
// (every image above DPI resampled). --outline TYPES (font subtypes joined by
// ','), --print-area trim|bleed, --resample PPI and --colour each run that
// one fix alone over every page. --split DIR then writes each page of OUT.pdf
// into DIR as a file of its own (OUT's name, '-', the page number).
//
// The profile is a check-settings file or a built-in profile's name, as for
// pdf-preflight ("Default" without --profile).
//
// What reading IN.pdf mended (a damaged page tree: kids left out, Counts
// corrected; OUT.pdf holds the mended tree) goes to standard error, one line
// "pdf-fix: warning: TEXT" each.
//
// Exit status: 0 when OUT.pdf was written and checked; 1 with one line
// "pdf-fix: error: REASON" when the library or the engine failed; 2 on a
// usage error. The password never appears in anything the program writes.
// tools/run-pdf-fix-corpus runs it over a corpus.
#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Fixing/CPdfOverprintFixer.h"
#include "Fixing/PDFFixer.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Outlining/TextToOutlines.h"
#include "PDFPreflight.h"
#include "PageExtractor/UPageExtractor.h"
#include "Runs/EngineFixSettings.h"
#include "Settings/RunSupport.h"
#include "command_line.h"
#include "fix_profile.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string input, output, password, profile, split, outline, printArea;
    bool hasPassword = false, all = false, colour = false;
    int downsample = 0, resample = 0;
};

struct Failure {
    std::string reason;
};

std::string Masked(const std::string& inText, const Options& inOptions) {
    return benchcli::MaskPassword(inText, inOptions.password);
}

// A positive whole number, or 0.
int Positive(const std::string& inText) {
    char* end = nullptr;
    const long value = std::strtol(inText.c_str(), &end, 10);
    return !inText.empty() && *end == '\0' && value > 0 && value <= 100000 ? int(value) : 0;
}

bool ParseArguments(int argc, char** argv, Options& out, std::string& outWhy) {
    benchcli::CommandLine line;
    std::string downsample, resample;
    line.Password("--password", out.password, out.hasPassword);
    line.Value("--profile", out.profile);
    line.Switch("--all", out.all);
    line.Value("--split", out.split);
    line.Value("--downsample", downsample);
    line.Value("--outline", out.outline);
    line.Value("--print-area", out.printArea);
    line.Value("--resample", resample);
    line.Switch("--colour", out.colour);
    std::vector<std::string> positional;
    if (!line.Read(argc, argv, positional, outWhy))
        return false;
    if (positional.size() != 2) {
        outWhy = "an input and an output file are needed";
        return false;
    }
    out.input = positional[0];
    out.output = positional[1];
    if (!downsample.empty() && (out.downsample = Positive(downsample)) == 0) {
        outWhy = "--downsample needs a resolution";
        return false;
    }
    if (!resample.empty() && (out.resample = Positive(resample)) == 0) {
        outWhy = "--resample needs a resolution";
        return false;
    }
    if (!out.printArea.empty() && out.printArea != "trim" && out.printArea != "bleed") {
        outWhy = "--print-area is trim or bleed";
        return false;
    }
    const int singles = int(out.downsample > 0) + int(out.resample > 0) +
                        int(!out.outline.empty()) + int(!out.printArea.empty()) + int(out.colour);
    if (singles > 1 || (singles == 1 && out.all)) {
        outWhy = "--all, --downsample, --outline, --print-area, --resample and --colour exclude "
                 "each other";
        return false;
    }
    return true;
}

std::shared_ptr<umessage> LoadTicket(const Options& inOptions) {
    return benchfix::LoadProfileTicket(inOptions.profile);
}

// The check run of one file; its report, or a failure with the engine's
// text.
umessage Check(PDFPreflight& ioEngine, const std::string& inPath,
               const std::shared_ptr<umessage>& inTicket) {
    umessage report;
    ioEngine.checkFile(UFileSpecCore(ustring(inPath)), WTicketT(inTicket), report, true);
    ustring exception;
    if (report.get_string("exception", 0, exception))
        throw Failure{"cannot check " + inPath + ": " + exception.str()};
    return report;
}

void PrintProblems(const char* inWhen, const umessage& inReport, const Options& inOptions) {
    std::map<std::string, std::pair<std::string, int64_t>> keys;
    std::vector<std::string> order;
    umessage entry;
    for (uint64_t i = 0; inReport.get_message_at("problems", i, entry); ++i) {
        const std::string key = entry.what().str();
        auto [at, added] = keys.emplace(key, std::make_pair(std::string(), int64_t(0)));
        if (added)
            order.push_back(key);
        const std::string severity = entry.string_or("sev", 0, ustring()).str();
        static const std::vector<std::string> kOrder = {"", "ignore", "note", "warn", "fault"};
        const auto rank = [&](const std::string& inWord) {
            for (size_t r = 0; r < kOrder.size(); ++r)
                if (kOrder[r] == inWord)
                    return r;
            return size_t(0);
        };
        if (rank(severity) >= rank(at->second.first))
            at->second.first = severity;
        ++at->second.second;
    }
    std::printf("%s: %zu problem keys\n", inWhen, order.size());
    for (const std::string& key : order)
        std::printf("%s\t%s\t%s\tcount=%lld\n", inWhen, key.c_str(),
                    Masked(keys[key].first, inOptions).c_str(),
                    static_cast<long long>(keys[key].second));
}

// Runs the edit over every page's content with a tracker over the page's
// resources; the content is written back when the edit changed it.
bool EditPages(LPdfPDFDoc& ioDoc,
               const std::function<bool(FM::PDFCommandStream&, FM::GraphicState&)>& inEdit) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    bool changed = false;
    for (int32_t i = 0; catalog != nullptr && i < catalog->GetPageCount(); ++i) {
        LPdfPage* page = catalog->GetPageAt(i);
        FM::GraphicState tracker;
        tracker.PushResources(page->GetResources());
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(*page, commands);
        if (inEdit(commands, tracker)) {
            FM::SetPageCommandStream(*page, commands);
            changed = true;
        }
        tracker.PopResources();
    }
    return changed;
}

std::set<std::string> Words(const std::string& inList) {
    std::set<std::string> words;
    size_t start = 0;
    while (start <= inList.size()) {
        const size_t end = std::min(inList.find(',', start), inList.size());
        if (end > start)
            words.insert(inList.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The fixes of the run on the open document, the tally printed.
void Fix(PDFPreflight& ioEngine, LPdfPDFDoc& ioDoc, const Options& inOptions) {
    if (inOptions.downsample > 0) {
        std::printf("downsample: %s\n",
                    PDFFixer::downsamplePDF(ioDoc, inOptions.downsample) ? "changed" : "unchanged");
        return;
    }
    EngineFixSettings settings(ioEngine.settings());
    PDFFixer fixer(ioDoc, settings);
    if (inOptions.all)
        for (const ustring& key : benchfix::FixableKeys())
            fixer.ForceFix(key);
    fixer.PlanFixes(false);
    bool single = true;
    bool changed = false;
    if (!inOptions.outline.empty()) {
        const std::set<std::string> types = Words(inOptions.outline);
        changed = EditPages(ioDoc, [&](FM::PDFCommandStream& c, FM::GraphicState& t) {
            return OutlineFonts(c, t, types);
        });
    } else if (inOptions.resample > 0) {
        changed = EditPages(ioDoc, [&](FM::PDFCommandStream& c, FM::GraphicState& t) {
            return CPdfOverprintFixer::FixHighDPIImages(c, t, inOptions.resample, false);
        });
    } else if (!inOptions.printArea.empty()) {
        fixer.RemoveOutsidePrintArea(inOptions.printArea == "trim");
    } else if (inOptions.colour) {
        fixer.ConvertColours();
    } else {
        single = false;
        fixer.FixPages();
        fixer.FixSpreads();
        fixer.FixDocument();
        fixer.FixOutputIntents();
    }
    if (single && (!inOptions.outline.empty() || inOptions.resample > 0))
        std::printf("single fix: %s\n", changed ? "changed" : "unchanged");
    const std::string tally = fixer.tally().Format();
    std::printf("tally:%s\n%s", fixer.tally().empty() ? " nothing counted" : "",
                Masked(tally, inOptions).c_str());
    // What the fixes did and refused, one "count<TAB>what<TAB>n" line each,
    // for tools/run-pdf-fix-corpus to add up.
    std::printf("counts:\n%s", fixer.tally().FormatCounts().c_str());
}

// Each page of the file into the folder, by page extraction.
void Split(const std::string& inPath, const std::string& inFolder, const umessage& inContext) {
    std::filesystem::create_directories(inFolder);
    const std::string stem = std::filesystem::path(inPath).stem().string();
    std::shared_ptr<LPdfPDFDoc> source = OpenRunDocument(UFileSpecCore(ustring(inPath)), inContext);
    const int32_t pages = source->GetCatalog()->GetPageCount();
    for (int32_t i = 0; i < pages; ++i) {
        auto target = std::make_shared<LPdfPDFDoc>();
        const std::string out =
            (std::filesystem::path(inFolder) / (stem + "-" + std::to_string(i + 1) + ".pdf"))
                .string();
        if (!target->NewPDFDoc() || !ExtractPages(*source, i, *target) ||
            !target->SavePDFDocAs(UFileSpecCore(ustring(out))))
            throw Failure{"cannot write page " + std::to_string(i + 1) + " into " + inFolder};
        target->CloseDoc();
    }
    std::printf("split: %d pages\n", pages);
}

int Run(const Options& inOptions) {
    const std::shared_ptr<umessage> ticket = LoadTicket(inOptions);
    umessage context;
    context.add_string("AppVersion", "pdf-fix");
    context.add_string("productName", "Tessarin");
    if (inOptions.hasPassword)
        context.add_string("password", ustring(inOptions.password));

    InitPDFPreflight();
    EnsureEngineThreadInit();
    PDFPreflight engine(&context);
    const umessage before = Check(engine, inOptions.input, ticket);
    PrintProblems("before", before, inOptions);
    ustring repair;
    for (uint64_t i = 0; before.get_string("repairs", i, repair); ++i)
        std::fprintf(stderr, "pdf-fix: warning: %s\n", Masked(repair.str(), inOptions).c_str());

    {
        // The fix run sees the check report as its previous report.
        auto fixTicket = std::make_shared<umessage>(*ticket);
        fixTicket->append<umessage>("previous_report", umessage_details::type_message,
                                    std::make_shared<umessage>(before), true);
        // The settings list keeps the address of the ticket while bound.
        const WTicketT bound(fixTicket);
        SettingsBinding binding(engine.settings(), bound, SettingsBinding::kRun);
        std::shared_ptr<LPdfPDFDoc> doc =
            OpenRunDocument(UFileSpecCore(ustring(inOptions.input)), context);
        Fix(engine, *doc, inOptions);
        if (!doc->SavePDFDocAs(UFileSpecCore(ustring(inOptions.output))))
            throw Failure{"cannot write " + inOptions.output};
        doc->CloseDoc();
    }

    const umessage after = Check(engine, inOptions.output, ticket);
    PrintProblems("after", after, inOptions);
    if (!inOptions.split.empty())
        Split(inOptions.output, inOptions.split, context);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The engine's log stays in memory, out of the program's output. The
    // stream outlives main: threads of the engine may still log while the
    // process ends.
    tsu::g_logger.redirect_sink_for_testing(new std::ostringstream);
    Options options;
    std::string why;
    if (!ParseArguments(argc, argv, options, why)) {
        std::fprintf(stderr, "pdf-fix: error: usage: %s\n", why.c_str());
        std::fprintf(stderr, "usage: pdf-fix IN.pdf OUT.pdf [--password PW] [--profile P.mvs] "
                             "[--all] [--split DIR] [--downsample DPI] [--outline TYPES] "
                             "[--print-area trim|bleed] [--resample PPI] [--colour]\n");
        return 2;
    }
    try {
        return Run(options);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "pdf-fix: error: %s\n", Masked(failure.reason, options).c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "pdf-fix: error: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdf-fix: error: %s\n",
                     Masked(UPdfDebugging::UserFailureText(e).str(), options).c_str());
    } catch (...) {
        std::fprintf(stderr, "pdf-fix: error: unknown exception\n");
    }
    std::fflush(stdout);
    return 1;
}
