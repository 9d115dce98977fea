// A checks object over a settings list bound to a small profile and over
// page-box records made in the test, with an empty analysis model: what the
// page-group and ink-weight tests build their checkers from.
#pragma once

#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "CheckerParts.h"
#include "Checks/AJobChecker.h"
#include "EngineTestSupport.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "Settings/ProblemDescriptionTable.h"
#include "Settings/StandardsHandler.h"
#include "log_sink_guard.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// A checker that runs one family on request.
struct CheckerOfPages : CheckerParts<> {

    // checksJson: the profile's "checks"; contextJson: the engine context.
    CheckerOfPages(const umessage& inDescriptions, const std::string& checksJson,
                   std::vector<PageBoxRecord> pages, bool initialRun = true,
                   const std::string& contextJson = "{}")
        : CheckerParts(inDescriptions) {
        context = Record(contextJson);
        settings.setTables(&descriptions, &standards);
        ticket = WTicketT(
            std::make_shared<umessage>(Record(R"({"mvs":{"checks":)" + checksJson + "}}")));
        settings.attachForQuery(ticket);
        state.pageCount = int32_t(pages.size());
        boxes = std::make_unique<FBI>(std::move(pages), boxSettings);
        checker =
            std::make_unique<FamilyChecker>(context, file, initialRun, state, *boxes, settings);
    }
    ~CheckerOfPages() {
        checker.reset();
        settings.detach();
    }

    // The pages of the area items a record points to, in ascending order.
    static std::vector<int32_t> Pages(const ProblemRecord& inRecord) {
        std::vector<int32_t> pages;
        for (const auto& [address, holder] : inRecord.objects())
            pages.push_back(reinterpret_cast<const BPageItem*>(holder->address())->pageIndex);
        std::sort(pages.begin(), pages.end());
        return pages;
    }
};

} // namespace enginetest
