// The settings list of a run: destination colour, printer marks, the cache,
// the neutral answers of an unbound list, and the ICC profile look-up.
#include "EngineTestSupport.h"
#include "Settings/BCheckSettingList.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

using enginetest::ListFixture;
using enginetest::Record;
using enginetest::TempFolder;

namespace {

// The keys and types the tests resolve. Where a bound profile sets nothing for a key, the defaults
// apply: Hairline then has severity 3, and ResTooLowContone classifies 100 as 4 because it lies
// below the fault limit of 150.
const char* kDescriptions = R"({
    "Hairline": {"type": "boolean", "defaults": {"sev": "warn"}},
    "ResTooLowContone": {"type": "limitsLow", "defaults": {"sev": "fault", "fault": 150}},
    "Setting_ProcessProfile": {"type": "stringParameter"},
    "Setting_GrayscaleProfile": {"type": "stringParameter"},
    "Setting_LocalOutputProfiles": {"type": "stringParameter"},
    "Setting_OverrideDestinationProfiles": {"type": "parameter"},
    "Setting_WorkingSpaceProfiles": {"type": "stringParameter"}})";

} // namespace

TEST(SettingList, DestinationColourTable) {
    // Ink percentages become parts per million, so 95 gives 950000. A destination with a make-up
    // wins over a name such as Sport from Magenta, whichever comes first. In [-5,100] the negative
    // value becomes 0 and the two absent inks are filled with 0.
    struct Case {
        const char* destinations;
        const char* name;
        std::vector<uint32_t> components;
    } cases[] = {
        {R"([{"colourName":"Sport from Magenta"},{"colourName":"Gold","colourMakeup":[0,95,100,0]}])",
         "Gold",
         {0, 950000, 1000000, 0}},
        {R"([{"colourName":"Gold","colourMakeup":[0,95,100,0]},{"colourName":"Spot from Cyan"}])",
         "Gold",
         {0, 950000, 1000000, 0}},
        // A spot-from-process colour carries its plate at full ink, so the
        // spot-as-process checks know which plate must dominate.
        {R"([{"colourName":"Sport from Yellow"}])", "Sport from Yellow", {0, 0, 1000000, 0}},
        {R"([{"colourName":""},{"style":"spot"}])", "", {}},
        {R"([{"colourName":"Red","colourMakeup":[-5,100]}])", "Red", {0, 1000000, 0, 0}},
        // Percentages beyond 100 from a damaged ticket are clamped rather
        // than overflowing the component.
        {R"([{"colourName":"Red","colourMakeup":[300000,2147483647,101,50]}])",
         "Red",
         {1000000, 1000000, 1000000, 500000}},
    };
    for (const Case& c : cases) {
        ListFixture f(kDescriptions);
        f.bind(std::string(R"({"destinations":)") + c.destinations + "}");
        f.list.setUpDestinationColour();
        const BColour& colour = f.list.destinationColour();
        EXPECT_EQ(colour.name, c.name) << c.destinations;
        ASSERT_EQ(colour.components.Size(), c.components.size()) << c.destinations;
        for (uint32_t i = 0; i < c.components.size(); ++i)
            EXPECT_EQ(colour.components[i], c.components[i]) << c.destinations << " " << i;
    }
}

TEST(SettingList, PrinterMarksStyleAndQueries) {
    // The first offset that is not 0 decides about the marks: 0, -3, 5 gives none, while 0, 5, -3
    // gives marks. Without a style in the ticket the answer is process.
    struct Case {
        const char* ticket;
        bool marks;
        const char* style;
    } cases[] = {
        {R"({"destinations":[{"printerMarkOffset":0},{"printerMarkOffset":-3},{"printerMarkOffset":5}]})",
         false, "process"},
        {R"({"destinations":[{"printerMarkOffset":0},{"printerMarkOffset":5},{"printerMarkOffset":-3}]})",
         true, "process"},
        {R"({"destinations":[{"style":"mono","printerMarkOffset":2.5}]})", true, "mono"},
        {R"({})", false, "process"},
    };
    for (const Case& c : cases) {
        ListFixture f(kDescriptions);
        f.bind(c.ticket);
        EXPECT_EQ(f.list.printerMarksRequested(), c.marks) << c.ticket;
        EXPECT_EQ(f.list.style(), c.style) << c.ticket;
    }
    ListFixture f(kDescriptions);
    f.bind(R"({"mvs":{"checks":{}}})");
    EXPECT_EQ(f.list.getSeverity("Unknown"), 0);
    double limit = -1;
    EXPECT_EQ(f.list.classifyValue("Unknown", 5, &limit), 1);
    EXPECT_EQ(f.list.getSeverity("Hairline"), 3); // description defaults
    EXPECT_EQ(f.list.classifyValue("ResTooLowContone", 100, &limit), 4);
    EXPECT_EQ(limit, 150);
    // Preset so that the check can tell that getParameter leaves its output alone when the setting
    // carries no parameter.
    ustring text = "untouched";
    f.list.getParameter("Hairline", text);
    EXPECT_EQ(text, "untouched");
}

