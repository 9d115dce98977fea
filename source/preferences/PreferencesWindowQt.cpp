// The preferences window's view: its set-up from the form (validators,
// languages, the tab shown last, the Save and Cancel buttons), the controls
// set from the working copy and their edits handed to the controller.
#include "preferences/PreferencesWindow.h"
#include "preferences/PreferencesWindowSupport.h"
#include "utils/string/UstringQt.h"

#include "app/TSApplication.h"
#include "widgets/AlertsOnce.h"
#include "widgets/WindowState.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace prefwindow;

namespace {

// The check boxes and the line edits, by the preference they edit.
struct Control {
    // The preference's key, as passed to the controller's edit and received by setPreference.
    const char* key;
    // The widget's object name in the form. It must match exactly, because child() finds the
    // widget by it and on_pref_changed compares the sender's name with it.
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
    // One boolean preference shown as two radio buttons. Only the yes button is connected and read
    // back; the no button matters when a stored value is put on the form.
    const char* key;
    const char* yes;
    const char* no;
};
// With OptimiseAutomatically at "true" the button auto_optimise_radioButton is checked, with any
// value other than "true" or "1" no_auto_optimise_radioButton.
const RadioPair kRadioPairs[] = {
    {"OptimiseAutomatically", "auto_optimise_radioButton", "no_auto_optimise_radioButton"},
    {"AlwaysAskForTicket", "ask_for_a_dest_radioButton", "check_without_a_dest_radioButton"},
};
// The text of these fields goes to the controller as typed, with no trimming or conversion.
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
// Labels that only display a path. They send no edits; setPreference fills them through
// setPathLabel.
const Control kPathLabels[] = {
    {"AcceptFolder", "acceptFolderPath"},
    {"OperatorTable", "operatorTablePath"},
    {"JobTicketHotFolder", "ticketHotFolderPath"},
    {"DatabaseSpec", "databasePath"},
};

// Shown name and language code. The names are UTF-8 bytes, so initWindow must decode them with
// fromUtf8. The French name is split in two literals because the "a" after \xa7 is a hex digit and
// would be taken into the escape. The code becomes the item's data, which setLanguage searches and
// on_pref_changed sends on.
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

} // namespace

TSPreferencesWindowQt::TSPreferencesWindowQt(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()) {}

TSPreferencesWindowQt::~TSPreferencesWindowQt() {
    saveWindowState(this);
}

// Prepares the loaded form once, before it is shown. The controls are connected near the end, so
// filling and adjusting them above cannot reach on_pref_changed as edits.
void TSPreferencesWindowQt::initWindow() {
    setStyleSheet("QRadioButton { min-height: 24px; padding: 4px; } QCheckBox { min-height: 24px; "
                  "padding: 4px; } QPushButton { min-height: 26px; padding: 4px 8px; }");
    // The line edit holds back editingFinished while its text fails the validator, so
    // on_pref_changed gets whole numbers within the range. Text set by setPreference is not
    // checked this way.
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
    // The database fields are hidden, not removed, so setPreference still finds and fills them
    // outside QA mode.
    if (!isQAMode()) {
        for (const char* name : {"mysql_host", "mysql_port", "mysql_user", "mysql_password",
                                 "mysql_db", "mysql_label_host", "mysql_label_port",
                                 "mysql_label_user", "mysql_label_password", "mysql_label_db"})
            if (auto* widget = child<QWidget>(name))
                widget->hide();
    }
    if (auto* languages = child<QComboBox>("uiLang")) {
        // The first item added moves the current index from -1 to 0, which would otherwise be
        // signalled as a change of language.
        QSignalBlocker blocker(languages);
        for (const auto& [text, code] : kLanguages)
            languages->addItem(QString::fromUtf8(text), QString::fromLatin1(code));
    }
    if (auto* notice = child<QWidget>("restartTS"))
        notice->hide();
    if (auto* tabs = child<QTabWidget>("tabWidget")) {
        // isTabEnabled is also false for an index the widget does not have, so a remembered tab
        // that is gone falls back to the first one as well.
        if (!tabs->isTabEnabled(lastTab()))
            lastTab() = 0;
        tabs->setCurrentIndex(lastTab());
    }
    // Changing the window flags hides a window that is already visible, and a new modality takes
    // effect when the window is next shown. Both therefore belong here, ahead of showWindow.
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel,
                                         Qt::Horizontal, this);
    buttons->setObjectName("buttonBox");
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->addWidget(buttons);
    // Both buttons of the box are routed to slots of this window; the box itself closes nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &TSPreferencesWindowQt::savePrefs);
    connect(buttons, &QDialogButtonBox::rejected, this,
            &TSPreferencesWindowQt::on_cancelButton_clicked);
    connectControls();
    adjustSize();
    loadWindowState(this);
    // Fits the window to its contents again after the stored state has been applied, so the final
    // size follows the form as it is now, with its hidden fields left out. The size hint then
    // becomes the lower limit.
    adjustSize();
    setMinimumSize(sizeHint());
}

