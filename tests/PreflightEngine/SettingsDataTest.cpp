// The shipped check-settings profiles: they name only known keys, load
// without errors, and every key resolves under every built-in profile, colour
// style and number of destinations without an ERROR line or a conflict.
#include "EngineTestSupport.h"
#include "log_sink_guard.h"
#include "utils/file/ResourceFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

using enginetest::CommittedTable;
using enginetest::SourcePath;

namespace {

// The authored resources of the source tree, then the generated ones beside
// the test program (the ICC profile set).
std::function<UFileSpecCore(const ustring&)> SourceResources() {
    // Both folder names are captured by value, so the returned function stays usable after this
    // call has ended. The list in the last test is handed such a function and uses it later.
    std::string root = SourcePath("resources");
    std::string generated = resources_folder().path().str();
    return [root, generated](const ustring& relative) {
        // The order matters: a file found in the source tree hides a generated one with the same
        // relative path.
        for (const std::string& base : {root, generated}) {
            std::filesystem::path full = std::filesystem::path(base) / relative.str();
            if (std::filesystem::exists(full))
                return UFileSpecCore(ustring(full.string()));
        }
        // An empty file spec stands for "not found"; no failure is raised here, so it shows up in
        // what the caller does with the result.
        return UFileSpecCore();
    };
}

// The folder is given relative to the resources and searched with its subfolders. A folder that
// does not exist makes the iterator throw, which fails the calling test.
std::vector<std::filesystem::path> ProfileFiles(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(SourcePath("resources/" + folder)))
        if (entry.path().extension() == ".mvs")
            files.push_back(entry.path());
    // Directory iteration has no specified order. Sorting keeps the order of the runs and of their
    // failure messages the same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

// An ASSERT cannot be used in a function that returns a value, so a failed read is recorded and
// the record is returned all the same. Callers have to check for the fields they need.
umessage ReadProfile(const std::filesystem::path& path) {
    umessage record;
    EXPECT_TRUE(record.read_file(UFileSpecCore(ustring(path.string())))) << path;
    return record;
}

// Loads the standards once, on the first call, and shares them among the tests. What was logged
// during that load is kept, so a test can examine it even when another test came first.
const StandardsHandler& ShippedStandards(std::string* log = nullptr) {
    // Has to stand before the handler, whose initializer assigns to it.
    static std::string loadLog;
    static const StandardsHandler handler = [] {
        std::ostringstream captured;
        testsupport::LogSinkGuard capture(&captured);
        StandardsHandler h;
        h.load(SourceResources());
        // The sink is given back before the text is copied out, so the stored log covers the load
        // and nothing after it.
        capture.restore();
        loadLog = captured.str();
        return h;
    }();
    if (log)
        *log = loadLog;
    return handler;
}

} // namespace

TEST(SettingsData, ProfilesNameOnlyKnownKeys) {
    std::vector<std::filesystem::path> files = ProfileFiles("Required/Settings");
    // The exact number keeps the loop from passing on an empty or shortened list. It has to be
    // changed whenever a profile is added to or removed from the folder.
    ASSERT_EQ(files.size(), 27u);
    for (const auto& file : files) {
        umessage record = ReadProfile(file);
        EXPECT_FALSE(record.what().empty()) << file;
        std::shared_ptr<umessage> checks;
        // This must be an ASSERT, because the pointer is dereferenced right after it.
        ASSERT_TRUE(record.get_message_ptr("checks", 0, checks)) << file;
        // "all" is the wildcard and has no description of its own. Any other name must have one,
        // because a key without a description resolves to an empty record and its entry would have
        // no effect.
        for (const ustring& key : checks->names())
            EXPECT_TRUE(key == "all" || !CommittedTable().find(key).empty()) << file << ": " << key;
    }
}

