/*
 * Edits a check-settings profile in a web page inside a window. openForFile finds the editor
 * already open on a file or builds one, and load hands the record to the view, which gives the
 * page a new bridge and loads it. The page holds the edits: to save, the view runs a script,
 * parses the returned text into a record, adds an info record and lets the controller write it.
 * Script replies arrive later, so the callbacks hold guarded pointers to the view. Closing is also
 * decided in such a reply, and the window then deletes itself.
 */
#include "preferences/ProfileEditor.h"

#include "app/TSApplication.h"
#include "preferences/EditorBridge.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "utils/system/BuildInfo.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TSFileDialog.h"
#include "widgets/WebView.h"
#include "widgets/WindowState.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

namespace {

// runJavaScript returns the value of the last expression, so the call of serialise has to stay at
// the end.
constexpr const char* kSerialiseScript = "validateLastFocusField();g_profile.serialise();";
constexpr const char* kDirtyScript = "g_profile.isDirty";
constexpr const char* kCleanScript = "g_profile.isDirty=false";
// The settings folder itself is depth 0, so folders down to eight levels below it are read and
// deeper ones are left out.
constexpr int kMaxSettingsDepth = 8;

// The editors alive now, entered by the constructor and removed by the destructor. The set does
// not own them.
std::set<ProfileEditorWindow*>& openEditors() {
    static std::set<ProfileEditorWindow*> editors;
    return editors;
}

// One reporter shared by all editor windows. While it is empty, reportError shows a message box.
std::function<void(const QString&)>& errorReporter() {
    static std::function<void(const QString&)> reporter;
    return reporter;
}

QString editorText(const char* text) {
    return localised_qstring(text, "ProfileEditor");
}

// Writes each profile below the folder as a "key":record entry. The flag first is passed by
// reference through the whole recursion, so commas come out right across folders too.
void walkSettings(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
                  std::ostringstream& out, bool& first) {
    if (depth > kMaxSettingsDepth)
        return;
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    // The error_code overloads keep an unreadable folder from throwing; the entries gathered up to
    // the error are still used.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        entries.push_back(*it);
    // The file system lists entries in no fixed order; sorting gives the same script for the same
    // files.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        std::error_code statusError;
        // symlink_status looks at the link and not its target. Links are therefore neither folders
        // nor regular files here and are skipped, which also rules out endless loops through them.
        const auto type = std::filesystem::symlink_status(entry.path(), statusError).type();
        if (type == std::filesystem::file_type::directory) {
            walkSettings(root, entry.path(), depth + 1, out, first);
        } else if (type == std::filesystem::file_type::regular &&
                   entry.path().extension() == ".mvs") {
            umessage record;
            // A file that cannot be read is skipped before the comma is written, so it leaves no
            // gap in the object.
            if (!record.read_file(UFileSpecCore(ustring(entry.path().string()))))
                continue;
            // The key is the path below the root without its extension: Print/Strict.mvs becomes
            // "Print/Strict". Cutting four characters is right because the extension was just
            // found to be ".mvs".
            std::string key = entry.path().lexically_relative(root).generic_string();
            key.resize(key.size() - 4);
            if (!first)
                out << ',';
            first = false;
            write_json_string(out, ustring(key));
            out << ':';
            record.write(out);
        }
    }
}

// The page: only its own file is ever loaded into it; links and scripts
// cannot move it elsewhere or open windows.
class EditorPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;
    // Set by loadPage before each load; acceptNavigationRequest compares against it.
    QUrl allowed;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame)
            return false;
        // The fragment is left out of the comparison, so jumps within the page are accepted. The
        // query still counts, so the same file with another theme is refused.
        return url.adjusted(QUrl::RemoveFragment) == allowed.adjusted(QUrl::RemoveFragment);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString&) override {
        // Only errors are logged, and a message is cut at 4096 characters so that a script cannot
        // fill the log with one line.
        if (level == ErrorMessageLevel)
            TS_LOG_ERROR("ProfileEditorPage")
                << "line " << line << ": " << toUstring(message.left(4096));
    }
};

