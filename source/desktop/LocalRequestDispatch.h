// What a local client's record asks of the desktop program: the about box,
// the job list, or a layout plug-in's job (details or export), each first
// bringing the main window to the front.
#pragma once

#include "desktop/LocalRequest.h"
#include "desktop/PluginCommands.h"

#include <QString>

// The application side of the records; the application object implements it.
class LocalRequestTarget {
  public:
    virtual ~LocalRequestTarget() = default;
    virtual void activateMain() = 0;
    virtual void showAbout() = 0;
    // Nothing while there is no job-list controller.
    virtual void showJobList() = 0;
    virtual void openPluginDetails(const WTicketT& ticket, const PluginData& plugin,
                                   bool existingLayout) = 0;
    virtual void openPluginExport(const WTicketT& ticket, const PluginData& plugin) = 0;
    // A plug-in's message that cannot be read: the text says so, the detail
    // why. Shows an error box without waiting for it.
    virtual void refusePluginRecord(const QString& text, const QString& detail);
};

// Carries out one record; an unknown kind does nothing. A plug-in message
// that cannot be read is logged and refused (refusePluginRecord) instead of
// throwing; the target's own calls handle their failures themselves.
void dispatchLocalRequest(const LocalRequest& request, LocalRequestTarget& target,
                          PluginCommands& plugins);
