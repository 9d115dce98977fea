/*
 * Looks up each shared setting by its key and returns them together by value. An unset key gives
 * an empty record and no error, so a misspelt key here would look just like a setting the profile
 * leaves out.
 */
#include "Checks/ColourCheckSettings.h"

#include "Settings/BCheckSettingList.h"

ColourCheckSettings ResolveColourCheckSettings(ACheckSettingList& ioSettings) {
    ColourCheckSettings s;
    s.lowInkEachPlate = ioSettings.getSetting("LowInkEachPlate");
    s.lowInkComposite = ioSettings.getSetting("LowInkComposite");
    s.cmykBlackUsedInGrayscale = ioSettings.getSetting("CMYKBlackUsedInGrayscale");
    s.maxSpotsUsed = ioSettings.getSetting("MaxSpotsUsed");
    s.textInkWeight = ioSettings.getSetting("TextInkWeight");
    s.blackTextKnockout = ioSettings.getSetting("BlackTextKnockout");
    s.lightTextOverprint = ioSettings.getSetting("LightTextOverprint");
    s.textNonPropScaled = ioSettings.getSetting("TextNonPropScaled");
    s.lightVectorOverprint = ioSettings.getSetting("LightVectorOverprint");
    return s;
}
