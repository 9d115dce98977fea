#include "preferences/PreferencesWindow.h"

#include "main/ConfigFile.h"
#include "main/PreferenceStore.h"
#include "main/TSApplication.h"
#include "main/ui/AlertsOnce.h"
#include "main/ui/CustomWidgetLoader.h"
#include "main/ui/DatabaseWithProgress.h"
#include "main/ui/MessageBoxes.h"
#include "main/ui/TSApplicationQt.h"
#include "main/ui/TSElidedLabel.h"
#include "main/ui/TSFileDialog.h"
#include "main/ui/WindowState.h"
#include "preferences/PreferencesWindowSupport.h"
#include "preferences/Privileges.h"
#include "preferences/ProfileFiles.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/ResourceFolders.h"
#include "utils/geom/UUnits.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace prefwindow;

namespace {

TSPreferencesWindow* gWindow = nullptr;
bool gLastSaveFailed = false;

PreferencesWindowServices& services() {
    static PreferencesWindowServices s;
    return s;
}

// The check boxes and the line edits, by the preference they edit.
struct Control {
    const char* key;
    const char* object;
};
const Control kCheckBoxes[] = {
    {"EnlargeSmallPreview", "enlargeSmallPreview"},
    {"UseProxy", "useProxy"},
    {"LiveSync", "liveSync"},
    {"AllowLongFilenames", "longFileName"},
    {"AllowAnyCharacter", "anyCharacter"},
    {"KeepCopyOnSend", "copySentPDFs"},
};
// The first button of each pair stands for true.
struct RadioPair {
    const char* key;
    const char* yes;
    const char* no;
};
const RadioPair kRadioPairs[] = {
    {"OptimiseAutomatically", "auto_optimise_radioButton", "no_auto_optimise_radioButton"},
    {"AlwaysAskForTicket", "ask_for_a_dest_radioButton", "check_without_a_dest_radioButton"},
};
const Control kTextFields[] = {
    {"mysql_host", "mysql_host"},         {"mysql_user", "mysql_user"},
    {"mysql_password", "mysql_password"}, {"mysql_db", "mysql_db"},
    {"ProxyAddress", "proxyAddress"},     {"ProxyUserName", "proxyUserName"},
    {"ProxyPassword", "proxyPassword"},
};
// Whole numbers, written back in decimal (the validators keep the range).
const Control kNumberFields[] = {
    {"mysql_port", "mysql_port"},
    {"ProxyPort", "proxyPort"},
    {"UploadSegSizeMax", "maxUploadLimit"},
};
const Control kPathLabels[] = {
    {"AcceptFolder", "acceptFolderPath"},
    {"OperatorTable", "operatorTablePath"},
    {"JobTicketHotFolder", "ticketHotFolderPath"},
    {"DatabaseSpec", "databasePath"},
};

const std::pair<const char*, const char*> kLanguages[] = {
    {"English", "en"},
    {"U.S. English", "en_US"},
    {"Fran\xc3\xa7"
     "ais",
     "fr"},
    {"Deutsch", "de"},
    {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "ja"},
    {"Espa\xc3\xb1ol", "es"},
    {"\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87", "zh_CN"},
    {"\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87", "zh_TW"},
};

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

ustring effectiveProfileName(const ustring& stored) {
    if (!stored.empty() && stored != ":Default")
        return stored;
    const ustring configured = getConfigValue("DEFAULTSETTING");
    return configured.empty() ? ustring("Default") : configured;
}

void openPreferencesWindow() {
    if (gWindow == nullptr)
        new TSPreferencesWindow();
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
    mPrefsConnection.disconnect();
    mProfilesConnection.disconnect();
    // The preferences go to the settings store once the window is gone; a
    // failure is logged and remembered, it never leaves the destructor.
    ustring reason;
    try {
        const bool saved =
            services().savePreferences ? services().savePreferences() : savePreferences();
        gLastSaveFailed = !saved;
    } catch (const std::exception& e) {
        gLastSaveFailed = true;
        reason = ustring(e.what());
    } catch (...) {
        gLastSaveFailed = true;
    }
    if (!gLastSaveFailed)
        return;
    TS_LOG_ERROR("TSPreferencesWindow") << "the preferences could not be written: " << reason;
    try {
        if (services().reportSaveFailure)
            services().reportSaveFailure(reason);
        else if (QApplication::instance() != nullptr)
            showCriticalMessageLater(nullptr, {}, prefText("The preferences could not be saved."),
                                     QString::fromUtf8(reason.c_str()));
    } catch (...) {
        // Telling the user must not take the program down either.
    }
}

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
        for (const ustring& key : mEdited)
            if (preferences->value(key) != value(key))
                preferences->setValue(key, value(key));
    }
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
    if (TSPreferences::isSet("LiveSync")) {
        if (services().refreshJobList)
            services().refreshJobList();
        else if (theApplication != nullptr)
            theApplication->refreshDovetrackWindow();
    }
    return stored;
}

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