// One handler for every editor, alive for the rest of the run, so an editor
// that closes never takes the script away from the others.
void installSchemeHandler(QWebEngineProfile* profile) {
    // The application owns the handler. The guarded pointer turns null when that application goes,
    // and the next editor then makes a new handler.
    static QPointer<ProfileEditorSchemeHandler> handler;
    if (handler.isNull())
        handler = new ProfileEditorSchemeHandler(qApp);
    // Editors can share one web profile, so a later editor usually finds the handler installed
    // already.
    if (profile->urlSchemeHandler("dynamic") != handler)
        profile->installUrlSchemeHandler("dynamic", handler);
}

// Local time with its offset from UTC, in ISO 8601 form. An offset of 0 is written as "Z".
ustring isoTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string result = text;
    const long offset = local.tm_gmtoff;
    if (offset == 0) {
        result += 'Z';
    } else {
        // The sign is taken off before dividing, so that hours and minutes both come out positive:
        // -12600 seconds give 210 minutes and the text "-03:30".
        const long minutes = (offset < 0 ? -offset : offset) / 60;
        std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                      minutes % 60);
        result += text;
    }
    return ustring(result);
}

} // namespace

// ---- the page's script of shipped profiles ---------------------------------------------

void registerEditorScheme() {
    // schemeByName gives a scheme with an empty name when none is registered, so a second call
    // ends here. Qt requires schemes to be registered before the application object is created.
    if (QWebEngineUrlScheme::schemeByName("dynamic").name() == "dynamic")
        return;
    QWebEngineUrlScheme scheme("dynamic");
    // With the Host syntax an address has a host but no port or user part. The script's name
    // therefore stands where a host would, which is what requestStarted checks.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // LocalScheme keeps network pages from loading the script, while the editor page, itself a
    // local file, may load it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Builds a script that defines pdf_standards with the shipped profiles. Without the folder the
// object is empty but still defined, so the page can rely on the variable.
QByteArray pdfStandardsScript(const UFileSpecCore& settingsFolder) {
    std::ostringstream out;
    out << "var pdf_standards = {";
    bool first = true;
    if (settingsFolder.is_directory()) {
        const std::filesystem::path root(settingsFolder.native_path());
        walkSettings(root, root, 0, out, first);
    }
    out << "};";
    const std::string text = out.str();
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

void ProfileEditorSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // The engine writes the address with a closing "/".
    const QUrl url = job->requestUrl();
    // One exact address is served. Another host, a path beyond "/", a query, a fragment, user
    // information or a port (-1 means none) ends as not found.
    if (url.scheme() != QLatin1String("dynamic") ||
        url.host() != QLatin1String("pdf_standards.js") ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the buffer after this method has returned. As a child of the job it lives
    // as long as the request and is freed with it.
    auto* buffer = new QBuffer(job);
    // Built anew for each request, so a page load walks the settings folder again.
    buffer->setData(pdfStandardsScript(find_localised_resource("Required/Settings")));
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/javascript", buffer);
}

// ---- the controller ------------------------------------------------------------------

ProfileEditorWindow::ProfileEditorWindow() {
    openEditors().insert(this);
    CustomWidgetLoader loader;
    // Tells the loader how to build the form's own window class; the cast below depends on getting
    // that type.
    loader.registry["ProfileEditorWindowQt"] = [](QWidget* parent, const QString& name) {
        auto* widget = new ProfileEditorWindowQt(parent);
        widget->setWindowFlags(widget->windowFlags() & ~Qt::WindowFullscreenButtonHint);
        widget->setObjectName(name);
        return widget;
    };
    QWidget* form = loadFormResource(loader, "ProfileEditor.ui");
    auto* window = qobject_cast<ProfileEditorWindowQt*>(form);
    // Without a usable form the constructor returns with no view bound. openForFile takes a null
    // view as failure and deletes the editor.
    if (window == nullptr) {
        delete form;
        TS_LOG_ERROR("ProfileEditorWindow") << "ProfileEditor.ui is missing or damaged";
        return;
    }
    // The two sides are bound before setupWindow, and load can then reach the view to show the
    // profile.
    bindControllerAndView(*this, *static_cast<ProfileEditorWindowInterface*>(window));
    window->setupWindow();
}

ProfileEditorWindow::~ProfileEditorWindow() {
    // Keeps openForFile from meeting a pointer to a deleted editor in its search.
    openEditors().erase(this);
}

int ProfileEditorWindow::openCount() {
    return static_cast<int>(openEditors().size());
}

// Returns the editor for the path, or null when the form or the profile cannot be loaded. An
// editor found open keeps its own writable state; the argument counts for a new one.
ProfileEditorWindow* ProfileEditorWindow::openForFile(const UFileSpecCore& path, bool writable) {
    // A path with no file behind it stands for a new profile, which gets a fresh editor each time.
    if (path.is_file())
        for (ProfileEditorWindow* editor : openEditors())
            if (editor->mFile.path_text() == path.path_text() && editor->view != nullptr) {
                editor->view->showWindow();
                return editor;
            }
    auto* editor = new ProfileEditorWindow();
    if (editor->view == nullptr || !editor->load(path, writable)) {
        delete editor;
        return nullptr;
    }
    editor->view->showWindow();
    return editor;
}

bool ProfileEditorWindow::load(const UFileSpecCore& path, bool writable) {
    mFile = path;
    if (path.is_file()) {
        WMVS loaded;
        if (!LocalProfileRepository::getProfile(path, loaded))
            return false;
        mProfile = loaded.profile;
        mWritable = writable;
    } else {
        // A new profile starts with an empty "checks" message and is writable whatever the caller
        // passed. canSave still stays false, as there is no file yet, so it has to go through Save
        // As first.
        mProfile = std::make_shared<umessage>();
        mProfile->add_message_copy("checks", umessage());
        mWritable = true;
    }
    if (view != nullptr)
        view->showProfile();
    return true;
}

bool ProfileEditorWindow::saveProfile(std::shared_ptr<umessage> record) {
    // The record is kept only after it has been written, so a failed save leaves the editor with
    // the profile it had.
    if (!record || !LocalProfileRepository::writeProfileFile(mFile, *record))
        return false;
    mProfile = std::move(record);
    return true;
}

bool ProfileEditorWindow::saveProfileAs(const ustring& name, std::shared_ptr<umessage> record) {
    const UFileSpecCore data(TSPreferences::readDataFolder());
    if (!record || !LocalProfileRepository::saveUserProfile(data, name, WMVS{record, nullptr}))
        return false;
    mProfile = std::move(record);
    // From here on the editor belongs to the new file: a later save writes there, and the
    // preference set below makes the new profile the chosen one.
    mFile = LocalProfileRepository::profilePath(data, name);
    TSPreferences::instance().setValue("LocalProfileName", name);
    mWritable = true;
    return true;
}

// Writes a copy elsewhere; the editor's own file and record stay as they were.
bool ProfileEditorWindow::exportProfile(const umessage& record, const UFileSpecCore& path) {
    return LocalProfileRepository::writeProfileFile(path, record);
}

bool ProfileEditorWindow::importProfile(const UFileSpecCore& path) {
    WMVS loaded;
    if (!path.is_file() || !LocalProfileRepository::getProfile(path, loaded))
        return false;
    // The record changes but mFile does not, so a later save writes the imported settings to the
    // file the editor was opened on.
    mProfile = loaded.profile;
    return true;
}

ustring ProfileEditorWindow::displayName() const {
    // The record's "what" comes before the file name. on_chooseName_finished erases "what", so a
    // profile saved under a new name is titled by its file.
    const ustring what = mProfile ? mProfile->what() : ustring();
    if (!what.empty())
        return LocalProfileRepository::defaultSetProfileName(what);
    return mFile.is_valid() ? mFile.name(false) : ustring();
}

// ---- the view ----------------------------------------------------------------------------

ProfileEditorWindowQt::ProfileEditorWindowQt(QWidget* parent) : QWidget(parent) {}

ProfileEditorWindowQt::~ProfileEditorWindowQt() {
    saveWindowState(this);
    if (mView != nullptr) {
        // The page goes before the channel and the bridge it reaches.
        delete mView->page();
    }
    // The bridge has no Qt parent: the window owns it alone, and lets it go
    // only once nothing on the page can reach it.
    mBridge.reset();
}

void ProfileEditorWindowQt::setErrorReporter(std::function<void(const QString&)> reporter) {
    errorReporter() = std::move(reporter);
}

void ProfileEditorWindowQt::setupWindow() {
    // Widgets are found by their names in the form. One that is missing leaves a null pointer,
    // which the methods below test before use.
    mView = findChild<QWebEngineView*>("webView");
    mSave = findChild<QPushButton*>("save");
    mSaveAs = findChild<QPushButton*>("saveAs");
    if (mView != nullptr) {
        scaleWebView(mView, this);
        mView->setMinimumSize(900, 550);
        auto* page = new EditorPage(mView);
        mView->setPage(page);
        installSchemeHandler(page->profile());
        // The channel is a child of the page and goes when the destructor deletes the page.
        mChannel = new QWebChannel(page);
        page->setWebChannel(mChannel);
        QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (channelScript.open(QIODevice::ReadOnly)) {
            QWebEngineScript script;
            script.setName(QStringLiteral("qwebchannel"));
            script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
            // Injected before the page's own scripts run and into the same script world, so they
            // find QWebChannel defined when they connect to the bridge.
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            page->scripts().insert(script);
        }
    }
    const std::pair<const char*, void (ProfileEditorWindowQt::*)()> buttons[] = {
        {"save", &ProfileEditorWindowQt::on_saveButton_clicked},
        {"saveAs", &ProfileEditorWindowQt::on_saveAsButton_clicked},
        {"export", &ProfileEditorWindowQt::on_export_clicked},
        {"import", &ProfileEditorWindowQt::on_import_clicked},
    };
    for (const auto& [name, slot] : buttons)
        if (auto* button = findChild<QPushButton*>(name))
            connect(button, &QPushButton::clicked, this, slot);
    setWindowModality(Qt::WindowModal);
    loadWindowState(this);
}

void ProfileEditorWindowQt::showWindow() {
    show();
    raise();
    activateWindow();
}

QUrl ProfileEditorWindowQt::pageUrl() {
    const UFileSpecCore page = find_localised_resource("profile_editor/index.html");
    QUrl url = QUrl::fromLocalFile(toQString(page.path_text()));
    // Lightness runs from 0 to 255: a window colour at 240 gives the light theme, one at 50 the
    // dark theme.
    const bool light = QApplication::palette().color(QPalette::Window).lightness() > 127;
    url.setQuery(light ? QStringLiteral("theme=light") : QStringLiteral("theme=dark"));
    return url;
}

// Shows the controller's current profile by loading the page anew with a bridge made for it. Edits
// still held in the old page are lost, so this runs after a load or an import.
void ProfileEditorWindowQt::loadPage() {
    if (controller == nullptr || mView == nullptr)
        return;
    auto bridge = std::make_unique<JSTessarin>(controller->profile());
    if (mChannel != nullptr) {
        // The old bridge must leave the channel while it still exists; the assignment below
        // destroys it. The new one takes over the same name before the page loads and asks for it.
        if (mBridge != nullptr)
            mChannel->deregisterObject(mBridge.get());
        mChannel->registerObject(QStringLiteral("tessarin"), bridge.get());
    }
    // The page's new bridge replaces the old one, which goes with this.
    mBridge = std::move(bridge);
    const QUrl url = pageUrl();
    // Must be set before load, or the page would refuse its own address. dynamic_cast is used
    // because EditorPage has no Q_OBJECT macro, which qobject_cast needs.
    if (auto* page = dynamic_cast<EditorPage*>(mView->page()))
        page->allowed = url;
    mView->load(url);
}

// Saving in place needs a writable profile and a file that exists; a new profile has none until
// Save As has written it.
bool ProfileEditorWindowQt::canSave() const {
    return controller != nullptr && controller->writable() && controller->file().is_file();
}

void ProfileEditorWindowQt::showProfile() {
    if (controller == nullptr)
        return;
    setWindowTitle(localised_qstring(controller->displayName(), "lookup"));
    loadPage();
    if (mSave != nullptr)
        mSave->setEnabled(canSave());
    for (const char* name : {"import", "export"})
        if (auto* button = findChild<QWidget*>(name))
            button->hide();
}

void ProfileEditorWindowQt::showImportedProfile() {
    if (controller == nullptr)
        return;
    setWindowTitle(localised_qstring("Check Settings", "lookup"));
    loadPage();
    if (mSave != nullptr)
        mSave->setEnabled(controller->writable());
    // Hiding the button also turns off the menu's Save As, since saveAs and updateSaveAs ask
    // whether it is visible.
    if (mSaveAs != nullptr)
        mSaveAs->hide();
}

void ProfileEditorWindowQt::reportError(const QString& text) {
    if (errorReporter()) {
        errorReporter()(text);
        return;
    }
    showCriticalMessage(this, ustring(), toUstring(text), QMessageBox::Ok);
}

// Fetches the edited profile from the page and passes it to then. The call returns at once, and
// the reply comes later. If the reply is not one complete record, the error is reported and then
// is not called, so nothing gets written.
void ProfileEditorWindowQt::serialiseProfile(std::function<void(std::shared_ptr<umessage>)> then) {
    if (mView == nullptr)
        return;
    QPointer<ProfileEditorWindowQt> self(this);
    mView->page()->runJavaScript(
        QString::fromLatin1(kSerialiseScript), [self, then](const QVariant& reply) {
            // The window may have been deleted while the script was running.
            if (self.isNull())
                return;
            const std::string text = reply.toString().toUtf8().toStdString();
            std::istringstream input(text);
            auto record = std::make_shared<umessage>();
            ustring error;
            // A script that fails returns no string, which is refused here before parsing.
            bool whole = reply.type() == QVariant::String && record->read(input, error);
            if (whole) {
                input >> std::ws;
                // Only white space may follow the record. Text left after it means the reply was
                // not a single record, so it is refused as a whole.
                whole = input.peek() == std::char_traits<char>::eof();
            }
            if (!whole) {
                TS_LOG_ERROR("ProfileEditorWindowQt")
                    << "the page's profile is not one record: " << error;
                self->reportError(
                    editorText("The edited check settings could not be read from the editor; "
                               "nothing was saved."));
                return;
            }
            then(record);
        });
}

void ProfileEditorWindowQt::queryDirty(std::function<void(bool)> then) {
    if (mView == nullptr) {
        // Without a web view there can be no edits, so the answer is given at once.
        then(false);
        return;
    }
    QPointer<ProfileEditorWindowQt> self(this);
    mView->page()->runJavaScript(QString::fromLatin1(kDirtyScript),
                                 [self, then](const QVariant& reply) {
                                     if (!self.isNull())
                                         then(reply.toBool());
                                 });
}

void ProfileEditorWindowQt::markClean() {
    if (mView != nullptr)
        mView->page()->runJavaScript(QString::fromLatin1(kCleanScript));
}

void ProfileEditorWindowQt::addInfoRecord(umessage& record) {
    const tsu::VersionNumbers version = tsu::buildVersionNumbers();
    const ustring number = ustring("%0.%1.%2")
                               .arg(ustring(std::to_string(version.major)))
                               .arg(ustring(std::to_string(version.minor)))
                               .arg(ustring(std::to_string(version.revision)));
    umessage info;
    info.add_string("TSVersion",
                    ustring("%0 build %2").arg(number).arg(ustring(std::to_string(version.build))));
    info.add_string("modified", isoTimeNow());
    if (theApplication != nullptr) {
        // The user's name is an extra. A database that cannot be read is logged, and the record is
        // saved without the name.
        try {
            if (std::shared_ptr<TSDBReader> reader = theApplication->openDatabaseReader()) {
                const DBUser user = reader->getUser();
                if (!user.part1.empty() || !user.part2.empty())
                    info.add_string("user", user.part1 + " " + user.part2);
            }
        } catch (const std::exception& e) {
            TS_LOG_ERROR("ProfileEditorWindowQt") << "database user: " << e.what();
        }
    }
    record.append_message_copy("info", info);
}

void ProfileEditorWindowQt::on_saveButton_clicked() {
    // Checked again at the click, because the file may have gone since the button was enabled.
    if (!canSave())
        return;
    QPointer<ProfileEditorWindowQt> self(this);
    serialiseProfile([self](std::shared_ptr<umessage> record) {
        if (self.isNull() || self->controller == nullptr)
            return;
        self->addInfoRecord(*record);
        // On failure the window stays open and the page keeps its edits, so the user can try
        // again.
        if (!self->controller->saveProfile(record)) {
            self->reportError(editorText("The check settings could not be saved."));
            return;
        }
        self->markClean();
        // closeEvent goes by this flag and does not ask the page. markClean only queues a script,
        // so a question to the page could come too early to rely on.
        self->mClosing = true;
        self->close();
    });
}

void ProfileEditorWindowQt::on_saveAsButton_clicked() {
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName("chooseName");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString());
    dialog->setLabelText(editorText("Save Setting As..."));
    dialog->setWindowModality(Qt::ApplicationModal);
    // finished is sent for both OK and Cancel, so mDialogShowing is cleared either way.
    connect(dialog, &QInputDialog::finished, this, &ProfileEditorWindowQt::on_chooseName_finished);
    // Makes closeEvent refuse to close the window while the dialog, its child, is open.
    mDialogShowing = true;
    dialog->open();
}

void ProfileEditorWindowQt::on_chooseName_finished(int i_result) {
    mDialogShowing = false;
    auto* dialog = qobject_cast<QInputDialog*>(sender());
    // 1 is QDialog::Accepted. The dialog is taken from sender(), so the slot does nothing when
    // called directly.
    if (i_result != 1 || dialog == nullptr || controller == nullptr)
        return;
    const ustring name = toUstring(dialog->textValue());
    if (name.empty())
        return;
    const UFileSpecCore data(TSPreferences::readDataFolder());
    // The name is checked before a path is built from it.
    if (!LocalProfileRepository::isProfileName(name)) {
        reportError(editorText("This name cannot be used for check settings."));
        return;
    }
    // Any entry takes the name, also one that is no regular file.
    if (LocalProfileRepository::profilePath(data, name).exists()) {
        reportError(toQString(
            ustring_load("\"%0\" already exists. Please use another name.", "ProfileEditor")
                .arg(name)));
        return;
    }
    QPointer<ProfileEditorWindowQt> self(this);
    // The name is captured by value, since the dialog it came from deletes itself before the
    // page's reply arrives.
    serialiseProfile([self, name](std::shared_ptr<umessage> record) {
        if (self.isNull() || self->controller == nullptr)
            return;
        // Without this, displayName would go on showing the title of the profile the copy was made
        // from.
        record->erase("what");
        self->addInfoRecord(*record);
        if (!self->controller->saveProfileAs(name, record)) {
            self->reportError(editorText("The check settings could not be saved."));
            return;
        }
        self->markClean();
        if (self->mSave != nullptr)
            self->mSave->setEnabled(self->canSave());
        self->setWindowTitle(localised_qstring(self->controller->displayName(), "lookup"));
        self->mClosing = true;
        self->close();
    });
}

void ProfileEditorWindowQt::on_export_clicked() {
    const UFileSpecCore path =
        TSFileDialog::getSaveFileName("exported_mvs", 5, this, ustring(), "MVS Files (*.mvs)");
    // A path of up to two characters means no file was chosen, as when the dialog is cancelled.
    if (path.path_text().size() <= 2)
        return;
    QPointer<ProfileEditorWindowQt> self(this);
    // Exporting neither marks the page clean nor closes the window, so closing later still asks
    // about unsaved edits.
    serialiseProfile([self, path](std::shared_ptr<umessage> record) {
        if (self.isNull() || self->controller == nullptr)
            return;
        self->addInfoRecord(*record);
        if (!self->controller->exportProfile(*record, path))
            self->reportError(editorText("The check settings could not be exported."));
    });
}

void ProfileEditorWindowQt::on_import_clicked() {
    const UFileSpecCore path =
        TSFileDialog::getOpenFileName("exported_mvs", 5, this, ustring(), "MVS Files (*.mvs)");
    if (controller != nullptr && path.is_file() && controller->importProfile(path))
        showImportedProfile();
}

// Refuses the close event itself in each case, because the page's answer about unsaved edits comes
// after this method has returned. When the window may go, it is deleted through deleteLater.
void ProfileEditorWindowQt::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (mDialogShowing)
        return;
    // Set once the edits are saved or discarded, so the user is not asked a second time.
    if (mClosing) {
        deleteLater();
        return;
    }
    QPointer<ProfileEditorWindowQt> self(this);
    queryDirty([self](bool dirty) {
        if (self.isNull())
            return;
        if (!dirty) {
            self->deleteLater();
            return;
        }
        auto* box = new QMessageBox(self);
        box->setObjectName("saveOnClose");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->setText(editorText("Save Changes"));
        box->setInformativeText(editorText("Do you want to save changes to this profile"));
        box->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Save);
        // The box is opened without waiting; on_saveOnClose_finished carries on with the user's
        // choice.
        connect(box, &QMessageBox::finished, self, &ProfileEditorWindowQt::on_saveOnClose_finished);
        self->mDialogShowing = true;
        box->open();
    });
}

