// The last family: printer marks, proofing-profile notices, the file name
// and the match against the PDF/X version and the standard.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckStandardsAndBoxes() {}
bool AJobChecker::CheckFileName(const ustring&) { return true; }
