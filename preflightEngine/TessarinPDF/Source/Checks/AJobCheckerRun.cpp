// The run of all checks: the families in their fixed order, each after a
// thread interruption point, the layout plug-in's report, and the closing
// results that sum the run up for the job and the user.
#include "Analyse/PlacedGraphicsReader.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Settings/BCheckSettingList.h"

#include <boost/thread/thread.hpp>

namespace {

// The order carries data: the output-intent check sets mOutputIntentMatches before the page items'
// colours are judged by it, and the page items fill the ink summary and spot names before the
// plate checks read them. A new family needs an entry here, a higher kCheckFamilyCount and a case
// in RunFamily.
constexpr CheckFamily kFamilyOrder[kCheckFamilyCount] = {
    CheckFamily::kProfiles,     CheckFamily::kDocumentLevel, CheckFamily::kOutputIntent,
    CheckFamily::kFonts,        CheckFamily::kPageItems,     CheckFamily::kPlates,
    CheckFamily::kRichBlack,    CheckFamily::kSpotNames,     CheckFamily::kSpotConsistency,
    CheckFamily::kDestinations, CheckFamily::kTicketFields,  CheckFamily::kFloat,
    CheckFamily::kTypeArea,     CheckFamily::kInkWeight,     CheckFamily::kStandardsBoxesFiles,
};

} // namespace

bool AJobChecker::RunAllChecks() {
    for (CheckFamily family : kFamilyOrder) {
        // A cancelled job ends here; nothing after this point runs, and the
        // problems found so far go with the checker.
        boost::this_thread::interruption_point();
        RunFamily(family);
    }
    // The plug-in's findings must be in the list before the closing results are drawn from it.
    ReadPluginReport();
    return AddClosingResults();
}

void AJobChecker::RunFamily(CheckFamily inFamily) {
    switch (inFamily) {
    case CheckFamily::kProfiles:
        return CheckProfiles();
    case CheckFamily::kDocumentLevel:
        return CheckDocument();
    case CheckFamily::kOutputIntent:
        return CheckOutputIntent();
    case CheckFamily::kFonts:
        return CheckFonts();
    case CheckFamily::kPageItems:
        return CheckPageItems();
    case CheckFamily::kPlates:
        return CheckPlates();
    case CheckFamily::kRichBlack:
        return CheckRichBlack();
    case CheckFamily::kSpotNames:
        return CheckSpotNames();
    case CheckFamily::kSpotConsistency:
        return CheckSpotConsistency();
    case CheckFamily::kDestinations:
        return CheckDestinations();
    case CheckFamily::kTicketFields:
        return CheckTicketFields();
    case CheckFamily::kFloat:
        return CheckFloat();
    case CheckFamily::kTypeArea:
        return CheckTypeArea();
    case CheckFamily::kInkWeight:
        return CheckInkWeight();
    case CheckFamily::kStandardsBoxesFiles:
        return CheckStandardsAndBoxes();
    }
}

void AJobChecker::ReadPluginReport() {
    const umessage* ticket = mSettings.boundProfile();
    std::shared_ptr<umessage> report;
    // A missing ticket, a missing report and an empty one all end this step without a finding. The
    // shared pointer keeps the report alive while the reader refers to it.
    if (ticket == nullptr || !ticket->get_message_ptr("plugin_report", 0, report) || !report ||
        report->empty())
        return;
    PlacedGraphicsReader reader(*this, *report);
    reader.Read();
}

bool AJobChecker::AddClosingResults() {
    bool result = true;
    // The count is taken before any closing key is added, so NoWorries itself does not turn the
    // result false.
    if (mProblems.size() == 0) {
        AddKey(checkid::NoWorries);
    } else {
        result = false;
        const WTicketT* ticket = mSettings.profile();
        if (ticket != nullptr && ticket->destinationCount() > 0 && mProblems.HasProblemAtLeast(4))
            AddKey(checkid::CorvalenDisclaimer);
    }
    // A fault ends the summing up here: neither fixes nor a soft proof are asked for.
    if (mProblems.HasProblemAtLeast(4))
        return result;
    // Fixes take precedence, so a run with a fixable problem does not get the soft-proof key.
    if (mProblems.HasFixableProblem()) {
        mProblems.AddOrRaiseProblem(checkid::FixesRequired, ProblemDetails());
        return result;
    }
    ProblemRecord* softProof = AddKey(checkid::NeedsSoftProof);
    // A recorded soft-proof request makes the result false even when NoWorries was added above. A
    // null record leaves the result as it was.
    if (softProof != nullptr) {
        result = false;
        const CheckSettingValues calibration = mSettings.getSetting(checkid::MonitorCalibration);
        if (!calibration.empty())
            softProof->setInfo(calibration.toMessage());
    }
    return result;
}
