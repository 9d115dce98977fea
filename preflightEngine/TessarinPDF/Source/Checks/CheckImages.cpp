// The checks of one image item and of its compression.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckImages(const ColourCheckSettings&, BImageItem&) {}
void AJobChecker::CheckImageCompression(BImageItem&) {}
