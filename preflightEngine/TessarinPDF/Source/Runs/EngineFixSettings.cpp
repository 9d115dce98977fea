/*
 * Presents the engine's settings list to the fixer in the fixer's own types. Queries go to the
 * list when asked, and resolved settings pass through ToFixSetting. The list is held by reference,
 * so it must outlive this object, and what it answers depends on the profile bound at that moment.
 */
#include "Runs/EngineFixSettings.h"

#include "Settings/BCheckSettingList.h"
#include "Settings/CheckSettingValues.h"

#include <algorithm>

FixSetting ToFixSetting(const CheckSettingValues& inValues) {
    FixSetting setting;
    // An empty setting gives a default one, so its remaining values are not carried over.
    if (inValues.empty())
        return setting;
    setting.name = inValues.name;
    setting.fix = inValues.fix;
    // Both records keep the limits in the profile's order.
    static_assert(int(FixSetting::kNote) == int(CheckSettingValues::kNote) &&
                  int(FixSetting::kWarn) == int(CheckSettingValues::kWarn) &&
                  int(FixSetting::kFault) == int(CheckSettingValues::kFault) &&
                  int(FixSetting::kIgnore) == int(CheckSettingValues::kIgnore));
    // Copying by position is valid only because the assertion above ties the two index orders
    // together.
    std::copy(std::begin(inValues.limits), std::end(inValues.limits), setting.limits);
    std::copy(std::begin(inValues.limitNotSet), std::end(inValues.limitNotSet),
              setting.limitNotSet);
    // The fixer's record has room for one parameter, so just the first of the list is taken.
    setting.parameter = inValues.parameters[0];
    setting.parameterNotSet = inValues.parameterNotSet[0];
    setting.parameterValue = inValues.parameterValue;
    setting.parameterValueNotSet = inValues.parameterValueNotSet;
    return setting;
}

EngineFixSettings::EngineFixSettings(ACheckSettingList& inList)
    : mList(inList), mBoxSettings(inList) {}

FixSetting EngineFixSettings::getSetting(const ustring& inKey) {
    // An unbound list has nothing to resolve against.
    if (!mList.isBound())
        return FixSetting();
    return ToFixSetting(mList.getSetting(inKey));
}

ustring EngineFixSettings::style() const {
    return mList.style();
}

UFileSpecCore EngineFixSettings::processProfilePath() const {
    bool requested = false;
    // Should the call return a temporary, binding a reference to its member keeps it alive to the
    // end of the function.
    const ustring& path = mList.getProcessProfile(requested).path;
    return path.empty() ? UFileSpecCore() : UFileSpecCore(path);
}

WorkingSpacePaths EngineFixSettings::workingSpaceProfiles() {
    ustring rgbName, rgbPath, cmykName, cmykPath, grayName, grayPath;
    mList.getWorkingSpaceProfiles(rgbName, rgbPath, cmykName, cmykPath, grayName, grayPath);
    WorkingSpacePaths paths;
    // A space without a path keeps its default file spec; the three are independent, and the names
    // are not passed on.
    if (!rgbPath.empty())
        paths.rgb = UFileSpecCore(rgbPath);
    if (!cmykPath.empty())
        paths.cmyk = UFileSpecCore(cmykPath);
    if (!grayPath.empty())
        paths.gray = UFileSpecCore(grayPath);
    return paths;
}

const umessage* EngineFixSettings::ticket() const {
    return mList.boundProfile();
}
