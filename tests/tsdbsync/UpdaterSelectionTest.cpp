// The countries the database covers and the publications chosen of them.
#include "PeerFixture.h"

namespace {

// Checks how an updater stores country choices and publication selections, and how it lists a
// country's publications from the test peer. The fixture writes a prepared database to disk, opens
// it and creates the updater; the tests then change data through the updater and read the result
// back, partly through the updater and partly by SQL on the same store. The two must agree: a
// country's choice and its rows in selectedPublication change together or not at all, and other
// countries stay as they were.
DBPublisherPublication entry(int64_t publisher, int64_t publication, bool include) {
    DBPublisherPublication p;
    p.publisherID = publisher;
    p.publisherName = "Publisher";
    p.publicationID = publication;
    p.publicationName = "Publication";
    p.include = include;
    return p;
}

class Selection : public tsdbsynctest::PeerFixture {
  protected:
    // The file has to be written before open(), as the access and the updater work on what it
    // holds. In the SQL the doubled quote stands for one, so the stored code is X'Y.
    void SetUp() override {
        PeerFixture::SetUp();
        // DE "ALL", FR and GB without a choice; FR has a selection already
        // and a country whose code is a column name.
        writeShared(4, "UPDATE country SET choice='SELECTED' WHERE code='FR';"
                       "INSERT INTO country VALUES ('code', 'code', 'SELECTED');"
                       "INSERT INTO country VALUES ('X''Y', 'Quote', '');"
                       "INSERT INTO selectedPublication VALUES (4,'R4',401,'N4_1',1,'FR'),"
                       "(5,'R5',501,'N5_1',1,'code');"
                       // the sample user, so the test peer answers
                       "UPDATE user SET userID='U-4711', part1='sample', part2='GB', "
                       "password='s3cret pass';");
        access = open();
        ASSERT_TRUE(access);
        updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
    }
    // The updater was created from the access, so it is released first.
    void TearDown() override {
        updater.reset();
        access.reset();
    }

