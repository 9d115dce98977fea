// The document-level checks and the output-intent check.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckDocument() {}
void AJobChecker::CheckOutputIntent() {}
bool AJobChecker::RequiresDPSFiles() const { return false; }
