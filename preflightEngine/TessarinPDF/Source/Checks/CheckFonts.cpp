// The font checks and the notes on text to be converted to outlines.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckFonts() {}
bool AJobChecker::IsOutliningRequested(const BFont&) { return false; }
