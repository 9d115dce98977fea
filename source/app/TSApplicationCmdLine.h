// The console view of the application controller in the command-line
// modes: what would ask or show something in a window does nothing, and
// failures to open the database are written to the error stream.
#pragma once

#include "app/TSApplication.h" // a view may delete its controller
#include "app/TSApplicationInterface.h"

#include <iosfwd>

class TSApplicationCmdLine : public TSApplicationInterface {
  public:
    // err receives the database errors (standard error in the program).
    TSApplicationCmdLine();
    explicit TSApplicationCmdLine(std::ostream& err);

    // Never throws: every failure is a line on the error stream and an
    // empty result. A database that needs a format update is released.
    std::shared_ptr<TSDBAccess> openDatabase() override;
    void mirrorICCProfilesToSystem(const std::shared_ptr<TSDBReader>&) override {}
    void refreshDovetrackWindow() override {}
    void exportForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                         const PluginData&) override {}
    void saveDetailsForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                              const PluginData&) override {}
    void createLayoutForPlugin(const std::vector<WTicketT>&, const WEffectiveProfileT&,
                               const PluginData&) override {}
    // The access object's updater without a progress display; failures
    // come back as code and text (never as an exception).
    std::unique_ptr<TSDBUpdater>
    updateDatabaseWithProgress(const std::shared_ptr<TSDBAccess>& access, int& errorCode,
                               ustring& errorText) override;
    // One line on the error stream: "database error N: text".
    void reportDatabaseError(int errorCode, const ustring& errorText) override;
    void showPreferencesWindow() override {}

  private:
    std::ostream& mErr;
};
