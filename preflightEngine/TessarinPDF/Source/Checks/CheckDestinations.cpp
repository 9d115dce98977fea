// The destination and float checks, and the float rule for one destination.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckDestinations() {}
void AJobChecker::CheckFloat() {}
void AJobChecker::CheckFloatAt(const Rect2D&, const ustring&, double, double, const umessage&) {}

