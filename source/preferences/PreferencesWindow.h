// The preferences window: a controller (TSPreferencesWindow) that keeps a
// working copy of the preferences and the view (TSPreferencesWindowQt)
// loaded from "Preferences.ui". Edits go into the working copy; Save copies
// back the entries edited here (and the profile in use, which the window
// follows while it is open), Cancel forgets them. The preferences are
// written to the settings store when the window has closed.
//
// The view's code is kept by concern: PreferencesWindowQt.cpp (set-up and
// controls), PreferencesPrivileges.cpp, PreferencesUploadTab.cpp,
// PreferencesTemplateFields.cpp, PreferencesFileChoices.cpp,
// PreferencesProfiles.cpp and PreferencesSaving.cpp.
#pragma once

#include "app/ControllerTemplate.h"
#include "preferences/FilenameTemplates.h"
#include "tsdb/source/DBRecords.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <boost/signals2/connection.hpp>

#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

class QAction;
class QLineEdit;
class QMessageBox;
class TSFileDialog;
class TSPreferencesWindow;
class TSPreferencesWindowInterface;

// What the window reaches outside itself; tests put their own in.
struct PreferencesWindowServices {
    // The service user of the database file (an empty user when it cannot
    // be opened; the failure is shown by the service).
    std::function<DBUser(const UFileSpecCore& database)> databaseUser;
    // Opens the profile editor on the file (empty for a new profile).
    std::function<void(const UFileSpecCore& file, bool writable)> openProfileEditor;
    // Redraws the job list (after a save with live synchronisation on).
    std::function<void()> refreshJobList;
    // Writes the preferences to the settings store; false on failure (an
    // exception's text is the reason shown).
    std::function<bool()> savePreferences;
    // Tells the user that the preferences could not be written, and why.
    std::function<void(const ustring& reason)> reportSaveFailure;
};
// Installs the services (unset members keep the program's own) and returns
// the previous ones.
PreferencesWindowServices setPreferencesWindowServices(PreferencesWindowServices services);

// Opens the one preferences window, or brings it to the front.
void openPreferencesWindow();

// The name of the profile a LocalProfileName value stands for (":Default"
// and the empty text stand for the configured default profile).
ustring effectiveProfileName(const ustring& stored);

class TSPreferencesWindowInterface
    : public InterfaceTemplate<TSPreferencesWindow, TSPreferencesWindowInterface> {
  public:
    virtual void showWindow() = 0;
    virtual void setAcceptFolder(const UFileSpecCore& path) = 0;
    virtual void setOperatorTable(const UFileSpecCore& path) = 0;
    virtual void setUserUnits(int index) = 0;
    virtual void setLanguage(const ustring& code) = 0;
    virtual void setProfileList(std::vector<std::pair<ustring, ustring>> builtIn,
                                std::vector<std::pair<ustring, ustring>> user) = 0;
    virtual void selectProfile(const ustring& name) = 0;
    // Sets the control of that preference key from its text value.
    virtual void setPreference(const ustring& key, const ustring& value) = 0;
    virtual void setExportNameFormat(const ustring& text) = 0;
    virtual void setPageSplitNameFormat(const ustring& text) = 0;
    virtual void setDeleteProfileEnabled(bool enabled) = 0;
};

class TSPreferencesWindow : public ControllerTemplate<TSPreferencesWindowInterface> {
  public:
    TSPreferencesWindow();
    ~TSPreferencesWindow() override;
    bool ownedByView() const override { return true; }

    // The one live window's controller, or null.
    static TSPreferencesWindow* current();

    bool isModified() const { return mModified; }
    // Copies the entries edited here into the preferences (each change
    // announced), writes the chosen language into the roaming configuration
    // copy, refreshes the job list when live synchronisation is on. False
    // when the language could not be written: it stays chosen and the
    // window modified.
    bool applyChanges();
    // Takes every value of the preferences again; not modified.
    void revertChanges();

    // The working value of a key, and an edit of it (marks the key edited
    // and the window modified when the value differs).
    ustring value(const ustring& key) const;
    void edit(const ustring& key, const ustring& value);
    void setPath(const ustring& key, const UFileSpecCore& path);
    void setUserUnits(int index);
    void setLanguage(const ustring& code) {
        mPendingLanguage = code;
        mLanguageChosen = true;
    }
    const ustring& pendingLanguage() const { return mPendingLanguage; }
    void setLocalProfileName(const ustring& name);

