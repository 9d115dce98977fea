// The commands the desktop program sends to the layout applications
// (create a layout, start an export, save details) and what it makes of
// the job records their plug-ins send to its local server. The commands go
// through the remote-control channel to the layout application chosen; each
// carries the job message for the plug-in, and the application is brought
// to the front 100 ms after a command was queued. In QA mode every message
// is traced to TS_TRACE/plugin_communications.txt on the desktop.
#pragma once

#include "app/PluginData.h"
#include "datastruct/TicketRecord.h"
#include "desktop/LocalRequest.h"

#include <cstdint>
#include <memory>
#include <vector>

class URemoteProcess;

class PluginCommands {
  public:
    // Over the process's own remote-control channel.
    PluginCommands();
    // Over the given channel (tests give a recording one).
    explicit PluginCommands(std::unique_ptr<URemoteProcess> remote);
    // Destroying it stops using the channel.
    ~PluginCommands();

    // True when a layout application is the target or could be chosen
    // (asking the user when both run).
    bool chooseLayoutApplication();
    // Throw std::runtime_error "no layout process" when no layout
    // application runs.
    void createLayoutForPlugin(const std::vector<WTicketT>& tickets,
                               const WEffectiveProfileT& profile, const PluginData& plugin);
    void saveDetailsForPlugin(const std::vector<WTicketT>& tickets,
                              const WEffectiveProfileT& profile, const PluginData& plugin);
    // Sends to the current target without choosing one.
    void exportForPlugin(const std::vector<WTicketT>& tickets, const WEffectiveProfileT& profile,
                         const PluginData& plugin);

    // A plug-in's "details" or "exported" record: sets the remote target it
    // names ("InDesignCS" as sender: the automation application; a window
    // handle: that window) and reads its message into a ticket and session
    // record. A message that cannot be read throws std::runtime_error.
    struct PluginJob {
        WTicketT ticket;
        PluginData plugin;
    };
    PluginJob takePluginRecord(const LocalRequest& request);

    URemoteProcess& remote() { return *remote_; }

    // The trace file of the plug-in messages: "plugin_communications.txt"
    // in "TS_TRACE" on the desktop.
    static UFileSpecCore traceFile();

  private:
    void sendChoosing(std::uint32_t code, const char* traceLine,
                      const std::vector<WTicketT>& tickets, const WEffectiveProfileT& profile,
                      const PluginData& plugin);
    void activateLater();

    std::unique_ptr<URemoteProcess> remote_;
    // Deferred activations check it, so that none reaches a channel gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