TEST(SettingList, UnboundListsAnswerEmptyRecords) {
    std::ostringstream log;
    testsupport::LogSinkGuard capture(&log);
    ListFixture f(kDescriptions);
    // Asking the plain list while unbound gives the empty record and an
    // ERROR line, not a read through a null profile.
    EXPECT_TRUE(f.list.getSetting("Hairline").empty());
    capture.restore();
    EXPECT_NE(log.str().find("bound to no profile"), std::string::npos);

    testsupport::LogSinkGuard quiet(nullptr);
    ACheckSettingListCached unbound(WEffectiveProfileT(), f.list);
    EXPECT_TRUE(unbound.getSetting("Hairline").empty());
    EXPECT_EQ(unbound.cachedCount(), 0u);
    ACheckSettingListCached bound(
        WEffectiveProfileT(std::make_shared<umessage>(Record(R"({"mvs":{"checks":{}}})"))), f.list);
    size_t before = bound.cachedCount(); // the profile set-up resolved its own keys
    EXPECT_EQ(bound.getSetting("Hairline").severity, 3);
    // The first look-up of Hairline adds one entry, and the second is answered without adding
    // another.
    EXPECT_EQ(bound.cachedCount(), before + 1);
    EXPECT_EQ(bound.getSetting("Hairline").severity, 3);
    EXPECT_EQ(bound.cachedCount(), before + 1);
}

namespace {

// Real profiles, from the copies Ghostscript ships.
std::string SystemProfile(const char* name) {
    // The first folder that holds the file wins. An empty string means that neither does; ReadAll
    // then opens nothing and returns an empty text, which SetUp turns into a failure.
    for (const char* folder : {"/usr/share/color/icc/ghostscript", "/usr/share/color/icc"}) {
        std::string path = std::string(folder) + "/" + name;
        if (std::filesystem::exists(path))
            return path;
    }
    return std::string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

// Fills a resources folder with the default CMYK and gray profiles and an alternative, Press.icc,
// and points the list at it. Tests that ask for profile records bind a ticket first and then call
// setUpICCProfiles. The custom folder stays unknown to the list until a test sets it. Members are
// destroyed in reverse order, so the list goes before the folders whose paths it was given.
class ICCLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        cmyk = ReadAll(SystemProfile("default_cmyk.icc"));
        gray = ReadAll(SystemProfile("default_gray.icc"));
        ASSERT_FALSE(cmyk.empty()) << "Ghostscript's default_cmyk.icc is needed (libgs-common)";
        ASSERT_FALSE(gray.empty());
        resources.file("Required/Profiles/CMYK/USWebCoatedSWOP.icc", cmyk);
        resources.file("Required/Profiles/Gray/20 Dot Gain.icc", gray);
        // Same bytes as the default CMYK profile, so the tests tell the two apart by path, not by
        // description.
        resources.file("Required/Profiles/CMYK/Press.icc", cmyk);
        f.list.setResourceLocator(resources.locator());
    }
    void Bind(const std::string& ticket) { f.bind(ticket); }

    TempFolder resources;
    TempFolder custom;
    std::string cmyk;
    std::string gray;
    ListFixture f{kDescriptions};
    testsupport::LogSinkGuard quiet{nullptr};
};

