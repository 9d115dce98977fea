// The preferences window's controller: the working copy of the
// preferences, its edits copied back or forgotten, the profile in use
// followed while the window is open, and the services it reaches outside
// itself. The view's parts are listed in PreferencesWindow.h.
#include "preferences/PreferencesWindow.h"

#include "app/ConfigFile.h"
#include "app/PreferenceStore.h"
#include "app/TSApplication.h"
#include "preferences/PreferencesWindowSupport.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"
#include "utils/geom/UUnits.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TSElidedLabel.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <exception>

using namespace prefwindow;

namespace {

// Keeps a snapshot of the preferences for one open window and moves values between it, the view
// and the live preferences. The constructor registers itself in gWindow, fills mWorking, loads the
// form and pushes the values into it. Edits then change mWorking and note their keys in mEdited,
// which applyChanges copies back and loadFromPreferences clears. Callbacks that are queued to the
// application's thread look gWindow up again there, so they do nothing once the window is gone.
TSPreferencesWindow* gWindow = nullptr;
// Kept outside the object so that the result of the write in the destructor can still be asked for
// afterwards.
bool gLastSaveFailed = false;

PreferencesWindowServices& services() {
    static PreferencesWindowServices s;
    return s;
}

bool isBuiltInProfile(const ustring& name) {
    const std::vector<ustring> builtIn = LocalProfileRepository::listDefaultSet();
    return std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end();
}

ustring defaultValue(const ustring& key) {
    for (const PreferenceDefault& entry : preferenceDefaults())
        if (key == entry.key)
            return ustring(entry.value);
    return ustring();
}

} // namespace

// ---- services -------------------------------------------------------------------

PreferencesWindowServices setPreferencesWindowServices(PreferencesWindowServices replacement) {
    PreferencesWindowServices previous = services();
    services() = std::move(replacement);
    return previous;
}

// With DEFAULTSETTING set to Press, ":Default" and the empty text both give Press, while a stored
// Proof is returned as it is. Without that setting the answer is Default.
ustring effectiveProfileName(const ustring& stored) {
    if (!stored.empty() && stored != ":Default")
        return stored;
    const ustring configured = getConfigValue("DEFAULTSETTING");
    return configured.empty() ? ustring("Default") : configured;
}

void openPreferencesWindow() {
    if (gWindow == nullptr)
        new TSPreferencesWindow();
    // The constructor sets gWindow itself and clears it again when the form cannot be loaded, so
    // the pointer is tested a second time.
    if (gWindow != nullptr && gWindow->view != nullptr)
        gWindow->view->showWindow();
}

// ---- the controller ----------------------------------------------------------------

TSPreferencesWindow* TSPreferencesWindow::current() {
    return gWindow;
}

bool TSPreferencesWindow::lastSaveFailed() {
    return gLastSaveFailed;
}

TSPreferencesWindow::TSPreferencesWindow() {
    gWindow = this;
    // Changes are announced on the thread that made them; the window
    // follows them on its own thread.
    mPrefsConnection = TSPreferences::instance().prefChanged.connect([this](const ustring& key) {
        if (QThread::currentThread() == qApp->thread()) {
            onPrefChanged(key);
            return;
        }
        // Only a copy of the key travels with the queued call, and qApp receives it, because the
        // controller may be deleted before the call runs.
        QMetaObject::invokeMethod(
            qApp,
            [key] {
                if (gWindow != nullptr)
                    gWindow->onPrefChanged(key);
            },
            Qt::QueuedConnection);
    });
    loadFromPreferences();

    CustomWidgetLoader loader;
    loader.registry["TSPreferencesWindowQt"] = [](QWidget* parent, const QString& name) {
        auto* widget = new TSPreferencesWindowQt(parent);
        widget->setObjectName(name);
        return widget;
    };
    loader.registry["TSElidedLabel"] = [](QWidget* parent, const QString& name) {
        auto* label = new TSElidedLabel(parent);
        label->setObjectName(name);
        return label;
    };
    QWidget* form = loadFormResource(loader, "Preferences.ui");
    auto* view = qobject_cast<TSPreferencesWindowQt*>(form);
    // Covers a form that did not load as well as one whose root is of another class; deleting a
    // null form does nothing.
    if (view == nullptr) {
        delete form;
        TS_LOG_ERROR("TSPreferencesWindow") << "Preferences.ui is missing or damaged";
        gWindow = nullptr;
        return;
    }
    bindControllerAndView(*this, *static_cast<TSPreferencesWindowInterface*>(view));
    view->initWindow();

    view->setAcceptFolder(UFileSpecCore(value("AcceptFolder")));
    view->setOperatorTable(UFileSpecCore(value("OperatorTable")));
    view->setUserUnits(UUnits(value("UserUnits")).unit());
    // Without a stored choice the list shows the language in use.
    mPendingLanguage = getConfigValue("UI_LANGUAGE");
    // mPendingLanguage is assigned directly here: the controller's setLanguage would set
    // mLanguageChosen, and applyChanges would then store a language nobody picked.
    if (mPendingLanguage.empty())
        mPendingLanguage = ui_language_code();
    view->setLanguage(mPendingLanguage);

    mProfilesConnection = LocalProfileRepository::profileListChanged().connect([this] {
        // Saves and deletions may come from any thread: refill on this one.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (gWindow != nullptr)
                    gWindow->refreshProfileList();
            },
            Qt::QueuedConnection);
    });
    refreshProfileList();
    const ustring profile = effectiveProfileName(value("LocalProfileName"));
    view->selectProfile(profile);
    view->setDeleteProfileEnabled(!isBuiltInProfile(profile));

    for (const char* key : {"EnlargeSmallPreview",
                            "OptimiseAutomatically",
                            "AlwaysAskForTicket",
                            "DatabaseSpec",
                            "mysql_host",
                            "mysql_port",
                            "mysql_user",
                            "mysql_password",
                            "mysql_db",
                            "UseProxy",
                            "ProxyAddress",
                            "ProxyPort",
                            "ProxyUserName",
                            "ProxyPassword",
                            "SyncInterval",
                            "LiveSync",
                            "JobTicketHotFolder",
                            "AllowLongFilenames",
                            "AllowAnyCharacter",
                            "ExportNameFormat",
                            "PageSplitNameFormat",
                            "KeepCopyOnSend",
                            "UploadSegSizeMax"})
        view->setPreference(key, value(key));
    view->applyDatabaseUser(databaseUser());
}