TEST(SettingsData, StandardsLoadWithoutErrors) {
    std::string log;
    const StandardsHandler& standards = ShippedStandards(&log);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    // The exact total of 20 also catches a standard that is left out without an ERROR line.
    EXPECT_EQ(standards.standardCount(), 5u + 5u + 4u + 6u);
    for (const char* version :
         {"PDF/X-1a:2001", "PDF/X-1a:2003", "PDF/X-3:2002", "PDF/X-3:2003", "PDF/X-4"})
        EXPECT_FALSE(standards.getStandard("PDFX", version).empty()) << version;
    for (const char* style : {"mono", "spot_as_process", "process", "spot", "multispot", "hifi"})
        EXPECT_FALSE(standards.getStyleRestrictions(style).empty()) << style;
    EXPECT_EQ(standards.gwgProfiles().size(), 4u);
    // Every profile a group names is found and read.
    umessage groups;
    ASSERT_TRUE(groups.read_file(UFileSpecCore(
        ustring(SourcePath("resources/Required/Settings/Standards/GWGICCProfiles.json")))));
    // Each field of the file is a group and its values are the profile names. Comparing the number
    // of values with the number of profiles held shows a name that was dropped while loading.
    for (const umessage::entry& group : groups) {
        uint64_t count = 0;
        groups.value_count(group.first, count);
        // The handler's map is keyed by normalized names, so the name from the file has to be
        // converted first. A group missing from the map makes at() throw.
        EXPECT_EQ(standards.gwgProfiles().at(StandardsHandler::normalizeName(group.first)).size(),
                  count)
            << group.first;
    }
    EXPECT_EQ(log.find("missing gwg profile"), std::string::npos) << log;
    // The magazine standard carries its PDF/X profile and, inside it, the
    // PDF level that profile names.
    WCheckProfile magazine = standards.getStandard("Standards", "GWG2015_MagazineAds_CMYK");
    // The counts are asserted before each indexed access. The chain checked here runs from the
    // magazine standard through PDF/X-1a:2001 to PDF 1.3.
    ASSERT_EQ(magazine.restrictionCount(), 1u);
    EXPECT_EQ(magazine.restrictionAt(0).profile()->what(), "PDF/X-1a:2001");
    ASSERT_EQ(magazine.restrictionAt(0).restrictionCount(), 1u);
    EXPECT_EQ(magazine.restrictionAt(0).restrictionAt(0).profile()->what(), "PDF 1.3");
}

// Under every built-in profile, colour style and number of destinations
// each key resolves to a record of its own with a severity its kind allows
// and no lower than its least one; the profile's own entries come through
// at least as strict (a fault may become a fixed warning).
TEST(SettingsData, EveryKeyResolvesUnderEveryBuiltInProfile) {
    const StandardsHandler& standards = ShippedStandards();
    const ProblemDescriptionTable& table = CommittedTable();
    const std::vector<ustring> keys = table.keys();
    ASSERT_FALSE(keys.empty());
    // The empty string means that no style field is written.
    const char* styles[] = {"", "mono", "spot_as_process", "process", "spot", "multispot", "hifi"};
    for (const auto& file : ProfileFiles("Required/Settings/DefaultSet")) {
        umessage profile = ReadProfile(file);
        for (const char* style : styles) {
            // Seven styles and three counts give 21 runs for each profile. The style is written on
            // destinations only, so with a count of 0 all seven styles produce the same ticket.
            for (int destinations : {0, 1, 3}) {
                SCOPED_TRACE(file.filename().string() + " style '" + style + "' destinations " +
                             std::to_string(destinations));
                auto ticket = std::make_shared<umessage>();
                // The same profile serves as the job's and as that of each destination, so the
                // runs also show that merging a profile with itself creates no conflict.
                ticket->add_message_copy("mvs", profile);
                for (int i = 0; i < destinations; ++i) {
                    umessage destination;
                    // Gives d0, d1 and d2. Adding to the character works for up to ten
                    // destinations.
                    destination.add_string("identifier", ustring("d") + char('0' + i));
                    if (*style)
                        destination.add_string("style", style);
                    destination.add_message_copy("mvs", profile);
                    ticket->append_message_copy("destinations", destination);
                }
                ACheckSettingList list;
                list.setTables(&table, &standards);
                WTicketT bound(ticket);
                std::ostringstream log;
                // The capture spans binding, every lookup and the conflict check. The results are
                // collected first and judged after the sink is restored, so the log searched at
                // the end holds only what the resolution wrote.
                testsupport::LogSinkGuard capture(&log);
                list.attachForQuery(bound);
                std::vector<CheckSettingValues> resolved;
                for (const ustring& key : keys)
                    resolved.push_back(list.getSetting(key));
                std::set<ustring> texts;
                bool agree = list.checkSettingConflicts(texts);
                capture.restore();
                // The results were stored in the order of the keys, so one index serves both
                // lists.
                for (size_t k = 0; k < keys.size(); ++k) {
                    const ustring& key = keys[k];
                    const CheckSettingValues& r = resolved[k];
                    const ProblemDescription d = table.find(key);
                    EXPECT_EQ(r.name, key);
                    if (d.type() != kDescriptionParameter &&
                        d.type() != kDescriptionStringParameter) {
                        // The lower bound is the description's least severity, or ignore where
                        // that is lower still. Parameter kinds are left out because their rank
                        // lies outside the range from ignore to fault.
                        EXPECT_GE(r.severity, std::max(int(kSeverityIgnore), d.minSeverity()))
                            << key;
                        EXPECT_LE(r.severity, int(kSeverityFault)) << key;
                    }
                    // With destinations the detected boxes are never removed.
                    if (destinations > 0 && (key == "BleedBoxDetected" || key == "TrimBoxDetected"))
                        EXPECT_EQ(r.fix, 0) << key;
                }
                // The profile's own entries come through where nothing
                // stricter applies.
                if (destinations == 0 && !*style) {
                    // Checked only for the bare job, where no destination or style can change the
                    // outcome.
                    std::shared_ptr<umessage> checks;
                    ASSERT_TRUE(profile.get_message_ptr("checks", 0, checks));
                    for (const ustring& key : checks->names()) {
                        ustring sev;
                        if (key == "all" || !checks->get_message(key).get_string("sev", 0, sev))
                            continue;
                        const int named = SeverityRank(sev);
                        // Ranks outside 1 to 4, such as that of a parameter, say nothing about
                        // strictness and are skipped.
                        if (named < 1 || named > 4)
                            continue;
                        // Capping at 3 allows for a fault that comes back as a fixed warning: an
                        // entry at fault needs at least 3, an entry at note at least 2.
                        EXPECT_GE(list.getSetting(key).severity, std::min(named, 3))
                            << key << " is named at " << sev;
                    }
                }
                EXPECT_TRUE(agree);
                // The message is evaluated only when the expectation fails, and then the set has a
                // first element to dereference.
                EXPECT_TRUE(texts.empty()) << *texts.begin();
                EXPECT_EQ(log.str().find("[ERROR]"), std::string::npos) << log.str();
            }
        }
    }
}

