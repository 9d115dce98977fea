// The walk over every page item of the document.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckPageItems() {}