// Connects the editable controls to one slot, on_pref_changed, which tells them apart by the
// sender's object name. A control missing from the form is skipped.
void TSPreferencesWindowQt::connectControls() {
    for (const Control& control : kCheckBoxes)
        if (auto* box = child<QCheckBox>(control.object))
            connect(box, &QCheckBox::toggled, this, &TSPreferencesWindowQt::on_pref_changed);
    // Radio buttons that exclude each other both toggle when the choice changes. Listening to the
    // yes button alone gives one edit for each change, in either direction.
    for (const RadioPair& pair : kRadioPairs)
        if (auto* button = child<QRadioButton>(pair.yes))
            connect(button, &QRadioButton::toggled, this, &TSPreferencesWindowQt::on_pref_changed);
    // editingFinished comes on Return or when the field loses the focus, so a half-typed host or
    // password is not handed over at each key.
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
            // This runs for clicks by the user. setPreference blocks the box's signals and so has
            // to enable or disable the same four fields itself; keep both lists alike.
            for (const char* name : {"proxyAddress", "proxyPort", "proxyUserName", "proxyPassword"})
                if (auto* widget = child<QWidget>(name))
                    widget->setEnabled(on);
        });
    for (const char* name : {"userUnits", "uiLang", "profileList"})
        if (auto* list = child<QComboBox>(name))
            connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &TSPreferencesWindowQt::on_pref_changed);
    // Looked up as QAbstractButton, so the form may use push buttons or tool buttons for these
    // names.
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

// show alone does not bring a window forward that is already open behind others; raise and
// activateWindow do that.
void TSPreferencesWindowQt::showWindow() {
    show();
    raise();
    activateWindow();
}

void TSPreferencesWindowQt::setPathLabel(const char* name, const UFileSpecCore& path) {
    auto* label = child<QLabel>(name);
    if (label == nullptr)
        return;
    // A path text of up to two characters counts as no path: "/x" shows "- not defined -", "/x/y"
    // is shown in full and repeated in the tool tip.
    if (path.path_text().size() > 2) {
        label->setText(toQString(path.path_text()));
        label->setToolTip(toQString(path.path_text()));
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
        // Without the blocker, a value coming from the working copy would return through
        // on_pref_changed as an edit by the user. The other setters block signals for the same
        // reason.
        QSignalBlocker blocker(list);
        list->setCurrentIndex(index);
    }
}

void TSPreferencesWindowQt::setLanguage(const ustring& code) {
    if (auto* list = child<QComboBox>("uiLang")) {
        QSignalBlocker blocker(list);
        // An unknown code makes findData return -1, and the box then shows no language instead of
        // a wrong one.
        list->setCurrentIndex(list->findData(toQString(code)));
    }
}

// Fills the list with the built-in profiles, a separator and the user's profiles. Both vectors are
// taken by value, so sorting them leaves the caller's lists alone. The rebuild loses the previous
// selection, so selectProfile has to be called afterwards.
void TSPreferencesWindowQt::setProfileList(std::vector<std::pair<ustring, ustring>> builtIn,
                                           std::vector<std::pair<ustring, ustring>> user) {
    auto* list = child<QComboBox>("profileList");
    if (list == nullptr)
        return;
    QSignalBlocker blocker(list);
    list->clear();
    // Sorts by the name kept as the item's data, not by the text the user sees.
    const auto byName = [](const auto& a, const auto& b) {
        return a.first.compare_natural(b.first) < 0;
    };
    std::sort(builtIn.begin(), builtIn.end(), byName);
    std::sort(user.begin(), user.end(), byName);
    for (const auto& [name, text] : builtIn)
        list->addItem(toQString(text), toQString(name));
    // This count is also the row of the separator: with 5 built-in profiles they fill rows 0 to 4,
    // the separator is row 5 and the user's profiles start at row 6.
    mBuiltInProfileCount = static_cast<int>(builtIn.size());
    list->insertSeparator(list->count());
    for (const auto& [name, text] : user)
        list->addItem(toQString(text), toQString(name));
}