TEST(SettingsData, EveryProfileNamedIsFound) {
    testsupport::LogSinkGuard quiet(nullptr);
    ACheckSettingList list;
    list.setTables(&CommittedTable(), &ShippedStandards());
    // The locator has to cover both folders, since the ICC profiles lie with the generated
    // resources.
    list.setResourceLocator(SourceResources());
    std::vector<std::pair<ustring, ustring>> named; // name, folder word
    // The position of a name decides its folder. Working-space lists run RGB, CMYK, Gray and local
    // output lists CMYK, Gray; further positions fall back to the last word.
    auto collect = [&](const umessage& entry, const char* key) {
        static const char* const kLocal[] = {"CMYK", "Gray"};
        static const char* const kWorking[] = {"RGB", "CMYK", "Gray"};
        ustring name;
        // Stops at the first index without a value. A blank name is skipped but still takes up its
        // position, so ["", "x"] in a local output list looks for x under Gray.
        for (uint64_t i = 0; entry.get_string("P", i, name); ++i)
            if (!name.empty())
                named.emplace_back(name, ustring(key == std::string("Setting_WorkingSpaceProfiles")
                                                     ? kWorking[std::min<uint64_t>(i, 2)]
                                                     : kLocal[std::min<uint64_t>(i, 1)]));
    };
    for (const char* key : {"Setting_LocalOutputProfiles", "Setting_WorkingSpaceProfiles"}) {
        // The defaults count as well, since they apply where no profile has an entry for the key.
        collect(*CommittedTable().find(key).defaults(), key);
        for (const auto& file : ProfileFiles("Required/Settings")) {
            umessage profile = ReadProfile(file);
            umessage checks = profile.get_message("checks");
            if (checks.has_field(key))
                collect(checks.get_message(key), key);
        }
    }
    // Keeps the loop below from passing because too few names were collected.
    ASSERT_GE(named.size(), 5u);
    for (const auto& [name, folder] : named)
        EXPECT_TRUE(list.findICCProfile(name, folder).is_file()) << folder << "/" << name;
}