void ProfileEditorWindowQt::on_saveOnClose_finished(int i_result) {
    mDialogShowing = false;
    // The window stays open with its edits, and a later close asks again.
    if (i_result == QMessageBox::Cancel)
        return;
    if (i_result == QMessageBox::Save) {
        // A new or read-only profile cannot be saved in place, so Save leads to the name dialog
        // there. Cancelling that dialog leaves the window open.
        if (canSave())
            on_saveButton_clicked(); // closes once written; a failure keeps the window
        else
            on_saveAsButton_clicked();
        return;
    }
    // Discard: the flag lets the next close event delete the window without a question.
    markClean();
    mClosing = true;
    close();
}

void ProfileEditorWindowQt::closeWindow() {
    close();
}

// The menu's Save. Unlike the button, it writes only when the page reports changes, and an
// unchanged profile leaves the window open.
void ProfileEditorWindowQt::save() {
    if (!canSave())
        return;
    QPointer<ProfileEditorWindowQt> self(this);
    queryDirty([self](bool dirty) {
        if (!self.isNull() && dirty)
            self->on_saveButton_clicked();
    });
}

void ProfileEditorWindowQt::updateSave(QAction* io_Action) {
    if (io_Action == nullptr)
        return;
    io_Action->setText(localised_qstring("fileSave", "main_ui"));
    // The menu's Save reaches save() whenever the file can be written;
    // save() itself asks the page whether there is anything to write.
    io_Action->setEnabled(canSave());
}

void ProfileEditorWindowQt::saveAs() {
    if (mSaveAs != nullptr && mSaveAs->isVisible())
        on_saveAsButton_clicked();
}

void ProfileEditorWindowQt::updateSaveAs(QAction* io_Action) {
    if (io_Action == nullptr)
        return;
    io_Action->setText(localised_qstring("fileSaveAs", "main_ui"));
    // The same test as in saveAs, so the menu entry is enabled just when choosing it would do
    // something.
    io_Action->setEnabled(mSaveAs != nullptr && mSaveAs->isVisible());
}
