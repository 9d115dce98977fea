// The one-time ini file: how its lines read, which one key is taken over,
// and that the file is gone afterwards.
#include "app/IniFile.h"
#include "app_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using apptest::AppWorld;

// Covers the ini reader at three depths: parseIniText on plain strings, a whole program start that
// turns one key into a preference, and takeIniFile on a file on disk. The first two tests walk
// tables of cases, and the trace names the row in a failure message. In the start test the file
// must be written before the world starts, because the start consumes and deletes it.
TEST(IniFile, LineRules) {
    struct Case {
        const char* name;
        const char* text;
        std::map<std::string, std::string> values;
    };
    const Case cases[] = {
        {"key and trimmed value", "  UOM \t mm  \r\n", {{"UOM", "mm"}}},
        {"inner blanks stay", "ACCEPTFOLDER /a b  c \n", {{"ACCEPTFOLDER", "/a b  c"}}},
        {"tab separates", "\tDBPATH\t/x.db", {{"DBPATH", "/x.db"}}},
        {"comment even with a key after the sign", "# DBPATH /x\n#DBPATH /y", {}},
        {"key without value", "UOM\nUOM   \n", {}},
        {"first occurrence counts", "UOM pt\nUOM cm\n", {{"UOM", "pt"}}},
        {"empty text", "", {}},
        {"no line end at the end", "A 1\nB 2", {{"A", "1"}, {"B", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> got;
        for (const auto& [key, value] : parseIniText(c.text))
            got[key.str()] = value.str();
        // Comparing whole maps makes a surplus key fail as surely as a missing or wrong one.
        EXPECT_EQ(got, c.values);
    }
}

// init takes the first present of DBPATH, ACCEPTFOLDER, UOM, DIRECTTOPDF,
// drops the rest and deletes the file.
TEST(IniFile, OneKeyIsTakenOverAndTheFileGoes) {
    struct Case {
        const char* name;
        const char* text;
        const char* databaseSpec;
        const char* acceptFolder;
        const char* units;
        // The value is a bit mask printed as a signed number: -1 has every bit set, and clearing
        // the bit worth 256 gives -1 - 256 = -257.
        const char* privileges;
    };
    // Rows with several keys give the losing ones values other than the expected defaults, so a
    // key wrongly kept would show: "UOM in" must still end as "mm".
    const Case cases[] = {
        {"accept folder before units", "ACCEPTFOLDER /out\nUOM in\n", "", "/out", "mm", "-1"},
        {"database path wins over earlier lines", "UOM pt\nACCEPTFOLDER /out\nDBPATH /db/x.db\n",
         "/db/x.db", "", "mm", "-1"},
        {"units", "UOM cm\nDIRECTTOPDF true\n", "", "", "cm", "-1"},
        {"direct to PDF clears the export bit", "DIRECTTOPDF true\n", "", "", "mm", "-257"},
        {"direct to PDF with 1", "DIRECTTOPDF 1\n", "", "", "mm", "-257"},
        {"direct to PDF with another value", "DIRECTTOPDF yes\n", "", "", "mm", "-1"},
        {"comments and empty values", "# DBPATH /x\nDBPATH\nUOM  pt \n", "", "", "pt", "-1"},
        {"unknown keys only", "OTHER 1\n", "", "", "mm", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppWorld world;
        world.scratch.write("common/Tessarin.ini", c.text);
        world.start();
        EXPECT_EQ(AppWorld::preference("DatabaseSpec").str(), c.databaseSpec);
        EXPECT_EQ(AppWorld::preference("AcceptFolder").str(), c.acceptFolder);
        EXPECT_EQ(AppWorld::preference("UserUnits").str(), c.units);
        EXPECT_EQ(AppWorld::preference("private1").str(), c.privileges);
        // Checked for every row, so the file must go even when no key in it was usable.
        EXPECT_FALSE(apptest::exists(world.iniPath()));
    }
}

TEST(IniFile, AnOversizedFileIsRefusedAndStillDeleted) {
    apptest::Scratch scratch;
    std::string text = "UOM cm\n";
    // Keeps the valid first line and pads with '#' to one byte over the limit, so the empty result
    // below comes from the size and not from a lack of keys.
    text.resize(kIniFileLimit + 1, '#');
    const std::string path = scratch.write("Tessarin.ini", text);
    EXPECT_TRUE(takeIniFile(UFileSpecCore(path.c_str())).empty());
    EXPECT_FALSE(apptest::exists(path));
    EXPECT_TRUE(takeIniFile(UFileSpecCore(path.c_str())).empty()); // missing: no error
}

} // namespace