TSPreferencesWindow::~TSPreferencesWindow() {
    if (gWindow == this)
        gWindow = nullptr;
    // The scoped connections would end by themselves, but only after this body; disconnecting them
    // first keeps a change announced during the write from reaching an object being torn down.
    mPrefsConnection.disconnect();
    mProfilesConnection.disconnect();
    // The preferences go to the settings store once the window is gone; a
    // failure is logged and remembered, it never leaves the destructor.
    ustring reason;
    try {
        const bool saved =
            services().savePreferences ? services().savePreferences() : savePreferences(reason);
        gLastSaveFailed = !saved;
    } catch (const std::exception& e) {
        gLastSaveFailed = true;
        reason = ustring(e.what());
    } catch (...) {
        gLastSaveFailed = true;
    }
    if (!gLastSaveFailed)
        return;
    if (reason.empty())
        reason = "unknown exception"; // a failure that came without its text
    TS_LOG_ERROR("TSPreferencesWindow") << "the preferences could not be written: " << reason;
    try {
        // An installed reporter takes precedence. The message box has no parent because the window
        // is going away, and it needs a QApplication, which may be gone already at program exit.
        if (services().reportSaveFailure)
            services().reportSaveFailure(reason);
        else if (QApplication::instance() != nullptr)
            showCriticalMessageLater(nullptr, {}, prefText("The preferences could not be saved."),
                                     toQString(reason));
    } catch (...) {
        // Telling the user must not take the program down either.
    }
}

// One read lock covers the whole copy, so the values belong together. mModified is not touched
// here; revertChanges resets it itself.
void TSPreferencesWindow::loadFromPreferences() {
    TSPreferences::ReadLock preferences;
    mWorking.clear();
    for (const PreferenceDefault& entry : preferenceDefaults())
        mWorking[ustring(entry.key)] = preferences->value(entry.key);
    mEdited.clear();
}

ustring TSPreferencesWindow::value(const ustring& key) const {
    const auto found = mWorking.find(key);
    return found == mWorking.end() ? ustring() : found->second;
}

// Putting an old value back is an edit too: going from A to B to A leaves the key in mEdited and
// the window modified, though applyChanges writes nothing for it if the preferences still hold A.
void TSPreferencesWindow::edit(const ustring& key, const ustring& newValue) {
    if (value(key) == newValue)
        return;
    mWorking[key] = newValue;
    mEdited.insert(key);
    mModified = true;
}

void TSPreferencesWindow::setPath(const ustring& key, const UFileSpecCore& path) {
    edit(key, path.path_text());
}

void TSPreferencesWindow::setUserUnits(int index) {
    edit("UserUnits", UUnits(index).name());
}

void TSPreferencesWindow::setLocalProfileName(const ustring& name) {
    edit("LocalProfileName", name);
    if (view != nullptr)
        view->setDeleteProfileEnabled(!isBuiltInProfile(name));
}

ustring TSPreferencesWindow::defaultExportNameFormat() const {
    return defaultValue("ExportNameFormat");
}

ustring TSPreferencesWindow::defaultPageSplitNameFormat() const {
    return defaultValue("PageSplitNameFormat");
}

