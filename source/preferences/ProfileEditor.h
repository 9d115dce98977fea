// The check-settings editor: a window with the web page
// "profile_editor/index.html" that edits one profile. The controller
// (ProfileEditorWindow) holds the record and its file; the view
// (ProfileEditorWindowQt) shows the page, asks it for the edited record
// ("validateLastFocusField();g_profile.serialise();") and whether it has
// unsaved edits ("g_profile.isDirty"), and writes files through the
// controller. The page reaches the program through the bridge (JSTessarin)
// and reads the shipped profiles from "dynamic://pdf_standards.js".
#pragma once

#include "app/ControllerTemplate.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <QWebEngineUrlSchemeHandler>
#include <QWidget>

#include <functional>
#include <memory>

class JSTessarin;
class QAction;
class QPushButton;
class QWebChannel;
class QWebEngineView;
class ProfileEditorWindow;

// Registers the scheme "dynamic"; call once before the QApplication exists.
void registerEditorScheme();

// The script of every profile under the settings folder (sub-folders
// included, at most 8 deep, no symbolic links followed): "var pdf_standards
// = {" then "path":record for each ".mvs" file that reads as a record, the
// path relative to the folder without ".mvs", each written as JSON, "};".
QByteArray pdfStandardsScript(const UFileSpecCore& settingsFolder);

// Answers "dynamic://pdf_standards.js" from the resources' "Required/Settings".
class ProfileEditorSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

class ProfileEditorWindowInterface
    : public InterfaceTemplate<ProfileEditorWindow, ProfileEditorWindowInterface> {
  public:
    virtual void showWindow() = 0;
    virtual void showProfile() = 0;
    virtual void showImportedProfile() = 0;
};

class ProfileEditorWindow : public ControllerTemplate<ProfileEditorWindowInterface> {
  public:
    ProfileEditorWindow();
    ~ProfileEditorWindow() override;
    bool ownedByView() const override { return true; }

    // The window of an existing file is brought to the front; otherwise a
    // new window loads the file (an empty or missing path: a new profile).
    // Null when the file does not read as a profile.
    static ProfileEditorWindow* openForFile(const UFileSpecCore& path, bool writable);
    // How many editors are open.
    static int openCount();

    bool load(const UFileSpecCore& path, bool writable);
    // Writes the record to the file; false (file as it was) on failure.
    bool saveProfile(std::shared_ptr<umessage> record);
    // Saves a user profile of that name; on success it becomes this
    // window's file and the profile in use.
    bool saveProfileAs(const ustring& name, std::shared_ptr<umessage> record);
    bool exportProfile(const umessage& record, const UFileSpecCore& path);
    bool importProfile(const UFileSpecCore& path);
    ustring displayName() const;

    const std::shared_ptr<umessage>& profile() const { return mProfile; }
    const UFileSpecCore& file() const { return mFile; }
    bool writable() const { return mWritable; }

  private:
    std::shared_ptr<umessage> mProfile;
    UFileSpecCore mFile;
    bool mWritable = false;
};

class ProfileEditorWindowQt : public QWidget, public ProfileEditorWindowInterface {
    Q_OBJECT

  public:
    explicit ProfileEditorWindowQt(QWidget* parent = nullptr);
    ~ProfileEditorWindowQt() override;

    void setupWindow();
    void showWindow() override;
    void showProfile() override;
    void showImportedProfile() override;
    void destroyView() override { delete this; }

    QWebEngineView* webView() const { return mView; }
    JSTessarin* bridge() const { return mBridge.get(); }
    bool dialogShowing() const { return mDialogShowing; }
    // The page's address for the palette's lightness.
    static QUrl pageUrl();

    // Where a failed save or export is shown (tests take the text).
    static void setErrorReporter(std::function<void(const QString&)> reporter);

  public slots:
    void closeWindow();
    void on_saveOnClose_finished(int i_result);
    void on_chooseName_finished(int i_result);
    void on_saveButton_clicked();
    void on_saveAsButton_clicked();
    void on_export_clicked();
    void on_import_clicked();
    void save();
    void updateSave(QAction* io_Action);
    void saveAs();
    void updateSaveAs(QAction* io_Action);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void loadPage();
    // Asks the page for the edited record; a reply that is not wholly one
    // record is refused (shown, nothing written).
    void serialiseProfile(std::function<void(std::shared_ptr<umessage>)> then);
    void queryDirty(std::function<void(bool)> then);
    void markClean();
    void addInfoRecord(umessage& record);
    void reportError(const QString& text);
    bool canSave() const;

    bool mDialogShowing = false;
    bool mClosing = false;
    QWebEngineView* mView = nullptr;
    QPushButton* mSave = nullptr;
    QPushButton* mSaveAs = nullptr;
    // The page's bridge: no Qt parent, the channel only borrows it.
    std::unique_ptr<JSTessarin> mBridge;
    QWebChannel* mChannel = nullptr;
};
