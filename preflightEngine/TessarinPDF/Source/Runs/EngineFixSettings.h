// The run as the fixer sees it, over the engine's own settings list: the
// resolved settings, the job's style and profiles, and the bound effective
// profile as the ticket that carries the previous check report. Every
// answer is read from the list at the time of the question.
#pragma once

#include "Fixing/FixSettings.h"
#include "Settings/EnginePageBoxJob.h"

class ACheckSettingList;
class CheckSettingValues;

class EngineFixSettings : public FixSettings {
  public:
    explicit EngineFixSettings(ACheckSettingList& inList);

    FixSetting getSetting(const ustring& inKey) override;
    ustring style() const override;
    UFileSpecCore processProfilePath() const override;
    WorkingSpacePaths workingSpaceProfiles() override;
    const umessage* ticket() const override;
    PageBoxSettings& pageBoxSettings() override { return mBoxSettings; }

  private:
    ACheckSettingList& mList;
    EnginePageBoxSettings mBoxSettings;
};

// The resolved setting in the fixer's form.
FixSetting ToFixSetting(const CheckSettingValues& inValues);
