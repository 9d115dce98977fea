// The nine settings that the colour, image and per-item checks share,
// resolved once per run by the page-item walk. A key the profile does not
// set resolves to an empty record, which counts as absent.
#pragma once

#include "Settings/CheckSettingValues.h"

class ACheckSettingList;

struct ColourCheckSettings {
    CheckSettingValues lowInkEachPlate;
    CheckSettingValues lowInkComposite;
    CheckSettingValues cmykBlackUsedInGrayscale;
    CheckSettingValues maxSpotsUsed;
    CheckSettingValues textInkWeight;
    CheckSettingValues blackTextKnockout;
    CheckSettingValues lightTextOverprint;
    CheckSettingValues textNonPropScaled;
    CheckSettingValues lightVectorOverprint;
};

// Resolves the nine settings in their fixed order.
ColourCheckSettings ResolveColourCheckSettings(ACheckSettingList& ioSettings);