    std::map<std::string, std::string> choices() {
        std::vector<DBCountry> countries;
        updater->getCountries(countries);
        std::map<std::string, std::string> out;
        for (const DBCountry& c : countries)
            out[c.code.c_str()] = c.choice.c_str();
        return out;
    }
    // "publicationID country" of every selected row.
    std::set<std::string> selected() {
        // Reads the table itself, so a row stored with include off would show up as "202 FR
        // excluded" and break the expected sets.
        std::vector<DBPublisherPublication> rows;
        access->store()->select(DBPublisherPublication::fieldDescriptors(), "selectedPublication",
                                "", rows);
        std::set<std::string> out;
        for (const auto& r : rows)
            out.insert(std::to_string(r.publicationID) + " " + r.countryCode.c_str() +
                       (r.include ? "" : " excluded"));
        return out;
    }

    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<TSDBUpdater> updater;
};

// The cases share one database and their order matters: "all" has to remove the initial row 401,
// and "empty list" has to remove the rows 201 and 203 that "some" left behind.
TEST_F(Selection, APublicationSelectionStoresItsChoice) {
    struct Case {
        const char* what;
        std::vector<bool> includes;
        const char* choice;
        std::set<std::string> rows; // besides the selection of "code"
    } cases[] = {
        {"all", {true, true, true}, "ALL", {}},
        {"none", {false, false, false}, "", {}},
        {"some", {true, false, true}, "SELECTED", {"201 FR", "203 FR"}},
        {"empty list", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DBPublisherPublication> list;
        for (std::size_t i = 0; i < c.includes.size(); ++i)
            list.push_back(entry(2, 201 + int64_t(i), c.includes[i]));
        // entry() sets no country code; the call fills it in on every list entry, the excluded
        // ones too.
        EXPECT_EQ(updater->setPublicationSelection("FR", list), ustring(c.choice));
        for (const auto& p : list)
            EXPECT_EQ(p.countryCode, ustring("FR"));
        std::set<std::string> rows = c.rows;
        // The row of the country "code" must outlive each change to FR. Were a code pasted into
        // SQL as a bare word, code=code would match every country.
        rows.insert("501 code");
        EXPECT_EQ(selected(), rows);
        EXPECT_EQ(choices()["FR"], c.choice);
        EXPECT_EQ(choices()["code"], "SELECTED");
        EXPECT_EQ(choices()["DE"], "ALL");
    }
    std::set<ustring> index;
    access->store()->singleColumnQuery(
        "SELECT name FROM sqlite_master WHERE name='idx_selectedPublication';", index);
    EXPECT_EQ(index.size(), 1u);
    // Storing a selection does not count as an update run.
    EXPECT_EQ(updater->state(), TSDBUpdater::kUnchanged);
}

// RAISE(ABORT) undoes only the failing statement and leaves an open transaction open. Rows already
// replaced by then come back only through a rollback, which the checks on row 401 and
// inTransaction() demand.
TEST_F(Selection, AFailedSelectionKeepsTheOldOne) {
    // The country's choice cannot be stored: the old selection stays whole.
    access->store()->exec("CREATE TRIGGER refuse BEFORE UPDATE ON country BEGIN "
                          "SELECT RAISE(ABORT, 'refused'); END;");
    // This list gives SELECTED, which FR already has, yet the trigger still fires: unlike
    // setCountryChoices, this call writes the country row even when the choice stays the same.
    std::vector<DBPublisherPublication> list{entry(2, 201, true), entry(2, 202, false)};
    EXPECT_THROW(updater->setPublicationSelection("FR", list), SQLException);
    EXPECT_EQ(selected(), (std::set<std::string>{"401 FR", "501 code"}));
    EXPECT_EQ(choices()["FR"], "SELECTED");
    EXPECT_FALSE(access->store()->inTransaction());
    std::set<ustring> index;
    access->store()->singleColumnQuery(
        "SELECT name FROM sqlite_master WHERE name='idx_selectedPublication';", index);
    EXPECT_EQ(index.size(), 1u);
}

TEST_F(Selection, CountryChoicesChangeOnlyTheirOwnCountry) {
    // Unchanged choices run no statement: the refusing trigger never fires.
    access->store()->exec("CREATE TRIGGER refuse BEFORE UPDATE ON country BEGIN "
                          "SELECT RAISE(ABORT, 'refused'); END;");
    updater->setCountryChoices({{"DE", "", "ALL"}, {"FR", "", "SELECTED"}, {"NO", "", "ALL"}});
    access->store()->exec("DROP TRIGGER refuse;");

    // SELECTED to ALL drops the selection; a code that is a column name or
    // holds a quote is a value like any other.
    updater->setCountryChoices(
        {{"code", "", "ALL"}, {"X'Y", "", "SELECTED"}, {"code", "", "SELECTED"}});
    // The list names "code" twice, first ALL and then SELECTED, its stored choice before the call.
    // The second entry has no effect, so ALL remains.
    EXPECT_EQ(choices()["code"], "ALL");
    EXPECT_EQ(choices()["X'Y"], "SELECTED");
    EXPECT_EQ(choices()["FR"], "SELECTED");
    EXPECT_EQ(choices()["DE"], "ALL");
    // Row 501 went with the change of "code" to ALL; FR was not in the list and keeps 401.
    EXPECT_EQ(selected(), std::set<std::string>{"401 FR"});

    // ALL to SELECTED keeps whatever rows exist; SELECTED to none drops them.
    updater->setCountryChoices({{"DE", "", "SELECTED"}});
    EXPECT_EQ(choices()["DE"], "SELECTED");
    updater->setCountryChoices({{"FR", "", ""}});
    EXPECT_EQ(choices()["FR"], "");
    EXPECT_TRUE(selected().empty());
}

TEST_F(Selection, CountryPublicationsAreMarkedWithTheSelection) {
    // The server's publications of DE, in its order; 1002 is selected.
    access->store()->exec(
        "INSERT INTO selectedPublication VALUES (102,'R102',1002,'N1002',1,'DE');");
    const peers::HGTable* listed = peer->table("countryPublications");
    ASSERT_NE(listed, nullptr);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& row : listed->rows)
        if (row[std::size_t(listed->column("_COUNTRY"))] == "DE")
            expected.emplace_back(row[std::size_t(listed->column("NID"))],
                                  row[std::size_t(listed->column("NNAME"))]);
    // With more than two publications, the list has entries besides 1002 that must come back not
    // included, and an order to compare.
    ASSERT_GT(expected.size(), 2u);
    // The second round shows that the first leaves nothing behind that hinders a repeat. The entry
    // put in the list beforehand must be gone afterwards, since the call replaces the contents
    // rather than appending.
    for (int round = 0; round < 2; ++round) {
        std::vector<DBPublisherPublication> list{entry(1, 1, true)};
        updater->getCountryPublications("DE", list);
        std::vector<std::pair<std::string, std::string>> got;
        for (const DBPublisherPublication& p : list) {
            got.emplace_back(std::to_string(p.publicationID), p.publicationName.str());
            EXPECT_EQ(p.include, p.publicationID == 1002) << p.publicationID;
        }
        // Names arrive trimmed.
        for (auto& [id, name] : expected)
            name = ustring::trimmed(ustring(name)).str();
        EXPECT_EQ(got, expected);
    }
    // Each round costs exactly one request, carrying the country and then the user ID that SetUp
    // wrote into the user row.
    const auto requests = peer->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ordinal, 5);
    EXPECT_EQ(requests[0].parameters, (std::vector<std::string>{"DE", "U-4711"}));
    std::set<ustring> temp;
    // Temporary tables belong to one connection, so this has to ask the store the updater works
    // on.
    access->store()->singleColumnQuery(
        "SELECT name FROM sqlite_temp_master WHERE name='temp_countryPublications';", temp);
    EXPECT_TRUE(temp.empty());
}

} // namespace
