// The reader's lookups over a realistic reference database, and the check
// settings it derives from a mechanical spec.
#include "reference_data.h"
#include "tsdb/source/DBSettingsBlob.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb_fixture.h"
#include "utils/file/ResourceFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace {

using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_string;

// Reads the values by index until get_string fails, so their order is kept and empty strings stay
// in the list. A field that is absent gives an empty vector.
std::vector<ustring> texts(const umessage& entry, const char* field) {
    std::vector<ustring> out;
    ustring t;
    for (uint64_t i = 0; entry.get_string(field, i, t); ++i)
        out.push_back(t);
    return out;
}

// Each test gets its own scratch folder, database and reader, so the rows that some tests insert,
// change or delete through the store never reach another test.
class Reader : public ::testing::Test {
  protected:
    // The path is: fill a plain build database, write an encoded copy of it, open that copy
    // through TSDBAccess and take the reader from it. One set of keys serves all three steps, and
    // the appdata folder is set before anything is opened.
    void SetUp() override {
        ::setenv("TS_APPDATA_DIR", scratch.file("appdata").c_str(), 1);
        const std::string build = scratch.file("build.db");
        TSDBAccess::Options options;
        options.keys = DBKeySettings::defaults();
        {
            // The inner block destroys db, and with it the connection, before writeEncodedCopy
            // reads the build file.
            SQLiteDB::Options o;
            o.pad = options.keys.pagePad();
            SQLiteDB db(UFileSpecCore(build.c_str()), o);
            tsdbtest::fillReferenceData(db);
        }
        TSDBSpec spec;
        spec.path = UFileSpecCore(scratch.file("shared.db").c_str());
        tsdb::writeEncodedCopy(UFileSpecCore(build.c_str()), spec.path, options.keys);
        access = TSDBAccess::open(spec, options);
        // A fatal failure here makes gtest skip the test body, so tests can use reader without
        // checking that the open worked.
        ASSERT_TRUE(access);
        reader = access->getReader();
    }

    // Declared first and so destroyed last: the folder outlives the reader and the access whose
    // files lie in it.
    tsdbtest::ScratchFolder scratch;
    std::shared_ptr<TSDBAccess> access;
    std::shared_ptr<TSDBReader> reader;
};

