// What the checks object of a family test is made over: the descriptions,
// standards and settings list, the bound ticket, an analysis model, the page
// boxes, the engine context and the file; and the checker that runs one
// family at a time. A fixture derives from CheckerParts, binds the settings
// and makes the checker in its constructor. The checker is the last member,
// so it goes before everything it borrows.
#pragma once

#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "EngineTestSupport.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "Settings/ProblemDescriptionTable.h"
#include "Settings/StandardsHandler.h"
#include "log_sink_guard.h"

#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// Runs one family of the checks object.
class FamilyChecker : public AJobChecker {
  public:
    using AJobChecker::AJobChecker;
    void Run(CheckFamily inFamily) { RunFamily(inFamily); }
};

template <class Checker = FamilyChecker> struct CheckerParts {
    explicit CheckerParts(const umessage& inDescriptions = umessage())
        : descriptions(inDescriptions) {}

    TempFolder resources;
    testsupport::LogSinkGuard quiet{nullptr};
    ProblemDescriptionTable descriptions;
    StandardsHandler standards;
    ACheckSettingList settings;
    WTicketT ticket;
    BDocumentStructure state;
    EnginePageBoxSettings boxSettings{settings};
    std::unique_ptr<FBI> boxes;
    umessage context;
    UFileSpecCore file;
    std::unique_ptr<Checker> checker;

    // The keys of the reported problems, in report order.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& record : checker->Problems().records())
            keys.push_back(record->key().str());
        return keys;
    }
    const ProblemRecord* Find(const char* inKey) const {
        return checker->Problems().FindProblem(inKey, 0);
    }
};

} // namespace enginetest