TEST_F(ICCLookup, DefaultsSilentOverrideAndStyle) {
    Bind(R"({"mvs":{"checks":{}}})");
    f.list.setUpICCProfiles();
    // Both start as true, so that the false expected below proves that the call writes them.
    bool requested = true, processSwitch = true;
    const ICCProfileRecord& c = f.list.getCMYKProcessProfile(requested, processSwitch);
    EXPECT_EQ(c.path.str(), resources.path() + "/Required/Profiles/CMYK/USWebCoatedSWOP.icc");
    EXPECT_NE(c.description, "<missing>");
    EXPECT_FALSE(requested);
    EXPECT_FALSE(processSwitch);
    const ICCProfileRecord& g = f.list.getGrayProcessProfile(requested);
    EXPECT_EQ(g.path.str(), resources.path() + "/Required/Profiles/Gray/20 Dot Gain.icc");
    EXPECT_FALSE(requested);

    // A choice marked silent is used without counting as requested. With
    // Setting_OverrideDestinationProfiles at note 1 the silent Press.icc gives way to the default;
    // without the silent mark it is used and reported as requested.
    struct Case {
        const char* checks;
        const char* path; // relative to the resources
        bool requested;
    } cases[] = {
        {R"({"Setting_ProcessProfile":{"P":["Press.icc","silent"]}})", "Press.icc", false},
        {R"({"Setting_ProcessProfile":{"P":["Press.icc","silent"]},
             "Setting_OverrideDestinationProfiles":{"note":1}})",
         "USWebCoatedSWOP.icc", false},
        {R"({"Setting_ProcessProfile":{"P":["Press.icc"],"note":1}})", "Press.icc", true},
    };
    for (const Case& cs : cases) {
        Bind(std::string(R"({"mvs":{"checks":)") + cs.checks + "}}");
        f.list.setUpICCProfiles();
        const ICCProfileRecord& r = f.list.getCMYKProcessProfile(requested, processSwitch);
        EXPECT_EQ(r.path.str(), resources.path() + "/Required/Profiles/CMYK/" + cs.path)
            << cs.checks;
        EXPECT_EQ(requested, cs.requested) << cs.checks;
    }
    // Still holds the value from the last row, whose Setting_ProcessProfile has note 1; with the
    // empty checks above it was false.
    EXPECT_TRUE(processSwitch);

    Bind(R"({"mvs":{"checks":{}},"destinations":[{"style":"mono"}]})");
    f.list.setUpICCProfiles();
    EXPECT_EQ(f.list.getProcessProfile(requested).path.str(),
              resources.path() + "/Required/Profiles/Gray/20 Dot Gain.icc");
}

TEST_F(ICCLookup, CustomFolderWinsAndDamagedOrMissingProfiles) {
    // Press.icc exists in the resources too. The copy two levels down in the custom folder must
    // win, which shows that the custom folder goes first and that its subfolders are searched.
    std::string inCustom = custom.file("deep/er/Press.icc", cmyk);
    f.list.setCustomICCProfilesFolder(UFileSpecCore(ustring(custom.path())));
    EXPECT_EQ(f.list.findICCProfile("Press.icc", "CMYK").path().str(), inCustom);

    std::string damaged = cmyk;
    damaged[36] = 'X'; // the 'acsp' signature
    custom.file("Damaged.icc", damaged);
    std::ostringstream log;
    {
        testsupport::LogSinkGuard capture(&log);
        Bind(R"({"mvs":{"checks":{"Setting_ProcessProfile":{"P":["Damaged.icc"]},
                                  "Setting_GrayscaleProfile":{"P":["Absent.icc"]}}}})");
        f.list.setUpICCProfiles();
    }
    bool requested = false, processSwitch = false;
    const ICCProfileRecord& c = f.list.getCMYKProcessProfile(requested, processSwitch);
    // A profile that is found but unreadable has its file name as description and an all-zero ID.
    // One that is not found is described as missing and keeps the requested name as its path.
    EXPECT_EQ(c.description, "Damaged.icc");
    EXPECT_EQ(c.profileID, (std::array<uint8_t, 16>{}));
    const ICCProfileRecord& g = f.list.getGrayProcessProfile(requested);
    EXPECT_EQ(g.description, "<missing>");
    EXPECT_EQ(g.path, "Absent.icc");
    std::string text = log.str();
    size_t first = text.find("profile Damaged.icc is unreadable");
    EXPECT_NE(first, std::string::npos);
    // Searches on from behind the first hit: the set-up must report the damaged profile just once.
    EXPECT_EQ(text.find("profile Damaged.icc is unreadable", first + 1), std::string::npos);
}

