// The engine's settings list and the bound profile's ticket as the
// page-box analyser asks for them.
#pragma once

#include "Analyse/PageBoxJob.h"

#include <memory>

class BCheckSettingList;

class SettingListBoxSettings : public PageBoxSettings {
  public:
    // The list must stay bound while the analyser is used.
    explicit SettingListBoxSettings(BCheckSettingList& inList);
    ~SettingListBoxSettings() override;

    PageBoxSetting getSetting(const ustring& inKey) override;
    const PageBoxTicket* ticket() const override;

  private:
    class Ticket;
    BCheckSettingList& mList;
    std::unique_ptr<Ticket> mTicket;
};
