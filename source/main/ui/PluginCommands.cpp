/*
 * Gives the plug-in commands inert bodies: the chooser answers false, the three commands for
 * tickets do nothing and takePluginRecord returns a default job. The object merely owns its remote
 * process, made by the default constructor or handed in.
 */
#include "main/ui/PluginCommands.h"

// Placeholder until the plug-in commands land: nothing is sent.
class URemoteProcess {};

PluginCommands::PluginCommands() : remote_(std::make_unique<URemoteProcess>()) {}
PluginCommands::PluginCommands(std::unique_ptr<URemoteProcess> remote)
    : remote_(std::move(remote)) {}
// Defaulted here, where URemoteProcess is complete, as unique_ptr needs to delete it.
PluginCommands::~PluginCommands() = default;

bool PluginCommands::chooseLayoutApplication() {
    return false;
}
void PluginCommands::createLayoutForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                                           const PluginData&) {}
void PluginCommands::saveDetailsForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                                          const PluginData&) {}
void PluginCommands::exportForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                                     const PluginData&) {}
PluginCommands::PluginJob PluginCommands::takePluginRecord(const LocalRequest&) {
    return {};
}
