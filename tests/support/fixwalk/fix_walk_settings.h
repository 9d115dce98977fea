// The fix settings of fix-walk and of the fixer's fuzz target: every key of
// the content, XObject and graphics-state fixes switched on, nothing else,
// no report and no profiles.
#pragma once

#include "Analyse/PageBoxJob.h"
#include "Fixing/FixSettings.h"

namespace fixwalk {

class NoPageBoxSettings : public PageBoxSettings {
  public:
    PageBoxSetting getSetting(const ustring&) override { return PageBoxSetting(); }
    const PageBoxTicket* ticket() const override { return nullptr; }
};

// Every key of the content and graphics-state fixes switched on.
class ContentFixSettings : public FixSettings {
  public:
    FixSetting getSetting(const ustring& inKey) override {
        static const char* const kKeys[] = {
            "EmbeddedPostScript",    "PrintingAlternates", "OPIDetected",
            "ReferenceXObjects",     "LayersInPDF",        "RenderingIntentPresent",
            "CustomTransfer",        "HalftonePhaseSet",   "CustomScreen",
            "UnderColourRemovalSet", "BlackGenerationSet", "OverprintModeSetToOne",
        };
        FixSetting setting;
        for (const char* key : kKeys) {
            if (inKey == key) {
                setting.name = inKey;
                setting.fix = 1;
            }
        }
        return setting;
    }
    ustring style() const override { return "process"; }
    UFileSpecCore processProfilePath() const override { return UFileSpecCore(); }
    WorkingSpacePaths workingSpaceProfiles() override { return WorkingSpacePaths(); }
    const umessage* ticket() const override { return nullptr; }
    PageBoxSettings& pageBoxSettings() override { return mBoxes; }

  private:
    NoPageBoxSettings mBoxes;
};

} // namespace fixwalk
