// The desktop road's sample server (tests/data/hg/make_hg_sample.py
// --desktop, served by tools/run-desktop): the sample database, made as
// tools/run-desktop makes it, keeps every row, style and check setting
// through the start-up synchronisation and the next one, and the sample
// ticket's destination still resolves; the road's user accepts checked
// files, the synchronisation tests' user still sends them.
#include "PeerFixture.h"
#include "check_catalogue.h"
#include "settings_json.h"

#include "tsdb/source/TSDBReader.h"
#include "tsdb/source/sync/MechSpecSettings.h"
#include "utils/record/umessage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace desktop_sample_set_test {

namespace fs = std::filesystem;

const char* const kDesktopSet = TS_HG_DESKTOP_DIR;
const char* const kSamples = TS_SAMPLES_DIR;
// The road's user (tools/run-desktop writes it into the sample database).
const ServiceCredentials kAcceptingUser{"accepting", "GB", "s3cret pass"};

using Rows = std::vector<std::vector<std::string>>;

// A stored value as text; a real number to 12 significant digits (the
// server sends a size's bleed as its whole width, and the bleed worked out
// of it may differ from the sample's in the last bits).
std::string comparable(const std::string& text) {
    if (text.find_first_of(".eE") == std::string::npos)
        return text;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return text;
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    return std::string(buffer, written.ptr);
}

