// The job as the page-box analyser sees it, over the engine's own types:
// the settings list of the run answers the box settings, and the effective
// profile bound to it is the ticket with the destinations' boxes and
// printer marks. Both are read at the time of each question, so the
// adapters follow whatever profile the list is bound to.
#pragma once

#include "Analyse/PageBoxJob.h"
#include "datastruct/TicketRecord.h"

class BCheckSettingList;
class CheckSettingValues;

// The ticket's boxes and destinations; a wrapper without a record has no
// boxes and no destinations.
class EnginePageBoxTicket : public PageBoxTicket {
  public:
    explicit EnginePageBoxTicket(const WTicketT& inTicket) : mTicket(inTicket) {}

    Rect2D getTrimBox() const override { return mTicket.getTrimBox(); }
    Rect2D getBleedBox() const override { return mTicket.getBleedBox(); }
    Rect2D getTypeAreaBox() const override { return mTicket.getTypeAreaBox(); }
    uint64_t destinationCount() const override { return mTicket.destinationCount(); }
    double printerMarkOffset(uint64_t inDestination) const override;
    double printerMarkSize(uint64_t inDestination) const override;

  private:
    double DestinationNumber(uint64_t inDestination, const char* inKey) const;

    WTicketT mTicket;
};

// The settings list of the run. The ticket is the list's bound profile;
// without one the analyser works without a ticket.
class EnginePageBoxSettings : public PageBoxSettings {
  public:
    explicit EnginePageBoxSettings(BCheckSettingList& inList) : mList(inList) {}

    PageBoxSetting getSetting(const ustring& inKey) override;
    const PageBoxTicket* ticket() const override;

  private:
    BCheckSettingList& mList;
    // Over the profile bound at the last question (a shared record, so
    // cheap to take again).
    mutable EnginePageBoxTicket mTicket{WTicketT()};
};

// The resolved setting in the analyser's form: the note and warn limits
// with their not-set flags, the fix switch and the severity.
PageBoxSetting ToPageBoxSetting(const CheckSettingValues& inValues);
