// The editor page's bridge and the files behind the editor: the page's
// string tables, the working-space lists, the script of shipped profiles,
// the page's catalogue, and saving and deleting user profiles.
#include "preferences/EditorBridge.h"
#include "preferences/ProfileEditor.h"

#include "log_sink_guard.h"

#include "Checks/CheckIdentifiers.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bridgetest {

// A temporary folder that lives as long as the object. Tests put their input files below it and
// pass them on as file specifications.
struct Scratch {
    fs::path root;
    Scratch() {
        // mkdtemp writes the unique name over the six X characters, so it needs a writable string.
        // The pointer it returns lies in that string and is copied into root before the string
        // goes.
        std::string pattern = (fs::temp_directory_path() / "prefs-bridge-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        // The overload with an error code reports a failure instead of throwing, which a
        // destructor must not do. Symbolic links are removed as links, so what they point to
        // outside the folder stays.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path write(const std::string& relative, const std::string& bytes) const {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // This builds a path and creates nothing, so a test can also name a file that does not exist.
    // An empty name gives the folder itself.
    UFileSpecCore fileAt(const std::string& relative) const {
        return UFileSpecCore(ustring((root / relative).string()));
    }
};

// Builds the 128-byte header of an ICC profile, all zero except for the colour space signature at
// offset 16. The signature must have four characters: "RGB" without its trailing blank would
// shorten the result to 127 bytes.
std::string iccOf(const char* space) {
    std::string header(128, '\0');
    header.replace(16, 4, space);
    return header;
}

// Parses the text as a table named T and returns what was read, also after an error. Log lines are
// caught while parsing and handed out if the caller asks for them.
EditorStringTable tableOf(const std::string& text, std::string* log = nullptr) {
    std::ostringstream lines;
    testsupport::LogSinkGuard guard(&lines);
    EditorStringTable table;
    std::istringstream input(text);
    readEditorStringTable(input, "T", table);
    // The log goes back to its former sink before the caught lines are read.
    guard.restore();
    if (log != nullptr)
        *log = lines.str();
    return table;
}

} // namespace bridgetest

using namespace bridgetest;

// Covers trailing asterisks, unquoted values, adjacent strings, comments, escapes, repeated keys
// and broken entries.
TEST(EditorStrings, EntriesFollowTheTableGrammar) {
    struct Case {
        const char* text;
        EditorStringTable expected;
        bool error;
    };
    // "x**" loses its two trailing asterisks, but "***" keeps all three. The raw literal passes a
    // backslash and an n to the parser, which must turn them into one line end. When a key comes
    // twice, the later value stays.
    const Case cases[] = {
        {R"(a = "x**"; b = "***"; c = ""; )", {{"a", "x"}, {"b", "***"}, {"c", ""}}, false},
        {"Setting_PDFVersion = Version_1;", {{"Setting_PDFVersion", "Version_1"}}, false},
        {R"(k = "one"   "two"; n = "a\nb"; /* c */ // line
            k2 = x;)",
         {{"k", "onetwo"}, {"k2", "x"}, {"n", "a\nb"}},
         false},
        {R"(a = "1"; a = "2";)", {{"a", "2"}}, false},
        // The third entry lacks its ";": the pairs up to its value stay.
        {R"(a = "1"; b = "2"; c = "3" d = "4";)", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, true},
        {R"(a = ;)", {}, true},
    };
    for (const Case& c : cases) {
        std::string log;
        EXPECT_EQ(tableOf(c.text, &log), c.expected) << c.text;
        // An error line carries the table's name, here T, followed by a blank and a colon. Its
        // presence must match the case's flag, so an error reported for valid text fails as well.
        EXPECT_EQ(log.find("T : ") != std::string::npos, c.error) << c.text << "\n" << log;
    }
}

// A key with a slash, a key with a question mark and an empty key are dropped when the table
// becomes a record, and the valid key beside them is kept.
TEST(EditorStrings, KeysThatCannotNameAFieldAreLeftOut) {
    const umessage record =
        stringTableRecord(tableOf(R"("a/b" = "x"; "q?" = "y"; "" = "z"; ok = "w";)"));
    EXPECT_EQ(record.names(), std::vector<ustring>{"ok"});
    EXPECT_EQ(record.string_value("ok"), "w");
}

