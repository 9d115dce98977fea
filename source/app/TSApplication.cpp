/*
 * Connects the view, the documents and the ticket database. The controller publishes itself as
 * theApplication, is bound to its view, and then init() loads the preferences and installs the
 * callbacks through which other modules reach it. The database is opened through the view on first
 * demand and shared until it is closed or the DatabaseSpec preference changes. Files, test folders
 * and plugin jobs end up in a document from the factory, which is handed back if opening it
 * throws. Destruction stops the synchronisation first and lets the database go last.
 */
#include "app/TSApplication.h"

#include "app/ConfigFile.h"
#include "app/IniFile.h"
#include "app/JobDispatcher.h"
#include "app/JobListReports.h"
#include "app/PreferenceStore.h"
#include "app/ServerSettings.h"
#include "app/TSDocument.h"
#include "app/TransactionLogRecorder.h"
#include "liveSync/SyncMissingPublications.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/MetadataDefinition.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/ColourProfileInstaller.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/log/Logger.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

// Set by the constructor and cleared by the destructor. Callbacks that may run later test it for
// null instead of holding a pointer of their own.
TSApplication* theApplication = nullptr;

namespace {

std::atomic<bool> qaMode{false};

// A static inside a function is built on first use, so a stopper can be set during start-up
// whatever the order in which other globals are initialised.
DatabaseSyncStopper& databaseSyncStopper() {
    static DatabaseSyncStopper stopper;
    return stopper;
}

// Returns false both when the file cannot be opened and when its content does not parse; the
// parser's error text is dropped.
bool readJsonRecord(const UFileSpecCore& path, umessage& out) {
    std::ifstream in;
    path.open_ifstream(in, std::ios::binary);
    ustring error;
    return in && out.read(in, error);
}

} // namespace

TSApplicationInterface::~TSApplicationInterface() = default;

// Hands back the previous stopper, so a caller can put it back later. An empty stopper means the
// destructor has nothing to stop.
DatabaseSyncStopper setDatabaseSyncStopper(DatabaseSyncStopper stopper) {
    return std::exchange(databaseSyncStopper(), std::move(stopper));
}

bool isQAMode() {
    return qaMode.load();
}

void setQAMode(bool on) {
    qaMode.store(on);
}

// Applies at most one entry, the first present in the order of this list and not in the order of
// the file. With both UOM and DBPATH given, only DBPATH takes effect.
void applyIniValues(const std::map<ustring, ustring>& values) {
    TSPreferences& preferences = TSPreferences::instance();
    for (const char* key : {"DBPATH", "ACCEPTFOLDER", "UOM", "DIRECTTOPDF"}) {
        const auto found = values.find(key);
        if (found == values.end())
            continue;
        const ustring& value = found->second;
        const ustring name(key);
        if (name == "DBPATH") {
            preferences.setValue("DatabaseSpec", UFileSpecCore::from_absolute(value).path());
        } else if (name == "ACCEPTFOLDER") {
            preferences.setValue("AcceptFolder", UFileSpecCore::from_absolute(value).path());
        } else if (name == "UOM") {
            // Stored as given; the units text is not checked here.
            preferences.setValue("UserUnits", value);
        } else if (value == "1" || value == "true") {
            // The read lock covers only the reading of the bits and is released before setValue is
            // called.
            preferences.lockForRead();
            const long bits = preferences.privilegeBits();
            preferences.unlockRead();
            // Removes the one privilege and keeps the others: with bits 13 and a mask of 4, the
            // result is 9. The number is stored as decimal text.
            const long cleared = bits & ~privileges::kForceEPSexport;
            preferences.setValue("private1", ustring(std::to_string(cleared).c_str()));
        }
        // Also reached when DIRECTTOPDF holds something other than "1" or "true"; nothing is
        // changed then.
        return; // one key only; the file is gone, so the others are dropped
    }
}

// Makes the object reachable through theApplication at once, but the view and the preferences
// follow later, through createApplicationController().
TSApplication::TSApplication(std::unique_ptr<DocumentFactory> documents)
    : mDocuments(std::move(documents)) {
    theApplication = this;
}

