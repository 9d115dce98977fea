// The real checks, fixes and conversion behind the document scenes
// (SampleRuns.h): made in one desktop-program process, read by the others.
#ifdef TS_SCREENS_DOCUMENT_WINDOW

#include "SampleRuns.h"
#include "Stage.h"

#include "app/OpeningTickets.h"
#include "app/PluginData.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "plugins/NormaliserDriver.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"
#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

namespace samples {

namespace {

// The count follows from the last enumerator, so RefusedPostScript has to stay last in Run. It
// sizes the names, the expected states and the loaded results. A run added before it without a
// name of its own still compiles and leaves the last entry of the names null.
constexpr int kRunCount = int(Run::RefusedPostScript) + 1;
// The environment variable that names the folder of the runs to the
// desktop scenes' processes.
constexpr const char* kFolderVariable = "TS_SCREENS_SAMPLE_RUNS";
// The settings the soft-proof runs check with: the PDF/X-1a ad settings
// with the soft proof asked for.
constexpr const char* kSoftProofSettings = "PDFX-1a Ads, soft proof";

// The name does more than label messages: makeRuns writes the record to "<name>.run", takeFix puts
// the optimised file in a subfolder of that name, and result looks for the same record again.
const char* runName(Run run) {
    // The order is that of the enumerators, since the run's number is the index.
    static const std::array<const char*, kRunCount> names = {
        "sample",           "optimised",          "faulty",
        "damaged",          "changed-before-fix", "soft-proof",
        "soft-proof-fixed", "refused-postscript"};
    return names[std::size_t(run)];
}

// The states each run must end in: after its check (or conversion) and
// after its fix (0: none).
struct Expected {
    // Tells a reader which row this is. The check in makeRuns picks the row by its position and
    // does not compare this field.
    Run run;
    int check;
    // Compared with Result::fixState, which takeFix alone sets from a document; the 0 of a run
    // without a fix thus relies on that field starting at 0.
    int fix;
};
// Rows stand in the order of the enumerators because makeRuns indexes with the run's number. The
// Sample row, for example, asks for kStateNeedsFix after the check and kStateReady once its fix
// has ended.
constexpr std::array<Expected, kRunCount> kExpected = {{
    {Run::Sample, kStateNeedsFix, kStateReady},
    {Run::Optimised, kStateReady, 0},
    {Run::Faulty, kStateFaults, kStateFaults},
    {Run::Damaged, kStateEngineError, 0},
    {Run::ChangedBeforeFix, kStateNeedsFix, kStateEngineError},
    {Run::SoftProof, kStateNeedsSoftProof, 0},
    {Run::SoftProofFixed, kStateNeedsFix, kStateNeedsSoftProof},
    {Run::RefusedPostScript, kStateDistilFailed, 0},
}};

// The folder is pasted to the slash by the preprocessor, so TS_SAMPLES_DIR must be a string
// literal, not a variable.
QString samplePath(const char* name) {
    return QStringLiteral(TS_SAMPLES_DIR "/") + QLatin1String(name);
}

UFileSpecCore fileSpec(const QString& path) {
    return UFileSpecCore(ustring(path.toStdString()));
}

// The way back from fileSpec: both directions pass through UTF-8, so a path with characters beyond
// ASCII survives the round trip.
QString pathOf(const UFileSpecCore& file) {
    return QString::fromStdString(file.path_text().str());
}

// A PostScript page that Ghostscript stops at: it names an operator that
// does not exist before the page is done.
constexpr const char kRefusedPostScript[] = "%!PS-Adobe-3.0\n"
                                            "%%Title: Spring sale\n"
                                            "%%BoundingBox: 0 0 595 420\n"
                                            "%%Pages: 1\n"
                                            "%%EndComments\n"
                                            "%%Page: 1 1\n"
                                            "/Helvetica findfont 36 scalefont setfont\n"
                                            "72 300 moveto (Spring sale) show\n"
                                            "0 0 1 0 setcmykcolor 72 72 451 180 rectfill\n"
                                            "spring-sale-banner\n"
                                            "showpage\n"
                                            "%%EOF\n";

// ---- the desktop process: making the runs -------------------------------------

bool writeFile(const QString& path, const QByteArray& bytes) {
    // A file cannot be opened for writing in a folder that does not exist; the "changed", "export"
    // and "Settings" folders may be new at this point.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The flush belongs to the verdict: QFile buffers what it is given, so a full disk may show
    // itself there and not in write().
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// The PDF/X-1a ad settings with the soft proof asked for, as the user's
// own settings in the data folder.
bool writeSoftProofSettings() {
    const UFileSpecCore shipped =
        find_localised_resource(ustring("Required/Settings/DefaultSet/PDFX-1a Ads.mvs"));
    umessage settings;
    std::ifstream in(shipped.path_text().str());
    // The edits below go through this pointer and settings is written afterwards, so it has to
    // lead into settings itself and not to a copy.
    std::shared_ptr<umessage> checks;
    if (!in || !settings.read(in) || !settings.get_message_ptr(ustring("checks"), 0, checks) ||
        !checks) {
        std::fprintf(stderr, "sample runs: cannot read %s\n", shipped.path_text().str().c_str());
        return false;
    }
    umessage softProof;
    softProof.add_string(ustring("sev"), ustring("note"));
    // The old entry goes first, so that the name does not end up with two entries of different
    // severity.
    checks->erase(ustring("NeedsSoftProof"));
    checks->add_message_copy(ustring("NeedsSoftProof"), softProof);
    // The same constant names the settings inside the file, the file itself and the "local" field
    // of a ticket that asks for them; the three have to agree for the soft-proof runs to find
    // their settings.
    settings.set_what(ustring(kSoftProofSettings));
    const QString data = QString::fromStdString(TSPreferences::instance().dataFolder().str());
    std::ostringstream text;
    settings.write(text);
    const QString file = data + QStringLiteral("/Settings/") + QLatin1String(kSoftProofSettings) +
                         QStringLiteral(".mvs");
    // An empty data folder is refused before anything is written, since the path would then begin
    // at "/Settings" in the root of the file system.
    if (data.isEmpty() || !writeFile(file, QByteArray::fromStdString(text.str()))) {
        std::fprintf(stderr, "sample runs: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// A fresh copy of the sample ticket, with other check settings when given.
WTicketT sampleTicket(const char* settings = nullptr) {
    WTicketT ticket(std::make_shared<umessage>());
    // A ticket that cannot be read comes back as an empty handle, which makeRuns detects through
    // message(). It makes this test once, before it opens any document.
    if (!readTicketFromFile(UFileSpecCore(ustring(TS_SCREENS_SAMPLE_TICKET_FILE)), ticket))
        return WTicketT();
    if (settings != nullptr) {
        // Replaced, not added to: the ticket from the file may already name its own check
        // settings.
        ticket->erase(ustring("local"));
        ticket->add_string(ustring("local"), ustring(settings));
    }
    return ticket;
}

// One document of the runs and what it has come to.
struct Job {
    Run run;
    // Does not keep the document alive. It may be followed only after settle has found the
    // document still there; until then the weak handle below is the one to ask.
    TSDocument* document = nullptr;
    std::weak_ptr<TSDocument> alive;
    Result result;
};

// The states a document leaves without a user. One missing from this list counts as an end, so
// settle would stop waiting while a job is still at work.
bool running(int state) {
    return state == kStateNew || state == kStateNeedsDistil || state == kStateDistilling ||
           state == kStateChecking || state == kStateFixing;
}

// Waits until no document of the list has a job running; false when one
// went or did not end in time.
bool settle(std::vector<Job*> jobs, int milliseconds) {
    // The jobs need the event loop to make progress, so the wait runs it and asks the condition
    // again. A document that has gone does not hold the wait up; the loop below reports it.
    runEvents(milliseconds, [&jobs] {
        for (Job* job : jobs) {
            const std::shared_ptr<TSDocument> document = job->alive.lock();
            if (document && running(document->state()))
                return false;
        }
        return true;
    });
    // The wait may have ended by its time limit, so the states are looked at once more, and every
    // job that failed is named before the answer is given.
    bool settled = true;
    for (Job* job : jobs) {
        const std::shared_ptr<TSDocument> document = job->alive.lock();
        if (!document) {
            std::fprintf(stderr, "sample runs: the %s document went\n", runName(job->run));
            settled = false;
        } else if (running(document->state())) {
            std::fprintf(stderr, "sample runs: the %s document is still in state %d\n",
                         runName(job->run), document->state());
            settled = false;
        }
    }
    return settled;
}

// Opens a document with its window and starts its check. The returned pointer stays good while the
// list grows, because the vector moves its unique_ptrs and not the jobs they own.
Job* open(std::vector<std::unique_ptr<Job>>& jobs, Run run, const QString& file,
          const WTicketT& ticket) {
    auto job = std::make_unique<Job>();
    job->run = run;
    job->document = TSDocument::createOwned(theApplication->openDatabaseReader());
    job->alive = job->document->weakHandle();
    job->document->openWithTicket(fileSpec(file), ticket);
    job->document->showAndTitle();
    jobs.push_back(std::move(job));
    return jobs.back().get();
}

// Has to run between the end of the check and the start of a fix: the fix moves the document on to
// another state, and checkState would then record that one.
void takeCheck(Job& job) {
    TSDocument& document = *job.document;
    job.result.input = document.inputFile;
    job.result.ticket = document.ticket;
    job.result.profile = document.effectiveProfile;
    job.result.check = document.checkReport;
    job.result.checkState = document.state();
}

// The fix's report, its optimised file copied into the folder of the run.
bool takeFix(Job& job, const QString& folder) {
    TSDocument& document = *job.document;
    job.result.fix = document.fixReport;
    // Taken before the early returns below, so a fix that wrote no file still has its end state
    // compared with the expected one.
    job.result.fixState = document.state();
    ustring fixed;
    if (!document.fixReport.get_string(ustring("fixedMedia"), 0, fixed) || fixed.empty())
        return true;
    const QString from = QString::fromStdString(fixed.str());
    if (!QFileInfo(from).isFile())
        return true; // a failed fix names a file it did not write
    const QString to = folder + QLatin1Char('/') + QLatin1String(runName(job.run)) + "/" +
                       QFileInfo(from).fileName();
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy never overwrites and would fail on a file left there earlier.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "sample runs: cannot copy %s\n", qPrintable(from));
        return false;
    }
    job.result.fixed = fileSpec(to);
    // The report must name the copy as well, or a scene that follows "fixedMedia" would look for
    // the file where the fix first wrote it.
    job.result.fix.erase(ustring("fixedMedia"));
    job.result.fix.add_string(ustring("fixedMedia"), ustring(to.toStdString()));
    return true;
}

// Writes the fields under the names that load asks for; a field added to Result needs a line in
// both. The file is binary on both sides.
bool save(const Result& result, const QString& file) {
    umessage record;
    record.add_string(ustring("input"), result.input.path_text());
    // The handle can be empty, and there is then no message to copy.
    if (result.ticket.message())
        record.add_message_copy(ustring("ticket"), *result.ticket.message());
    if (result.profile.message())
        record.add_message_copy(ustring("profile"), *result.profile.message());
    record.add_message_copy(ustring("check"), result.check);
    record.add_message_copy(ustring("fix"), result.fix);
    record.add_string(ustring("fixed"), result.fixed.path_text());
    record.add_whole(ustring("checkState"), result.checkState);
    record.add_whole(ustring("fixState"), result.fixState);
    std::ofstream out(file.toStdString(), std::ios::binary);
    record.write_binary(out);
    // Forces buffered bytes out, so that a late write error is part of the stream's state when it
    // is returned.
    out.flush();
    return bool(out);
}

bool load(const QString& file, Result& result) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    umessage record;
    if (!in || !record.read_binary(in))
        return false;
    result.input = UFileSpecCore(record.string_value(ustring("input")));
    result.ticket = WTicketT(std::make_shared<umessage>(record.get_message(ustring("ticket"))));
    result.profile =
        WEffectiveProfileT(std::make_shared<umessage>(record.get_message(ustring("profile"))));
    result.check = record.get_message(ustring("check"));
    result.fix = record.get_message(ustring("fix"));
    const ustring fixed = record.string_value(ustring("fixed"));
    // A run without a fix was saved with an empty path; its file spec is left as it was made.
    if (!fixed.empty())
        result.fixed = UFileSpecCore(fixed);
    result.checkState = record.int_value(ustring("checkState"));
    result.fixState = record.int_value(ustring("fixState"));
    return true;
}

} // namespace

PluginData refusedExport(const UFileSpecCore& file) {
    PluginData data;
    data.pluginProtocolVersion = ustring("3");
    data.pluginSessionID = ustring("screens-refused-export");
    data.documentName = ustring("Spring sale.indd");
    data.layoutName = ustring("Spring sale");
    data.exportedFileSpec = file;
    // Starts as the path of the file and goes up one level: ".../export/Spring sale.ps" becomes
    // ".../export".
    data.tempFolder = file;
    data.tempFolder.go_up();
    // The size matches the bounding box in the PostScript above, 0 0 595 420.
    data.width = 595;
    data.height = 420;
    return data;
}

// Two rounds of checks with the fixes in between, as the second round opens the file that the
// sample's fix wrote. The return value is the exit code that result waits for: 0 when every run
// ended as expected and was saved.
int makeRuns(const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    // A box a run asks is answered at once and said on stderr: nothing waits
    // for a user.
    setMessageBoxAnswerer([](QMessageBox& box) {
        std::fprintf(stderr, "sample runs: a box said \"%s\"\n", qPrintable(box.text()));
        return int(QMessageBox::Cancel);
    });
    registerNormaliserDriver();
    NormaliserDriver::setProgram(TS_SCREENS_NORMALISER);
    // The operator the tickets get, as in the desktop of make desktop.
    TSPreferences::instance().setValue(ustring("OperatorName"), ustring("Sample operator"));
    // A trial read that fails early; the documents get fresh tickets of their own, so that none
    // shares its ticket with another.
    const WTicketT ticket = sampleTicket();
    if (!ticket.message() || !writeSoftProofSettings()) {
        std::fprintf(stderr, "sample runs: no sample ticket in %s\n",
                     TS_SCREENS_SAMPLE_TICKET_FILE);
        return 1;
    }
    // This run's file is overwritten below, so it works on a copy and leaves the sample in the
    // source folder whole for the runs that share it.
    const QString changed = folder + QStringLiteral("/changed/sample-ad.pdf");
    const QString exported = folder + QStringLiteral("/export/Spring sale.ps");
    QFile damaged(samplePath("sample-ad-damaged.pdf"));
    QFile original(samplePath("sample-ad.pdf"));
    const QByteArray damagedBytes = damaged.open(QIODevice::ReadOnly) ? damaged.readAll() : "";
    const QByteArray sampleBytes = original.open(QIODevice::ReadOnly) ? original.readAll() : "";
    if (damagedBytes.isEmpty() || sampleBytes.isEmpty() || !writeFile(changed, sampleBytes) ||
        !writeFile(exported, kRefusedPostScript)) {
        std::fprintf(stderr, "sample runs: the sample ads in %s cannot be read\n", TS_SAMPLES_DIR);
        return 1;
    }

    std::vector<std::unique_ptr<Job>> jobs;
    // The first round: every check that needs no other run's file.
    Job* sample = open(jobs, Run::Sample, samplePath("sample-ad.pdf"), sampleTicket());
    Job* faulty = open(jobs, Run::Faulty, samplePath("sample-ad-faulty.pdf"), sampleTicket());
    Job* broken = open(jobs, Run::Damaged, samplePath("sample-ad-damaged.pdf"), sampleTicket());
    Job* before = open(jobs, Run::ChangedBeforeFix, changed, sampleTicket());
    Job* proofFixed = open(jobs, Run::SoftProofFixed, samplePath("sample-ad.pdf"),
                           sampleTicket(kSoftProofSettings));
    // Not made through open, because an export comes in by openFromPlugin with the layout's data
    // instead of by a path and a ticket.
    auto postScript = std::make_unique<Job>();
    postScript->run = Run::RefusedPostScript;
    postScript->document = TSDocument::createOwned(theApplication->openDatabaseReader());
    postScript->alive = postScript->document->weakHandle();
    postScript->document->openFromPlugin(sampleTicket(), refusedExport(fileSpec(exported)));
    postScript->document->showAndTitle();
    jobs.push_back(std::move(postScript));
    std::vector<Job*> all;
    for (const auto& job : jobs)
        all.push_back(job.get());
    if (!settle(all, 240000))
        return 1;
    for (Job* job : all)
        takeCheck(*job);
    // The PostScript job is still the last one here, which ends once the second round adds its
    // jobs. Its record names the exported file, whatever the document holds as its input after the
    // conversion.
    jobs.back()->result.input = fileSpec(exported);

    // The fixes, as Optimise starts them; the changed file is cut short
    // first, and whole again afterwards (its window showed it whole).
    if (!writeFile(changed, damagedBytes))
        return 1;
    // The four checks have ended and been taken by now, and the changed file is already cut, so
    // its fix meets other bytes than its check did.
    for (Job* job : {sample, faulty, before, proofFixed})
        job->document->fix(UFileSpecCore());
    if (!settle({sample, faulty, before, proofFixed}, 240000))
        return 1;
    for (Job* job : {sample, faulty, before, proofFixed})
        if (!takeFix(*job, folder))
            return 1;
    if (!writeFile(changed, sampleBytes))
        return 1;

    // The second round: the optimised sample checked as it is.
    if (sample->result.fixed.path_text().empty()) {
        std::fprintf(stderr, "sample runs: the sample's fix wrote no file\n");
        return 1;
    }
    // The copy in the folder of the runs, so the input path saved for the second round also stays
    // readable for other processes.
    const QString optimised = pathOf(sample->result.fixed);
    Job* ready = open(jobs, Run::Optimised, optimised, sampleTicket());
    Job* proof = open(jobs, Run::SoftProof, optimised, sampleTicket(kSoftProofSettings));
    if (!settle({ready, proof}, 240000))
        return 1;
    takeCheck(*ready);
    takeCheck(*proof);

    // Counted instead of returned at once: one pass then reports each deviation, and a run that
    // ended wrongly is still saved for a closer look.
    int surprises = 0;
    for (const auto& job : jobs) {
        const Expected& expected = kExpected[std::size_t(job->run)];
        if (job->result.checkState != expected.check || job->result.fixState != expected.fix) {
            std::fprintf(stderr,
                         "sample runs: %s ended in state %d, after its fix %d; it must end in "
                         "%d, after its fix %d\n",
                         runName(job->run), job->result.checkState, job->result.fixState,
                         expected.check, expected.fix);
            ++surprises;
        }
        if (!save(job->result, folder + QLatin1Char('/') + runName(job->run) + ".run")) {
            std::fprintf(stderr, "sample runs: cannot write the %s run\n", runName(job->run));
            ++surprises;
        }
    }
    std::fprintf(stderr, "sample runs: %d documents in %.1f s\n", int(jobs.size()),
                 double(timer.elapsed()) / 1000);
    // The documents go with their windows.
    for (const auto& job : jobs)
        if (const std::shared_ptr<TSDocument> document = job->alive.lock())
            if (document->view != nullptr)
                document->view->closeWindow();
    // Half a second of events lets the closing of the windows take effect before the process ends.
    runEvents(500);
    return surprises == 0 ? 0 : 1;
}

// The runs are made or found at the first call and kept for the life of the process. The pointer
// leads into a static array and stays valid; after a failure every call gives null, for any run.
const Result* result(Run run) {
    static bool tried = false;
    static bool made = false;
    static std::array<Result, kRunCount> results;
    static std::unique_ptr<QTemporaryDir> own;
    if (!tried) {
        // Set before the attempt, so that a failure is remembered too and the next scene does not
        // start the long process again.
        tried = true;
        QString folder = qEnvironmentVariable(kFolderVariable);
        bool ok = true;
        if (folder.isEmpty()) {
            QElapsedTimer timer;
            timer.start();
            // Held in a static because the folder is deleted with this object: the loaded records
            // name files inside it that the scenes still open.
            own = std::make_unique<QTemporaryDir>();
            folder = own->path();
            QProcess child;
            // Lets the child's own messages on stderr reach the console, where they explain a
            // failed run.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--desktop"), QLatin1String(kProcessScene), folder});
            // The tests stop at the first that fails: up to 10 seconds for the start, then up to
            // 300 for the end, and the exit code counts only after a normal exit.
            ok = own->isValid() && child.waitForStarted(10000) && child.waitForFinished(300000) &&
                 child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
            // A child that outlasted the wait would go on writing into a folder that is given up.
            if (child.state() != QProcess::NotRunning) {
                child.kill();
                child.waitForFinished(5000);
            }
            // Only a success sets the variable; processes started later inherit it and read these
            // runs instead of making their own.
            if (!ok)
                std::fprintf(stderr, "sample runs: the desktop program did not make them\n");
            else
                qputenv(kFolderVariable, folder.toLocal8Bit());
            std::fprintf(stderr, "sample runs: made in %.1f s\n", double(timer.elapsed()) / 1000);
        }
        // Stops at the first record that cannot be read, since a partial set is treated as none.
        for (int i = 0; ok && i < kRunCount; ++i)
            if (!load(folder + QLatin1Char('/') + runName(Run(i)) + ".run", results[i])) {
                std::fprintf(stderr, "sample runs: no %s run in %s\n", runName(Run(i)),
                             qPrintable(folder));
                ok = false;
            }
        made = ok;
    }
    return made ? &results[std::size_t(run)] : nullptr;
}

} // namespace samples

#endif // TS_SCREENS_DOCUMENT_WINDOW
