// The configuration file: entries, comments, blocks, and which of the three
// copies wins.
#include "app/ConfigFile.h"
#include "app_fixture.h"
#include "tsdb/source/FileSync.h"

#include "../support/pipe_watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using apptest::AppWorld;
using apptest::readFile;

std::map<std::string, std::string> read(const std::string& text) {
    std::istringstream in(text);
    std::map<ustring, ustring> values;
    readConfigText(in, values);
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : values)
        out[key.str()] = value.str();
    return out;
}

TEST(ConfigFile, Entries) {
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string> values;
    };
    const Case cases[] = {
        {"leading blanks go, trailing blanks stay", "SYNCURL   a b  \n", {{"SYNCURL", "a b  "}}},
        {"value on the next line", "TIMEOUT\n30\n", {{"TIMEOUT", "30"}}},
        {"a comment where the value starts", "KEY # note\nOTHER x\n", {{"KEY", "OTHER x"}}},
        {"a sign inside a value", "KEY a # b\n", {{"KEY", "a # b"}}},
        {"block over lines",
         "QT_STYLE {\n QWidget {\n  color : red\n }\n}\n",
         {{"QT_STYLE", "{QWidget{color:red}}"}}},
        {"block on one line",
         "QT_STYLE { QWidget { color : red } }",
         {{"QT_STYLE", "{QWidget{color:red}}"}}},
        {"blanks in strings stay, escaped quotes do not end them",
         "K [ \"a b\" , \"c \\\" ] d\" ]\n",
         {{"K", "[\"a b\",\"c \\\" ] d\"]"}}},
        {"a block where a key is expected", "{ x }\nA 1\n", {{"A", "1"}}},
        {"the last of a key wins", "A 1\nA 2\n", {{"A", "2"}}},
        {"a key without value at the end", "A 1\nB", {{"A", "1"}}},
        {"an unclosed block runs to the end", "A { x y", {{"A", "{xy"}}},
        {"CR LF line ends", "A 1\r\nB 2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"bytes above 0x7F start a word of their own",
         "K \xc3\xa9t\xc3\xa9\n",
         {{"K", "\xc3\xa9t\xc3\xa9"}}},
        {"comment lines", "# A 1\n  # B 2\nC 3 # not a comment\n", {{"C", "3 # not a comment"}}},
        {"deep nesting costs nothing",
         std::string("K ") + std::string(100000, '[') + "x",
         {{"K", std::string(100000, '[') + "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.text), c.values);
    }
}

TEST(ConfigFile, LaterCopiesAndRegionalValuesWin) {
    AppWorld world;
    world.scratch.write("roaming/Tessarin_config.txt",
                        "SYNCURL http://roaming\nDEFAULT_REGION DE\nIMAGEURL http://i\n");
    world.scratch.write("data/Tessarin_config.txt", "SYNCURL http://data\nTIMEOUT 9\n");
    reloadConfiguration();
    EXPECT_EQ(getConfigValue("SYNCURL").str(), "http://data");
    EXPECT_EQ(getConfigValue("IMAGEURL").str(), "http://i");
    EXPECT_EQ(getConfigValue("TIMEOUT").str(), "9");

    world.scratch.write("data/Tessarin_config.txt", "SYNCURL_DE http://de\nSYNCURL http://data\n");
    reloadConfiguration();
    EXPECT_EQ(getConfigValue("SYNCURL").str(), "http://de");
    EXPECT_EQ(getConfigValue("TIMEOUT").str(), ""); // gone with the file's old content
}

TEST(ConfigFile, TheDataFolderFollowsTheDatabase) {
    AppWorld world;
    world.scratch.folder("db");
    world.scratch.write("db/Tessarin_config.txt", "MDSCHEMA fromdb.mdschema\n");
    world.scratch.write("data/Tessarin_config.txt", "MDSCHEMA default.mdschema\n");
    reloadConfiguration();
    EXPECT_EQ(getConfigValue("MDSCHEMA").str(), "default.mdschema");
    // The application reads the configuration again when the database moves.
    world.start();
    TSPreferences::instance().setValue("DatabaseSpec", world.scratch.file("db/shared.db").c_str());
    EXPECT_EQ(getConfigValue("MDSCHEMA").str(), "fromdb.mdschema");
}

// The roaming copy is rewritten in key order, one "key TAB value" line per
// entry, the written key last; readers see the new value after a reload.
TEST(ConfigFile, WritingRewritesTheRoamingCopy) {
    AppWorld world;
    world.scratch.write("roaming/Tessarin_config.txt", "# a comment\nB x\n\nA y\nUI_LANGUAGE en\n");
    reloadConfiguration();
    ASSERT_EQ(getConfigValue("UI_LANGUAGE").str(), "en");
    ASSERT_TRUE(setUILanguage("de"));
    EXPECT_EQ(readFile(world.scratch.file("roaming/Tessarin_config.txt")),
              "A\ty\nB\tx\nUI_LANGUAGE\tde\n");
    EXPECT_EQ(getConfigValue("UI_LANGUAGE").str(), "en"); // until the cache is reset
    reloadConfiguration();
    EXPECT_EQ(getConfigValue("UI_LANGUAGE").str(), "de");

    // The value in force, from any copy, writes nothing.
    world.scratch.write("data/Tessarin_config.txt", "DEFAULT_REGION EU\n");
    reloadConfiguration();
    ASSERT_TRUE(setDefaultRegion("EU"));
    EXPECT_EQ(readFile(world.scratch.file("roaming/Tessarin_config.txt")),
              "A\ty\nB\tx\nUI_LANGUAGE\tde\n");
    // An empty value removes the key.
    ASSERT_TRUE(writeConfigValue("A", ""));
    EXPECT_EQ(readFile(world.scratch.file("roaming/Tessarin_config.txt")),
              "B\tx\nUI_LANGUAGE\tde\n");
}

// The new copy is on the disk before it takes the old one's place: its
// data and the folder's entries are flushed before the rename, and the
// folder once more after it, so a crash leaves one whole copy.
TEST(ConfigFile, TheNewCopyReachesTheDiskBeforeItReplacesTheOld) {
    AppWorld world;
    world.scratch.write("roaming/Tessarin_config.txt", "A y\n");
    reloadConfiguration();
    const std::string target = world.scratch.file("roaming/Tessarin_config.txt");
    std::vector<std::string> flushed; // each path, and whether the rename was done
    tsdb::setSyncObserver([&](const std::string& path) {
        const bool renamed = readFile(target).find("UI_LANGUAGE") != std::string::npos;
        flushed.push_back(std::filesystem::path(path).lexically_normal().string() +
                          (renamed ? " after" : " before"));
    });
    const bool written = setUILanguage("de");
    tsdb::setSyncObserver(nullptr);
    ASSERT_TRUE(written);
    const std::string folder = std::filesystem::path(world.scratch.file("roaming")).string();
    EXPECT_EQ(flushed,
              (std::vector<std::string>{target + ".tmp." + std::to_string(::getpid()) + " before",
                                        folder + " before", folder + " after"}));
    EXPECT_EQ(readFile(target), "A\ty\nUI_LANGUAGE\tde\n");
}

TEST(ConfigFile, AWriteThatCannotReplaceTheFileFailsAndKeepsIt) {
    AppWorld world;
    world.scratch.folder("roaming/Tessarin_config.txt"); // a folder where the file belongs
    reloadConfiguration();
    EXPECT_FALSE(setUILanguage("fr"));
    EXPECT_TRUE(std::filesystem::is_directory(world.scratch.file("roaming/Tessarin_config.txt")));
    for (const auto& entry : std::filesystem::directory_iterator(world.scratch.file("roaming")))
        EXPECT_EQ(entry.path().filename(), "Tessarin_config.txt"); // no temporary left
}

// A roaming copy that cannot be read whole is never replaced by one holding
// only the written key: the write fails and the copy stays as it was.
TEST(ConfigFile, AWriteNeverReplacesACopyNotReadWhole) {
    const std::string big = "SYNCURL http://sync\nTXURL http://tx\n# " +
                            std::string(1100 * 1000, 'c') + "\nUI_LANGUAGE en\n";
    struct Case {
        const char* what;
        std::string content; // empty: a named pipe
    };
    const Case cases[] = {
        {"a copy over 1 MiB", big},
        {"a named pipe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppWorld world;
        const std::string roaming = world.scratch.file("roaming/Tessarin_config.txt");
        world.scratch.folder("roaming");
        if (c.content.empty())
            ASSERT_TRUE(testsupport::makePipe(roaming));
        else
            world.scratch.write("roaming/Tessarin_config.txt", c.content);
        reloadConfiguration();
        bool written = true;
        EXPECT_TRUE(testsupport::returnsWithin(std::chrono::seconds(2), roaming,
                                               [&] { written = setUILanguage("de"); }));
        EXPECT_FALSE(written);
        if (c.content.empty())
            EXPECT_FALSE(std::filesystem::is_regular_file(roaming)) << "the pipe was replaced";
        else
            EXPECT_TRUE(readFile(roaming) == c.content) << "the copy was replaced";
        for (const auto& entry : std::filesystem::directory_iterator(world.scratch.file("roaming")))
            EXPECT_EQ(entry.path().filename(), "Tessarin_config.txt"); // no temporary left
    }
}

TEST(ConfigFile, TheCacheLoadsOnFirstReadAndFilesOverOneMebibyteAreNotRead) {
    AppWorld world;
    reloadConfiguration();
    EXPECT_EQ(getConfigValue("SYNCURL").str(), "");
    // Nothing was found, so the next read looks again.
    world.scratch.write("roaming/Tessarin_config.txt", "SYNCURL http://late\n");
    EXPECT_EQ(getConfigValue("SYNCURL").str(), "http://late");

    std::string big = "TIMEOUT 7\n";
    big += "PAD " + std::string((1 << 20), 'x') + "\n";
    world.scratch.write("data/Tessarin_config.txt", big);
    reloadConfiguration();
    EXPECT_EQ(getConfigValue("TIMEOUT").str(), "");
    EXPECT_EQ(getConfigValue("SYNCURL").str(), "http://late");
}

} // namespace