    ustring defaultExportNameFormat() const;
    ustring defaultPageSplitNameFormat() const;
    DBUser databaseUser();
    UFileSpecCore dataFolder() const;

    void newProfile();
    void editProfile(const ustring& name, bool writable);
    void deleteProfile(const ustring& name);

    void refreshProfileList();
    void onPrefChanged(const ustring& key);

    // Whether the last write of the preferences failed (shown to the user).
    static bool lastSaveFailed();

  private:
    void loadFromPreferences();

    std::map<ustring, ustring> mWorking;
    std::set<ustring> mEdited;
    bool mModified = false;
    ustring mPendingLanguage;
    bool mLanguageChosen = false;
    boost::signals2::scoped_connection mProfilesConnection;
    boost::signals2::scoped_connection mPrefsConnection;
};

class TSPreferencesWindowQt : public QWidget, public TSPreferencesWindowInterface {
    Q_OBJECT

  public:
    explicit TSPreferencesWindowQt(QWidget* parent = nullptr);
    ~TSPreferencesWindowQt() override;

    virtual void initWindow();

    void showWindow() override;
    void setAcceptFolder(const UFileSpecCore& path) override;
    void setOperatorTable(const UFileSpecCore& path) override;
    void setUserUnits(int index) override;
    void setLanguage(const ustring& code) override;
    void setProfileList(std::vector<std::pair<ustring, ustring>> builtIn,
                        std::vector<std::pair<ustring, ustring>> user) override;
    void selectProfile(const ustring& name) override;
    void setPreference(const ustring& key, const ustring& value) override;
    void setExportNameFormat(const ustring& text) override;
    void setPageSplitNameFormat(const ustring& text) override;
    void setDeleteProfileEnabled(bool enabled) override;
    void destroyView() override { delete this; }

    void insertTemplateToken(QLineEdit* field, const QString& identifier);
    ustring validateFilenameTemplate(QLineEdit* field, bool isPageSplit);
    void applyDatabaseUser(const DBUser& user);
    bool childDialogOpen() const { return mChildDialogOpen; }
    int builtInProfileCount() const { return mBuiltInProfileCount; }

  public slots:
    void closeWindow();
    void on_saveOnClose_finished(int i_result);
    void savePrefs();
    void on_cancelButton_clicked();
    void on_chooseAcceptFolder_clicked();
    void on_chooseAcceptFolder_finished(int i_result);
    void on_chooseOperatorTable_clicked();
    void on_operatorTableClear_clicked();
    void on_chooseOperatorTable_finished(int i_result);
    void on_newProfile_clicked();
    void on_editProfile_clicked();
    void on_deleteProfile_clicked();
    void on_deleteProfile_finished(int i_result);
    void on_resetAnnoyingAlerts_clicked();
    void on_chooseDatabase_clicked();
    void on_chooseDatabase_finished(int i_result);
    void on_chooseTicketHotFolder_clicked();
    void on_ticketHotFolderClear_clicked();
    void on_chooseTicketHotFolder_finished(int i_result);
    void on_pref_changed();
    void on_filenameTemplateMenu(QAction* i_action);
    void on_filenameMPTemplateMenu(QAction* i_action);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    template <class T> T* child(const char* name) const;
    void setPathLabel(const char* name, const UFileSpecCore& path);
    void openFileDialog(const char* settingsKey, const ustring& caption, const ustring& filter,
                        int fileMode, const char* finishedSlot);
    // The accepted dialog's first file, or the empty path.
    UFileSpecCore finishedChoice(int result);
    void buildTemplateMenu(const char* buttonName, const std::vector<TemplateToken>& tokens,
                           const char* slot);
    // Disables what the privilege bits do not let the user change.
    void applyPrivileges();
    void connectControls();
    bool showingMessage(QMessageBox* box);

    bool mChildDialogOpen = false;
    int mBuiltInProfileCount = 0;
    TSFileDialog* mFileDialog = nullptr;
};
