// The soft proof's reader of a file that the user names (the monitor
// profile of the preferences) judges what it opened: a named pipe put in
// place of the file at the moment of opening, also behind a link, gives no
// calibration date at once and is never waited on
// (support/swapped_at_open.h).
#include "softproof_fixtures.h"
#include "softproofing/MonitorProfile.h"

#include "../support/swapped_at_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace softproof_swapped_at_open_test {

namespace fs = std::filesystem;

TEST(FileSwappedAtOpen, TheMonitorProfileRefusesAPipeMetAtTheOpening) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("softproof-swapped-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const QByteArray dated = softprooftest::fixture("dated.icc");
    ASSERT_FALSE(dated.isEmpty());
    testsupport::expectPipeAtOpenRefused(
        root.string(), "monitor.icc", dated.toStdString(),
        [](const std::string& path) {
            softprooftest::MonitorProfilePreference preference(QString::fromStdString(path));
            return monitorCalibrationDate(0).is_null() ? std::string("no date") : std::string();
        },
        [](const std::string&) { return std::string("no date"); });
    fs::remove_all(root);
}

} // namespace softproof_swapped_at_open_test
