// The command-line road end to end: the real program's -process on the
// sample ad and its variants (samples/make-sample-ad.sh), against the sample
// database, with every folder it uses redirected into a scratch folder.
// The report, the exit code and the delivered file are checked, the file
// with qpdf, pdfimages and Ghostscript's separations; a second run on the
// delivered file finds the ticket the first one stored in it.
#include "Settings/ProblemDescriptionTable.h"

#include "app_test_support.h"
#include "process_watch.h"
#include "utils/file/LockFile.h"
#include "utils/file/RunFolder.h"
#include "utils/process/SpawnChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif
#ifndef TS_TESSARIN_PROGRAM
#define TS_TESSARIN_PROGRAM ""
#endif

namespace {

using apptest::lines;
using apptest::tool;

const std::string kRoadSamples = TS_SAMPLES_DIR;
const std::string kSource = TS_SOURCE_DIR;
const std::string kRoadTicket = kSource + "/samples/sample-ad.tsticket";
const std::string kSettings = kSource + "/resources/Required/Settings/DefaultSet/PDFX-1a Ads.mvs";

struct ProcessRun {
    int exitCode = -1;
    std::string report;  // the -r file
    std::string log;     // standard output and error
    std::string output;  // the -o path
    std::string logFile; // the program's log file
};

// A problem line of the report for the check key.
std::string problemLine(const char* label, const char* key) {
    return std::string(label) + ": [" + std::to_string(ProblemDescriptionTable::legacyCodeOf(key)) +
           "] ";
}

// Every line of a quick report is one a script can parse: the header keys,
// the segment's bounds, "Fixes Applied:" or a problem line.
bool keepsTheLineGrammar(const std::string& report) {
    static const std::regex line("|REPORT_VERSION=1|TASK_ERROR=[01]|TASK_ERROR_DESC=[^\r]*|"
                                 "REPORT_GENERATOR=TessarinPDF|REPORT_FORMAT_VERSION=1|"
                                 "BEGIN_SEGMENT=1:Tessarin Results|"
                                 "END_SEGMENT=1:Tessarin Results|Fixes Applied:|"
                                 "(Fault|Warning|Note): \\[-?[0-9]+\\] [^\r]*");
    for (const std::string& text : lines(report))
        if (!std::regex_match(text, line)) {
            ADD_FAILURE() << "line out of the grammar: " << text;
            return false;
        }
    return !report.empty();
}

class ProcessRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(kRoadSamples.empty()) << "the build defines no sample folder";
        ASSERT_FALSE(std::string(TS_TESSARIN_PROGRAM).empty()) << "the build names no program";
        for (const char* program : {"qpdf", "pdfimages", "pdfinfo", "gs"})
            ASSERT_TRUE(pdfroundtrip::IsProgramInstalled(program))
                << program << " is missing (scripts/setup installs it)";
        ASSERT_TRUE(apptest::exists(kRoadSamples + "/sample.db"));
    }

    // The command of `tessarin -process` on input in folders of its own
    // under name; extra holds the options after -i, -o and -r.
    std::vector<std::string> command(const std::string& name, const std::string& input,
                                     const std::vector<std::string>& extra) {
        const std::string home = mScratch.folder(name);
        for (const char* folder : {"common", "appdata", "config", "color", "desktop", "tmp"})
            mScratch.folder(name + "/" + folder);
        // The one-time ini names the sample database; the program deletes it.
        mScratch.write(name + "/common/Tessarin.ini", "DBPATH " + kRoadSamples + "/sample.db\n");
        std::vector<std::string> argv = {"env",
                                         "LC_ALL=C",
                                         "TMPDIR=" + home + "/tmp",
                                         "TS_COMMON_DATA_DIR=" + home + "/common",
                                         "TS_APPDATA_DIR=" + home + "/appdata",
                                         "XDG_CONFIG_HOME=" + home + "/config",
                                         "TS_COLOR_DIR=" + home + "/color",
                                         "TS_DESKTOP_DIR=" + home + "/desktop",
                                         TS_TESSARIN_PROGRAM,
                                         "-process",
                                         "-i",
                                         input,
                                         "-o",
                                         home + "/out.pdf",
                                         "-r",
                                         home + "/report.txt"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    // Runs `tessarin -process` on input in folders of its own; extra holds
    // the options after -i, -o and -r.
    ProcessRun process(const std::string& name, const std::string& input,
                       const std::vector<std::string>& extra) {
        const std::vector<std::string> argv = command(name, input, extra);
        const std::string home = mScratch.file(name);
        ProcessRun run;
        run.output = home + "/out.pdf";
        pdfroundtrip::RunOptions options;
        options.timeLimit = std::chrono::seconds(120);
        const auto result = pdfroundtrip::RunProgram(argv, options);
        EXPECT_FALSE(result.timedOut) << name;
        run.exitCode = result.exitCode;
        run.log = result.output;
        run.report = apptest::readFile(home + "/report.txt");
        run.logFile = apptest::readFile(home + "/common/Corvalen/Tessarin.log");
        return run;
    }

    apptest::Scratch mScratch;
};

TEST_F(ProcessRoad, SampleVariantsEndAsTheirReportsSay) {
    struct Case {
        const char* file;
        int exitCode;
        const char* taskError;
        std::string description;
        std::vector<std::string> reportHas;
        bool delivered;
    };
    const std::string locked =
        "TASK_ERROR_DESC=Error processing \"sample-ad-encrypted.pdf\": "
        "the file is locked: it is encrypted and opens only with its password";
    const std::vector<Case> cases = {
        {"sample-ad.pdf",
         0,
         "TASK_ERROR=0",
         "TASK_ERROR_DESC=Processed \"sample-ad.pdf\" OK",
         {"Fixes Applied:", problemLine("Warning", "ResTooLowContone"),
          problemLine("Warning", "MaxSpotsUsed"), problemLine("Note", "PDFXVersionKeyMatches")},
         true},
        {"sample-ad-faulty.pdf",
         0,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Faults Detected in \"sample-ad-faulty.pdf\"",
         {problemLine("Fault", "ResTooLowContone")},
         false},
        {"sample-ad-size.pdf",
         0,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Faults Detected in \"sample-ad-size.pdf\"",
         {problemLine("Fault", "IncorrectTrimBox"), problemLine("Fault", "MediaTooSmall")},
         false},
        {"sample-ad-multipage.pdf",
         0,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Faults Detected in \"sample-ad-multipage.pdf\"",
         {problemLine("Fault", "PDFMultiPage")},
         false},
        // Engine failures: the report says why, the program ends with -1.
        {"sample-ad-encrypted.pdf", 255, "TASK_ERROR=1", locked, {}, false},
        {"sample-ad-damaged.pdf",
         255,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Error processing \"sample-ad-damaged.pdf\": ",
         {},
         false},
        {"sample-ad.eps",
         255,
         "TASK_ERROR=1",
         "TASK_ERROR_DESC=Error processing \"sample-ad.eps\": The file may not be a PDF file",
         {},
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // One run asks for the verbose log.
        const bool verbose = std::string(c.file) == "sample-ad-faulty.pdf";
        std::vector<std::string> options = {"-t", kRoadTicket, "-v", kSettings};
        if (verbose)
            options.push_back("-trace");
        const ProcessRun run =
            process("case" + std::to_string(++n), kRoadSamples + "/" + c.file, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        // The log goes to its file; the terminal shows warnings and errors
        // only, and nothing at all for a job that went through.
        EXPECT_NE(run.logFile.find("][INFO]["), std::string::npos) << run.logFile;
        EXPECT_NE(run.logFile.find("init core"), std::string::npos);
        EXPECT_EQ(run.logFile.find("][DEBUG][") != std::string::npos, verbose);
        for (const char* level : {"][INFO][", "][DEBUG][", "][TRACE]["})
            EXPECT_EQ(run.log.find(level), std::string::npos) << run.log;
        if (c.exitCode == 0)
            EXPECT_EQ(run.log, "");
        const std::vector<std::string> report = lines(run.report);
        ASSERT_GE(report.size(), 9u) << run.report << run.log;
        EXPECT_EQ(report[0], "REPORT_VERSION=1");
        EXPECT_EQ(report[1], c.taskError);
        EXPECT_EQ(report[2].rfind(c.description, 0), 0u) << report[2];
        EXPECT_TRUE(keepsTheLineGrammar(run.report));
        for (const std::string& wanted : c.reportHas)
            EXPECT_NE(run.report.find("\n" + wanted), std::string::npos) << wanted << " not in\n"
                                                                         << run.report;
        EXPECT_EQ(apptest::exists(run.output), c.delivered) << run.log;
        // The ticket's destinations are grouped through the engine.
        EXPECT_EQ(run.log.find("no \"pdf\" engine"), std::string::npos);
        if (!c.delivered || !apptest::exists(run.output))
            continue;

        const auto checked = tool({"qpdf", "--check", run.output});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        // Every picture is CMYK or grey now: no three-component image left.
        const auto images = tool({"pdfimages", "-list", run.output});
        ASSERT_EQ(images.exitCode, 0) << images.output;
        const std::vector<std::string> listed = lines(images.output);
        EXPECT_EQ(listed.size(), 4u) << images.output; // header, rule, two pictures
        for (std::size_t i = 2; i < listed.size(); ++i) {
            std::istringstream words(listed[i]);
            std::vector<std::string> w;
            for (std::string word; words >> word;)
                w.push_back(word);
            ASSERT_GE(w.size(), 7u) << listed[i];
            EXPECT_NE(w[6], "3") << listed[i];
            EXPECT_TRUE(w[5] == "cmyk" || w[5] == "gray") << listed[i];
        }
        // Ghostscript's separations: the four process plates and no spot
        // plate (the input has the logo's "Kestrel Blue" plate).
        const std::string plates = mScratch.folder("plates" + std::to_string(n));
        const auto separated =
            tool({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffsep", "-r20",
                  "-sOutputFile=" + plates + "/p.tif", run.output});
        ASSERT_EQ(separated.exitCode, 0) << separated.output;
        const auto listing = tool({"ls", plates});
        EXPECT_EQ(lines(listing.output),
                  (std::vector<std::string>{"p(Black).tif", "p(Cyan).tif", "p(Magenta).tif",
                                            "p(Yellow).tif", "p.tif"}));
    }
}

// The delivered file carries its ticket: a second run without -t (and
// without -v) checks it for the same destination, and the file it delivers
// records the first run in its history.
TEST_F(ProcessRoad, ASecondRunTakesTheTicketStoredInTheFile) {
    const ProcessRun first =
        process("first", kRoadSamples + "/sample-ad.pdf", {"-t", kRoadTicket, "-v", kSettings});
    ASSERT_EQ(first.exitCode, 0) << first.report << first.log;
    ASSERT_TRUE(apptest::exists(first.output)) << first.log;
    const ProcessRun second = process("second", first.output, {});
    EXPECT_EQ(second.exitCode, 0) << second.log;
    // The ticket is read from the file without a word on the terminal.
    EXPECT_EQ(second.log, "");
    const std::vector<std::string> report = lines(second.report);
    ASSERT_GE(report.size(), 3u) << second.report;
    EXPECT_EQ(report[1], "TASK_ERROR=0");
    EXPECT_EQ(report[2], "TASK_ERROR_DESC=Processed \"out.pdf\" OK");
    EXPECT_TRUE(keepsTheLineGrammar(second.report));
    // Only the destination's own process profile gives this note, and only
    // the ticket's check settings ask for PDF/X-1a.
    EXPECT_NE(second.report.find(problemLine("Note", "CustomProfileSpecified")), std::string::npos)
        << second.report;
    EXPECT_NE(second.report.find(problemLine("Note", "PDFXVersionKeyMatches")), std::string::npos)
        << second.report;
    // A file that needs no fix is delivered as checked.
    EXPECT_EQ(second.report.find("Fixes Applied:"), std::string::npos) << second.report;
    ASSERT_TRUE(apptest::exists(second.output)) << second.log;

    // A "-t" file that is no ticket: the ticket stored in the file serves
    // instead. Its report path lies in a folder that does not exist, so the
    // report goes to the standard output.
    const std::string notATicket = mScratch.write("not-a-ticket.tsticket", "<notes/>");
    const ProcessRun third = process(
        "third", first.output, {"-t", notATicket, "-r", mScratch.file("third/missing/report.txt")});
    EXPECT_EQ(third.exitCode, 0) << third.log;
    EXPECT_FALSE(apptest::exists(mScratch.file("third/missing")));
    EXPECT_NE(third.log.find("REPORT_VERSION=1\nTASK_ERROR=0\n"), std::string::npos) << third.log;
    EXPECT_NE(third.log.find(problemLine("Note", "CustomProfileSpecified")), std::string::npos)
        << third.log;
    EXPECT_TRUE(apptest::exists(third.output)) << third.log;

    const auto metadataOf = [](const std::string& file) {
        const auto meta = tool({"pdfinfo", "-meta", file});
        EXPECT_EQ(meta.exitCode, 0) << meta.output;
        return meta.output;
    };
    const auto between = [](const std::string& text, const std::string& open,
                            const std::string& close) {
        const std::size_t start = text.find(open);
        if (start == std::string::npos)
            return std::string("<none>");
        const std::size_t end = text.find(close, start + open.size());
        return text.substr(start + open.size(), end - start - open.size());
    };
    const std::string before = metadataOf(first.output);
    const std::string after = metadataOf(second.output);
    const std::string firstDate = between(before, "<corvalen:date>", "<");
    ASSERT_NE(firstDate, "<none>") << before;
    EXPECT_EQ(before.find("<corvalen:history>"), std::string::npos) << before;
    // The second file: this run's record, and the first run's in its history.
    const std::string history = between(after, "<corvalen:history>", "</corvalen:history>");
    ASSERT_NE(history, "<none>") << after;
    EXPECT_NE(history.find("\"date\":\"" + firstDate + "\""), std::string::npos) << history;
    const std::string secondDate = between(after, "<corvalen:date>", "<");
    EXPECT_GE(secondDate, firstDate);
    // The destination keeps the identifier the first run gave it.
    const std::string identifier = between(before, "<corvalen:identifier>", "<");
    ASSERT_NE(identifier, "<none>") << before;
    EXPECT_NE(history.find("\"identifier\":\"" + identifier + "\""), std::string::npos) << history;
    EXPECT_EQ(between(after, "<corvalen:identifier>", "<"), identifier) << after;
}

// Without a ticket the program looks for one in the file; that look and
// the check that follows put nothing on the terminal when the job itself
// goes through (here with faults, reported as such), and only the job's one
// error line when the file cannot be read (the look fails the same way).
TEST_F(ProcessRoad, AFileWithoutATicketIsCheckedQuietly) {
    struct Case {
        const char* file;
        int exitCode;
        std::string description;
        std::vector<std::string> terminal; // the level field of each terminal line
    } cases[] = {
        {"sample-ad-faulty.pdf",
         0,
         "TASK_ERROR_DESC=Faults Detected in \"sample-ad-faulty.pdf\"",
         {}},
        {"sample-ad-encrypted.pdf",
         255,
         "TASK_ERROR_DESC=Error processing \"sample-ad-encrypted.pdf\": the file is locked",
         {"[ERROR]"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProcessRun run =
            process("quiet" + std::to_string(++n), kRoadSamples + "/" + c.file, {"-v", kSettings});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        std::vector<std::string> levels;
        for (const std::string& line : lines(run.log)) {
            const std::size_t start = line.find("][");
            levels.push_back(start == std::string::npos
                                 ? line
                                 : line.substr(start + 1, line.find(']', start + 1) - start));
        }
        EXPECT_EQ(levels, c.terminal) << run.log;
        const std::vector<std::string> report = lines(run.report);
        ASSERT_GE(report.size(), 3u) << run.report;
        EXPECT_EQ(report[1], "TASK_ERROR=1");
        EXPECT_EQ(report[2].rfind(c.description, 0), 0u) << report[2];
    }
}

// Paths that cannot serve a job end it at once with one line saying why:
// a named pipe as input or ticket (opening one waits for a writer for ever)
// and an output in a folder that does not exist (nothing could be
// delivered). Nothing runs, nothing is written.
TEST_F(ProcessRoad, PathsThatCannotServeEndTheJobAtOnce) {
    const std::string pipe = mScratch.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = mScratch.folder("existing");
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> extra;
        const char* errorHas;
    };
    const std::string sample = kRoadSamples + "/sample-ad.pdf";
    const Case cases[] = {
        {"input is a named pipe", pipe, {}, "cannot read the input file"},
        {"input is a folder", folder, {}, "cannot read the input file"},
        {"input is a device", "/dev/null", {}, "cannot read the input file"},
        {"ticket is a named pipe", sample, {"-t", pipe}, "cannot read the ticket file"},
        {"settings are a named pipe", sample, {"-v", pipe}, "cannot read the check-settings"},
        {"output in a missing folder",
         sample,
         {"-o", folder + "/missing/out.pdf"},
         "the output folder does not exist"},
        {"output names a missing folder",
         sample,
         {"-o", folder + "/missing/"},
         "the output folder does not exist"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun run = process("refused" + std::to_string(++n), c.input, c.extra);
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_NE(run.log.find(c.errorHas), std::string::npos) << run.log;
        EXPECT_EQ(run.report, "");
        EXPECT_FALSE(apptest::exists(folder + "/missing"));
    }
}

namespace {

// A one-page PDF that the renderer needs minutes for and the analysis
// does not: one large picture, read once by the analysis, drawn again and
// again across the page.
std::string slowPagePdf() {
    constexpr int kSide = 2400;
    constexpr int kPlacements = 400;
    // The picture's samples: one row of zeros repeated, compressed.
    const std::string samples(std::size_t(kSide) * kSide * 3, '\0');
    uLongf packedSize = compressBound(uLong(samples.size()));
    std::string packed(packedSize, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef*>(samples.data()), uLong(samples.size()), 9),
              Z_OK);
    packed.resize(packedSize);
    std::string content;
    for (int i = 0; i < kPlacements; ++i) {
        const double angle = i * 0.7;
        const double c = std::cos(angle) * 500, s = std::sin(angle) * 500;
        char line[160];
        std::snprintf(line, sizeof line, "q %.3f %.3f %.3f %.3f %d %d cm /Im0 Do Q\n", c, s, -s, c,
                      250 + (i % 7) * 10, 250 + (i % 5) * 10);
        content += line;
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Resources << /XObject << /Im0 5 "
        "0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(kSide) + " /Height " +
            std::to_string(kSide) +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode "
            "/Length " +
            std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The processes whose command line names something under the folder.
std::vector<pid_t> processesUsing(const std::string& folder) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = processwatch::ProcFile(name, "stat");
        if (stat.empty() || stat.find(") Z ") != std::string::npos)
            continue; // gone, or ended and not reaped yet
        std::string line = processwatch::ProcFile(name, "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(folder) != std::string::npos)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

// Starts the program (found on PATH when its name has no slash) with its
// standard streams on /dev/null; its id, or -1.
pid_t startQuietly(std::vector<std::string> argv) {
    if (argv.empty())
        return -1;
    if (argv[0].find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        std::istringstream folders(path ? path : "/usr/bin:/bin");
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!folder.empty() && ::access((folder + "/" + argv[0]).c_str(), X_OK) == 0) {
                argv[0] = folder + "/" + argv[0];
                break;
            }
    }
    return tsu::process::spawn_child(argv, tsu::process::ChildSetup{});
}

} // namespace

// A stop request while the renderer draws a slow page cancels the job: the
// program ends with 128 + the signal, its renderer with it, its temporary
// folders are removed, and nothing is left under the output's or the
// report's name. (The bounds below are generous: the program must not run
// on; how fast it stops is not measured here.)
TEST_F(ProcessRoad, AStopRequestCancelsTheJobAndItsRenderer) {
    const std::string slow = mScratch.write("slow.pdf", slowPagePdf());
    int n = 0;
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const std::string name = "stopped" + std::to_string(++n);
        const std::vector<std::string> argv = command(name, slow, {"-v", kSettings});
        const std::string home = mScratch.file(name);
        const std::string temporary = home + "/tmp/";
        const pid_t program = startQuietly(argv);
        ASSERT_GE(program, 0);
        // The renderer runs once a process names the program's temporary
        // folder (the program itself names only the scratch folder).
        bool rendering = false;
        for (int i = 0; i < 6000 && !rendering; ++i) {
            for (pid_t pid : processesUsing(temporary))
                rendering = rendering || pid != program;
            if (!rendering)
                ::usleep(10000);
        }
        EXPECT_TRUE(rendering) << "no renderer started";
        ::usleep(2000000); // well into the page
        ASSERT_EQ(::kill(program, signalNumber), 0);
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 3000 && ended == 0; ++i) {
            ended = ::waitpid(program, &status, WNOHANG);
            if (ended == 0)
                ::usleep(10000);
        }
        if (ended == 0) {
            ADD_FAILURE() << "still running 30 s after the stop request";
            ::kill(program, SIGKILL);
            ::waitpid(program, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signalNumber) << status;
        // The renderer was killed with the program (whoever inherited it
        // reaps it).
        std::vector<pid_t> left = processesUsing(temporary);
        for (int i = 0; i < 500 && !left.empty(); ++i) {
            ::usleep(10000);
            left = processesUsing(temporary);
        }
        EXPECT_TRUE(left.empty()) << "a renderer still runs";
        std::string leftFiles;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "/tmp"))
            leftFiles += " " + entry.path().string();
        EXPECT_TRUE(leftFiles.empty()) << "temporary files left:" << leftFiles;
        for (const auto& entry : std::filesystem::directory_iterator(home)) {
            const std::string file = entry.path().filename().string();
            EXPECT_TRUE(file != "out.pdf" && file != "report.txt" && file.front() != '.')
                << file << " left behind";
        }
    }
}

// A run killed with SIGKILL, which leaves it no chance to clean up, takes
// its renderer with it (followed by its id); the next start of the program
// removes the temporary folder the killed run left and its plate folders on
// the memory file system, and leaves alone those of a live run (this
// test's) and what only looks like them. As root the start runs in a
// process-id namespace of its own, where this test's process cannot be
// seen.
TEST_F(ProcessRoad, AKilledRunTakesItsRendererAndTheNextStartRemovesWhatItLeft) {
    using namespace processwatch;
    const std::string slow = mScratch.write("slow.pdf", slowPagePdf());
    const std::vector<std::string> argv = command("killed", slow, {"-v", kSettings});
    const std::string home = mScratch.file("killed");
    const std::string temporary = home + "/tmp/";
    const pid_t program = startQuietly(argv);
    ASSERT_GE(program, 0);
    // The renderer: a process that names the program's temporary folder.
    std::vector<Process> renderers;
    WaitFor(
        [&] {
            for (const pid_t pid : processesUsing(temporary))
                if (pid != program)
                    renderers.push_back(Identify(pid));
            return !renderers.empty();
        },
        std::chrono::minutes(1));
    EXPECT_FALSE(renderers.empty()) << "no renderer started";
    ASSERT_EQ(::kill(program, SIGKILL), 0);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);
    for (const Process& renderer : renderers) {
        EXPECT_TRUE(WaitFor([&] { return Ended(renderer); }, std::chrono::minutes(1)))
            << renderer.pid << " still runs";
        KillUnlessEnded(renderer);
    }

    // What the killed run left, beside folders of this live process and a
    // user's folder under a name this program once used.
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        if (entry.path().filename().string().starts_with("tessarin-" + std::to_string(program) +
                                                         "-"))
            left = entry.path().string();
    ASSERT_FALSE(left.empty()) << "the killed run left no temporary folder";
    tsu::file::RunFolder own(temporary, "tessarin-");
    ASSERT_TRUE(own.valid());
    const std::string user = temporary + "ts2024";
    ASSERT_EQ(::mkdir(user.c_str(), 0700), 0);
    std::ofstream(user + "/data.txt") << "x";
    std::vector<std::string> plates;
    std::unique_ptr<tsu::file::RunFolder> livePlates;
    const bool memory = ::access("/dev/shm", W_OK) == 0;
    if (memory) {
        // A killed run's plates: its folder with its lock file, now free.
        std::string pattern = "/dev/shm/tessarin-plates-" + std::to_string(program) + "-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        std::ofstream(pattern + "/p1.psd") << "plate";
        std::ofstream(pattern + "/" + tsu::file::kRunLockName) << "";
        plates.push_back(pattern);
        livePlates = std::make_unique<tsu::file::RunFolder>("/dev/shm", "tessarin-plates-");
        ASSERT_TRUE(livePlates->valid());
        std::ofstream(livePlates->path() + "/p1.psd") << "plate";
        plates.push_back(livePlates->path());
    }
    std::vector<std::string> start = {"env", "TMPDIR=" + temporary, TS_TESSARIN_PROGRAM,
                                      "-version"};
    if (::geteuid() == 0)
        start.insert(start.begin(), {"unshare", "-p", "-f", "--mount-proc"});
    pdfroundtrip::RunOptions options;
    options.timeLimit = std::chrono::seconds(120);
    const auto started = pdfroundtrip::RunProgram(start, options);
    EXPECT_EQ(started.exitCode, 0) << started.output;
    EXPECT_FALSE(apptest::exists(left));
    EXPECT_TRUE(own.intact());
    EXPECT_EQ(apptest::readFile(user + "/data.txt"), "x");
    if (memory) {
        EXPECT_FALSE(apptest::exists(plates[0]));
        EXPECT_TRUE(livePlates->intact());
        EXPECT_TRUE(apptest::exists(plates[1] + "/p1.psd"));
    }
    std::filesystem::remove_all(user);
}

} // namespace
