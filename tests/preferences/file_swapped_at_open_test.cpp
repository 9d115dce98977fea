// The preferences' reader of files that the user names (the profiles of the
// custom profile folder, sorted by their header) judges what it opened: a
// named pipe put in place of a profile at the moment of opening is left out
// at once and never waited on (support/swapped_at_open.h). The folder's
// links are left out by the listing, so the file alone is checked.
#include "preferences/EditorBridge.h"

#include "../support/log_sink_guard.h"
#include "../support/swapped_at_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

namespace preferences_swapped_at_open_test {

namespace fs = std::filesystem;

TEST(FileSwappedAtOpen, TheCustomProfilesRefuseAPipeMetAtTheOpening) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("preferences-swapped-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // A profile header that names the RGB colour space (bytes 16 to 19).
    std::string header(128, '\0');
    header.replace(16, 4, "RGB ");
    std::ostringstream lines;
    testsupport::LogSinkGuard guard(&lines); // no CMYK profile: logged
    testsupport::expectPipeAtOpenRefused(
        root.string(), "mine.icc", header,
        [&](const std::string&) {
            WorkingProfileSources sources;
            sources.customFolder = UFileSpecCore(ustring(root.string()));
            const std::string json = workingProfilesJson("", sources).toStdString();
            return json == R"([["mine.icc"],[],[]])" ? std::string() : json;
        },
        [](const std::string&) { return std::string("[[],[],[]]"); }, false);
    fs::remove_all(root);
}

} // namespace preferences_swapped_at_open_test
