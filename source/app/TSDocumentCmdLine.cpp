/*
 * Runs a command-line job from ticket to report, one stage after another on the calling thread.
 * processJob reads the ticket file, has runPipeline do the work, then hands the outputs over and
 * writes the report. The stages share state through members: prepareTicket completes ticket, the
 * effective profile is built from it, and the check, fix and post-processing pass on checkReport,
 * fixReport and mediaFile. Engine errors are recorded in those reports and end the pipeline by a
 * plain return, so a report still gets written, while unusable input throws CmdLineJobError. The
 * name helpers at the end stand apart from the job.
 */
#include "app/TSDocumentCmdLine.h"

#include "app/PendingFile.h"
#include "app/TSPreflightEngineJob.h"

#include "PreflightEngine.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/EffectiveProfile.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/FileTree.h"
#include "utils/system/BuildInfo.h"

#include <fstream>
#include <iostream>
#include <optional>

namespace {

// Only the presence of the field matters here; the text fetched is dropped.
bool hasText(const umessage& report, const char* name) {
    ustring text;
    return report.get_string(name, 0, text);
}

} // namespace

TSDocumentCmdLine::TSDocumentCmdLine(const Reader&) {
    UFileSpecCore temporary;
    if (!UFileSpecCore::temporary_folder(temporary) ||
        !temporary.make_unique_child(ustring("t"), ustring()) || !temporary.mkdir())
        throw CmdLineJobError("cannot create the work folder");
    // Set only once the folder exists, since the destructor removes whatever tree this member
    // names.
    workFolder = temporary;
    ticket = WTicketT(std::make_shared<umessage>());
}

// The fix job is given this folder to work in, so a mediaFile that lies there is gone once the
// document is destroyed.
TSDocumentCmdLine::~TSDocumentCmdLine() {
    if (workFolder.is_valid())
        tsu::file::remove_tree(workFolder.native_path().c_str());
}

int TSDocumentCmdLine::processJob(const Reader& reader, const UFileSpecCore& input,
                                  const UFileSpecCore& checkSettings,
                                  const UFileSpecCore& reportPath, const UFileSpecCore& ticketPath,
                                  const UFileSpecCore& outputFolder, bool detailed,
                                  const Delivery& deliver) {
    // Starts as an empty message, so without a ticket path runPipeline sees an empty ticket and
    // turns to the one stored in the PDF.
    WTicketT given(std::make_shared<umessage>());
    if (!ticketPath.path_text().empty()) {
        // Opened once and read only as the regular file it was checked to
        // be: a file that became a pipe or a folder since (or grew past the
        // bound) fails the job as an unreadable ticket does before it starts.
        const TicketFileRead read = readTicketFileAt(ticketPath, given, true);
        if (read == TicketFileRead::cannotOpen || read == TicketFileRead::tooLarge)
            throw CmdLineJobError("cannot read the ticket file " + ticketPath.path_text().str());
        // ticketFile stays unset unless a ticket was really read; any result other than the two
        // failures above lets the job go on.
        if (read == TicketFileRead::read)
            ticketFile = ticketPath;
    }
    runPipeline(reader, input, checkSettings, given, outputFolder);

    // Runs also when the pipeline stopped early, in which case outputNames may be empty; it is
    // skipped only when runPipeline throws.
    if (deliver) {
        // An output that does not reach its path is a failure of the job,
        // and the report says so.
        const std::string undelivered = deliver(outputNames);
        if (!undelivered.empty()) {
            umessage& report = fixReport.empty() ? checkReport : fixReport;
            report.add_string("error", ustring("not delivered: " + undelivered));
        }
    }

    // The report is written under a name of its own beside its target and
    // renamed over it only when complete; without a folder to write it in,
    // it goes to standard output.
    std::optional<PendingFile> pending;
    // Declared after pending so that, on an exception, the stream is closed before the pending
    // file is destroyed.
    std::ofstream file;
    if (reportPath.path_text().size() > 2) {
        pending.emplace(reportPath);
        if (pending->valid())
            pending->path().open_ofstream(file, std::ios::out | std::ios::trunc | std::ios::binary);
    }
    // Standard output also serves when the path was given but the pending file could not be
    // opened.
    std::ostream& out = file.is_open() ? static_cast<std::ostream&>(file) : std::cout;
    int code = writeReport(out, detailed);
    out.flush();
    if (file.is_open()) {
        // Closing comes before the rename: it writes out what is still buffered, and a failure to
        // do so shows in fail(), so an incomplete report does not replace the target.
        file.close();
        std::string error;
        if (file.fail()) {
            throw CmdLineJobError("cannot write the report " + reportPath.path_text().str());
        } else if (!pending->replaceTarget(error)) {
            // Must precede the throw, because the message tells the user to look for the report
            // under this name.
            pending->keep();
            throw CmdLineJobError("cannot put the report in place as " +
                                  reportPath.path_text().str() + " (" + error +
                                  "); it was written to " + pending->path().path_text().str());
        }
    }
    return code;
}

