// The output profile of a job: the colour profile that the mech spec of
// the job's first destination names for its style, read from the reference
// database, and whether the user may replace it.
#include "jobListClient/DTEntity.h"

#include "tickets/ticket_database.h"
#include "tickets/ticket_test_support.h"
#include "tsdb/source/TSDBReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace outputprofiletest {

// Publisher R1's mech specs name "Process_R1.icc" for colour (a type the
// user may replace) and "Gray_R1.icc" for "mono" (one he may not); the GWG
// mech spec names no profile.
TEST(OutputProfile, TheFirstDestinationsMechSpecAndStyleChooseIt) {
    const std::shared_ptr<TSDBReader> reader = tickettest::TicketDatabase::reader();
    ASSERT_TRUE(reader) << "the reference database did not open";
    const struct {
        const char* what;
        const char* ticket;
        bool withReader;
        const char* profile;
        bool overridable;
    } cases[] = {
        {"process",
         R"({"destinations":[{"publisher":"R1","publication":"N1_1","section":"S1","style":"process"}]})",
         true, "Process_R1.icc", true},
        {"mono",
         R"({"destinations":[{"publisher":"R1","publication":"N1_1","section":"S1","style":"mono"}]})",
         true, "Gray_R1.icc", false},
        {"only the first destination counts",
         R"({"destinations":[{"publisher":"R1","publication":"N1_1","section":"S1","style":"mono"},)"
         R"({"publisher":"R2","publication":"N2_1","section":"S1","style":"process"}]})",
         true, "Gray_R1.icc", false},
        {"a mech spec without profiles",
         R"({"destinations":[{"publisher":"G1","publication":"GP","section":"S1","style":"process"}]})",
         true, "", true},
        {"no style", R"({"destinations":[{"publisher":"R1","publication":"N1_1","section":"S1"}]})",
         true, "", true},
        {"an unknown publication",
         R"({"destinations":[{"publisher":"R1","publication":"ZZ","section":"S1","style":"mono"}]})",
         true, "", true},
        {"no destination", R"({"identifier":"x"})", true, "", true},
        {"no database",
         R"({"destinations":[{"publisher":"R1","publication":"N1_1","section":"S1","style":"mono"}]})",
         false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DTEntity entity({"K1", "Newjob", "B", "D", "S"},
                        WTicketT(std::make_shared<umessage>(tickettest::fromJson(c.ticket))));
        entity.resolveOutputProfile(c.withReader ? reader : nullptr);
        EXPECT_EQ(entity.outputProfile(), c.profile);
        EXPECT_EQ(entity.profileOverridable(), c.overridable);
        // The job's own ticket is read, never changed.
        EXPECT_EQ(entity.ticket()->has_field("destinations"),
                  std::string(c.ticket).find("destinations") != std::string::npos);
    }

    // A whole list, each case three times among the others: the look-up
    // made once per publication, section and style gives every job the
    // answer of its own case.
    DTEntityList list;
    std::vector<size_t> caseOf;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (!cases[i].withReader)
                continue;
            list.emplace_back(
                DTJobRecord{ustring(("K" + std::to_string(list.size())).c_str()), "Newjob", "B",
                            "D", "S"},
                WTicketT(std::make_shared<umessage>(tickettest::fromJson(cases[i].ticket))));
            caseOf.push_back(i);
        }
    resolveOutputProfiles(list, reader);
    for (size_t j = 0; j < list.size(); ++j) {
        SCOPED_TRACE(std::string("list: ") + cases[caseOf[j]].what);
        EXPECT_EQ(list[j].outputProfile(), cases[caseOf[j]].profile);
        EXPECT_EQ(list[j].profileOverridable(), cases[caseOf[j]].overridable);
    }
}

} // namespace outputprofiletest