void TSPreferencesWindow::deleteProfile(const ustring& name) {
    profilefiles::deleteUserProfile(dataFolder(), name);
    mWorking["LocalProfileName"] = defaultValue("LocalProfileName");
    mEdited.insert("LocalProfileName");
    mModified = true;
    if (view != nullptr) {
        view->selectProfile(effectiveProfileName(value("LocalProfileName")));
        view->setDeleteProfileEnabled(false);
    }
}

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

void TSPreferencesWindow::onPrefChanged(const ustring& key) {
    if (key != "LocalProfileName")
        return;
    const ustring name = TSPreferences::read("LocalProfileName");
    mWorking["LocalProfileName"] = name;
    mEdited.erase("LocalProfileName");
    if (view != nullptr) {
        const ustring shown = effectiveProfileName(name);
        view->selectProfile(shown);
        view->setDeleteProfileEnabled(!isBuiltInProfile(shown));
    }
}

// ---- the view ------------------------------------------------------------------------

TSPreferencesWindowQt::TSPreferencesWindowQt(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()) {}

TSPreferencesWindowQt::~TSPreferencesWindowQt() {
    saveWindowState(this);
}

void TSPreferencesWindowQt::initWindow() {
    setStyleSheet("QRadioButton { min-height: 24px; padding: 4px; } QCheckBox { min-height: 24px; "
                  "padding: 4px; } QPushButton { min-height: 26px; padding: 4px 8px; }");
    if (auto* field = child<QLineEdit>("proxyPort"))
        field->setValidator(new QIntValidator(0, 65535, field));
    if (auto* field = child<QLineEdit>("mysql_port"))
        field->setValidator(new QIntValidator(0, 65535, field));
    if (auto* field = child<QLineEdit>("maxUploadLimit"))
        field->setValidator(new QIntValidator(1, 4096, field));
    if (auto* field = child<QLineEdit>("syncInterval")) {
        auto* validator = new QDoubleValidator(0.5, 24, 2, field);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        field->setValidator(validator);
    }

    applyPrivileges();
    if (!isQAMode()) {
        for (const char* name : {"mysql_host", "mysql_port", "mysql_user", "mysql_password",
                                 "mysql_db", "mysql_label_host", "mysql_label_port",
                                 "mysql_label_user", "mysql_label_password", "mysql_label_db"})
            if (auto* widget = child<QWidget>(name))
                widget->hide();
    }
    if (auto* languages = child<QComboBox>("uiLang")) {
        QSignalBlocker blocker(languages);
        for (const auto& [text, code] : kLanguages)
            languages->addItem(QString::fromUtf8(text), QString::fromLatin1(code));
    }
    if (auto* notice = child<QWidget>("restartTS"))
        notice->hide();
    if (auto* tabs = child<QTabWidget>("tabWidget")) {
        if (!tabs->isTabEnabled(lastTab()))
            lastTab() = 0;
        tabs->setCurrentIndex(lastTab());
    }
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel,
                                         Qt::Horizontal, this);
    buttons->setObjectName("buttonBox");
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSPreferencesWindowQt::savePrefs);
    connect(buttons, &QDialogButtonBox::rejected, this,
            &TSPreferencesWindowQt::on_cancelButton_clicked);
    connectControls();
    adjustSize();
    loadWindowState(this);
    adjustSize();
    setMinimumSize(sizeHint());
}