TEST(EditorStrings, TranslationsHoldEveryTableAndNoLineEnd) {
    JSTessarin bridge(std::make_shared<umessage>());
    const QString text = bridge.translations();
    // The translations come without a line end, unlike the profile text checked at the end of this
    // test.
    ASSERT_FALSE(text.endsWith('\n'));
    const QJsonObject record = QJsonDocument::fromJson(text.toUtf8()).object();
    for (const char* field : {"groupNames", "panelNames", "titles", "fixTitles",
                              "panelDescriptions", "fixExtraText", "units", "panel"})
        EXPECT_TRUE(record.value(field).isObject()) << field;
    EXPECT_EQ(record["units"].toObject()["mm"].toString(), "mm");
    // These sizes are fixed numbers, so adding or removing a title, description or panel name in
    // the tables means changing them here.
    EXPECT_EQ(record["titles"].toObject().size(), 322);
    EXPECT_EQ(record["panelDescriptions"].toObject().size(), 322);
    EXPECT_EQ(record["panelNames"].toObject().size(), 23);
    EXPECT_FALSE(bridge.debugMode());
    // Even an empty record is written with its closing line end.
    EXPECT_TRUE(bridge.profileToEdit().endsWith('\n'));
}

TEST(EditorBridge, ProfileToEditIsTheSharedRecord) {
    auto record = std::make_shared<umessage>();
    JSTessarin bridge(record);
    // The field is added after the bridge was built. It appears in the text only if the bridge
    // shares the record and writes it out when asked, not if it took a copy at construction.
    record->add_string("what", "later");
    EXPECT_EQ(bridge.profileToEdit(), QString("{\"what\":\"later\"}\n"));
}

TEST(EditorBridge, TraceIsOneBoundedLine) {
    JSTessarin bridge(nullptr);
    std::ostringstream lines;
    testsupport::LogSinkGuard guard(&lines);
    // The line end and the control character must each become a blank, so the traced text starts
    // with "a b " and stays on one line.
    bridge.OUTPUTTRACE(QString("a\nb\x01") + QString(10000, 'x'));
    guard.restore();
    const std::string log = lines.str();
    EXPECT_NE(log.find("a b "), std::string::npos) << log.substr(0, 200);
    // The limit counts the four leading characters too. That leaves kMaxTraceBytes - 4 of the x
    // characters: a run of the full limit must be missing, a run of four less must be there.
    EXPECT_EQ(log.find(std::string(JSTessarin::kMaxTraceBytes, 'x')), std::string::npos);
    EXPECT_NE(log.find(std::string(JSTessarin::kMaxTraceBytes - 4, 'x')), std::string::npos);
}

