// The per-item overprint check of vectors: white and grey overprint, black
// knockout (not in mono jobs) and light overprint.
#include "Analyse/BPageItem.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Checks/ItemChecks.h"
#include "Settings/BCheckSettingList.h"

// Returns true only when the white problem was really recorded: a flagged item for which
// ReportProblem gives null counts as not white for the caller. The grey flag is tested on its own,
// so one item can be reported for both.
bool ReportWhiteAndGreyOverprint(AJobChecker& ioChecker, BPageItem& ioItem,
                                 const ustring& inWhiteKey, const ustring& inGreyKey) {
    bool white = false;
    if (ioItem.whiteOverprint)
        white = ioChecker.ReportProblem(inWhiteKey, &ioItem, ProblemDetails()) != nullptr;
    if (ioItem.greyOverprint)
        ioChecker.ReportProblem(inGreyKey, &ioItem, ProblemDetails());
    return white;
}

void ReportLightOverprint(AJobChecker& ioChecker, ACheckSettingList& ioSettings, BPageItem& ioItem,
                          const ustring& inKey, const CheckSettingValues& inSetting) {
    if (inSetting.empty())
        return;
    double limit = 0;
    // A higher grey value gives a lower figure to classify: 0.949 gives 5, 0.499 gives 50. Only a
    // level above 1 is reported, and that level becomes the severity.
    const int level =
        ClassifyItemValue(ioSettings, inSetting, (0.999 - ioItem.overprintGreyValue) * 100, limit);
    if (level > 1)
        ioChecker.ReportProblem(inKey, &ioItem, ProblemDetails(int32_t(level)));
}

void AJobChecker::CheckVectorOverprint(const ColourCheckSettings& inSettings, BPageItem& ioItem) {
    const bool white = ReportWhiteAndGreyOverprint(*this, ioItem, checkid::WhiteVectorOverprint,
                                                   checkid::GreyVectorOverprint);
    if (mSettings.style() != "mono" && ioItem.blackKnockout)
        ReportProblem(checkid::BlackVectorKnockout, &ioItem, ProblemDetails());
    // An item already recorded as white overprint is not reported a second time as a light one.
    if (!white)
        ReportLightOverprint(*this, mSettings, ioItem, checkid::LightVectorOverprint,
                             inSettings.lightVectorOverprint);
}