void TSPreferencesWindowQt::connectControls() {
    for (const Control& control : kCheckBoxes)
        if (auto* box = child<QCheckBox>(control.object))
            connect(box, &QCheckBox::toggled, this, &TSPreferencesWindowQt::on_pref_changed);
    for (const RadioPair& pair : kRadioPairs)
        if (auto* button = child<QRadioButton>(pair.yes))
            connect(button, &QRadioButton::toggled, this, &TSPreferencesWindowQt::on_pref_changed);
    for (const Control& control : kTextFields)
        if (auto* field = child<QLineEdit>(control.object))
            connect(field, &QLineEdit::editingFinished, this,
                    &TSPreferencesWindowQt::on_pref_changed);
    for (const Control& control : kNumberFields)
        if (auto* field = child<QLineEdit>(control.object))
            connect(field, &QLineEdit::editingFinished, this,
                    &TSPreferencesWindowQt::on_pref_changed);
    if (auto* field = child<QLineEdit>("syncInterval"))
        connect(field, &QLineEdit::editingFinished, this, &TSPreferencesWindowQt::on_pref_changed);
    // The proxy fields are open for editing while the proxy is on.
    if (auto* useProxy = child<QCheckBox>("useProxy"))
        connect(useProxy, &QCheckBox::toggled, this, [this](bool on) {
            for (const char* name : {"proxyAddress", "proxyPort", "proxyUserName", "proxyPassword"})
                if (auto* widget = child<QWidget>(name))
                    widget->setEnabled(on);
        });
    for (const char* name : {"userUnits", "uiLang", "profileList"})
        if (auto* list = child<QComboBox>(name))
            connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &TSPreferencesWindowQt::on_pref_changed);
    const std::pair<const char*, void (TSPreferencesWindowQt::*)()> buttons[] = {
        {"chooseAcceptFolder", &TSPreferencesWindowQt::on_chooseAcceptFolder_clicked},
        {"chooseOperatorTable", &TSPreferencesWindowQt::on_chooseOperatorTable_clicked},
        {"operatorTableClear", &TSPreferencesWindowQt::on_operatorTableClear_clicked},
        {"newProfile", &TSPreferencesWindowQt::on_newProfile_clicked},
        {"editProfile", &TSPreferencesWindowQt::on_editProfile_clicked},
        {"deleteProfile", &TSPreferencesWindowQt::on_deleteProfile_clicked},
        {"resetAnnoyingAlerts", &TSPreferencesWindowQt::on_resetAnnoyingAlerts_clicked},
        {"chooseDatabase", &TSPreferencesWindowQt::on_chooseDatabase_clicked},
        {"chooseTicketHotFolder", &TSPreferencesWindowQt::on_chooseTicketHotFolder_clicked},
        {"ticketHotFolderClear", &TSPreferencesWindowQt::on_ticketHotFolderClear_clicked},
    };
    for (const auto& [name, slot] : buttons)
        if (auto* button = child<QAbstractButton>(name))
            connect(button, &QAbstractButton::clicked, this, slot);
}

void TSPreferencesWindowQt::showWindow() {
    show();
    raise();
    activateWindow();
}

void TSPreferencesWindowQt::setPathLabel(const char* name, const UFileSpecCore& path) {
    auto* label = child<QLabel>(name);
    if (label == nullptr)
        return;
    if (path.path_text().size() > 2) {
        label->setText(qs(path.path_text()));
        label->setToolTip(qs(path.path_text()));
    } else {
        label->setText(prefText("- not defined -"));
        label->setToolTip(QString());
    }
}

void TSPreferencesWindowQt::setAcceptFolder(const UFileSpecCore& path) {
    setPathLabel("acceptFolderPath", path);
}

void TSPreferencesWindowQt::setOperatorTable(const UFileSpecCore& path) {
    setPathLabel("operatorTablePath", path);
}

void TSPreferencesWindowQt::setUserUnits(int index) {
    if (auto* list = child<QComboBox>("userUnits")) {
        QSignalBlocker blocker(list);
        list->setCurrentIndex(index);
    }
}

void TSPreferencesWindowQt::setLanguage(const ustring& code) {
    if (auto* list = child<QComboBox>("uiLang")) {
        QSignalBlocker blocker(list);
        list->setCurrentIndex(list->findData(qs(code)));
    }
}

void TSPreferencesWindowQt::setProfileList(std::vector<std::pair<ustring, ustring>> builtIn,
                                           std::vector<std::pair<ustring, ustring>> user) {
    auto* list = child<QComboBox>("profileList");
    if (list == nullptr)
        return;
    QSignalBlocker blocker(list);
    list->clear();
    const auto byName = [](const auto& a, const auto& b) {
        return a.first.compare_natural(b.first) < 0;
    };
    std::sort(builtIn.begin(), builtIn.end(), byName);
    std::sort(user.begin(), user.end(), byName);
    for (const auto& [name, text] : builtIn)
        list->addItem(qs(text), qs(name));
    mBuiltInProfileCount = static_cast<int>(builtIn.size());
    list->insertSeparator(list->count());
    for (const auto& [name, text] : user)
        list->addItem(qs(text), qs(name));
}

void TSPreferencesWindowQt::selectProfile(const ustring& name) {
    if (auto* list = child<QComboBox>("profileList")) {
        QSignalBlocker blocker(list);
        list->setCurrentIndex(list->findData(qs(name)));
    }
}