TEST(WorkingProfiles, ListsFollowTheStandardAndTheUsersProfiles) {
    Scratch s;
    // "Odd" holds a number where a list of names belongs, so choosing it must give the same lists
    // as choosing no standard.
    s.write("standards.json", R"({"Std":["S1.icc","S2.icc"],"Odd":17})");
    s.write("CMYK/C1.icc", iccOf("CMYK"));
    s.write("RGB/R1.icc", iccOf("RGB "));
    // Writing a file and removing it again leaves an empty Gray folder, so the gray list can be
    // filled from the user's profiles alone.
    s.write("Gray/.keep", "");
    fs::remove(s.root / "Gray/.keep");
    s.write("custom/mine-cmyk.icc", iccOf("CMYK"));
    // The quote and the backslash in this name must be escaped, or the result would not be valid
    // JSON.
    s.write("custom/mine \"rgb\\.icc", iccOf("RGB "));
    s.write("custom/mine-gray.icc", iccOf("GRAY"));
    s.write("custom/R1.icc", iccOf("GRAY")); // already listed: not opened
    // Ten bytes end before the colour space at offset 16, so this file belongs to no list. The Lab
    // profile below can be read but fits none of the three.
    s.write("custom/short.icc", "0123456789");
    s.write("custom/lab.icc", iccOf("Lab "));
    // Opening a FIFO for reading waits for a writer, so this test would hang if the scan opened
    // anything but regular files.
    ASSERT_EQ(::mkfifo((s.root / "custom/fifo.icc").c_str(), 0600), 0);
    // The link leads to a valid gray profile, yet its name is missing from the expected lists:
    // links are not followed.
    fs::create_symlink(s.root / "custom/mine-gray.icc", s.root / "custom/link.icc");
    WorkingProfileSources sources{s.fileAt("standards.json"), s.fileAt("CMYK"), s.fileAt("RGB"),
                                  s.fileAt("Gray"), s.fileAt("custom")};
    struct Case {
        const char* standard;
        const char* expected;
    };
    // The lists come in the order RGB, CMYK, gray. A standard with a list replaces the whole CMYK
    // list: "Std" gives S1.icc and S2.icc, neither of which exists as a file, and mine-cmyk.icc
    // drops out. The other two lists stay as they are.
    const Case cases[] = {
        {"", R"([["R1.icc","mine \"rgb\\.icc"],["C1.icc","mine-cmyk.icc"],["mine-gray.icc"]])"},
        {"Std", R"([["R1.icc","mine \"rgb\\.icc"],["S1.icc","S2.icc"],["mine-gray.icc"]])"},
        {"Odd", R"([["R1.icc","mine \"rgb\\.icc"],["C1.icc","mine-cmyk.icc"],["mine-gray.icc"]])"},
        {"Unknown",
         R"([["R1.icc","mine \"rgb\\.icc"],["C1.icc","mine-cmyk.icc"],["mine-gray.icc"]])"},
    };
    for (const Case& c : cases) {
        const QString json = workingProfilesJson(c.standard, sources);
        EXPECT_EQ(json.toStdString(), c.expected) << c.standard;
        EXPECT_TRUE(QJsonDocument::fromJson(json.toUtf8()).isArray()) << c.standard;
    }
    // Nothing at all: three empty lists and an error line, the program goes on.
    std::ostringstream lines;
    // The expected error line is caught here, so it can be checked and stays out of the test
    // output.
    testsupport::LogSinkGuard guard(&lines);
    EXPECT_EQ(workingProfilesJson("", WorkingProfileSources{}).toStdString(), "[[],[],[]]");
    guard.restore();
    EXPECT_NE(lines.str().find("no CMYK profiles"), std::string::npos);
}

// Real profiles are sorted by the colour space in their header. The Lab profile and the link must
// not appear.
TEST(WorkingProfiles, InstalledProfilesGoByTheirHeader) {
    // Profiles of icc-profiles-free and libgs-common (scripts/setup).
    const char* const installed[] = {
        "/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/Gray.icc",
        "/usr/share/color/icc/ITULab.icc", "/usr/share/color/icc/ghostscript/default_cmyk.icc"};
    Scratch s;
    fs::create_directories(s.root / "custom");
    for (const char* path : installed) {
        ASSERT_TRUE(fs::is_regular_file(path)) << path << " is missing (scripts/setup)";
        // The profiles are copied because links in the custom folder are not listed, as linked.icc
        // shows.
        fs::copy_file(path, s.root / "custom" / fs::path(path).filename());
    }
    fs::create_symlink("/usr/share/color/icc/sRGB.icc", s.root / "custom/linked.icc");
    WorkingProfileSources sources;
    // With the other sources left unset, each name in the result must come from this folder.
    sources.customFolder = s.fileAt("custom");
    std::ostringstream lines;
    testsupport::LogSinkGuard guard(&lines);
    EXPECT_EQ(workingProfilesJson("", sources).toStdString(),
              R"([["sRGB.icc"],["default_cmyk.icc"],["Gray.icc"]])");
}