void TSDocumentCmdLine::runPipeline(const Reader& reader, const UFileSpecCore& input,
                                    const UFileSpecCore& checkSettings, const WTicketT& givenTicket,
                                    const UFileSpecCore& outputFolder) {
    if (!input.is_file())
        throw CmdLineJobError("missing input file");
    if (!outputFolder.is_directory())
        throw CmdLineJobError("output folder undefined or invalid");

    // Picks the ticket in three steps: the given one if it has content and is well formed, else
    // the one stored in the PDF, else a blank one.
    WTicketT chosen;
    bool validate = true;
    if (givenTicket.message() && !givenTicket.message()->empty() &&
        TicketIsWellFormed(givenTicket.record())) {
        chosen = givenTicket;
    } else {
        // Needed only as arguments for readTicketFromPdf; the pipeline makes no use of the boxes.
        double bleed[4] = {0, 0, 0, 0};
        double trim[4] = {0, 0, 0, 0};
        chosen = WTicketT(std::make_shared<umessage>());
        if (!readTicketFromPdf(input, chosen, bleed, trim)) {
            chosen = WTicketT(std::make_shared<umessage>());
            validate = false;
        }
    }
    // A blank ticket skips this test, as it is only filled in by prepareTicket below. For the
    // others, one unresolved destination ends the job before the engine is started.
    if (validate) {
        TicketModel model;
        model.setTicket(&chosen);
        model.loadDestinations(dataFolder(), userUnits(), reader, true);
        if (!model.allDestinationsResolved())
            throw CmdLineJobError("invalid ticket");
    }
    ticket = chosen;
    // Has to come before buildEffectiveProfile, which takes the completed ticket.
    prepareTicket(reader);
    inputFile = input;
    effectiveProfile = buildEffectiveProfile(dataFolder(), reader, ticket, checkSettings,
                                             localProfileName(), nullptr);
    umessage options = buildJobOptions(reader, input.name(false));
    // A file whose re-check passes goes on to the post-processing here: the
    // fix may get its renderer ready meanwhile.
    if (!options.has_field("postProcessFollows"))
        options.append<bool>("postProcessFollows", umessage_details::type_bool, true);

    TSCheckMediaJob check(TSAsyncJob::Completion(), options, inputFile, effectiveProfile,
                          UFileSpecCore(), dataFolder());
    check.do_run();
    check.takeReport(checkReport);
    // From here on, each early return leaves outputNames as it was and skips post-processing; the
    // report already holds the reason.
    if (hasText(checkReport, "error") || hasText(checkReport, "exception"))
        return;
    if (checkReport.bool_at_path_or("checkReport/needFixes", false)) {
        TSFixMediaJob fix(TSAsyncJob::Completion(), options, inputFile, workFolder, checkReport,
                          effectiveProfile, UFileSpecCore(), dataFolder());
        fix.do_run();
        fix.takeReport(fixReport);
        ustring fixed;
        mediaFile =
            fixReport.get_string("fixedMedia", 0, fixed) ? UFileSpecCore(fixed) : UFileSpecCore();
        // Tested before the missing file, so that a fix which reported its own error does not get
        // a second one added.
        if (hasText(fixReport, "error") || hasText(fixReport, "exception"))
            return;
        if (!mediaFile.is_file()) {
            // A fix that names no fixed file has delivered nothing: say so
            // instead of reporting the run as processed.
            fixReport.add_string("error", ustring("the fix wrote no file"));
            return;
        }
        // The fixed file is judged by the fix's report: remaining faults or a needed soft proof
        // stop the run, though mediaFile already names the fixed file.
        if (fixReport.bool_at_path_or("checkReport/hasFaults", false) ||
            fixReport.bool_at_path_or("checkReport/needSoftProof", false))
            return;
    } else if (checkReport.bool_at_path_or("checkReport/hasFaults", false)) {
        return;
    } else {
        mediaFile = inputFile;
        if (checkReport.bool_at_path_or("checkReport/needSoftProof", false))
            return;
    }

    // Post-processing continues the report of the last stage that ran. The name is erased before
    // it is added so that one value remains, taken from the input and not from the fixed file in
    // the work folder.
    umessage& report = fixReport.empty() ? checkReport : fixReport;
    report.erase("documentName");
    report.add_string("documentName", input.name(false));
    TSPostProcessMediaJob post(TSAsyncJob::Completion(), outputFolder, 0, options, mediaFile,
                               effectiveProfile, dataFolder(), report, outputFolder);
    post.do_run();
    // Taken over before the error is looked at, so files finished before a failure are still
    // handed to the delivery.
    outputNames = post.outputNames;
    ustring error;
    if (post.report.get_string("error", 0, error))
        report.add_string("error", error);
}

