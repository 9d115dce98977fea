// The readers of files that the user names (the -process job's ticket and
// check settings, a ticket file, a check-settings profile, the PDF itself)
// and the programs that a user runs on such a file (`tessarin -process`,
// `pdf-preflight`) judge what they opened, not what they looked at before:
// a named pipe put in place of the file at the moment of opening is refused
// at once with the reader's own error and never waited on, whether the path
// is the file or a link to it. The pipe comes through the tests' shim of the
// opening calls (pipe_at_open.h): linked into this binary for the readers,
// preloaded into the programs, which run as built. The same file read
// without it is accepted, so the refusal is the pipe's. (The ticket
// editor's reader has its row in ticketeditor_tests, the normaliser
// program's in plugins_tests, File > Open in app_ui_tests_xvfb.)
#include "Document/LPdfPDFDoc.h"
#include "app/CmdLineJob.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketFiles.h"

#include "../support/numbered_pdf.h"
#include "../support/pipe_at_open.h"
#include "../support/swapped_at_open.h"
#include "app_test_support.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifndef TS_TESSARIN_PROGRAM
#define TS_TESSARIN_PROGRAM ""
#endif
#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

namespace file_swapped_at_open_test {

namespace fs = std::filesystem;

// A one-page PDF that the PDF library opens.
std::string onePagePdf() {
    return testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
}

// Whether path (followed) names a named pipe now.
bool namesAPipe(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST(FileSwappedAtOpen, EveryReaderRefusesAPipeMetAtTheOpening) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("swapped-at-open-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "in.pdf") << "%PDF-1.4";
    const auto jobPaths = [&] {
        CmdLineJobPaths paths;
        paths.input = UFileSpecCore(ustring((root / "in.pdf").string()));
        paths.output = UFileSpecCore(ustring((root / "out.pdf").string()));
        return paths;
    };
    struct Reader {
        const char* name;
        const char* extension;
        std::string content; // a file the reader accepts
        // Empty when the file was read, else the reader's refusal.
        std::function<std::string(const UFileSpecCore&)> read;
        std::function<std::string(const std::string& path)> refusal;
    };
    const Reader readers[] = {
        {"the job's ticket", ".tsticket", R"({"destinations":{"identifier":"D"}})",
         [&](const UFileSpecCore& file) {
             CmdLineJobPaths paths = jobPaths();
             paths.ticket = file;
             return refusedJobPaths(paths);
         },
         [](const std::string& path) { return "cannot read the ticket file " + path; }},
        {"the job's check settings", ".mvs", R"({"checks":{}})",
         [&](const UFileSpecCore& file) {
             CmdLineJobPaths paths = jobPaths();
             paths.checkSettings = file;
             return refusedJobPaths(paths);
         },
         [](const std::string& path) { return "cannot read the check-settings file " + path; }},
        {"a ticket file", ".tsticket", R"({"destinations":{"identifier":"D"}})",
         [](const UFileSpecCore& file) {
             WTicketT ticket;
             switch (readTicketFileAt(file, ticket, true)) {
             case TicketFileRead::read:
                 return std::string();
             case TicketFileRead::cannotOpen:
                 return std::string("cannot open");
             case TicketFileRead::notTicket:
                 return std::string("no ticket");
             case TicketFileRead::tooLarge:
                 break;
             }
             return std::string("too large");
         },
         [](const std::string&) { return std::string("cannot open"); }},
        {"a check-settings profile", ".mvs", R"({"checks":{}})",
         [](const UFileSpecCore& file) {
             WMVS profile;
             return LocalProfileRepository::getProfile(file, profile) && !profile.empty()
                        ? std::string()
                        : std::string("not read");
         },
         [](const std::string&) { return std::string("not read"); }},
        {"the PDF reader", ".pdf", onePagePdf(),
         [](const UFileSpecCore& file) {
             try {
                 const auto document = std::make_shared<LPdfPDFDoc>();
                 return document->OpenDoc(file) ? std::string() : std::string("not opened");
             } catch (const std::exception&) {
                 return std::string("not opened");
             }
         },
         [](const std::string&) { return std::string("not opened"); }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        testsupport::expectPipeAtOpenRefused(
            root.string(), std::string("file") + reader.extension, reader.content,
            [&](const std::string& path) { return reader.read(UFileSpecCore{ustring(path)}); },
            reader.refusal);
    }
    fs::remove_all(root);
}

// The programs a user runs on a PDF, run as built with the shim preloaded:
// each ends, and with its error, instead of waiting on the pipe; the path
// names the pipe afterwards, so the program did open it. The time limit is
// a guard for a program that waits, far above what a refusal takes.
TEST(FileSwappedAtOpen, EveryProgramEndsWithItsErrorOnAPipeMetAtTheOpening) {
    ASSERT_FALSE(std::string(TS_TESSARIN_PROGRAM).empty()) << "the build names no program";
    const std::string samples = TS_SAMPLES_DIR;
    ASSERT_TRUE(apptest::exists(samples + "/sample.db")) << "the build makes the samples";
    apptest::Scratch scratch;
    struct Program {
        const char* name;
        std::function<std::vector<std::string>(const std::string& input, const std::string& home)>
            command;
        // A line of the program's output on the refusal.
        std::function<std::string(const std::string& input)> refusal;
        int exitCode;
    };
    std::vector<Program> programs = {
        {"tessarin -process",
         [&](const std::string& input, const std::string& home) {
             for (const char* folder : {"common", "appdata", "config", "color", "desktop", "tmp"})
                 scratch.folder(home + "/" + folder);
             const std::string root = scratch.file(home);
             scratch.write(home + "/common/Tessarin.ini", "DBPATH " + samples + "/sample.db\n");
             return std::vector<std::string>{"LC_ALL=C",
                                             "TMPDIR=" + root + "/tmp",
                                             "TS_COMMON_DATA_DIR=" + root + "/common",
                                             "TS_APPDATA_DIR=" + root + "/appdata",
                                             "XDG_CONFIG_HOME=" + root + "/config",
                                             "TS_COLOR_DIR=" + root + "/color",
                                             "TS_DESKTOP_DIR=" + root + "/desktop",
                                             TS_TESSARIN_PROGRAM,
                                             "-process",
                                             "-i",
                                             input,
                                             "-o",
                                             root + "/out.pdf",
                                             "-r",
                                             root + "/report.txt"};
         },
         [](const std::string&) { return std::string("The file does not exist or is a folder."); },
         255},
#ifdef TS_PDF_PREFLIGHT
        {"pdf-preflight",
         [](const std::string& input, const std::string&) {
             return std::vector<std::string>{"LC_ALL=C", TS_PDF_PREFLIGHT, input};
         },
         [](const std::string&) {
             return std::string("pdf-preflight: error: unreadable: cannot read the input file");
         },
         2},
#endif
    };
    int run = 0;
    for (const Program& program : programs) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (throughLink ? ", through a link" : ""));
            // Names below the scratch folder.
            const std::string name = "run" + std::to_string(run++);
            scratch.folder(name);
            const std::string file = scratch.write(name + "/ad.pdf", onePagePdf());
            const std::string path = throughLink ? scratch.file(name + "/link.pdf") : file;
            if (throughLink)
                ASSERT_EQ(::symlink(file.c_str(), path.c_str()), 0);
            const std::string refusal = program.refusal(path);
            const auto runOn = [&](const std::string& home, bool swapped) {
                scratch.folder(home);
                std::vector<std::string> argv = {"env"};
                if (swapped)
                    for (const std::string& entry : testsupport::pipeAtOpenEnvironment(path))
                        argv.push_back(entry);
                for (const std::string& word : program.command(path, home))
                    argv.push_back(word);
                pdfroundtrip::RunOptions options;
                options.timeLimit = std::chrono::minutes(2);
                options.endWithCaller = true;
                return pdfroundtrip::RunProgram(argv, options);
            };
            const pdfroundtrip::ProgramResult plain = runOn(name + "/plain", false);
            ASSERT_FALSE(plain.timedOut) << plain.output;
            EXPECT_EQ(plain.output.find(refusal), std::string::npos) << plain.output;
            EXPECT_FALSE(namesAPipe(path));

            const pdfroundtrip::ProgramResult swapped = runOn(name + "/swapped", true);
            EXPECT_FALSE(swapped.timedOut) << "waited on the pipe\n" << swapped.output;
            EXPECT_TRUE(namesAPipe(path)) << "the program did not open " << path;
            EXPECT_EQ(swapped.exitCode, program.exitCode) << swapped.output;
            EXPECT_NE(swapped.output.find(refusal), std::string::npos) << swapped.output;
        }
    }
}

} // namespace file_swapped_at_open_test
