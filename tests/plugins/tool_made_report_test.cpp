// The placed-graphics report over files made by the usual image tools
// (tests/data/plugins/make_reports.py): every item's colour mode, size and
// resolution equal what exiftool reads from the same file.
#include "plugins/FillPluginReport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string twoReals(const umessage& item, const char* name, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, item.double_or(name, 0, -1),
                  item.double_or(name, 1, -1));
    return text;
}

TEST(ToolMadeReport, ItemsMatchExiftool) {
    const fs::path folder =
        fs::temp_directory_path() / ("tool-report-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const std::string command =
        "/usr/bin/python3 " TS_TEST_DATA_DIR "/plugins/make_reports.py '" + folder.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::vector<std::string>> expected;
    std::ifstream table(folder / "expected.tsv");
    for (std::string line; std::getline(table, line);) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string column; std::getline(fields, column, '\t');)
            columns.push_back(column);
        ASSERT_EQ(columns.size(), 5u) << line;
        expected.push_back(columns);
    }
    ASSERT_FALSE(expected.empty());

    std::ifstream layout(folder / "layout.ks", std::ios::binary);
    umessage report;
    fillPluginReport(layout, report);
    const umessage structure = report.get_message("structure");
    std::uint64_t count = 0;
    ASSERT_TRUE(structure.value_count("pageItems", count));
    ASSERT_EQ(count, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::vector<std::string>& want = expected[i];
        SCOPED_TRACE(want[0]);
        const umessage item = structure.message_at("pageItems", i);
        EXPECT_EQ(item.string_value("file").str(), want[0]);
        EXPECT_EQ(item.string_value("gformat").str(), want[1]);
        EXPECT_EQ(item.string_value("CS").str(), want[2]);
        EXPECT_EQ(std::to_string(item.int_or("originalSize", 0, -1)) + " " +
                      std::to_string(item.int_or("originalSize", 1, -1)),
                  want[3]);
        EXPECT_EQ(twoReals(item, "originalRes", "%.3f %.3f"), want[4]);
        const ustring profile = item.string_value("iccPath");
        if (!profile.empty())
            ::unlink(profile.str().c_str());
    }
    fs::remove_all(folder);
}

} // namespace
