// The selection step of a run on the reference data (publisher 1 of DE with
// publications 101-104 and specs 11-12, publisher 2 of FR with 201-204 and
// 21-22, publisher 3 of GB with 301-304 and 31-32): which publications stay,
// all with the include flag 1 whatever flag they had (NULL after a reload, 0,
// stray text), and which rows go with the publications and publishers left
// out.
#include "UpdaterFixture.h"

#include <set>
#include <string>

namespace {

class Steps : public TSDBUpdater {
  public:
    using TSDBUpdater::applySelection;
    using TSDBUpdater::TSDBUpdater;
};

using Set = std::set<ustring>;

struct Case {
    const char* what;
    const char* setup; // SQL on the shared file, after the mixed include flags
    Set publications, publishers, specs;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

class ApplySelection : public tsdbsynctest::UpdaterFixture,
                       public ::testing::WithParamInterface<Case> {
  protected:
    std::set<ustring> column(const char* sql) {
        std::set<ustring> out;
        access->store()->singleColumnQuery(ustring(sql), out);
        return out;
    }
    std::shared_ptr<TSDBAccess> access;
};

const Set kDE{"101", "102", "103", "104"};

Set operator+(Set a, const Set& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST_P(ApplySelection, KeepsTheChosenAndDeletesWhatNothingChosenNeeds) {
    const Case& c = GetParam();
    const std::string setup = std::string("UPDATE publication SET include = NULL WHERE "
                                          "publicationID % 2 = 1; UPDATE publication SET include "
                                          "= 'x' WHERE publicationID IN (102, 302); ") +
                              c.setup;
    writeShared(4, setup.c_str());
    access = open();
    ASSERT_TRUE(access);
    ASSERT_TRUE(access->lockUpdate());
    {
        Steps steps(access, settings);
        steps.applySelection(*access->store());
    }

    EXPECT_EQ(column("SELECT publicationID FROM publication"), c.publications);
    EXPECT_EQ(column("SELECT publisherID FROM publisher"), c.publishers);
    EXPECT_EQ(column("SELECT mechSpecID FROM mechspec"), c.specs);
    if (!c.publications.empty())
        EXPECT_EQ(column("SELECT DISTINCT include FROM publication"), Set{"1"});
    Set sectioned = c.publications;
    sectioned.erase("999"); // the added publication has no sections
    EXPECT_EQ(column("SELECT DISTINCT publicationID FROM section"), sectioned);
    EXPECT_EQ(column("SELECT DISTINCT publisherID FROM colour"), c.publishers);
    EXPECT_EQ(column("SELECT DISTINCT mechSpecID FROM size"), c.specs);
    EXPECT_EQ(column("SELECT DISTINCT mechSpecID FROM style"), c.specs);
    // The step's ID tables are gone.
    EXPECT_TRUE(column("SELECT name FROM sqlite_temp_master WHERE name LIKE 'obsolete%'").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ApplySelection,
    ::testing::Values(
        Case{"DE taken whole, the others not chosen", "", kDE, {"1"}, {"11", "12"}},
        Case{"DE whole and one GB publication chosen",
             "UPDATE country SET choice='SELECTED' WHERE code='GB'; INSERT INTO "
             "selectedPublication(publisherID, publicationID, countryCode) VALUES (3, 302, 'GB');",
             kDE + Set{"302"},
             {"1", "3"},
             {"11", "12", "31", "32"}},
        // Its NULL publisher ID keeps no publisher, and stops none from going.
        Case{"a chosen publication without a publisher",
             "INSERT INTO publication(publicationID, publisherID, code, name) VALUES (999, NULL, "
             "'N999', 'Alone'); INSERT INTO selectedPublication(publisherID, publicationID, "
             "countryCode) VALUES (NULL, 999, 'GB');",
             kDE + Set{"999"},
             {"1"},
             {"11", "12"}},
        // IDs stored as text compare as the store compares them: a publisher
        // whose text ID a chosen publication names stays, one no included
        // publication names goes.
        Case{"a chosen publication of a publisher with a text ID",
             "INSERT INTO publisher(publisherID, code, countryCode) VALUES ('p7', 'P7', 'GB'), "
             "('p8', 'P8', 'DE'); INSERT INTO colour(publisherID, name) VALUES ('p7', 'C'), "
             "('p8', 'C'); INSERT INTO publication(publicationID, publisherID, code, name) VALUES "
             "(999, 'p7', 'N999', 'Text'); INSERT INTO selectedPublication(publisherID, "
             "publicationID, countryCode) VALUES ('p7', 999, 'GB');",
             kDE + Set{"999"},
             {"1", "p7"},
             {"11", "12"}},
        Case{"FR and GB whole, DE not",
             "UPDATE country SET choice='ALL' WHERE code IN ('FR', 'GB'); UPDATE country SET "
             "choice='' WHERE code='DE';",
             {"201", "202", "203", "204", "301", "302", "303", "304"},
             {"2", "3"},
             {"21", "22", "31", "32"}},
        Case{"nothing chosen", "UPDATE country SET choice='';", {}, {}, {}}));

} // namespace