void TSDocumentCmdLine::fallBackToLocalProfile(umessage& ticketMessage) const {
    const ustring local = ticketMessage.string_value("local");
    const UFileSpecCore path =
        local.empty() ? UFileSpecCore() : LocalProfileRepository::profilePath(dataFolder(), local);
    if (local.empty() || !path.is_file()) {
        ticketMessage.erase("local");
        ticketMessage.add_string("local", localProfileName());
    }
}

void TSDocumentCmdLine::prepareTicket(const Reader& reader) {
    if (!ticket.message())
        ticket = WTicketT(std::make_shared<umessage>());
    // A reference into the ticket, so the steps below change it in place. The profile name is
    // settled and the repairs are made before job keys are assigned to the destinations.
    umessage& message = *ticket.message();
    fallBackToLocalProfile(message);
    MakeTicketWellFormed(&message);
    AssignDestinationJobKeys(message, ustring());
    std::shared_ptr<umessage> destination;
    // Ends at the first index without a destination. The resolved object is discarded;
    // constructing it is the whole point of the loop.
    for (uint64_t i = 0; message.get_message_ptr("destinations", i, destination); ++i)
        BDestination resolved(reader, destination);
}

bool TSDocumentCmdLine::readTicketFromPdf(const UFileSpecCore& path, WTicketT& outTicket,
                                          double outBleed[4], double outTrim[4]) const {
    // The engine reads the page boxes in millimetres, the unit the callers
    // take them in, and opens the file with the password when one is known.
    umessage context;
    context.add_string("userUnits", ustring("mm"));
    if (!documentPassword.empty())
        context.add_string("password", documentPassword);
    std::unique_ptr<PEPreflightEngine> engine(CreatePreflightEngine(ustring("pdf"), &context));
    if (!engine)
        throw CmdLineJobError("no pdf preflighting engine!");
    umessage metadata;
    engine->extractMetadata(path, metadata);
    // Looks for the fourth number first, so a box with fewer values leaves the caller's array
    // untouched. A media box of 0, 0, 210, 297 is read from pages[0]/mediaBox[0] to [3].
    const auto readBox = [&](const char* name, double out[4]) {
        const std::string base = std::string("pages[0]/") + name;
        if (!metadata.has_number_at_path(ustring(base + "[3]")))
            return false;
        for (int i = 0; i < 4; ++i)
            metadata.get_double_at_path(ustring(base + "[" + std::to_string(i) + "]"), out[i]);
        return true;
    };
    // The media box stands in for a missing trim box; a missing bleed box has no substitute. Both
    // are read before the ticket is looked for, so they are filled even when the answer is false.
    if (!readBox("trimBox", outTrim))
        readBox("mediaBox", outTrim);
    readBox("bleedBox", outBleed);
    umessage stored;
    if (!metadata.get_message_at_path(ustring("details/history/ticket"), stored))
        return false;
    // Repairs are made on a copy, and outTicket is assigned only when they succeed.
    auto copy = std::make_shared<umessage>(stored);
    if (!MakeTicketWellFormed(copy.get()))
        return false;
    fallBackToLocalProfile(*copy);
    outTicket = WTicketT(copy);
    return true;
}