// The rows of a table whose key column holds one of keys, every column but
// the blobs, sorted.
Rows rowsOf(SQLDB& db, const std::string& table, const std::string& key,
            const std::set<std::string>& keys) {
    Rows rows;
    std::unique_ptr<SQLDB::select_statement> statement = db.selectStatement(ustring(table), "");
    while (statement->step()) {
        std::vector<std::string> row;
        bool ours = false;
        for (int32_t i = 0; i < statement->columnCount(); ++i) {
            const std::string name = statement->columnName(i).str();
            if (name == "settingsBlob" || name == "md5")
                continue;
            const std::string text = statement->columnText(i).str();
            ours = ours || (name == key && keys.count(text) != 0);
            row.push_back(name + "=" + comparable(text));
        }
        if (ours)
            rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::set<std::string> keysOf(SQLDB& db, const std::string& table, const std::string& key) {
    std::set<ustring> values;
    db.singleColumnQuery(("SELECT " + key + " FROM " + table + ";").c_str(), values);
    std::set<std::string> out;
    for (const ustring& v : values)
        out.insert(v.str());
    return out;
}

// The sample's tables and the column that ties a row to the sample.
const std::pair<const char*, const char*> kSampleTables[] = {
    {"publisher", "publisherID"}, {"colour", "publisherID"},
    {"publication", "publicationID"}, {"section", "publicationID"},
    {"mechspec", "mechSpecID"}, {"size", "mechSpecID"},
    {"style", "mechSpecID"}, {"colourProfile", "profileID"},
};

// What the sample database holds: its rows by table and its mech specs'
// settings by ID.
struct Snapshot {
    std::map<std::string, Rows> rows;
    std::map<std::string, nlohmann::json> settings;
};

Snapshot snapshotOf(const std::shared_ptr<TSDBAccess>& access,
                    const std::map<std::string, std::set<std::string>>& keys) {
    Snapshot out;
    SQLDB& db = *access->store();
    for (const auto& [table, key] : kSampleTables)
        out.rows[table] = rowsOf(db, table, key, keys.at(table));
    std::vector<DBMechSpec> specs;
    db.select(DBMechSpec::fieldDescriptors(), "mechspec", "", specs);
    TSDBReader reader(access);
    for (const DBMechSpec& spec : specs) {
        const std::string id = std::to_string(spec.mechSpecID);
        if (keys.at("mechspec").count(id) == 0)
            continue;
        const std::shared_ptr<umessage> settings = reader.getMechSpecSettings(spec);
        out.settings[id] = settings ? tsdbsynctest::settingsJson(*settings) : nlohmann::json("<none>");
    }
    return out;
}

class DesktopSampleSet : public tsdbsynctest::UpdaterRunFixture {
  protected:
    void SetUp() override {
        UpdaterRunFixture::SetUp();
        ASSERT_TRUE(fs::exists(fs::path(kDesktopSet) / "scenarios.json"))
            << "the desktop road's sample set is missing: " << kDesktopSet;
        ASSERT_TRUE(fs::exists(fs::path(kSamples) / "sample.db"))
            << "the sample database is missing: " << kSamples;
        // The desktop set's server and shipped profiles in place of the
        // synchronisation tests' set.
        peer.reset();
        peer = std::make_unique<peers::HGPeer>(kDesktopSet);
        settings.syncURL = ustring(peer->syncURL());
        settings.imageURL = ustring(peer->imageURL());
        tsdbsynctest::forgetSampleShippedProfiles();
        const fs::path program = fs::path(scratch.path()) / "desktop-program";
        fs::create_directories(program / "Resources/Required/Profiles");
        for (const char* kind : {"CMYK", "Gray"})
            fs::create_directory_symlink(fs::path(kDesktopSet) / "shipped" / kind,
                                         program / "Resources/Required/Profiles" / kind);
        ::setenv("TS_PROGRAM_FILE", (program / "tessarin").c_str(), 1);
        clear_localised_folder_cache();
        // The check catalogue the set's generic columns were written for.
        std::string error;
        const auto catalogue =
            tsdbsynctest::catalogueFromTable(std::string(kDesktopSet) + "/catalogue.tsv", &error);
        ASSERT_TRUE(catalogue) << error;
        previousCatalogue = mechSpecCheckCatalogue();
        setMechSpecCheckCatalogue(catalogue);
        options.keys = DBKeySettings::load(); // make-sample-db's keys
    }
    void TearDown() override {
        setMechSpecCheckCatalogue(previousCatalogue);
        UpdaterRunFixture::TearDown();
    }

    // The sample database as tools/run-desktop writes it (its service user
    // the road's), changed by edit, at the fixture's database path.
    void writeSampleDatabase(const std::function<void(nlohmann::json&)>& edit) {
        std::ifstream in(std::string(TS_SOURCE_DIR) + "/samples/sample-db.json");
        ASSERT_TRUE(in);
        nlohmann::json description = nlohmann::json::parse(in);
        description["user"][0]["part1"] = kAcceptingUser.part1.str();
        description["user"][0]["part2"] = kAcceptingUser.part2.str();
        description["user"][0]["password"] = kAcceptingUser.password.str();
        edit(description);
        const std::string json = scratch.file("sample-db.json");
        std::ofstream(json) << description.dump(1);
        const std::string program = std::string(kSamples) + "/make-sample-db";
        const std::string target = spec.path.native_path();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(json.c_str()),
                                   const_cast<char*>(target.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0)
            << program;
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // One synchronisation run, committed and published, as the program's
    // start-up runs it.
    void syncOnce() {
        startUpdater();
        EXPECT_TRUE(updater->sync(dataSpec(), false));
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_TRUE(updater->commit());
        updater.reset();
    }

    std::shared_ptr<const MechSpecCheckCatalogue> previousCatalogue;
};

TEST_F(DesktopSampleSet, SynchronisationKeepsEverySampleDatabaseRow) {
    // The sample database as the program finds it.
    std::shared_ptr<TSDBAccess> sample;
    {
        TSDBSpec sampleSpec;
        sampleSpec.path = UFileSpecCore((std::string(kSamples) + "/sample.db").c_str());
        sampleSpec.copyName = "sample";
        sample = TSDBAccess::open(sampleSpec, options);
        ASSERT_TRUE(sample);
    }
    std::map<std::string, std::set<std::string>> keys;
    for (const auto& [table, key] : kSampleTables)
        keys[table] = keysOf(*sample->store(), table, key);
    keys["colour"] = keys["publisher"];
    keys["section"] = keys["publication"];
    keys["size"] = keys["style"] = keys["mechspec"];
    const Snapshot want = snapshotOf(sample, keys);
    for (const auto& [table, rows] : want.rows)
        ASSERT_FALSE(rows.empty()) << "the sample database has no " << table << " rows";
    sample.reset();

    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
    } cases[] = {
        // The server's stamps equal the sample's: nothing is reloaded, and
        // what the server does not list would go.
        {"as tools/run-desktop writes it", [](nlohmann::json&) {}},
        // Older stamps: the server's rows replace every sample row.
        {"with older stamps",
         [](nlohmann::json& d) {
             for (nlohmann::json& publisher : d["publisher"])
                 publisher["lastModified"] = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        access.reset();
        fs::remove_all(scratch.file("shared"));
        fs::create_directories(scratch.file("shared"));
        spec.copyName = "desktop";
        writeSampleDatabase(c.edit);
        access = open();
        ASSERT_TRUE(access);
        syncOnce();
        syncOnce();

        const Snapshot got = snapshotOf(access, keys);
        for (const auto& [table, rows] : want.rows)
            EXPECT_EQ(got.rows.at(table), rows) << table;
        EXPECT_EQ(got.settings, want.settings) << "got " << nlohmann::json(got.settings).dump(1);

        // The sample ticket's destination: publisher, publication, section,
        // its mech spec's size and style.
        std::ifstream in(std::string(TS_SOURCE_DIR) + "/samples/sample-ad.tsticket");
        ASSERT_TRUE(in);
        const nlohmann::json destination = nlohmann::json::parse(in)["destinations"][0];
        TSDBReader reader(access);
        const auto publisher =
            reader.getPublisherByCode(ustring(destination["publisher"][0].get<std::string>()));
        ASSERT_TRUE(publisher);
        EXPECT_EQ(publisher->name.str(), destination["publisher"][1].get<std::string>());
        EXPECT_EQ(publisher->countryCode.str(), destination["country"][0].get<std::string>());
        const auto publication = reader.getPublicationByCode(
            publisher->publisherID, ustring(destination["publication"][0].get<std::string>()));
        ASSERT_TRUE(publication);
        EXPECT_EQ(publication->name.str(), destination["publication"][1].get<std::string>());
        const auto section = reader.getSectionByCode(
            publication->publicationID, ustring(destination["section"][0].get<std::string>()));
        ASSERT_TRUE(section);
        EXPECT_EQ(section->name.str(), destination["section"][1].get<std::string>());
        ASSERT_TRUE(reader.getMechSpec(section->mechSpecID));
        std::vector<std::shared_ptr<DBSize>> sizes;
        reader.sizesOfMechSpec(section->mechSpecID, sizes);
        const auto size =
            std::find_if(sizes.begin(), sizes.end(), [&](const std::shared_ptr<DBSize>& s) {
                return s->name.str() == destination["namedSize"].get<std::string>();
            });
        ASSERT_NE(size, sizes.end());
        EXPECT_NEAR((*size)->width, destination["width"].get<double>(), 1e-9);
        EXPECT_NEAR((*size)->depth, destination["depth"].get<double>(), 1e-9);
        EXPECT_NEAR((*size)->bleedLeft, destination["bleed"][0].get<double>(), 1e-9);
        std::vector<std::shared_ptr<DBStyle>> styles;
        reader.stylesOfMechSpec(section->mechSpecID, styles);
        EXPECT_TRUE(std::any_of(styles.begin(), styles.end(), [&](const auto& s) {
            return DBStyle::styleName(s->style).str() == destination["style"].get<std::string>();
        }));
        // The road's user accepts: its type lacks the "sends" flag.
        const DBUser user = reader.getUser();
        EXPECT_EQ(user.userID.str(), "U-4713");
        EXPECT_FALSE(user.hasUserTypeFlag1());
        access.reset();
    }
}

// The synchronisation tests' user, on the same server, still sends.
TEST_F(DesktopSampleSet, TheRoadsUserAcceptsTheSampleUserSends) {
    const struct {
        ServiceCredentials credentials;
        const char* userID;
        bool sends;
    } cases[] = {{kAcceptingUser, "U-4713", false}, {tsdbsynctest::kSampleUser, "U-4711", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userID);
        access.reset();
        spec.path = UFileSpecCore(scratch.file(std::string("shared/") + c.userID + ".db").c_str());
        access = TSDBAccess::createNew(spec, options, settings, c.credentials);
        ASSERT_TRUE(access);
        syncOnce();
        const DBUser user = TSDBReader(access).getUser();
        EXPECT_EQ(user.userID.str(), c.userID);
        EXPECT_EQ(user.hasUserTypeFlag1(), c.sends);
    }
}

} // namespace desktop_sample_set_test