TSApplication::~TSApplication() {
    // The synchronisation works on this controller's database: it ends
    // before anything here goes.
    if (const DatabaseSyncStopper& stop = databaseSyncStopper()) {
        // Exceptions must not leave a destructor, as that would end the program; a stopper that
        // fails is logged and the teardown goes on.
        try {
            stop();
        } catch (const std::exception& e) {
            TS_LOG_ERROR("TSApplication::~TSApplication")
                << "stopping the synchronisation: " << e.what();
        } catch (...) {
            TS_LOG_ERROR("TSApplication::~TSApplication") << "stopping the synchronisation failed";
        }
    }
    TSDocument::closeWindowlessDocuments();
    // A report waiting on the job-list service is ended, not waited for.
    mJobReports.reset();
    // Saved while theApplication still points here and the preference handler is still connected.
    savePreferences();
    // If another controller has been constructed since, the pointer is that one's and must stay.
    if (theApplication == this)
        theApplication = nullptr;
    // The handler captures this, so it is disconnected before the object's members are destroyed.
    mPrefsConnection.disconnect();
    setDatabaseAccess(nullptr);
}

// Expects the view to be bound already, since the callbacks set here lead to databaseAccess(),
// which opens the database through it.
void TSApplication::init() {
    TS_LOG_INFO("TSApplication::init") << "init core";
    loadPreferences();
    // Connected after the load and before the ini values are applied, so the handler is in place
    // when one of them sets DatabaseSpec.
    mPrefsConnection = TSPreferences::instance().prefChanged.connect(
        [this](const ustring& key) { onPreferenceChanged(key); });
    applyIniValues(takeIniFile(iniFilePath()));
    setQAMode(getConfigValue("QA_MODE") == "1");
    setJobRecorder(transactionLogRecorder());
    // Looks the controller up at each call instead of capturing this, so a call after its
    // destruction gets a null database and not a dangling pointer.
    setLiveSyncHost({[] { return theApplication ? theApplication->databaseAccess() : nullptr; },
                     serverConnectionSettings,
                     {}});
    setPublicationSynchroniser([](WTicketT& ticket) { syncMissingPublicationsForTicket(ticket); });
}

// Only a change of database matters here. Dropping the access is enough, because the next
// databaseAccess() opens the newly configured one.
void TSApplication::onPreferenceChanged(const ustring& key) {
    if (key != "DatabaseSpec")
        return;
    setDatabaseAccess(nullptr);
    reloadConfiguration(); // the data folder, and so its configuration copy, may have moved
}

// Opens on demand and keeps the result. If the view returns null, nothing is kept and the next
// call tries again; without a view the result is whatever is held, possibly null.
std::shared_ptr<TSDBAccess> TSApplication::databaseAccess() {
    if (!mDatabaseAccess && view != nullptr)
        setDatabaseAccess(view->openDatabase());
    return mDatabaseAccess;
}

// Null when no database can be opened. This is the path that may open the database and mirror its
// pending ICC profiles to the system; openedDatabaseReader() does neither.
std::shared_ptr<TSDBReader> TSApplication::openDatabaseReader() {
    if (!databaseAccess())
        return nullptr;
    std::shared_ptr<TSDBReader> reader = mDatabaseAccess->getReader();
    if (reader && reader->profilesPending() && view != nullptr)
        view->mirrorICCProfilesToSystem(reader);
    return reader;
}

// Gives a reader only if the database is already open. The pointer is copied under the lock and
// used after it, so the access stays alive even if setDatabaseAccess() replaces it meanwhile.
std::shared_ptr<TSDBReader> TSApplication::openedDatabaseReader() {
    std::shared_ptr<TSDBAccess> access;
    {
        std::lock_guard<std::mutex> lock(mDatabaseAccessLock);
        access = mDatabaseAccess;
    }
    return access ? access->getReader() : nullptr;
}

void TSApplication::setDatabaseAccess(std::shared_ptr<TSDBAccess> access) {
    {
        std::lock_guard<std::mutex> lock(mDatabaseAccessLock);
        // After the swap the parameter holds the former access, which keeps its last reference
        // from being dropped inside the lock.
        mDatabaseAccess.swap(access);
    }
    // The access let go closes (and may wait for a copy) outside the lock.
    access.reset();
}

void TSApplication::closeDatabase() {
    setDatabaseAccess(nullptr);
}

// Closes the whole access, not just a reader; the next databaseAccess() opens it again.
void TSApplication::releaseDatabaseReader() {
    closeDatabase();
}

// Opens the database first if needed, by way of openDatabaseReader(), so pending profiles are
// mirrored too. The result can be null, and callers must check it.
std::unique_ptr<TSDBUpdater> TSApplication::openDatabaseUpdater() {
    if (!mDatabaseAccess)
        openDatabaseReader();
    if (!mDatabaseAccess || view == nullptr)
        return nullptr;
    int code = 0;
    ustring text;
    std::unique_ptr<TSDBUpdater> updater =
        view->updateDatabaseWithProgress(mDatabaseAccess, code, text);
    // Called after each attempt, so the view also receives code 0 and an empty text when the
    // update has set neither.
    view->reportDatabaseError(code, text);
    return updater;
}