// Works on the unsaved DatabaseSpec, so a newly chosen database counts before Save. For
// /data/jobs.db, go_up gives /data, which is used if it is a directory; otherwise the stored data
// folder is taken.
UFileSpecCore TSPreferencesWindow::dataFolder() const {
    // The data folder is the database's folder when that exists.
    const UFileSpecCore database(value("DatabaseSpec"));
    if (database.is_valid()) {
        UFileSpecCore folder = database;
        if (folder.go_up() && folder.is_directory())
            return folder;
    }
    return UFileSpecCore(TSPreferences::readDataFolder());
}

DBUser TSPreferencesWindow::databaseUser() {
    const UFileSpecCore database(value("DatabaseSpec"));
    return services().databaseUser ? services().databaseUser(database) : readDatabaseUser(database);
}

bool TSPreferencesWindow::applyChanges() {
    {
        // One write lock for every edited value, so that no reader sees a
        // part of them (half of the proxy settings, say); the changes are
        // announced once it is released.
        TSPreferences::WriteLock preferences;
        // Comparing with the live value skips keys that ended up where they started. The loop is
        // over before the lock is released, which matters because the announcement for
        // LocalProfileName makes onPrefChanged erase from mEdited.
        for (const ustring& key : mEdited)
            if (preferences->value(key) != value(key))
                preferences->setValue(key, value(key));
    }
    // The edits are in the preferences by now whatever happens to the language, so below only a
    // failed language write sets mModified again.
    mEdited.clear();
    mModified = false;
    bool stored = true;
    if (mLanguageChosen) {
        // The language is an installation setting of this user: it goes
        // into the roaming configuration copy and is read again from there.
        if (setUILanguage(mPendingLanguage)) {
            mLanguageChosen = false;
            reloadConfiguration();
        } else {
            // Still to be stored: the window stays modified.
            mModified = true;
            stored = false;
        }
    }
    // Read from the preferences after the copy, so switching LiveSync on in this very save already
    // refreshes the list.
    if (TSPreferences::isSet("LiveSync")) {
        if (services().refreshJobList)
            services().refreshJobList();
        else if (theApplication != nullptr)
            theApplication->refreshDovetrackWindow();
    }
    return stored;
}

// loadFromPreferences drops the edits and their keys; the flag has to follow, or closeEvent would
// still ask about saving.
void TSPreferencesWindow::revertChanges() {
    loadFromPreferences();
    mModified = false;
}

void TSPreferencesWindow::newProfile() {
    if (services().openProfileEditor)
        services().openProfileEditor(UFileSpecCore(), true);
}

void TSPreferencesWindow::editProfile(const ustring& name, bool writable) {
    const UFileSpecCore file = LocalProfileRepository::profilePath(dataFolder(), name);
    if (!file.is_file())
        return;
    if (services().openProfileEditor)
        services().openProfileEditor(file, writable);
}

// The profile is deleted at once, and Cancel does not bring it back. The name is then reset by
// hand instead of through edit(), which would mark nothing if the working value already were the
// default.
void TSPreferencesWindow::deleteProfile(const ustring& name) {
    LocalProfileRepository::deleteUserProfile(dataFolder(), name);
    mWorking["LocalProfileName"] = defaultValue("LocalProfileName");
    mEdited.insert("LocalProfileName");
    mModified = true;
    if (view != nullptr) {
        view->selectProfile(effectiveProfileName(value("LocalProfileName")));
        view->setDeleteProfileEnabled(false);
    }
}

// Built-in names are paired with a localised text, user profiles with the untranslated one. The
// selection is made again from the working value, so an unsaved choice survives the refill.
void TSPreferencesWindow::refreshProfileList() {
    if (view == nullptr)
        return;
    std::vector<std::pair<ustring, ustring>> builtIn;
    for (const ustring& name : LocalProfileRepository::listDefaultSet())
        builtIn.emplace_back(
            name, ustring_load(LocalProfileRepository::defaultSetProfileName(name), "lookup"));
    std::vector<std::pair<ustring, ustring>> user;
    for (const ustring& name : LocalProfileRepository::listUserProfiles(dataFolder()))
        user.emplace_back(name, LocalProfileRepository::defaultSetProfileName(name));
    view->setProfileList(std::move(builtIn), std::move(user));
    view->selectProfile(effectiveProfileName(value("LocalProfileName")));
}

// Changes to other keys are ignored: the working copy keeps what it read until it is loaded again.
void TSPreferencesWindow::onPrefChanged(const ustring& key) {
    if (key != "LocalProfileName")
        return;
    // A queued call may run late, so the current value is read here.
    const ustring name = TSPreferences::read("LocalProfileName");
    mWorking["LocalProfileName"] = name;
    // The followed name is not an edit of this window; with its key removed, Save does not write
    // it over a later one.
    mEdited.erase("LocalProfileName");
    if (view != nullptr) {
        const ustring shown = effectiveProfileName(name);
        view->selectProfile(shown);
        view->setDeleteProfileEnabled(!isBuiltInProfile(shown));
    }
}