// The expected values follow the id scheme of fillReferenceData: publisher p has publications
// p*100+k, specs p*10+m and profiles p*10+1 and p*10+2.
TEST_F(Reader, SingleRecordLookups) {
    EXPECT_EQ(reader->getUser().password, ustring("secret"));
    EXPECT_EQ(reader->getUser().refreshHours, 6);
    ASSERT_TRUE(reader->getPublisherByCode("R1"));
    EXPECT_EQ(reader->getPublisherByCode("R1")->publisherID, 1);
    EXPECT_EQ(reader->getPublisherByID(2)->code, ustring("R2"));
    EXPECT_EQ(reader->publicationById(101)->code, ustring("N1_1"));
    EXPECT_TRUE(reader->getPublicationByCode(1, "N1_1"));
    // N1_1 exists, but under publisher 1. The code alone must not be enough to find it.
    EXPECT_FALSE(reader->getPublicationByCode(2, "N1_1"));
    ASSERT_TRUE(reader->getSectionByCode(101, "S1"));
    // Section j of a publication uses spec p*10 + 1 + (j % 2), so S1 of publisher 1 has spec 10 +
    // 1 + 1 = 12, while S2 has 11.
    EXPECT_EQ(reader->getSectionByCode(101, "S1")->mechSpecID, 12);
    auto spec = reader->getMechSpec(11);
    ASSERT_TRUE(spec);
    std::vector<int32_t> styles = spec->styles(); // in the database's order
    std::sort(styles.begin(), styles.end());
    EXPECT_EQ(styles, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(spec->printerMarkSize, 8.5);
    EXPECT_FALSE(spec->settingsBlob.empty());
    EXPECT_FALSE(reader->getMechSpec(99));
    // With a column count above 0 the name plays no part: 3 columns give width 45 * 3 = 135
    // whatever name is passed.
    EXPECT_EQ(reader->getSize(11, 3, "whatever")->width, 135);
    // With 0 columns the name decides. "Size 6" is the one size of the spec stored with 0 columns;
    // "Size 1" is stored with 1, so the next lookup finds nothing.
    EXPECT_TRUE(reader->getSize(11, 0, "Size 6"));
    EXPECT_FALSE(reader->getSize(11, 0, "Size 1"));
    EXPECT_TRUE(reader->getStyle(11, 3));
    EXPECT_FALSE(reader->getStyle(11, 2));
    EXPECT_EQ(reader->getColourProfile(21)->fileName, ustring("Process_R2.icc"));
}

// A publisher looked up by code, and a publication by publisher and code,
// go through indexes of the opened copy, not a pass over the table; a pair
// stored twice still finds nothing, as before.
TEST_F(Reader, LookupsByCodeAreSearchesNotScans) {
    // The statements are spelled out here and not taken from the reader, so the plans tell which
    // indexes the opened copy offers for these conditions.
    const struct {
        const char* sql;
        std::vector<SQLValue> values;
        const char* table;
    } lookups[] = {
        {"EXPLAIN QUERY PLAN SELECT * FROM publisher WHERE code=?;", {ustring("R1")}, "publisher"},
        {"EXPLAIN QUERY PLAN SELECT * FROM publication WHERE code=? AND publisherID=?;",
         {ustring("N1_1"), int64_t(1)},
         "publication"},
    };
    for (const auto& lookup : lookups) {
        std::string plan;
        std::unique_ptr<SQLDB::select_statement> explain =
            access->store()->queryStatement(lookup.sql, lookup.values);
        // Column 3 of EXPLAIN QUERY PLAN holds the readable detail of a step; the steps are joined
        // so that both checks below see the whole plan.
        while (explain->step())
            plan += explain->columnText(3).str() + ";";
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix: the first step must be a search of the right table.
        EXPECT_EQ(plan.rfind(std::string("SEARCH ") + lookup.table + " USING", 0), 0u) << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
    }

    // Publication 101 already has publisher 1 and code N1_1, so the pair is now ambiguous. Only
    // that pair stops answering; N1_2 is still found.
    access->store()->exec("INSERT INTO publication(publicationID, publisherID, code) "
                          "VALUES (999, 1, 'N1_1');");
    EXPECT_FALSE(reader->getPublicationByCode(1, "N1_1"));
    EXPECT_EQ(reader->getPublicationByCode(1, "N1_2")->publicationID, 102);
    access->store()->exec("INSERT INTO publisher(publisherID, code) VALUES (998, 'R2');");
    EXPECT_FALSE(reader->getPublisherByCode("R2"));
    EXPECT_EQ(reader->getPublisherByCode("R3")->publisherID, 3);
}

// Publisher 1 has three stored colours and the reader appends three process colours, which makes
// six. An unknown publisher such as 999 gets just the three appended ones.
TEST_F(Reader, ColoursEndWithTheProcessColours) {
    auto colours = reader->getColours(1);
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[0].name, ustring("Kestrel Blue"));
    EXPECT_EQ(colours[5].name, ustring("yellow"));
    EXPECT_EQ(colours[5].yellow, 100);
    EXPECT_EQ(reader->getColours(999).size(), 3u);
    // Publisher 1 stores its own cyan with 90, and that one wins over the process cyan with 100,
    // which is the answer when the publisher has none. Names are compared with case, so "Cyan"
    // finds nothing.
    EXPECT_EQ(reader->getColour(1, "cyan")->cyan, 90);
    EXPECT_EQ(reader->getColour(999, "cyan")->cyan, 100);
    EXPECT_FALSE(reader->getColour(999, "Cyan"));
    EXPECT_TRUE(reader->getColour(1, "Nordtor Rot"));
}