TEST_F(ICCLookup, NamesNeverLeaveTheProfileFolders) {
    // The file lands beside the temporary folder, not in it, so the test has to remove it at the
    // end. The process ID in the name keeps test runs going on at the same time from sharing it.
    std::string outside = custom.file("../outside-" + std::to_string(::getpid()) + ".icc", cmyk);
    std::string profiles = custom.folder("profiles");
    custom.file("profiles/Inside.icc", cmyk);
    f.list.setCustomICCProfilesFolder(UFileSpecCore(ustring(profiles)));
    // The list's custom folder is profiles. One step up from it is the temporary folder, which has
    // no such outside file; two steps up reach the real one, so that row fails if the dots are
    // followed. The name with a NUL needs its explicit length of 12: a plain literal would end at
    // the NUL and name Inside.icc, which is found.
    struct Case {
        std::string name;
        bool found;
    } cases[] = {
        {"Inside.icc", true},
        {profiles + "/Inside.icc", true}, // an absolute path inside a searched folder
        {outside, false},                 // an absolute path elsewhere
        {"../Inside.icc", false},
        {"../outside-" + std::to_string(::getpid()) + ".icc", false},
        {"../../outside-" + std::to_string(::getpid()) + ".icc", false}, // reaches the file
        {"sub/Inside.icc", false},
        {"..\\Inside.icc", false},
        {std::string("Inside.icc\0.x", 12), false},
        {"..", false},
        {"", false},
    };
    for (const Case& c : cases) {
        UFileSpecCore file = f.list.findICCProfile(ustring(c.name), "CMYK");
        bool found = file.is_valid() && file.is_file();
        EXPECT_EQ(found, c.found) << c.name;
    }
    std::filesystem::remove(outside);
}

TEST_F(ICCLookup, OnlyRegularFilesAndTheWalkEndsOnLinkLoops) {
    std::string profiles = custom.folder("profiles");
    ASSERT_EQ(::mkfifo((profiles + "/Fifo.icc").c_str(), 0600), 0);
    custom.folder("profiles/a/b");
    // Makes a cycle: loop leads back to profiles, and a walk that followed it each time would come
    // round to a/b again and again.
    std::filesystem::create_directory_symlink(profiles, profiles + "/a/b/loop");
    custom.file("profiles/a/b/Found.icc", cmyk);
    f.list.setCustomICCProfilesFolder(UFileSpecCore(ustring(profiles)));
    // A FIFO is never taken for a profile file (opening it would block).
    UFileSpecCore fifo = f.list.findICCProfile("Fifo.icc", "CMYK");
    EXPECT_NE(fifo.path(), ustring(profiles + "/Fifo.icc"));
    // A link back to the root is walked once; the search ends.
    EXPECT_FALSE(f.list.findICCProfile("Nowhere.icc", "CMYK").is_file());
    EXPECT_EQ(f.list.findICCProfile("Found.icc", "CMYK").path(),
              ustring(profiles + "/a/b/Found.icc"));
}

// The walk of a huge custom tree stops at its folder bound and says so:
// a profile beyond it is not found, and the log tells why.
TEST_F(ICCLookup, TheWalkOfAHugeTreeStopsAndSaysSo) {
    const std::string profiles = custom.folder("profiles");
    // 4200 folders are more than the 4096 named in the log line, so the first round stops early.
    // The second keeps just f0 to f199 and must finish without that line.
    for (int i = 0; i < 4200; ++i)
        std::filesystem::create_directory(profiles + "/f" + std::to_string(i));
    f.list.setCustomICCProfilesFolder(UFileSpecCore(ustring(profiles)));
    // The huge round has to come first, because the other one deletes most of the folders.
    for (const bool huge : {true, false}) {
        if (!huge)
            for (int i = 200; i < 4200; ++i)
                std::filesystem::remove(profiles + "/f" + std::to_string(i));
        std::ostringstream log;
        {
            testsupport::LogSinkGuard capture(&log);
            EXPECT_FALSE(f.list.findICCProfile("Nowhere.icc", "CMYK").is_file()) << huge;
        }
        EXPECT_EQ(log.str().find("stopped after 4096 folders") != std::string::npos, huge)
            << log.str();
    }
}

TEST_F(ICCLookup, WorkingSpaceProfiles) {
    // The test asks for name and path alone, so CMYK bytes serve for the RGB profile.
    resources.file("Required/Profiles/RGB/sRGB.icc", cmyk);
    Bind(
        R"({"mvs":{"checks":{"Setting_WorkingSpaceProfiles":{"P":["sRGB.icc","","Absent.icc"]}}}})");
    // Some outputs start with text, so that an emptied one can be told from an untouched one. The
    // entries of P stand for RGB, CMYK and gray in that order: the empty second one clears the
    // CMYK name, and the absent third keeps its name but gives no path to a file.
    ustring rgb, rgbPath = "x", cmykName = "keep", cmykPath = "x", grayName, grayPath = "x";
    f.list.getWorkingSpaceProfiles(rgb, rgbPath, cmykName, cmykPath, grayName, grayPath);
    EXPECT_EQ(rgb, "sRGB.icc");
    EXPECT_EQ(rgbPath, ustring(resources.path() + "/Required/Profiles/RGB/sRGB.icc"));
    EXPECT_EQ(cmykName, "");
    EXPECT_EQ(grayName, "Absent.icc");
    EXPECT_FALSE(UFileSpecCore(grayPath).is_file());
}
