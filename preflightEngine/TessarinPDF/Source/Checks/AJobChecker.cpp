#include "Checks/AJobChecker.h"

#include "Analyse/BPageItem.h"

#include <boost/thread/thread.hpp>

AJobChecker::AJobChecker(const umessage& inContext, const UFileSpecCore& inFile, bool inInitialRun,
                         BDocumentStructure& ioState, FBI& inBoxes, BCheckSettingList& ioSettings)
    : mContext(inContext), mFile(inFile), mInitialRun(inInitialRun), mState(ioState),
      mBoxes(inBoxes), mSettings(ioSettings) {}

AJobChecker::~AJobChecker() = default;

void AJobChecker::StartInkCoverage() {
    CheckSize();
}

void AJobChecker::CheckSize() {
    mMediaRect = Rect2D::unset();
    mTrimRect = Rect2D::unset();
    mBleedRect = Rect2D::unset();
}

bool AJobChecker::RunAllChecks() {
    // A cancelled job ends here, before the first family.
    boost::this_thread::interruption_point();
    return true;
}

void WriteFixReport(AJobChecker& inChecker, umessage& ioReport) {
    umessage verdict;
    verdict.append<bool>("hasFaults", umessage_details::type_bool, false);
    verdict.append<bool>("needFixes", umessage_details::type_bool, false);
    verdict.append<bool>("needSoftProof", umessage_details::type_bool, false);
    verdict.append<bool>("forceOnHold", umessage_details::type_bool, inChecker.ForceOnHold());
    ioReport.erase("checkReport");
    ioReport.append<umessage>("checkReport", umessage_details::type_message,
                              std::make_shared<umessage>(verdict));
}
