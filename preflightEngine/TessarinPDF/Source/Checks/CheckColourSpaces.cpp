// The colour-space checks of one use of a colour space by a page item.
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

void AJobChecker::CheckColourSpaces(const ColourCheckSettings&, BPageItem*, const BColourSpace&, const InkValueVector*) {}
void AJobChecker::CheckColour(const ColourCheckSettings&, BPageItem*, const BColour&) {}
void AJobChecker::CheckShading(const ColourCheckSettings&, const BShading&, BPageItem*) {}
void AJobChecker::CheckPatternColour(const ColourCheckSettings&, const BColour&, BPageItem*) {}
