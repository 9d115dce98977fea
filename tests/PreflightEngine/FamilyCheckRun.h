// A checks object over a small state of the test's own, for the tests of
// single check families: the committed problem descriptions, standards and
// ICC profiles in a temporary resources folder, a settings list bound to a
// ticket, page boxes and an analysis model the test fills. One family runs
// at a time, as RunAllChecks would run it.
#pragma once

#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "CheckerParts.h"
#include "Checks/AJobChecker.h"
#include "EngineTestSupport.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace enginetest {

// The bytes of Ghostscript's CMYK or gray profile; a test whose profile is
// missing fails.
inline std::string GhostscriptProfile(const char* inName) {
    std::ifstream in(std::string("/usr/share/color/icc/ghostscript/") + inName, std::ios::binary);
    EXPECT_TRUE(in.good()) << inName << " is needed (libgs-common)";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class FamilyCheckRun : public CheckerParts<> {
  public:
    FamilyCheckRun() {
        settings.setTables(&CommittedTable(), &standards);
        settings.setResourceLocator(resources.locator());
    }
    ~FamilyCheckRun() { settings.detach(); }
    FamilyCheckRun(const FamilyCheckRun&) = delete;
    FamilyCheckRun& operator=(const FamilyCheckRun&) = delete;

    // A file under the resources folder (profiles, standards).
    void Resource(const std::string& inRelative, const std::string& inContent) {
        resources.file(inRelative, inContent);
    }
    // Loads the standards written under Required/Settings so far.
    void LoadStandards() { standards.load(resources.locator()); }

    // Binds the ticket (its job profile under "mvs") with its ICC profiles
    // set up as a check run does, and makes the checker over the pages.
    void Bind(const std::string& inTicketJson, std::vector<PageBoxRecord> inPages = {{}},
              bool inInitialRun = true) {
        checker.reset();
        ticket = WTicketT(std::make_shared<umessage>(Record(inTicketJson)));
        settings.attach(ticket);
        state.pageCount = int32_t(inPages.size());
        boxes = std::make_unique<FBI>(std::move(inPages), boxSettings);
        checker =
            std::make_unique<FamilyChecker>(context, file, inInitialRun, state, *boxes, settings);
    }
    // The ticket's fields, each followed by a comma, with the job profile's
    // "checks".
    void BindChecks(const std::string& inChecksJson, const std::string& inTicketFields = "",
                    std::vector<PageBoxRecord> inPages = {{}}, bool inInitialRun = true) {
        Bind("{" + inTicketFields + R"("mvs":{"checks":)" + inChecksJson + "}}", std::move(inPages),
             inInitialRun);
    }

    void Run(CheckFamily inFamily) { checker->Run(inFamily); }

    // The keys of the records other than group headers, in list order.
    std::vector<std::string> Findings() const {
        std::vector<std::string> keys;
        for (const auto& record : checker->Problems().records())
            if (record->role() != kProblemGroupHeader)
                keys.push_back(record->key().str());
        return keys;
    }
    const ProblemRecord* Find(const std::string& inKey) const {
        return checker->Problems().FindProblem(ustring(inKey), 0);
    }
    // The text of a record's argument, its own arguments filled in.
    static std::string Argument(const ProblemRecord& inRecord, size_t inIndex = 0) {
        const auto& arguments = inRecord.details().arguments;
        if (inIndex >= arguments.size())
            return "<none>";
        return arguments[inIndex].render([](const ustring& inText) { return inText; }).str();
    }
};

} // namespace enginetest