void TSPreferencesWindowQt::setPreference(const ustring& key, const ustring& value) {
    for (const Control& control : kCheckBoxes)
        if (key == control.key)
            if (auto* box = child<QCheckBox>(control.object)) {
                QSignalBlocker blocker(box);
                box->setChecked(value == "true" || value == "1");
            }
    for (const RadioPair& pair : kRadioPairs)
        if (key == pair.key) {
            const bool on = value == "true" || value == "1";
            auto* button = child<QRadioButton>(on ? pair.yes : pair.no);
            auto* other = child<QRadioButton>(on ? pair.no : pair.yes);
            if (button != nullptr && other != nullptr) {
                QSignalBlocker blockButton(button);
                QSignalBlocker blockOther(other);
                button->setChecked(true);
            }
        }
    for (const Control& control : kTextFields)
        if (key == control.key)
            if (auto* field = child<QLineEdit>(control.object)) {
                QSignalBlocker blocker(field);
                field->setText(qs(value));
            }
    for (const Control& control : kNumberFields)
        if (key == control.key)
            if (auto* field = child<QLineEdit>(control.object)) {
                QSignalBlocker blocker(field);
                field->setText(QString::number(qs(value).toLongLong()));
            }
    if (key == "SyncInterval")
        if (auto* field = child<QLineEdit>("syncInterval")) {
            QSignalBlocker blocker(field);
            field->setText(QString::number(qs(value).toDouble(), 'g', 6));
        }
    for (const Control& control : kPathLabels)
        if (key == control.key)
            setPathLabel(control.object, UFileSpecCore(value));
    if (key == "UseProxy")
        for (const char* name : {"proxyAddress", "proxyPort", "proxyUserName", "proxyPassword"})
            if (auto* widget = child<QWidget>(name))
                widget->setEnabled(value == "true" || value == "1");
    if (key == "ExportNameFormat")
        setExportNameFormat(value);
    if (key == "PageSplitNameFormat")
        setPageSplitNameFormat(value);
}

void TSPreferencesWindowQt::setExportNameFormat(const ustring& text) {
    if (auto* field = child<QLineEdit>("filenameTemplate")) {
        QSignalBlocker blocker(field);
        field->setText(qs(text));
    }
}

void TSPreferencesWindowQt::setPageSplitNameFormat(const ustring& text) {
    if (auto* field = child<QLineEdit>("filenameMPTemplate")) {
        QSignalBlocker blocker(field);
        field->setText(qs(text));
    }
}

// ---- edits -----------------------------------------------------------------------------

void TSPreferencesWindowQt::on_pref_changed() {
    if (controller == nullptr || sender() == nullptr)
        return;
    const QString name = sender()->objectName();
    const QByteArray latin = name.toLatin1();
    for (const Control& control : kCheckBoxes)
        if (latin == control.object)
            if (auto* box = child<QCheckBox>(control.object))
                controller->edit(control.key, box->isChecked() ? "true" : "false");
    for (const RadioPair& pair : kRadioPairs)
        if (latin == pair.yes)
            if (auto* button = child<QRadioButton>(pair.yes))
                controller->edit(pair.key, button->isChecked() ? "true" : "false");
    for (const Control& control : kTextFields)
        if (latin == control.object)
            if (auto* field = child<QLineEdit>(control.object))
                controller->edit(control.key, us(field->text()));
    for (const Control& control : kNumberFields)
        if (latin == control.object)
            if (auto* field = child<QLineEdit>(control.object))
                controller->edit(control.key, us(QString::number(field->text().toUInt())));
    if (name == QLatin1String("syncInterval")) {
        if (auto* field = child<QLineEdit>("syncInterval"))
            controller->edit("SyncInterval", us(QString::number(field->text().toDouble(), 'g', 6)));
    } else if (name == QLatin1String("userUnits")) {
        if (auto* list = child<QComboBox>("userUnits"))
            controller->setUserUnits(list->currentIndex());
    } else if (name == QLatin1String("uiLang")) {
        if (auto* list = child<QComboBox>("uiLang"))
            controller->setLanguage(us(list->currentData().toString()));
        if (auto* notice = child<QWidget>("restartTS"))
            notice->show();
    } else if (name == QLatin1String("profileList")) {
        if (auto* list = child<QComboBox>("profileList"))
            controller->setLocalProfileName(us(list->currentData().toString()));
    }
}

void TSPreferencesWindowQt::on_resetAnnoyingAlerts_clicked() {
    resetAlertsShownOnce();
}
