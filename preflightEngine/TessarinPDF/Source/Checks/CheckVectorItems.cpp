// The per-item overprint check of vectors: white and grey overprint, black
// knockout (not in mono jobs) and light overprint.
#include "Analyse/BPageItem.h"
#include "BCheckSettingList.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Checks/ItemChecks.h"

void AJobChecker::CheckVectorOverprint(const ColourCheckSettings& inSettings, BPageItem& ioItem) {
    bool whiteRecorded = false;
    if (ioItem.whiteOverprint)
        whiteRecorded = ReportProblem(checkid::WhiteVectorOverprint, &ioItem, ProblemDetails());
    if (ioItem.greyOverprint)
        ReportProblem(checkid::GreyVectorOverprint, &ioItem, ProblemDetails());
    if (mSettings.style() != "mono" && ioItem.blackKnockout)
        ReportProblem(checkid::BlackVectorKnockout, &ioItem, ProblemDetails());

    if (!whiteRecorded && !inSettings.lightVectorOverprint.empty()) {
        double limit = 0;
        const int level = ClassifyItemValue(mSettings, inSettings.lightVectorOverprint,
                                            (0.999 - ioItem.overprintGreyValue) * 100, limit);
        if (level > 1) {
            ProblemDetails details;
            details.severity = level;
            ReportProblem(checkid::LightVectorOverprint, &ioItem, details);
        }
    }
}
