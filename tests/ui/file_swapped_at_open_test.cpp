// The setup wizard's reader of files in a folder that the user names (the
// copy of a data folder) judges what it opened: a named pipe put in place of
// a file of the folder at the moment of opening fails the copy at once with
// the file named, and is never waited on (support/swapped_at_open.h). The
// copy leaves links out, so the file alone is checked.
#include "setupWizard/WizardPages.h"

#include "../support/swapped_at_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace ui_swapped_at_open_test {

namespace fs = std::filesystem;

TEST(FileSwappedAtOpen, TheDataFolderCopyRefusesAPipeMetAtTheOpening) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("wizard-swapped-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "source");
    fs::create_directories(root / "copy");
    testsupport::expectPipeAtOpenRefused(
        (root / "source").string(), "Tessarin_config.txt", "SYNCURL x\n",
        [&](const std::string&) {
            ustring failure;
            return copyFolderTree(UFileSpecCore(ustring((root / "source").string())),
                                  UFileSpecCore(ustring((root / "copy").string())), failure)
                       ? std::string()
                       : failure.str();
        },
        [](const std::string& path) { return "Cannot read " + path + ": not a regular file"; },
        false);
    fs::remove_all(root);
}

} // namespace ui_swapped_at_open_test