TEST_F(Reader, ListLookups) {
    std::vector<std::shared_ptr<DBCountry>> countries;
    // DE is the only country filled with "ALL" in its last field; FR and GB have an empty text
    // there.
    reader->getChosenCountries(countries);
    ASSERT_EQ(countries.size(), 1u);
    EXPECT_EQ(countries[0]->code, ustring("DE"));
    // The list is replaced, not extended. The result follows the order of the request, and the
    // unknown XX is skipped without leaving a gap.
    reader->getCountries({"FR", "XX", "DE"}, countries);
    ASSERT_EQ(countries.size(), 2u);
    EXPECT_EQ(countries[0]->code, ustring("FR"));
    // An empty request means all countries, not none.
    reader->getCountries({}, countries);
    EXPECT_EQ(countries.size(), 3u);

    std::vector<std::shared_ptr<DBPublisherBasic>> publishers;
    reader->getPublishers({"FR", "GB"}, publishers);
    EXPECT_EQ(publishers.size(), 6u);
    EXPECT_EQ(publishers[0]->countryCode, ustring("FR"));

    // Starts with one empty entry to show that this lookup appends: 1 + 3 publishers * 4
    // publications = 13, with the first found entry at index 1.
    std::vector<std::shared_ptr<DBPublisherPublication>> publications(1);
    reader->getPublicationsOfCountry("DE", publications);
    ASSERT_EQ(publications.size(), 13u); // the entry already there stays
    EXPECT_EQ(publications[1]->publisherName, ustring("Publisher R1"));
    EXPECT_EQ(publications[1]->countryCode, ustring("DE"));
    // The publication rows are stored with include 1, yet the entry's own include stays false.
    EXPECT_FALSE(publications[1]->include);
    access->store()->exec("DELETE FROM publisher WHERE code='R2';");
    publications.clear();
    // "*" stands for every country. Of the 9 * 4 = 36 publications, the four of the deleted R2
    // drop out, because an entry needs its publisher's row.
    reader->getPublicationsOfCountry("*", publications);
    EXPECT_EQ(publications.size(), 32u); // R2's four publications have no publisher
    publications.clear();
    reader->getPublicationsOfPublisher(3, publications);
    ASSERT_EQ(publications.size(), 4u);
    EXPECT_EQ(publications[3]->publicationName, ustring("Publication N3_4"));
    // Publisher 2 is gone and the list is deliberately not cleared: a count of 8 would mean its
    // four orphaned publications had been appended to those of publisher 3.
    reader->getPublicationsOfPublisher(2, publications);
    EXPECT_EQ(publications.size(), 4u);

    std::vector<std::shared_ptr<DBSectionBasic>> sections;
    reader->sectionsOfPublication(101, sections);
    EXPECT_EQ(sections.size(), 3u);
    std::vector<std::shared_ptr<DBSize>> sizes;
    reader->sizesOfMechSpec(11, sizes);
    ASSERT_EQ(sizes.size(), 6u);
    // Index 1 is the size with 2 columns, the only one filled with a left bleed (3.0).
    EXPECT_TRUE(sizes[1]->hasBleed());
    std::vector<std::shared_ptr<DBStyle>> styles;
    reader->stylesOfMechSpec(11, styles);
    EXPECT_EQ(styles.size(), 2u);
}

// Lookup values must be bound, never pasted into the statement text. A code with a quote and a
// comment mark is stored and found again as plain text.
TEST_F(Reader, LookupValuesAreNeverSQL) {
    access->store()->exec("INSERT INTO publisher(publisherID, code) VALUES (77, ?);",
                          {ustring("O'Neil; --")});
    EXPECT_EQ(reader->getPublisherByCode("O'Neil; --")->publisherID, 77);
    // Each text would change or break a statement it was pasted into; the first would match every
    // publisher. Finding R1 after the loop shows that the table still stands.
    for (const char* code : {"R1' OR '1'='1", "x'; DROP TABLE publisher; --", "--", "';", "\""}) {
        EXPECT_FALSE(reader->getPublisherByCode(code)) << code;
        EXPECT_FALSE(reader->getDestinationSettings(code, code, code)) << code;
        std::vector<std::shared_ptr<DBPublisherPublication>> list;
        reader->getPublicationsOfCountry(code, list);
        EXPECT_TRUE(list.empty()) << code;
    }
    EXPECT_TRUE(reader->getPublisherByCode("R1"));
}

// Section S2 of N1_1 leads to spec 11, whose settings are specSettings(1). The reader returns them
// with repeated keys merged, some keys converted and the profile file names added.
TEST_F(Reader, DestinationSettingsMergeAndAddProfiles) {
    auto settings = reader->getDestinationSettings("R1", "N1_1", "S2");
    ASSERT_TRUE(settings);
    uint64_t count = 0;
    ASSERT_TRUE(settings->value_count("Check_Pair", count));
    EXPECT_EQ(count, 1u);
    const umessage pair = settings->message_at("Check_Pair", 0);
    EXPECT_EQ(pair.string_value("sev"), ustring("fault"));
    // The two entries are {"a", ""} with warn and {"b", "c"} with fault. The first entry's texts
    // win, its empty place is filled from the second, and the more severe word is kept.
    EXPECT_EQ(texts(pair, "P"), (std::vector<ustring>{"a", "c"}));

    // The two parameters "5" and "10" become the numbers note and warn, a fault of type int is
    // added, and the P texts are gone.
    const umessage tac = settings->message_at("Setting_TACSampleSize", 0);
    EXPECT_EQ(tac.double_value("note"), 5.0);
    EXPECT_EQ(tac.double_value("warn"), 10.0);
    EXPECT_TRUE(tac.contains("fault", type_int, 0));
    EXPECT_FALSE(tac.has_field("P"));

    EXPECT_EQ(settings->message_at("PDFXVersionKeyDoesNotMatch", 0).string_value("sev"),
              ustring("fault"));
    // Process profile of type 0 is "silent"; the gray one (type 1) is not.
    EXPECT_EQ(texts(settings->message_at("Setting_ProcessProfile", 0), "P"),
              (std::vector<ustring>{"Process_R1.icc", "silent"}));
    EXPECT_EQ(texts(settings->message_at("Setting_GrayscaleProfile", 0), "P"),
              (std::vector<ustring>{"Gray_R1.icc"}));
    EXPECT_EQ(settings->message_at("Check_3", 0).double_value("warn"), 3.0);

    access->store()->exec("UPDATE colourProfile SET fileName='' WHERE profileID=12;");
    settings = reader->getDestinationSettings("R1", "N1_1", "S2");
    // Without a file name the gray setting is left out altogether instead of carrying an empty
    // text. The second call also shows that the changed row is read again.
    EXPECT_FALSE(settings->has_field("Setting_GrayscaleProfile"));
    // The codes must fit together: N1_1 is not a publication of R2, and N1_1 has no section S9.
    // Either mismatch gives null, not partial settings.
    EXPECT_FALSE(reader->getDestinationSettings("R2", "N1_1", "S2"));
    EXPECT_FALSE(reader->getDestinationSettings("R1", "N1_1", "S9"));
}

