// The readers of files that the user names (the -process job's ticket and
// check settings, a ticket file, a check-settings profile) judge what they
// opened, not what they looked at before: a named pipe put in place of the
// file at the moment of opening is refused at once with the reader's own
// error and never waited on, whether the path is the file or a link to it.
// The pipe comes through open_regular_file's test hook (pipe_at_open.h), so
// every row meets it; the same file read without it is accepted, so the
// refusal is the pipe's. (The ticket editor's reader has its row in
// ticketeditor_tests, its own binary.)
#include "app/CmdLineJob.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketFiles.h"

#include "../support/pipe_at_open.h"
#include "../support/pipe_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace file_swapped_at_open_test {

namespace fs = std::filesystem;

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
    };
    for (const Reader& reader : readers) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(reader.name) + (throughLink ? ", through a link" : ""));
            const std::string file = (root / (std::string("file") + reader.extension)).string();
            const std::string path =
                throughLink ? (root / (std::string("link") + reader.extension)).string() : file;
            std::ofstream(file, std::ios::binary | std::ios::trunc) << reader.content;
            if (throughLink)
                fs::create_symlink(file, path);
            const UFileSpecCore spec{ustring(path)};
            ASSERT_EQ(reader.read(spec), "");

            std::string refused;
            {
                testsupport::PipeAtOpen swap(path);
                EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(20), path, [&] {
                    refused = reader.read(spec);
                })) << "waited on the pipe";
                ASSERT_TRUE(swap.swapped()) << "not opened through open_regular_file";
                ASSERT_TRUE(swap.swapWorked());
            }
            EXPECT_EQ(refused, reader.refusal(path));
            fs::remove(path);
            fs::remove(file);
        }
    }
    fs::remove_all(root);
}

} // namespace file_swapped_at_open_test
