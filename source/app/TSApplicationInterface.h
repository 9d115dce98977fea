// The contract between the application controller TSApplication and its
// views: the interactive window and the console view of the command-line
// modes. The controller asks its view for what needs a window (opening the
// database behind a progress display, mirroring colour profiles, talking to
// the layout plug-ins); a view may do nothing where it has nothing to show.
#pragma once

#include "app/ControllerTemplate.h"
#include "datastruct/TicketRecord.h"

#include <memory>
#include <vector>

class TSApplication;
class TSDBAccess;
class TSDBReader;
class TSDBUpdater;
class PluginData; // the layout plug-in session record

class TSApplicationInterface : public InterfaceTemplate<TSApplication, TSApplicationInterface> {
  public:
    // Defined beside TSApplication, which deleting a view may delete.
    ~TSApplicationInterface() override;

    // The access object of the configured database; empty on failure.
    virtual std::shared_ptr<TSDBAccess> openDatabase() = 0;
    // A freshly obtained reader whose colour profiles must be installed.
    virtual void mirrorICCProfilesToSystem(const std::shared_ptr<TSDBReader>& reader) = 0;
    virtual void refreshDovetrackWindow() = 0;
    virtual void exportForPlugin(const std::vector<WTicketT>& tickets,
                                 const WEffectiveProfileT& profile, const PluginData& plugin) = 0;
    virtual void saveDetailsForPlugin(const std::vector<WTicketT>& tickets,
                                      const WEffectiveProfileT& profile,
                                      const PluginData& plugin) = 0;
    virtual void createLayoutForPlugin(const std::vector<WTicketT>& tickets,
                                       const WEffectiveProfileT& profile,
                                       const PluginData& plugin) = 0;
    // The updater of the access object (behind a progress display in the
    // desktop program), and the metadata definition fetched for its user;
    // empty for a database in the older format or when it cannot be made
    // (code and text then say why; code 0 when nothing failed).
    virtual std::unique_ptr<TSDBUpdater>
    updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>& access, int& errorCode,
                               ustring& errorText) = 0;
    // Shows a database failure; code 0 shows nothing.
    virtual void reportDatabaseError(int errorCode, const ustring& errorText) = 0;
    virtual void showPreferencesWindow() = 0;
};