TEST_F(Reader, NothingAnswersOnceTheAccessIsGone) {
    // A weak pointer does not keep the access alive, so its expiry below proves that the reader
    // holds no owning reference.
    std::weak_ptr<TSDBAccess> weak = access;
    EXPECT_TRUE(reader->profilesPending());
    // The access goes while its reader is still held, here on the reader's
    // own thread; the reader no longer reaches it.
    access.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(reader->profilesPending());
    EXPECT_FALSE(reader->getPublisherByCode("R1"));
    EXPECT_EQ(reader->getUser().userID, ustring());
    // Not even the process colours come back here, although an unknown publisher gets them while
    // the access lives.
    EXPECT_TRUE(reader->getColours(1).empty());
    EXPECT_FALSE(reader->getMechSpecSettings(DBMechSpec()));
    std::vector<std::shared_ptr<DBCountry>> kept(2);
    reader->getCountries({}, kept);
    // A list passed in is left untouched, where a working call would have replaced its two entries
    // with three countries.
    EXPECT_EQ(kept.size(), 2u);
}

TEST_F(Reader, ProfilesInstallOncePerOpenedCopy) {
    // mkdir creates one level at a time, so each parent must come before its children in this
    // list.
    for (const char* folder :
         {"data", "data/Profiles", "bin", "bin/Resources", "bin/Resources/English.lproj",
          "bin/Resources/English.lproj/Required", "bin/Resources/English.lproj/Required/Profiles"})
        ::mkdir(scratch.file(folder).c_str(), 0700);
    for (const char* kind : {"CMYK", "Gray", "RGB"}) {
        const std::string folder =
            scratch.file("bin/Resources/English.lproj/Required/Profiles/") + kind;
        ::mkdir(folder.c_str(), 0700);
        tsdbtest::writeFile(folder + "/" + kind + ".icc", kind);
    }
    tsdbtest::writeFile(scratch.file("data/Profiles/Process_R1.icc"), "p");
    ::setenv("TS_PROGRAM_FILE", scratch.file("bin/tessarin").c_str(), 1);
    ::setenv("TS_COLOR_DIR", scratch.file("icc").c_str(), 1);
    // Drops folders remembered from earlier, so that the lookup follows the new TS_PROGRAM_FILE.
    // It is repeated at the end to keep later tests from using this scratch folder.
    clear_localised_folder_cache();
    const UFileSpecCore data(scratch.file("data").c_str());
    ProfileInstallResult first = reader->installProfilesIfPending(data);
    EXPECT_TRUE(first.ok);
    // Three profiles, one for each kind, come from the program's resources and one from
    // data/Profiles.
    EXPECT_EQ(first.installed, 4);
    EXPECT_FALSE(reader->profilesPending());
    ::remove(scratch.file("icc/CMYK.icc").c_str());
    // One file was removed from the target folder before this call. It still installs nothing,
    // because the cleared pending state decides, not which files are present.
    EXPECT_EQ(reader->installProfilesIfPending(data).installed, 0);
    ::unsetenv("TS_PROGRAM_FILE");
    ::unsetenv("TS_COLOR_DIR");
    clear_localised_folder_cache();
}

