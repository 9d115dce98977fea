// The destination editor's readers of files that the user names (the
// operator table of the preferences) judge what they opened: a named pipe
// put in place of the file at the moment of opening, also behind a link,
// is refused at once and never waited on (support/swapped_at_open.h). The
// ticket files' reader has its case in LookupViewTest.
#include "ticketEditor/FFTicketChoices.h"

#include "../support/swapped_at_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace editor_swapped_at_open_test {

namespace fs = std::filesystem;

TEST(FileSwappedAtOpen, EveryEditorReaderRefusesAPipeMetAtTheOpening) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("editor-swapped-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    struct Reader {
        const char* name;
        const char* file;
        std::string content; // a file the reader accepts
        // Empty when the file was read, else the reader's refusal.
        std::function<std::string(const std::string&)> read;
        std::string refusal;
    };
    const Reader readers[] = {
        {"the operator table", "operators.txt", "Anna\nBert\n",
         [](const std::string& path) {
             const OperatorTable table = readOperatorTable(UFileSpecCore(path.c_str()));
             if (!table.problem.isEmpty())
                 return table.problem.toStdString();
             return table.names.empty() ? std::string("no names") : std::string();
         },
         "no names"},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        testsupport::expectPipeAtOpenRefused(root.string(), reader.file, reader.content,
                                             reader.read,
                                             [&](const std::string&) { return reader.refusal; });
    }
    fs::remove_all(root);
}

} // namespace editor_swapped_at_open_test
