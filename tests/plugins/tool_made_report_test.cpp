// The placed-graphics report over files made by the usual image tools and a
// few written by tests/data/plugins/make_reports.py: every item's colour
// mode, size, resolution, ICC profile and EPS facts equal what exiftool (or
// the script, for what exiftool does not read) states for the same file; and
// the analysis model's reader of the report takes the same values into its
// placed graphics.
#include "../Analyse/placed_checks_fake.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/PlacedGraphicsReader.h"
#include "plugins/FillPluginReport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One line of expected.tsv. The first five columns stay text and are compared as strings, so size
// and res must be spelled exactly as pair() prints them; the sixth column is split into facts,
// keyed by name.
struct Row {
    std::string file, format, cs, size, res;
    std::map<std::string, std::string> facts;
};

// The script's files, expected rows and the report read from its layout,
// made once for the test binary.
class ToolMadeFiles {
  public:
    // The function-local static is built on the first call, so the script runs once and both tests
    // read the same const object. Its destructor runs at program exit, so the files outlive the
    // tests. A test must check error before it uses rows or report.
    static const ToolMadeFiles& Get() {
        static const ToolMadeFiles files;
        return files;
    }
    // Profiles named by the report are unlinked one by one, because removing folder_ covers only
    // what lies beneath it.
    ~ToolMadeFiles() {
        for (const std::string& profile : profiles_)
            ::unlink(profile.c_str());
        fs::remove_all(folder_);
    }

    // Empty when the constructor got to its end. It carries the failure to the tests because
    // gtest's ASSERT macros cannot be used in a constructor; when it is set, rows may be partial
    // and report has not been filled.
    std::string error;
    std::vector<Row> rows;
    umessage report;

  private:
    // The process id in the folder name keeps test binaries running at the same time apart.
    ToolMadeFiles()
        : folder_(fs::temp_directory_path() / ("tool-report-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left, so old files cannot mix
        // with the new ones.
        fs::remove_all(folder_);
        const std::string command = "/usr/bin/python3 " TS_TEST_DATA_DIR
                                    "/plugins/make_reports.py '" +
                                    folder_.string() + "'";
        if (std::system(command.c_str()) != 0) {
            error = "failed: " + command;
            return;
        }
        std::ifstream table(folder_ / "expected.tsv");
        for (std::string line; std::getline(table, line);) {
            std::vector<std::string> columns;
            std::istringstream fields(line);
            for (std::string column; std::getline(fields, column, '\t');)
                columns.push_back(column);
            // getline yields no field after a trailing tab, so a row whose last column is empty
            // counts five columns and is rejected. Each row therefore needs some text in its facts
            // column.
            if (columns.size() != 6) {
                error = "bad row: " + line;
                return;
            }
            Row row{columns[0], columns[1], columns[2], columns[3], columns[4], {}};
            std::istringstream words(columns[5]);
            // Words are split at whitespace, so a fact's value cannot contain a space. Only the
            // first '=' separates: "icc=a=b" gives the name "icc" and the value "a=b". A word
            // without '=' is ignored, and a repeated name keeps its last value.
            for (std::string word; words >> word;) {
                const std::size_t equals = word.find('=');
                if (equals != std::string::npos)
                    row.facts[word.substr(0, equals)] = word.substr(equals + 1);
            }
            rows.push_back(row);
        }
        std::ifstream layout(folder_ / "layout.ks", std::ios::binary);
        fillPluginReport(layout, report);
        std::uint64_t count = 0;
        const umessage structure = report.get_message("structure");
        structure.value_count("pageItems", count);
        // Remembers the profile paths the report names, so that the destructor can delete those
        // files.
        for (std::uint64_t i = 0; i < count; ++i) {
            const ustring profile = structure.message_at("pageItems", i).string_value("iccPath");
            if (!profile.empty())
                profiles_.push_back(profile.str());
        }
    }

    fs::path folder_;
    std::vector<std::string> profiles_;
};

// Renders both numbers of a pair as text in the table's spelling: whole numbers for originalSize,
// three decimals for anything else. A resolution of 300 by 150 becomes "300.000 150.000".
std::string pair(const umessage& item, const char* name) {
    char text[64];
    if (std::string(name) == "originalSize")
        std::snprintf(text, sizeof text, "%d %d", item.int_or(name, 0, -1),
                      item.int_or(name, 1, -1));
    else
        std::snprintf(text, sizeof text, "%.3f %.3f", item.double_or(name, 0, -1),
                      item.double_or(name, 1, -1));
    return text;
}

// A file that cannot be opened gives an empty string, not an error, so callers have to check for
// that themselves.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ToolMadeReport, ItemsMatchExiftool) {
    const ToolMadeFiles& made = ToolMadeFiles::Get();
    ASSERT_EQ(made.error, "");
    ASSERT_FALSE(made.rows.empty());
    const umessage structure = made.report.get_message("structure");
    std::uint64_t count = 0;
    ASSERT_TRUE(structure.value_count("pageItems", count));
    // Items and rows are matched by index below, so the counts must agree first and the script
    // must write its rows in the layout's order.
    ASSERT_EQ(count, made.rows.size());
    std::set<std::string> formats;
    for (std::size_t i = 0; i < made.rows.size(); ++i) {
        const Row& want = made.rows[i];
        SCOPED_TRACE(want.file);
        formats.insert(want.format);
        const umessage item = structure.message_at("pageItems", i);
        EXPECT_EQ(item.string_value("file").str(), want.file);
        EXPECT_EQ(item.string_value("gformat").str(), want.format);
        EXPECT_EQ(item.string_value("CS").str(), want.cs);
        EXPECT_EQ(pair(item, "originalSize"), want.size);
        EXPECT_EQ(pair(item, "originalRes"), want.res);
        for (const auto& [name, value] : want.facts) {
            // Declared afresh for each fact, so the value read for "spot" cannot carry over into
            // "pscm".
            bool flag = false;
            if (name == "icc") {
                const std::string profile = item.string_value("iccPath").str();
                if (value == "none") {
                    EXPECT_EQ(profile, "");
                } else {
                    ASSERT_NE(profile, "");
                    const std::string bytes = fileBytes(value);
                    // Without this, two unreadable files would compare as equal.
                    EXPECT_FALSE(bytes.empty());
                    // Compared inside EXPECT_TRUE so that a failure prints the two paths instead
                    // of the binary contents.
                    EXPECT_TRUE(fileBytes(profile) == bytes)
                        << profile << " differs from " << value;
                }
            } else if (name == "style") {
                EXPECT_EQ(item.string_value("epsStyle").str(), value);
            } else if (name == "spot") {
                item.get_bool("containsSpot", 0, flag);
                EXPECT_EQ(flag ? "1" : "0", value);
            } else if (name == "pscm") {
                item.get_bool("PSCMUsed", 0, flag);
                EXPECT_EQ(flag ? "1" : "0", value);
            } else {
                // A fact the script adds without a branch here fails the test instead of going
                // unchecked.
                ADD_FAILURE() << "unknown fact " << name;
            }
        }
    }
    // Catches a format dropped from the script's files, which the row-by-row comparison would not
    // notice.
    EXPECT_EQ(formats, (std::set<std::string>{"BMP", "EPS", "JPEG", "PSD", "SCT", "TIFF"}));
}