// Merging is not symmetric: the first entry leads and the second fills its gaps. Here the int 3 is
// read back as 3.0, fault comes from b, and fix is not carried over.
TEST(SettingsBlob, MergeRules) {
    umessage a = tsdbtest::settingEntry("warn", {"a", ""});
    umessage b = tsdbtest::settingEntry("fault", {"b", "c", "", "d"});
    b.append<double>("fault", type_double, 7);
    a.append<int>("warn", type_int, 3);
    a.append<ustring>("fix", type_string, ustring("1"));
    umessage r = tsdb::mergeSettingEntries(a, b);
    EXPECT_EQ(r.string_value("sev"), ustring("fault"));
    EXPECT_EQ(r.double_value("warn"), 3.0);
    EXPECT_EQ(r.double_value("fault"), 7.0);
    EXPECT_FALSE(r.has_field("fix"));
    ustring p3;
    // Places are kept when texts are merged: "d" stays at index 3 although neither entry has a
    // text at index 2.
    ASSERT_TRUE(r.get_string("P", 3, p3));
    EXPECT_EQ(p3, ustring("d"));

    umessage noSev;
    noSev.append<ustring>("P", type_string, ustring("x"), true);
    // A first entry without sev stays without one, even though b has "fault".
    EXPECT_FALSE(tsdb::mergeSettingEntries(noSev, b).has_field("sev"));
    // An unknown word ranks below ignore.
    EXPECT_EQ(
        tsdb::mergeSettingEntries(tsdbtest::settingEntry("ignore"), tsdbtest::settingEntry("odd"))
            .string_value("sev"),
        ustring("ignore"));
    EXPECT_EQ(
        tsdb::mergeSettingEntries(tsdbtest::settingEntry("warn"), tsdbtest::settingEntry("warn"))
            .string_value("sev"),
        ustring("warn"));
}

// Reading never returns null for these blobs: an empty or unreadable one gives an empty record, so
// callers can use the result directly.
TEST(SettingsBlob, DamagedEmptyAndOddBlobs) {
    EXPECT_TRUE(tsdb::readSettingsBlob(DB_BLOB_t())->empty());
    DB_BLOB_t garbage;
    garbage.assign("\x04\xff\xff\xff\xff", 5);
    EXPECT_TRUE(tsdb::readSettingsBlob(garbage)->empty());

    // A blob cut inside its last key keeps the keys before it, each key's
    // entries merged into one.
    umessage whole;
    // Check_A merges in steps: warn and fault give fault with {"a"}, then the note entry adds "x"
    // at the second place and leaves fault standing.
    whole.append_message_copy("Check_A", tsdbtest::settingEntry("warn", {"a"}));
    whole.append_message_copy("Check_A", tsdbtest::settingEntry("fault"));
    whole.append_message_copy("Check_A", tsdbtest::settingEntry("note", {"", "x"}));
    whole.append_message_copy("Check_B", tsdbtest::settingEntry("note", {}, 2));
    whole.append_message_copy("Check_C", tsdbtest::settingEntry("note", {"c", "d", "e"}));
    DBMechSpec cut;
    cut.setSettings(whole);
    // Only the length shrinks, so the data ends within Check_C, the last key written. That key is
    // dropped whole, not kept with part of its texts.
    cut.settingsBlob.length -= 2;
    auto kept = tsdb::readSettingsBlob(cut.settingsBlob);
    EXPECT_EQ(kept->names(), (std::vector<ustring>{"Check_A", "Check_B"}));
    EXPECT_EQ(kept->message_at("Check_A", 0).string_value("sev"), ustring("fault"));
    EXPECT_EQ(texts(kept->message_at("Check_A", 0), "P"), (std::vector<ustring>{"a", "x"}));
    EXPECT_EQ(kept->message_at("Check_B", 0).double_value("warn"), 2.0);

    umessage s;
    // One parameter is not enough for the conversion, which the two in specSettings do get, so P
    // stays as it was.
    s.append_message_copy("Setting_TACSampleSize", tsdbtest::settingEntry("note", {"5"}));
    // A plain string under this key is no settings record, so no PDFXVersionKeyDoesNotMatch entry
    // is made from it.
    s.append<ustring>("Setting_PDFXVersion", type_string, ustring("not a record"));
    DBMechSpec spec;
    spec.setSettings(s);
    auto read = tsdb::readSettingsBlob(spec.settingsBlob);
    EXPECT_TRUE(read->message_at("Setting_TACSampleSize", 0).has_field("P"));
    EXPECT_FALSE(read->has_field("PDFXVersionKeyDoesNotMatch"));
}

} // namespace
