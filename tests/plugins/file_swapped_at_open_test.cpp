// The plug-in installer's reader of a file that another program's settings
// name (the layout program whose kind, 32 or 64 bits, the installer reads
// from its header) judges what it opened: a named pipe put in place of the
// file at the moment of opening, also behind a link, is taken as no 64-bit
// program at once and never waited on (support/swapped_at_open.h). The
// normaliser program's case is in NormaliserDriverTest.
#include "plugins/InstallPlugins.h"

#include "../support/swapped_at_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace plugins_swapped_at_open_test {

namespace fs = std::filesystem;

TEST(FileSwappedAtOpen, TheHostProgramsHeaderRefusesAPipeMetAtTheOpening) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("plugins-swapped-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // The start of a 64-bit ELF header: the class byte is 2.
    const std::string header("\x7f"
                             "ELF\x02\x01\x01",
                             7);
    testsupport::expectPipeAtOpenRefused(
        root.string(), "host", header,
        [](const std::string& path) {
            return InstallPlugins::isSixtyFourBitExecutable(UFileSpecCore(ustring(path)))
                       ? std::string()
                       : std::string("not 64-bit");
        },
        [](const std::string&) { return std::string("not 64-bit"); });
    fs::remove_all(root);
}

} // namespace plugins_swapped_at_open_test
