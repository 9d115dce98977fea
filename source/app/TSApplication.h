// TSApplication: the one application controller of the process. It loads
// the preferences and takes over the one-time ini file, holds the database
// access and hands out its reader, and opens what it is given (PDF and EPS
// files, ticket files, check-settings files, test folders) as documents made
// by its document factory. Its view (window or console) owns it.
#pragma once

#include "app/ControllerTemplate.h"
#include "app/DocumentFactory.h"
#include "app/TSApplicationInterface.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class JobListReports;
class PluginData;
class TSDBAccess;
class TSDBReader;
class TSDBUpdater;

class TSApplication : public ControllerTemplate<TSApplicationInterface> {
  public:
    explicit TSApplication(std::unique_ptr<DocumentFactory> documents);
    // Stops a running database synchronisation first (the stopper below),
    // closes the windowless documents, saves the preferences, then lets go
    // of the database; the view goes last.
    ~TSApplication() override;

    bool ownedByView() const override { return true; }

    // Loads the preferences, takes over the ini file (applying its first
    // known key), follows preference changes, reads the QA switch and
    // installs the job recorder that writes finished documents into the
    // job transaction log, and the live synchronisation of the publications
    // a document's ticket names but the database lacks (run when the
    // preference LiveSync is on).
    void init();

    // The shared reader of the database; empty without a database.
    std::shared_ptr<TSDBReader> openDatabaseReader();
    // The reader of the database the application holds open; empty when it
    // holds none. Never opens (an open that fails shows a box each time).
    // Safe on any thread (the job list's service thread asks for it).
    std::shared_ptr<TSDBReader> openedDatabaseReader();
    // The database access, opened through the view on first use; empty
    // without a database.
    std::shared_ptr<TSDBAccess> databaseAccess();
    void closeDatabase();
    // Lets go of the shared database reader and the access behind it, so
    // that the database file can be replaced (the setup wizard does this);
    // the next openDatabaseReader opens the database again.
    void releaseDatabaseReader();
    // The database updater of the held access (the database opened first
    // when none is held), made through the view, which shows a failure;
    // empty without a database or when it cannot be made.
    std::unique_ptr<TSDBUpdater> openDatabaseUpdater();

    // True when the path was taken; on false, reason may say why.
    bool open(const UFileSpecCore& path, ustring& reason);
    // Re-runs the engine test case stored in a folder; never throws.
    bool handleTestFolder(const UFileSpecCore& folder);
    void newDocumentForTicket();
    // A new document opened from a layout plug-in's export, shown.
    void openPluginExport(const WTicketT& message, const PluginData& data);
    // A new document for a layout plug-in's details request (of an
    // existing layout or a new one), shown.
    void openPluginDetails(const WTicketT& message, const PluginData& data, bool existingLayout);
    void showPreferences();
    // Fetches the user metadata definition for the database's service user.
    void refreshMetadataDefinition();

    // Forwarded to the view, which speaks to the job-list window and the
    // layout plug-ins; nothing without a view. The view's exceptions
    // propagate.
    void refreshDovetrackWindow();
    void exportForPlugin(const std::vector<WTicketT>& tickets, const WEffectiveProfileT& profile,
                         const PluginData& plugin);
    void saveDetailsForPlugin(const std::vector<WTicketT>& tickets,
                              const WEffectiveProfileT& profile, const PluginData& plugin);
    void createLayoutForPlugin(const std::vector<WTicketT>& tickets,
                               const WEffectiveProfileT& profile, const PluginData& plugin);

    // The identifier of this installation that the job-list service is
    // given with every request; empty until the program sets it.
    const ustring& installationId() const { return mInstallationId; }
    void setInstallationId(ustring id) { mInstallationId = std::move(id); }

    // Queues the report that the jobs of the keys are finished: it is sent
    // on the job-list reports' thread (app/JobListReports.h), with a
    // refresh of the job-list window after each key, on the main thread
    // through the job dispatcher's completions (without a dispatcher, on
    // the reports' thread). Reports not sent when the controller goes are
    // dropped; the one under way is ended.
    void reportJobsDone(ustring firstPart, ustring secondPart, std::vector<ustring> keys);
    // Reports of finished jobs queued or under way.
    std::size_t pendingJobReports() const;

    void onPreferenceChanged(const ustring& key);

  private:
    ApplicationDocument* createDocument();
    // Runs the opening of a new document's file; when it throws, the
    // document is discarded and the exception goes on.
    void openOrDiscard(ApplicationDocument* document, const std::function<void()>& opening);

    // Every change goes through setDatabaseAccess, under mDatabaseAccessLock;
    // openedDatabaseReader, which may run on another thread, copies it under
    // the lock.
    void setDatabaseAccess(std::shared_ptr<TSDBAccess> access);
    std::shared_ptr<TSDBAccess> mDatabaseAccess;
    std::mutex mDatabaseAccessLock;
    boost::signals2::scoped_connection mPrefsConnection;
    std::unique_ptr<DocumentFactory> mDocuments;
    ustring mInstallationId;
    std::unique_ptr<JobListReports> mJobReports;
};

// The controller of the process, null when there is none.
extern TSApplication* theApplication;

// Stops a running database synchronisation and waits for its thread. The
// desktop program installs the stop of its synchronisation; the application
// controller calls it first thing when it goes, whichever side of the pair
// is deleted first. Answers the previous one.
using DatabaseSyncStopper = std::function<void()>;
DatabaseSyncStopper setDatabaseSyncStopper(DatabaseSyncStopper stopper);

// Creates the controller bound to the view, makes it theApplication and
// runs init (whose exceptions propagate; the view then still owns it).
TSApplication* createApplicationController(TSApplicationInterface& view,
                                           std::unique_ptr<DocumentFactory> documents);

// The service user's name for the services: empty when both name parts
// are empty, else the first part, one blank and the second.
ustring serviceUserName(const ustring& part1, const ustring& part2);

// The QA switch of the process (configuration value QA_MODE = "1").
bool isQAMode();
void setQAMode(bool on);

// Applies the first of DBPATH, ACCEPTFOLDER, UOM, DIRECTTOPDF present in
// the ini values to the preferences; the others are dropped.
void applyIniValues(const std::map<ustring, ustring>& values);