void TSApplication::refreshDovetrackWindow() {
    if (view != nullptr)
        view->refreshDovetrackWindow();
}

// The reporting service is created with the first report, so a session without finished jobs never
// starts it. The strings and keys are taken by value and moved on into the report.
void TSApplication::reportJobsDone(ustring firstPart, ustring secondPart,
                                   std::vector<ustring> keys) {
    if (!mJobReports)
        mJobReports = std::make_unique<JobListReports>([] {
            // Captures nothing and checks theApplication when it runs, since the controller may be
            // gone by the time a posted completion is carried out.
            const auto refresh = [] {
                if (theApplication != nullptr)
                    theApplication->refreshDovetrackWindow();
            };
            // With a dispatcher the refresh is posted as the completion part of a job whose work
            // part is empty; without one it runs directly in the calling thread.
            if (JobDispatcher* dispatcher = currentJobDispatcher())
                dispatcher->post_completion(std::make_shared<worker::LambdaJob>(
                    std::function<void()>(), std::function<void()>(refresh)));
            else
                refresh();
        });
    mJobReports->post(JobListReports::Report{std::move(firstPart), std::move(secondPart),
                                             mInstallationId, std::move(keys)});
}

// Asking does not create the service: before the first report the answer is 0.
std::size_t TSApplication::pendingJobReports() const {
    return mJobReports ? mJobReports->pending() : 0;
}

// Like the other plugin calls below, passes the job to the view and does nothing when there is
// none.
void TSApplication::exportForPlugin(const std::vector<WTicketT>& tickets,
                                    const WEffectiveProfileT& profile, const PluginData& plugin) {
    if (view != nullptr)
        view->exportForPlugin(tickets, profile, plugin);
}

void TSApplication::saveDetailsForPlugin(const std::vector<WTicketT>& tickets,
                                         const WEffectiveProfileT& profile,
                                         const PluginData& plugin) {
    if (view != nullptr)
        view->saveDetailsForPlugin(tickets, profile, plugin);
}

void TSApplication::createLayoutForPlugin(const std::vector<WTicketT>& tickets,
                                          const WEffectiveProfileT& profile,
                                          const PluginData& plugin) {
    if (view != nullptr)
        view->createLayoutForPlugin(tickets, profile, plugin);
}

void TSApplication::showPreferences() {
    if (view != nullptr)
        view->showPreferencesWindow();
}

// The factory is called even when no database could be opened; the reader it gets is null then.
// The document returned can be null as well, and the callers here test for that.
ApplicationDocument* TSApplication::createDocument() {
    return mDocuments->createDocument(openDatabaseReader());
}

// Runs the opening step of a document that was just created. The exception is passed on after the
// clean-up, so the caller still learns the reason; the pointer must not be used after that.
void TSApplication::openOrDiscard(ApplicationDocument* document,
                                  const std::function<void()>& opening) {
    try {
        opening();
    } catch (...) {
        // A document that could not open its file is handed back, not left
        // behind without a window.
        mDocuments->discardDocument(document);
        throw;
    }
}

// Chooses by kind and extension: folders are test folders, then come input files, tickets and
// profiles. A true result means the path was dealt with. The reason is extended only for an
// invalid ticket; other failures return false and leave it as it was.
bool TSApplication::open(const UFileSpecCore& path, ustring& reason) {
    try {
        if (path.is_directory())
            return handleTestFolder(path);
        // Only a regular file is opened: a named pipe or a device would
        // block the reader.
        if (!path.is_file())
            return false;
        const ustring extension = path.type_extension();
        if (extension == "pdf" || extension == "eps") {
            // A file that is already open is brought to the front instead of being opened in a
            // second document.
            ApplicationDocument* document = mDocuments->findByInputFile(path);
            if (document == nullptr) {
                document = createDocument();
                if (document == nullptr)
                    return false;
                openOrDiscard(document, [&] { document->openFile(path); });
            }
            document->showAndTitle();
            return true;
        }
        if (extension == "xml" || extension == "tsticket" || extension == "tic") {
            if (ApplicationDocument* open = mDocuments->findByTicketFile(path)) {
                open->showAndTitle();
                return true;
            }
            ApplicationDocument* document = createDocument();
            if (document == nullptr)
                return false;
            // Opening can fail in two ways. An exception makes openOrDiscard() discard the
            // document and goes on to the handler below; a false result leaves the document alive,
            // so it is discarded here. Either way it is discarded once.
            bool opened = false;
            openOrDiscard(document, [&] { opened = document->openTicketFile(path); });
            if (!opened) {
                mDocuments->discardDocument(document);
                reason += "Invalid ticket file.";
                return false;
            }
            document->showAndTitle();
            return true;
        }
        if (extension == "mvs")
            return mDocuments->openProfileEditor(path);
        // For other extensions the content decides: a file that reads as a local profile goes to
        // the profile editor. The profile read here serves only as the test, as the editor is
        // given the path.
        WMVS profile;
        if (LocalProfileRepository::getProfile(path, profile))
            return mDocuments->openProfileEditor(path);
        TS_LOG_WARN("TSApplication::open") << "unknown file type: " << path.path();
        return false;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSApplication::open") << "error opening file: " << e.what();
        // A cancel by the user counts as handled, so the caller does not take it for a failure;
        // any other exception gives false.
        return std::string(e.what()) == "user cancel";
    }
}

