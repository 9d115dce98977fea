// The glyph-name table written at build time from fontTools, against the
// Adobe Glyph List that Ghostscript carries (gs_agl.ps).
#include "Outlining/GlyphNameToUnicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

// Ghostscript's list: "/name 16#XXXX" lines of its AdobeGlyphList
// dictionary (names with several code points are arrays and left out).
std::map<std::string, uint16_t> GhostscriptGlyphList() {
    std::map<std::string, uint16_t> names;
    std::error_code error;
    // With the error code passed in, a missing directory yields an empty loop instead of an
    // exception, so the caller gets an empty map.
    for (const auto& version :
         std::filesystem::directory_iterator("/usr/share/ghostscript", error)) {
        const std::filesystem::path file = version.path() / "Resource/Init/gs_agl.ps";
        std::ifstream in(file);
        if (!in)
            continue;
        // One to four hex digits always fit uint16_t. For example, "/Euro 16#20AC" gives the name
        // "Euro" and the value 0x20AC.
        const std::regex entry(R"(/([A-Za-z0-9_.]+)\s+16#([0-9A-Fa-f]{1,4}))");
        bool inList = false;
        std::string line;
        while (std::getline(in, line)) {
            // rfind with position 0 tests only the start of the line, so a mention of the name
            // further along does not open the list.
            if (line.rfind("/AdobeGlyphList", 0) == 0) {
                inList = true;
                continue;
            }
            if (inList && line.find(".dicttomark") != std::string::npos)
                break;
            std::smatch m;
            // regex_match must cover the whole line, so indentation or trailing blanks would
            // otherwise make a valid entry fail.
            const std::string trimmed = std::regex_replace(line, std::regex(R"(^\s+|\s+$)"), "");
            if (inList && std::regex_match(trimmed, m, entry))
                names[m[1]] = uint16_t(std::stoul(m[2], nullptr, 16));
        }
        // Reached only once a file has been opened and read: one installed version is used, and
        // lists of several versions are never merged.
        break;
    }
    return names;
}

} // namespace

TEST(GlyphNames, TableEqualsGhostscriptsGlyphList) {
    const std::map<std::string, uint16_t> expected = GhostscriptGlyphList();
    // Stops here when the list is absent or barely parsed, so the comparison below never runs
    // against a near-empty map.
    ASSERT_GT(expected.size(), 4000u)
        << "gs_agl.ps under /usr/share/ghostscript is missing (libgs-common)";
    // Keyed by name, so a repeated name overwrites its earlier entry and leaves the map smaller
    // than kGlyphNameCount.
    std::map<std::string, uint16_t> table;
    for (size_t i = 0; i < UTSGlyphNames::kGlyphNameCount; ++i)
        table[UTSGlyphNames::kGlyphNames[i].name] = UTSGlyphNames::kGlyphNames[i].unicode;
    EXPECT_EQ(table.size(), UTSGlyphNames::kGlyphNameCount) << "a name twice";
    EXPECT_EQ(table, expected);
    // Sorted by bytes, which the lookup's binary search needs.
    for (size_t i = 1; i < UTSGlyphNames::kGlyphNameCount; ++i)
        ASSERT_LT(std::string_view(UTSGlyphNames::kGlyphNames[i - 1].name),
                  std::string_view(UTSGlyphNames::kGlyphNames[i].name));
}

TEST(GlyphNames, LookupByExactName) {
    // Case matters: "Adieresis" is 0xC4 and "adieresis" 0xE4. A suffix such as ".sc" is not
    // stripped to find the base name.
    const struct {
        const char* name;
        bool found;
        uint16_t unicode;
    } cases[] = {
        {"A", true, 0x41},
        {"Adieresis", true, 0xC4},
        {"Euro", true, 0x20AC},
        {"zcaron", true, 0x017E},
        {"afii10017", true, 0x0410},
        {"uni0041", false, 0}, // not parsed
        {"a", true, 0x61},
        {"adieresis", true, 0xE4},
        {"Adieresis.sc", false, 0},
        {"", false, 0},
        {"dalethatafpatah", false, 0}, // two code points
    };
    for (const auto& c : cases) {
        uint16_t value = 0;
        EXPECT_EQ(UTSGlyphNames::GlyphNameToUnicode(c.name, value), c.found) << c.name;
        // For names not found only the return value is checked; what the lookup leaves in value is
        // not.
        if (c.found)
            EXPECT_EQ(value, c.unicode) << c.name;
    }
}