// Each readable record becomes one member, keyed by its path below the folder without ".mvs".
// C.MVS is left out because the ending is matched with its case, and D.mvs because it holds no
// record.
TEST(PdfStandardsScript, HoldsEveryProfileOnceAsJson) {
    Scratch s;
    s.write("A.mvs", R"({"what":"A","checks":{}})");
    s.write("Standards/B.mvs", "{\"checks\":{\"x\":{\"sev\":\"warn\"}}}\n");
    s.write("C.MVS", R"({"checks":{}})");
    s.write("D.mvs", "not a record");
    s.write("Quote\"d/E.mvs", R"({"checks":{}})");
    // This link leads back to the folder above it. A scan that followed it would list profiles
    // again under Standards/loop.
    fs::create_directory_symlink(s.root, s.root / "Standards/loop");
    const std::string script = pdfStandardsScript(s.fileAt("")).toStdString();
    const std::string prefix = "var pdf_standards = {";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 2), "};");
    // The part starts at the opening brace, the last character of the prefix, and its length
    // leaves out the final semicolon. What remains is a plain JSON object.
    const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(
        script.substr(prefix.size() - 1, script.size() - prefix.size() - 0)));
    ASSERT_TRUE(parsed.isObject()) << script;
    const QJsonObject all = parsed.object();
    EXPECT_EQ(all.keys(), (QStringList{"A", "Quote\"d/E", "Standards/B"}));
    EXPECT_EQ(all["Standards/B"].toObject()["checks"].toObject()["x"].toObject()["sev"], "warn");
}

// The files on disk are listed independently and compared with the keys of the script, so a
// profile the script skips is noticed.
TEST(PdfStandardsScript, ShippedKeysAreTheSettingsFiles) {
    const UFileSpecCore settings = find_localised_resource("Required/Settings");
    ASSERT_TRUE(settings.is_directory()) << "the test's resources are missing";
    std::set<QString> files;
    const fs::path root(settings.native_path());
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".mvs") {
            // The key is the path below the settings folder with forward slashes, less the four
            // characters of ".mvs".
            std::string key = entry.path().lexically_relative(root).generic_string();
            files.insert(QString::fromStdString(key.substr(0, key.size() - 4)));
        }
    const std::string script = pdfStandardsScript(settings).toStdString();
    // "var pdf_standards = " has 20 characters, so the object starts at 20. Taking 21 off the size
    // drops this prefix and the final semicolon.
    const QJsonObject all =
        QJsonDocument::fromJson(QByteArray::fromStdString(script.substr(20, script.size() - 21)))
            .object();
    const QStringList keys = all.keys();
    EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()), files);
    // Two empty sets would also be equal, so a minimum size shows that profiles were found.
    EXPECT_GT(files.size(), 20u);
}

TEST(EditorCatalogue, CoversEveryDescribedCheckAndTheEngineSettings) {
    const UFileSpecCore path = find_localised_resource("profile_editor/catalogue.js");
    std::ifstream input(path.native_path(), std::ios::binary);
    ASSERT_TRUE(input) << "catalogue.js is missing";
    std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // The catalogue is a script around one JSON object. Cutting from the first opening to the last
    // closing brace works as long as no other brace stands outside that object.
    const auto start = text.find('{');
    const auto end = text.rfind('}');
    ASSERT_NE(start, std::string::npos);
    const QJsonObject catalogue =
        QJsonDocument::fromJson(QByteArray::fromStdString(text.substr(start, end - start + 1)))
            .object();
    std::set<QString> settings;
    for (const CheckIdentifierEntry& entry : AllCheckIdentifiers())
        if (entry.group == CheckIdentifierGroup::kSettings)
            settings.insert(QString::fromStdString(entry.identifier->str()));
    std::set<QString> listed;
    for (const QJsonValue& key : catalogue["settings"].toArray())
        listed.insert(key.toString());
    // Equal sets catch both a setting the catalogue lacks and one the engine no longer has.
    EXPECT_EQ(listed, settings);
    // Every check of the descriptions is in exactly one panel.
    std::ifstream descriptionsFile(
        find_localised_resource("PDFDetectableProblemDescriptions.json").native_path());
    std::string descriptionsText((std::istreambuf_iterator<char>(descriptionsFile)),
                                 std::istreambuf_iterator<char>());
    const QJsonObject descriptions =
        QJsonDocument::fromJson(QByteArray::fromStdString(descriptionsText)).object();
    // A multiset keeps repeats, so a check listed in two panels makes the comparison fail; a set
    // would hide it.
    std::multiset<QString> inPanels;
    for (const QJsonValue& group : catalogue["groups"].toArray())
        for (const QJsonValue& key : group.toObject()["keys"].toArray())
            inPanels.insert(key.toString());
    std::multiset<QString> checks;
    for (const QString& key : descriptions.keys())
        if (!settings.count(key))
            checks.insert(key);
    EXPECT_EQ(inPanels, checks);
    // Here the settings count too: the catalogue describes as many entries as the descriptions
    // file, not just those placed in panels.
    EXPECT_EQ(catalogue["checks"].toObject().size(), descriptions.size());
}