umessage TSDocumentCmdLine::buildJobOptions(const Reader& reader, const ustring& baseName) const {
    // A context set beforehand is used unchanged; nothing below is merged into it.
    if (!jobContext.empty())
        return jobContext;
    bool canSend = false;
    bool canAccept = false;
    ustring dbVersion;
    if (reader) {
        const DBUser user = reader->getUser();
        canSend = user.hasUserTypeFlag1();
        // False only for a user who has flag 1 and does not lack flag 4; a user without flag 1 can
        // accept. Without a reader both rights stay false.
        canAccept = !(user.hasUserTypeFlag1() && !user.lacksUserTypeFlag4());
        dbVersion = ustring(std::to_string(user.version)) + " " + user.syncTime;
    }
    umessage options;
    options.append<bool>("UserCanSend", umessage_details::type_bool, canSend);
    options.append<bool>("UserCanAccept", umessage_details::type_bool, canAccept);
    options.add_string("userUnits", userUnits());
    // For users who can send, the preference alone is not enough: the MISC setting must also
    // contain -UTF8. Long file names are refused to them outright.
    options.append<bool>("AllowAnyCharacter", umessage_details::type_bool,
                         allowAnyCharacter() &&
                             (!canSend || getConfigValue(ustring("MISC")).contains("-UTF8")));
    options.append<bool>("AllowLongFilenames", umessage_details::type_bool,
                         allowLongFilenames() && !canSend);
    options.add_string("acceptName", baseName + ".pdf");
    options.add_string("productName", ustring("Tessarin"));
    options.add_string("AppVersion", ustring(tsu::buildVersionWithBuild()));
    options.add_string("DBVersion", dbVersion);
    UFileSpecCore profiles = dataFolder();
    profiles.append(ustring("Profiles"));
    options.add_string("customICCProfilesFolder", profiles.path_text());
    if (!documentPassword.empty())
        options.add_string("password", documentPassword);
    return options;
}

bool replaceAll(ustring& text, const ustring& search, const ustring& replacement) {
    // An empty search text matches at each position, so the loop would not end.
    if (search.empty())
        return false;
    bool replaced = false;
    ustring::size_type at = 0;
    while ((at = text.find(search, at)) != ustring::npos) {
        text = text.substr(0, at) + replacement + text.substr(at + search.size());
        // Continues behind the inserted text, so a replacement containing the search text is not
        // replaced again: "a" to "aa" turns "aba" into "aabaa" and stops.
        at += replacement.size();
        replaced = true;
    }
    return replaced;
}

namespace {
bool removeExtensionWhen(ustring& name, const ustring* wanted) {
    // Only the last extension goes: "a.tar.gz" becomes "a.tar".
    const ustring::size_type dot = name.rfind('.');
    if (dot == ustring::npos)
        return false;
    const ustring extension = name.substr(dot + 1);
    // Leaves "name." and ".pdf" alone: the first has nothing after the dot, the second (4
    // characters, extension 3 plus the dot) would end up empty.
    if (extension.empty() || name.size() <= extension.size() + 1)
        return false;
    if (wanted && extension.compare_nocase(*wanted) != 0)
        return false;
    name = name.substr(0, dot);
    return true;
}
} // namespace

bool removeExtension(ustring& name) {
    return removeExtensionWhen(name, nullptr);
}

// The extension is given without its dot, and case is ignored: "pdf" also strips "PLAN.PDF" to
// "PLAN".
bool removeExtensionIf(ustring& name, const ustring& extension) {
    return removeExtensionWhen(name, &extension);
}
