// The profile checks: the job's and the destinations' ICC profiles.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckProfiles() {}