// The colour problem the reader raises for a graphic's colour mode.
const char* colourKey(const std::string& cs) {
    if (cs == "DeviceGray")
        return "PlacedGraphicIsGrayscale";
    if (cs == "DeviceRGB")
        return "PlacedGraphicIsRGB";
    if (cs == "DeviceCMYK")
        return "PlacedGraphicIsCMYK";
    if (cs == "Lab")
        return "PlacedGraphicIsLab";
    // Any other mode expects neither a colour problem nor a colour space in the model.
    return nullptr;
}

TEST(ToolMadeReport, PlacedGraphicsReaderTakesTheSameFacts) {
    const ToolMadeFiles& made = ToolMadeFiles::Get();
    ASSERT_EQ(made.error, "");
    ASSERT_FALSE(made.rows.empty());
    placedtest::FakeChecks checks;  // every check enabled
    checks.structure.pageCount = 2; // the layout places everything on page 1
    PlacedGraphicsReader reader(checks, made.report);
    reader.Read();
    EXPECT_EQ(reader.WarningCount(), 0u);
    ASSERT_EQ(checks.structure.pageItems.size(), made.rows.size());
    for (std::size_t i = 0; i < made.rows.size(); ++i) {
        const Row& want = made.rows[i];
        SCOPED_TRACE(want.file);
        // The downcast below is only valid for this kind, so a mismatch has to end the test here.
        ASSERT_EQ(checks.structure.pageItems[i]->kind, kItemPlacedGraphic);
        const auto& graphic = static_cast<const BPlacedGraphic&>(*checks.structure.pageItems[i]);
        EXPECT_EQ(graphic.File().str(), want.file);
        EXPECT_EQ(graphic.GraphicFormat().str(), want.format);
        EXPECT_EQ(graphic.ColourSpaceName().str(), want.cs);
        EXPECT_EQ(pair(graphic.entry, "originalSize"), want.size);
        EXPECT_EQ(pair(graphic.entry, "originalRes"), want.res);

        // The model's colour space and the colour problem follow the mode;
        // the resolution checked is the lower of the two, and only a
        // resolution the file states is checked.
        const char* wantColour = colourKey(want.cs);
        EXPECT_EQ(graphic.colourSpace != nullptr, wantColour != nullptr);
        std::vector<std::string> colours;
        std::vector<std::string> resolutions;
        for (const placedtest::FakeChecks::Call& call : checks.calls) {
            // The fake records the calls for all items in one list, so they are told apart by the
            // graphic's address.
            if (call.item != &graphic)
                continue;
            if (colourKey("DeviceGray") == call.key || colourKey("DeviceRGB") == call.key ||
                colourKey("DeviceCMYK") == call.key || colourKey("Lab") == call.key)
                colours.push_back(call.key);
            if (call.what == "resolution") {
                char number[32];
                std::snprintf(number, sizeof number, "%.3f", call.resolution);
                resolutions.push_back(number);
            }
        }
        // Whole lists are compared, so a problem raised twice fails just as a missing one does.
        EXPECT_EQ(colours,
                  wantColour ? std::vector<std::string>{wantColour} : std::vector<std::string>{});
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(want.res.c_str(), "%lf %lf", &x, &y), 2);
        std::vector<std::string> wantResolutions;
        // "300.000 150.000" expects the single entry "150.000"; if either number is zero or
        // negative, no resolution check is expected at all.
        if (x > 0 && y > 0) {
            char number[32];
            std::snprintf(number, sizeof number, "%.3f", std::min(x, y));
            wantResolutions.push_back(number);
        }
        EXPECT_EQ(resolutions, wantResolutions);
    }
}

} // namespace