// The address is built from the palette in force at the time of the call, so the same function
// gives both themes in turn.
TEST(ProfileEditorPage, ThemeFollowsThePaletteAndThePageIsTheResource) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    const QUrl darkUrl = ProfileEditorWindowQt::pageUrl();
    QPalette light = before;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QApplication::setPalette(light);
    const QUrl lightUrl = ProfileEditorWindowQt::pageUrl();
    // The palette belongs to the whole application, so it is put back before other tests run.
    QApplication::setPalette(before);
    EXPECT_EQ(darkUrl.query(), "theme=dark");
    EXPECT_EQ(lightUrl.query(), "theme=light");
    EXPECT_TRUE(lightUrl.isLocalFile());
    EXPECT_TRUE(lightUrl.toLocalFile().endsWith("/profile_editor/index.html"));
    EXPECT_TRUE(QFileInfo(lightUrl.toLocalFile()).isFile());
}

TEST(ProfileFiles, SaveGuardsTheNameAndAnnouncesOnlySuccess) {
    Scratch s;
    int announced = 0;
    // The connection ends with this test, because the slot refers to the local counter.
    const boost::signals2::scoped_connection counting =
        LocalProfileRepository::profileListChanged().connect([&] { ++announced; });
    auto message = std::make_shared<umessage>();
    message->add_string("what", "x");
    const WMVS record{message, nullptr};
    const UFileSpecCore data = s.fileAt("");
    EXPECT_FALSE(LocalProfileRepository::saveUserProfile(s.fileAt("missing"), "A", record));
    // These names would leave the settings folder, use a backslash, be empty or hold a "." step.
    // Each is refused before anything is announced.
    for (const char* bad : {"../escape", "/abs", "a\\b", "", "Group/./x"})
        EXPECT_FALSE(LocalProfileRepository::saveUserProfile(data, bad, record)) << bad;
    // A missing group folder is not created by saving; the same kind of name works below once the
    // folder exists.
    EXPECT_FALSE(LocalProfileRepository::saveUserProfile(data, "NoSuchGroup/A", record));
    EXPECT_EQ(announced, 0);
    // The test has not created the Settings folder itself, so the first successful save has to
    // make it.
    ASSERT_TRUE(LocalProfileRepository::saveUserProfile(data, "A", record));
    fs::create_directories(s.root / "Settings/Group");
    ASSERT_TRUE(LocalProfileRepository::saveUserProfile(data, "Group/B", record));
    EXPECT_EQ(announced, 2);
    std::ifstream saved(s.root / "Settings/A.mvs", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "{\"what\":\"x\"}\n");
    // No ".saving" file may stay beside the finished profile.
    EXPECT_FALSE(fs::exists(s.root / "Settings/A.mvs.saving"));
    // A folder where the file should be: the write fails, nothing announced.
    fs::create_directories(s.root / "Settings/C.mvs");
    EXPECT_FALSE(LocalProfileRepository::saveUserProfile(data, "C", record));
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(LocalProfileRepository::deleteUserProfile(data, "Group/B"));
    // The second deletion finds no file, returns false and announces nothing: two saves and one
    // deletion make three.
    EXPECT_FALSE(LocalProfileRepository::deleteUserProfile(data, "Group/B"));
    EXPECT_EQ(announced, 3);
}