void TSPreferencesWindowQt::selectProfile(const ustring& name) {
    if (auto* list = child<QComboBox>("profileList")) {
        QSignalBlocker blocker(list);
        // A name that is in neither group gives -1 and leaves the list without a selection.
        list->setCurrentIndex(list->findData(toQString(name)));
    }
}

// Puts one value of the working copy on the form, the counterpart of on_pref_changed. The key is
// sought in each table in turn; a key that no table or test below knows changes nothing.
void TSPreferencesWindowQt::setPreference(const ustring& key, const ustring& value) {
    for (const Control& control : kCheckBoxes)
        if (key == control.key)
            if (auto* box = child<QCheckBox>(control.object)) {
                QSignalBlocker blocker(box);
                // "true" and "1" both mean on; other text, the empty one included, means off.
                box->setChecked(value == "true" || value == "1");
            }
    for (const RadioPair& pair : kRadioPairs)
        if (key == pair.key) {
            const bool on = value == "true" || value == "1";
            auto* button = child<QRadioButton>(on ? pair.yes : pair.no);
            auto* other = child<QRadioButton>(on ? pair.no : pair.yes);
            // Both buttons are needed, since checking one unchecks the other and each would signal
            // its change. The other is not unchecked by hand, because Qt ignores setChecked(false)
            // on the checked button of an exclusive group.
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
                field->setText(toQString(value));
            }
    for (const Control& control : kNumberFields)
        if (key == control.key)
            if (auto* field = child<QLineEdit>(control.object)) {
                QSignalBlocker blocker(field);
                // Passing through a number tidies the text: "0080" is shown as "80", and text that
                // is no whole number as "0".
                field->setText(QString::number(toQString(value).toLongLong()));
            }
    if (key == "SyncInterval")
        if (auto* field = child<QLineEdit>("syncInterval")) {
            QSignalBlocker blocker(field);
            // Up to six significant digits without trailing zeros, so "1.50" is shown as "1.5".
            field->setText(QString::number(toQString(value).toDouble(), 'g', 6));
        }
    for (const Control& control : kPathLabels)
        if (key == control.key)
            setPathLabel(control.object, UFileSpecCore(value));
    // The check box was set above with its signals blocked, so the connection made in
    // connectControls did not run and the proxy fields must be switched here.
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
        field->setText(toQString(text));
    }
}

void TSPreferencesWindowQt::setPageSplitNameFormat(const ustring& text) {
    if (auto* field = child<QLineEdit>("filenameMPTemplate")) {
        QSignalBlocker blocker(field);
        field->setText(toQString(text));
    }
}

// ---- edits -----------------------------------------------------------------------------

void TSPreferencesWindowQt::on_pref_changed() {
    // sender() is null when the slot is called directly and not through a signal; there is then no
    // control to read.
    if (controller == nullptr || sender() == nullptr)
        return;
    const QString name = sender()->objectName();
    const QByteArray latin = name.toLatin1();
    // The tables are walked by object name, and the value is read from the control itself, because
    // the shared slot takes no arguments.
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
                controller->edit(control.key, toUstring(field->text()));
    // toUInt drops leading zeros, so "0080" is handed over as "80".
    for (const Control& control : kNumberFields)
        if (latin == control.object)
            if (auto* field = child<QLineEdit>(control.object))
                controller->edit(control.key, toUstring(QString::number(field->text().toUInt())));
    // Written in the form setPreference shows: a typed "1.50" is stored as "1.5".
    if (name == QLatin1String("syncInterval")) {
        if (auto* field = child<QLineEdit>("syncInterval"))
            controller->edit("SyncInterval",
                             toUstring(QString::number(field->text().toDouble(), 'g', 6)));
    } else if (name == QLatin1String("userUnits")) {
        if (auto* list = child<QComboBox>("userUnits"))
            controller->setUserUnits(list->currentIndex());
    } else if (name == QLatin1String("uiLang")) {
        if (auto* list = child<QComboBox>("uiLang"))
            controller->setLanguage(toUstring(list->currentData().toString()));
        // Hidden by initWindow and shown at the first change of language. Choosing the former
        // language again does not hide it.
        if (auto* notice = child<QWidget>("restartTS"))
            notice->show();
    } else if (name == QLatin1String("profileList")) {
        // The item's data is the profile's name; the visible text may differ from it.
        if (auto* list = child<QComboBox>("profileList"))
            controller->setLocalProfileName(toUstring(list->currentData().toString()));
    }
}

void TSPreferencesWindowQt::on_resetAnnoyingAlerts_clicked() {
    resetAlertsShownOnce();
}
