// The print area, the page-group boxes and the ink-coverage measurement.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::StartInkCoverage() {
    mBleedInPrintArea = true;
    const CheckSettingValues& area = OutOfPrintAreaSetting();
    if (!area.empty() && !area.parameterValueNotSet)
        mBleedInPrintArea = area.parameterValue == 0;
    CheckSize();
}
// Would join the ink-coverage render; no render is started yet.
void AJobChecker::CheckInkWeight() {}
