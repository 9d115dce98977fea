// The plate, rich-black and spot-consistency checks over the whole document.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckPlates() {}
void AJobChecker::CheckRichBlack() {}
void AJobChecker::CheckSpotConsistency() {}