// Rechecks a stored case from a folder holding context.json, effectiveProfile.json and a PDF. The
// result is false, with no document created, if one of the three is missing or a record is empty.
bool TSApplication::handleTestFolder(const UFileSpecCore& folder) {
    try {
        umessage context;
        umessage effectiveProfile;
        UFileSpecCore testFile;
        const UFileSpecCore colourFolder =
            UFileSpecCore::from_folder_id(UFileSpecCore::kColorProfileFolder);
        // Entries are taken in the order children() lists them, so with several PDFs the last one
        // is used. Colour profiles are installed as they are met, even if the folder then turns
        // out to be incomplete.
        for (const UFileSpecCore& entry : folder.children()) {
            const ustring name = entry.name();
            const ustring extension = entry.type_extension();
            if (name == "context.json")
                readJsonRecord(entry, context);
            else if (name == "effectiveProfile.json")
                readJsonRecord(entry, effectiveProfile);
            else if (extension == "pdf")
                testFile = entry;
            else if (extension == "icc" || extension == "icm")
                installProfileFile(entry, colourFolder);
        }
        if (context.empty() || effectiveProfile.empty() || !testFile.is_file())
            return false;
        ApplicationDocument* document = createDocument();
        if (document == nullptr)
            return false;
        document->recheck(effectiveProfile, context, testFile);
        document->showAndTitle();
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("TSApplication::handleTestFolder") << e.what();
    } catch (...) {
    }
    return false;
}

// With both parts empty the result is empty and not a lone space, so a missing user can be
// recognised.
ustring serviceUserName(const ustring& part1, const ustring& part2) {
    if (part1.empty() && part2.empty())
        return ustring();
    return part1 + " " + part2;
}

// Takes the service login from the database user, so without a database nothing is fetched.
void TSApplication::refreshMetadataDefinition() {
    const std::shared_ptr<TSDBReader> reader = openDatabaseReader();
    if (!reader)
        return;
    const DBUser user = reader->getUser();
    fetchMetadataDefinition(serviceUserName(user.part1, user.part2), user.password);
}

// The document is marked as ticket-only before it is shown, since it has no input file to open.
void TSApplication::newDocumentForTicket() {
    ApplicationDocument* document = createDocument();
    if (document == nullptr)
        return;
    document->setTicketOnly();
    document->showAndTitle();
}

// Unlike open(), catches nothing itself: if the document cannot open the job it is discarded and
// the exception reaches the caller.
void TSApplication::openPluginExport(const WTicketT& message, const PluginData& data) {
    ApplicationDocument* document = createDocument();
    if (document == nullptr)
        return;
    openOrDiscard(document, [&] { document->openFromPlugin(message, data); });
    document->showAndTitle();
}

// Same course and same failure behaviour as openPluginExport(); existingLayout is passed on to the
// document unchanged.
void TSApplication::openPluginDetails(const WTicketT& message, const PluginData& data,
                                      bool existingLayout) {
    ApplicationDocument* document = createDocument();
    if (document == nullptr)
        return;
    openOrDiscard(document, [&] { document->openPluginDetails(message, data, existingLayout); });
    document->showAndTitle();
}

// The order matters: the constructor publishes theApplication, the binding supplies the view, and
// init() comes last because its callbacks rely on both. The controller is returned as a plain
// pointer, and nothing here deletes it.
TSApplication* createApplicationController(TSApplicationInterface& view,
                                           std::unique_ptr<DocumentFactory> documents) {
    auto* application = new TSApplication(std::move(documents));
    bindControllerAndView<TSApplication, TSApplicationInterface>(*application, view);
    application->init();
    return application;
}
