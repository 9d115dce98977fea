/*
 * Holds the wizard's region page, its new-database dialog and its database page, together with the
 * file work behind them. The dialog checks the user against the server and collects a target path.
 * The database page then has the database made under a temporary name next to the target and
 * renamed into place, records the path in the preferences and moves the wizard on. Pre-configured
 * settings are copied as a folder tree when the database page is validated, and their addresses
 * can already be used for a new database before that. Replaceable functions stand in for the
 * region store, the user check, the database maker and the dialog run when they are set.
 */
#include "setupWizard/WizardPages.h"

#include "app/ConfigFile.h"
#include "app/ServerSettings.h"
#include "setupWizard/WizardForms.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "utils/file/FileTree.h"
#include "utils/file/LockFile.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "widgets/CallLater.h"
#include "widgets/CustomWidgetLoader.h"
#include "widgets/LongOperation.h"
#include "widgets/MessageBoxes.h"
#include "widgets/QElideLabel.h"
#include "widgets/TSFileDialog.h"
#include "widgets/WindowState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace {

ustring wizardText(const char* english) {
    return ustring_load(english, "Wizard");
}

// This and the next three functions each hold one shared function object, made on first use. While
// it is empty, the callers take their built-in way.
RegionStore& regionStore() {
    static RegionStore store;
    return store;
}
WizardUserCheck& userCheck() {
    static WizardUserCheck check;
    return check;
}
WizardDatabaseMaker& databaseMaker() {
    static WizardDatabaseMaker maker;
    return maker;
}
CreateDatabaseDialogRunner& dialogRunner() {
    static CreateDatabaseDialogRunner runner;
    return runner;
}

// A path beside `target` that names no file yet, for a file that is
// renamed over the target when complete.
std::string siblingPath(const std::string& target) {
    // The process number keeps two processes apart, and the counter keeps calls within one process
    // apart, also on different threads. In process 4711 the first name for "/d/a.tsdb" is
    // "/d/a.tsdb.new-4711-0".
    static std::atomic<unsigned> counter{0};
    for (;;) {
        std::string candidate = target + ".new-" + std::to_string(::getpid()) + "-" +
                                std::to_string(counter.fetch_add(1));
        struct stat info {};
        // lstat does not follow links, so a link that leads nowhere still counts as a taken name.
        // The name is only found here, not reserved.
        if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT)
            return candidate;
    }
}

// The files of a database made beside its target: the file itself and its
// lock and update files, removed when the guard goes. Once the file has
// taken the target's place only its lock and update files are left to go.
class FreshDatabaseFiles {
  public:
    explicit FreshDatabaseFiles(std::string path) : mPath(std::move(path)) {}
    ~FreshDatabaseFiles() {
        if (!mMoved)
            std::remove(mPath.c_str());
        std::remove((mPath + ".L").c_str());
        std::remove((mPath + ".U").c_str());
    }
    // Not copyable, since the destructor of a copy would remove the files while the first guard
    // still needs them.
    FreshDatabaseFiles(const FreshDatabaseFiles&) = delete;
    FreshDatabaseFiles& operator=(const FreshDatabaseFiles&) = delete;
    // To be called once the rename has succeeded; from then on the destructor leaves the old name
    // alone.
    void moved() { mMoved = true; }

  private:
    std::string mPath;
    bool mMoved = false;
};

// Reads errno, so it has to be called before another call can change it. The text has the form
// "Cannot read /d/x: No such file or directory".
ustring systemFailure(const char* what, const std::string& path) {
    return ustring(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// Copies into a temporary file beside the target and renames it at the end, so a failure midway
// leaves an existing target untouched and removes the temporary file.
bool copyOneFile(const std::string& from, const std::string& to, ustring& failure) {
    // A regular file only, judged on what was opened: a pipe in the file's
    // place since the folder was listed is refused, never waited on.
    const int fd = tsu::file::open_regular_file(from.c_str());
    // Once fdopen succeeds, the stream owns the descriptor and fclose closes both. If fdopen
    // fails, the descriptor still has to be closed by hand, as done below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(fd < 0 ? nullptr : ::fdopen(fd, "rb"),
                                                       &std::fclose);
    if (!in) {
        failure = fd < 0 && errno == EINVAL
                      ? ustring("Cannot read " + from + ": not a regular file")
                      : systemFailure("Cannot read", from);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const std::string temporary = siblingPath(to);
    // The "x" mode makes fopen fail if the file already exists, so a name taken since siblingPath
    // looked is not overwritten.
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    if (out == nullptr) {
        failure = systemFailure("Cannot write", temporary);
        return false;
    }
    char buffer[65536];
    bool good = true;
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
        if (std::fwrite(buffer, 1, got, out) != got) {
            good = false;
            break;
        }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    good = good && !std::ferror(in.get());
    // fclose stands first so that it runs even after an earlier error. Its result counts, because
    // buffered bytes may be written only then and a full disk may show up only here.
    good = (std::fclose(out) == 0) && good;
    if (!good || std::rename(temporary.c_str(), to.c_str()) != 0) {
        failure = systemFailure("Cannot write", to);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Copies the content of source into destination, which has to exist already. It stops at the first
// failure, and what was copied until then stays. Files of the same name are replaced; other files
// in the destination are kept.
bool copyTree(const std::string& source, const std::string& destination, int depth,
              ustring& failure) {
    if (depth > kMaxCopyDepth) {
        failure = ustring("Folders nested too deeply in " + source);
        return false;
    }
    const QDir folder(QString::fromStdString(source));
    // Hidden and system entries have to be asked for explicitly, or QDir would leave them out. The
    // "." and ".." entries are excluded, since following them would lead back into the same folder
    // or out of it.
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Tested first, because isDir and isFile look at what a link points to. Skipping links
        // keeps the copy inside the source folder and free of loops.
        if (entry.isSymLink())
            continue;
        const std::string from = entry.absoluteFilePath().toStdString();
        const std::string to = destination + "/" + entry.fileName().toStdString();
        if (entry.isDir()) {
            // A folder that already exists is no error, so a tree can be copied over an earlier
            // copy of itself.
            if (::mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) {
                failure = systemFailure("Cannot make the folder", to);
                return false;
            }
            if (!copyTree(from, to, depth + 1, failure))
                return false;
        } else if (entry.isFile()) {
            // Entries that are neither folder nor regular file, such as pipes and sockets, match
            // no branch and are left out.
            if (!copyOneFile(from, to, failure))
                return false;
        }
    }
    return true;
}

} // namespace

// ---- region page ---------------------------------------------------------------

const std::vector<WizardRegion>& wizardRegions() {
    // The order is also the order of the combo box, whose index is used to look up the code. The
    // separator takes an index of its own: it is entry 10, so "Rest of Africa" is 11 in both.
    // Several locations share one code.
    static const std::vector<WizardRegion> regions = {{"Australia - N.Z.", "AU"},
                                                      {"Germany, Austria and Switzerland", "DE"},
                                                      {"Malaysia", "ASIA"},
                                                      {"Singapore", "AU"},
                                                      {"China", "CN"},
                                                      {"Japan", "UK"},
                                                      {"South Africa", "ZA"},
                                                      {"UK & Ireland", "UK"},
                                                      {"USA & Canada", "US"},
                                                      {"Middle East", "UK"},
                                                      {nullptr, "AU"}, // the separator
                                                      {"Rest of Africa", "UK"},
                                                      {"Rest of Asia", "ASIA"},
                                                      {"Rest of Europe", "UK"},
                                                      {"Rest of America", "US"}};
    return regions;
}

// Answers the store that was set before, so that a caller can put it back afterwards. An empty
// store brings back the writing to the configuration.
RegionStore setRegionStore(RegionStore store) {
    return std::exchange(regionStore(), std::move(store));
}

RegionWizardPage::RegionWizardPage(SetupWizard* wizard) : TSWizardPage(wizard) {
    auto* text =
        new QLabel(toQString(wizardText("Please enter the closest location to you. This will "
                                        "decide which server you connect to.")),
                   this);
    text->setWordWrap(true);
    mBox = new QComboBox(this);
    for (const WizardRegion& region : wizardRegions()) {
        // The separator has to be inserted at its place in the loop; leaving it out would shift
        // the codes of all later locations by one.
        if (region.location == nullptr)
            mBox->insertSeparator(mBox->count());
        else
            mBox->addItem(toQString(wizardText(region.location)));
    }
    mBox->setCurrentIndex(0);
    auto* row = new QHBoxLayout;
    row->addWidget(mBox);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(row);
    layout->addStretch();
}

ustring RegionWizardPage::title() const {
    return wizardText("Region");
}

bool RegionWizardPage::validatePage() {
    const auto& regions = wizardRegions();
    const int index = mBox->currentIndex();
    // An index of -1, for no choice, or one beyond the list falls back to "AU".
    const ustring code(index >= 0 && size_t(index) < regions.size() ? regions[size_t(index)].code
                                                                    : "AU");
    bool stored = false;
    if (regionStore()) {
        stored = regionStore()(code);
    } else {
        // Written into the roaming configuration copy, so the choice holds
        // for later runs too; the cache is emptied so that this run's next
        // lookups use the region's addresses.
        stored = setDefaultRegion(code);
        if (stored)
            reloadConfiguration();
    }
    if (!stored)
        showCriticalMessage(this, wizardText("Error"),
                            wizardText("The region could not be stored."), QMessageBox::Ok);
    return stored;
}

// ---- new-database dialog -------------------------------------------------------

WizardUserCheck setWizardUserCheck(WizardUserCheck check) {
    // As with setRegionStore, the previous function is handed back here and in the two setters
    // below.
    return std::exchange(userCheck(), std::move(check));
}
WizardDatabaseMaker setWizardDatabaseMaker(WizardDatabaseMaker maker) {
    return std::exchange(databaseMaker(), std::move(maker));
}
CreateDatabaseDialogRunner setCreateDatabaseDialogRunner(CreateDatabaseDialogRunner runner) {
    return std::exchange(dialogRunner(), std::move(runner));
}

TSCreateDatabaseDialog::TSCreateDatabaseDialog(QWidget* parent) : QDialog(parent) {}

TSCreateDatabaseDialog::~TSCreateDatabaseDialog() {
    // Counterpart of the loadWindowState call at the start of setup.
    saveWindowState(this);
}

// To be called after the form is loaded and before the dialog is shown, since the controls are
// found and connected here. If one of the three is missing, nothing is connected. A second call
// would connect the signals twice.
void TSCreateDatabaseDialog::setup(const ustring& firstPart, const ustring& secondPart,
                                   const ustring& syncAddress, const ustring& imageAddress) {
    loadWindowState(this);
    mSyncAddress = syncAddress;
    mImageAddress = imageAddress;
    mUser = findChild<QLineEdit*>(QStringLiteral("username"));
    mPassword = findChild<QLineEdit*>(QStringLiteral("password"));
    mButtons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (mUser == nullptr || mPassword == nullptr || mButtons == nullptr)
        return;
    mUser->setText(toQString(firstPart) + QLatin1Char(' ') + toQString(secondPart));
    mPassword->setEchoMode(QLineEdit::Password);
    // OK starts disabled and is enabled by on_textEdited. The textEdited signal is sent for typing
    // by the user only, not for setText above.
    if (QPushButton* ok = mButtons->button(QDialogButtonBox::Ok))
        ok->setEnabled(false);
    connect(mUser, &QLineEdit::textEdited, this, &TSCreateDatabaseDialog::on_textEdited);
    connect(mPassword, &QLineEdit::textEdited, this, &TSCreateDatabaseDialog::on_textEdited);
    // Cancel goes through close and therefore through closeEvent, which refuses while the file
    // dialog is open.
    if (QPushButton* cancel = mButtons->button(QDialogButtonBox::Cancel))
        connect(cancel, &QPushButton::clicked, this, &TSCreateDatabaseDialog::close);
    if (QPushButton* ok = mButtons->button(QDialogButtonBox::Ok))
        connect(ok, &QPushButton::clicked, this, &TSCreateDatabaseDialog::accept_create);
    mUser->setFocus();
}

void TSCreateDatabaseDialog::on_textEdited(const QString&) {
    // A first check for empty fields only; that the user name has two words is tested in
    // accept_create.
    if (QPushButton* ok = mButtons ? mButtons->button(QDialogButtonBox::Ok) : nullptr)
        ok->setEnabled(!mUser->text().isEmpty() && !mPassword->text().isEmpty());
}

void TSCreateDatabaseDialog::restoreInputs() {
    mUser->setEnabled(true);
    mPassword->setEnabled(true);
    mButtons->setEnabled(true);
    // Enabling the button box does not settle the state of OK, so the check of the fields is run
    // again. Its text argument is not used.
    on_textEdited(QString());
    mPassword->setFocus();
}

// Checks the user, asks for a file and only then accepts. The caller may read the settings, the
// credentials and the file once the dialog has ended as accepted, because all of them are set by
// then.
void TSCreateDatabaseDialog::accept_create() {
    if (mUser == nullptr)
        return;
    // Splitting at white space ignores leading, trailing and repeated blanks: "  ab   cd " gives
    // "ab" and "cd". With any other number of words than two, the server is not asked and the
    // login counts as failed.
    std::istringstream words(mUser->text().toUtf8().toStdString());
    std::vector<std::string> parts;
    for (std::string word; words >> word;)
        parts.push_back(word);
    bool valid = false;
    if (parts.size() == 2) {
        // Starts from the general connection settings and replaces just the two addresses, so the
        // user is checked with the same addresses the database is later made with.
        ServerConnectionSettings settings = serverConnectionSettings();
        settings.syncURL = mSyncAddress;
        settings.imageURL = mImageAddress;
        const ServiceCredentials credentials{ustring(parts[0]), ustring(parts[1]),
                                             toUstring(mPassword->text())};
        ustring failure;
        // A copy is taken, so the operation does not read the shared function object while it
        // runs.
        const WizardUserCheck check = userCheck();
        const bool finished = runLongOperation(
            [&] {
                valid = check ? check(settings, credentials)
                              : TSDBAccess::validateUser(settings, credentials);
            },
            wizardText("Validating user password"), true, 3, &failure);
        if (!finished)
            return; // cancelled: the dialog stays as it was
        if (!failure.empty()) {
            // The server could not be asked: that is no verdict on the
            // credentials, and is said as what it is.
            showCriticalMessage(
                this, wizardText("Login Failed"),
                wizardText("An error occurred trying to communicate with the Corvalen servers.") +
                    ustring("\n") + failure,
                QMessageBox::Ok);
            restoreInputs();
            return;
        }
        if (valid) {
            mSettings = settings;
            mCredentials = credentials;
        }
    }
    if (!valid) {
        showCriticalMessage(this, wizardText("Login Failed"),
                            wizardText("User name and/or password unknown."), QMessageBox::Ok);
        restoreInputs();
        return;
    }
    // While the file dialog is open, closeEvent ignores attempts to close this dialog, so it
    // cannot end beneath the file dialog.
    mBusy = true;
    const UFileSpecCore chosen = TSFileDialog::getSaveFileName(
        "database_open_folder", UFileSpecCore::kDocumentsFolder, this,
        wizardText("Save Database As"), ustring("Tessarin Database (*.tsdb)"));
    mBusy = false;
    // Cancelling the file choice does not end the dialog; the user can press OK again, which
    // repeats the user check.
    if (chosen.path().empty()) {
        restoreInputs();
        return;
    }
    mFile = chosen;
    accept();
}

void TSCreateDatabaseDialog::closeEvent(QCloseEvent* event) {
    if (mBusy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// ---- making a database ---------------------------------------------------------

bool createDatabaseBeside(const UFileSpecCore& target, const ServerConnectionSettings& settings,
                          const ServiceCredentials& credentials, ustring& failure,
                          UFileSpecCore* kept) {
    // Emptied first, so that after a failure, or when there was no old file, the caller finds an
    // empty path.
    if (kept != nullptr)
        *kept = UFileSpecCore();
    const std::string path = target.path().str();
    const std::string fresh = siblingPath(path);
    TSDBSpec spec;
    spec.path = UFileSpecCore(ustring(fresh));
    spec.copyName = "db";
    // The new file's own lock and update files go on every way out, also
    // when the making is interrupted by a cancel (which is no
    // std::exception); the new file itself goes unless it took the target's
    // place.
    FreshDatabaseFiles freshFiles(fresh);
    try {
        // The access made is dropped at once: the file is what counts.
        const bool made = databaseMaker()
                              ? databaseMaker()(spec, settings, credentials)
                              : TSDBAccess::createNew(spec, settings, credentials) != nullptr;
        if (!made) {
            failure = wizardText("The new database could not be made.");
            return false;
        }
    } catch (const std::exception& error) {
        failure = ustring(error.what());
        return false;
    }
    struct stat info {};
    // The maker's answer alone is not enough: the rename below needs a file that is really there.
    if (::stat(fresh.c_str(), &info) != 0) {
        failure = wizardText("The new database could not be made.");
        return false;
    }
    // The file at the target is replaced only while this process holds its
    // lock, so no reader or writer of it is cut off.
    LockFile lock(UFileSpecCore(ustring(path + ".L")));
    if (!lock.acquire()) {
        failure = wizardText("The chosen database is in use and was not replaced.");
        return false;
    }
    std::string keptPath;
    if (kept != nullptr && ::access(path.c_str(), F_OK) == 0) {
        keptPath = siblingPath(path);
        // A hard link gives the old file a second name without moving it, so the target path is
        // not missing at any moment. The link costs no copying, and the old content lives on under
        // the second name when the rename takes the first one away.
        if (::link(path.c_str(), keptPath.c_str()) != 0) {
            failure = systemFailure("Cannot keep", path);
            return false;
        }
    }
    // Both names lie in the same folder, so the rename stays within one file system and replaces
    // the target in one step.
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        failure = systemFailure("Cannot replace", path);
        // The target still holds the old file, so the second name is not needed and would be left
        // behind.
        if (!keptPath.empty())
            std::remove(keptPath.c_str());
        return false;
    }
    freshFiles.moved();
    // Filled in only after the swap; from here on the kept file is the caller's to restore or
    // remove.
    if (!keptPath.empty())
        *kept = UFileSpecCore(ustring(keptPath));
    return true;
}

bool copyFolderTree(const UFileSpecCore& source, const UFileSpecCore& destination,
                    ustring& failure) {
    // Counting starts at 0 for the source folder itself, and copyTree refuses depths above
    // kMaxCopyDepth.
    return copyTree(source.path().str(), destination.path().str(), 0, failure);
}

// ---- database page -------------------------------------------------------------

DatabaseWizardPage::DatabaseWizardPage(SetupWizard* wizard, const UFileSpecCore& includeFolder)
    : TSWizardPage(wizard), mInclude(includeFolder) {
    auto* layout = new QVBoxLayout(this);
    // Places a widget at the left of a line of its own; the stretch takes the rest of the width,
    // so buttons are not drawn out.
    const auto row = [layout](QWidget* widget) {
        auto* line = new QHBoxLayout;
        line->addWidget(widget);
        line->addStretch();
        layout->addLayout(line);
    };
    // Without an include folder the box is not made and mIncludeBox stays null, which the other
    // methods test before they use it.
    if (!mInclude.path().empty() && mInclude.is_directory()) {
        mIncludeBox = new QCheckBox(toQString(wizardText("Install pre-configured settings")), this);
        mIncludeBox->setChecked(true);
        row(mIncludeBox);
    }
    auto* browse = new QPushButton(toQString(wizardText("Browse for a Database...")), this);
    row(browse);
    mDatabase = new QElideLabel(Qt::ElideMiddle, QString(), this);
    // The path takes the page's width and never sets it: a long one is
    // shortened in the middle rather than widening the wizard.
    mDatabase->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(mDatabase);
    auto* create = new QPushButton(toQString(wizardText("Create New Database...")), this);
    row(create);
    layout->addStretch();
    auto* proxy = new QPushButton(toQString(wizardText("Set Proxy...")), this);
    row(proxy);
    connect(browse, &QPushButton::clicked, this, &DatabaseWizardPage::on_browse_clicked);
    connect(create, &QPushButton::clicked, this, &DatabaseWizardPage::on_create_clicked);
    connect(proxy, &QPushButton::clicked, this, [this] {
        if (this->wizard() != nullptr)
            this->wizard()->on_setProxyBtn_clicked();
    });
}

ustring DatabaseWizardPage::title() const {
    return wizardText("Database");
}

QString DatabaseWizardPage::databaseText() const {
    return mDatabase->text();
}

// Shows the configured database and sets the Next button. It is also called directly after a
// database was chosen or made, to bring both up to date.
bool DatabaseWizardPage::enterPage() {
    QString text;
    bool configured = false;
    {
        // The inner block ends the read lock before the label and the wizard are touched, so no
        // foreign code runs while the preferences are locked.
        TSPreferences::ReadLock preferences;
        const ustring path = preferences->value("DatabaseSpec");
        // A path that is set but names no file leaves the text empty, and the server settings are
        // then not looked at. Without a path, user "u", host "h" and database "d" are shown as
        // "u@h/d".
        if (!path.empty()) {
            if (QFileInfo(toQString(path)).isFile())
                text = toQString(path);
        } else if (!preferences->value("mysql_host").empty()) {
            text = toQString(preferences->value("mysql_user")) + QLatin1Char('@') +
                   toQString(preferences->value("mysql_host")) + QLatin1Char('/') +
                   toQString(preferences->value("mysql_db"));
        }
        // Whether Next is enabled depends on this answer and not on the text shown.
        configured = preferences->isDatabaseConfigured();
    }
    if (text.isEmpty())
        text = toQString(wizardText("None Selected"));
    mDatabase->setText(text);
    if (wizard() != nullptr)
        wizard()->enableNextButton(configured);
    return true;
}

bool DatabaseWizardPage::validatePage() {
    // Without an open database there is nothing to go on with, so this is tested before any
    // settings are copied.
    if (wizard() == nullptr || wizard()->databaseUpdater() == nullptr)
        return false;
    if (mIncludeBox == nullptr || !mIncludeBox->isChecked() || !mInclude.is_directory())
        return true;
    ustring failure;
    // Copied over the data folder, where files of the same name are replaced. This happens on each
    // validation while the box is ticked.
    if (!copyFolderTree(mInclude, UFileSpecCore(TSPreferences::readDataFolder()), failure)) {
        showCriticalMessage(this, wizardText("Error"),
                            wizardText("The pre-configured settings could not be installed.") +
                                ustring("\n") + failure,
                            QMessageBox::Ok);
        return false;
    }
    // The copy may have brought a new configuration file, so the values read earlier are dropped.
    reloadConfiguration();
    return true;
}

void DatabaseWizardPage::on_browse_clicked() {
    const UFileSpecCore chosen = TSFileDialog::getOpenFileName(
        "database_open_folder", UFileSpecCore::kDocumentsFolder, window(),
        wizardText("Choose a Local Database File"), ustring("Tessarin Database (*.tsdb)"));
    if (chosen.path().empty() || !QFileInfo(toQString(chosen.path())).isFile())
        return;
    // The database in use is released before the preferences point to another one.
    if (wizard() != nullptr)
        wizard()->releaseDatabase();
    TSPreferences& preferences = TSPreferences::instance();
    // The reset comes before the new path is set; the other way round it would be in danger of
    // clearing the path just stored.
    preferences.resetDatabaseSettings();
    preferences.setValue("DatabaseSpec", chosen.path());
    enterPage();
    // Set before nextPage is called, so that it already holds during the page change;
    // on_create_clicked sets it to false instead.
    mSkipContent = true;
    // The page may be destroyed before the deferred call runs. The QPointer is then null and the
    // call does nothing.
    QPointer<DatabaseWizardPage> self(this);
    callLater(0, [self] {
        if (self && self->wizard() != nullptr)
            self->wizard()->nextPage();
    });
}

void DatabaseWizardPage::on_create_clicked() {
    // The unique_ptr deletes the dialog on every return, although it also has a parent, so
    // repeated use does not pile up dialogs in the window.
    std::unique_ptr<TSCreateDatabaseDialog> form(loadCreateDatabaseForm(window()));
    TSCreateDatabaseDialog* dialog = form.get();
    if (dialog == nullptr) {
        showCriticalMessage(this, wizardText("Error"),
                            wizardText("The new-database dialog cannot be shown."),
                            QMessageBox::Ok);
        return;
    }
    ustring syncAddress = getConfigValue("SYNCURL");
    ustring imageAddress = getConfigValue("IMAGEURL");
    // The pre-configured settings are installed only in validatePage, so getConfigValue may not
    // know them yet. Their addresses are read straight from the file in the include folder.
    if (mIncludeBox != nullptr && mIncludeBox->isChecked() && mInclude.is_directory()) {
        std::map<ustring, ustring> included;
        readConfigFile(UFileSpecCore(mInclude.path() + ustring("/Tessarin_config.txt")), included);
        const ustring region = getConfigValue("DEFAULT_REGION");
        // The name with the region goes before the plain one: for region "DE", "SYNCURL_DE" is
        // tried first, then "SYNCURL". With no region the first name is empty and skipped. If
        // neither is found, the value from the present configuration stays.
        const auto pick = [&](const char* key, ustring& value) {
            for (const ustring& name :
                 {region.empty() ? ustring() : ustring(key) + "_" + region, ustring(key)}) {
                auto found = name.empty() ? included.end() : included.find(name);
                if (found != included.end()) {
                    value = found->second;
                    return;
                }
            }
        };
        pick("SYNCURL", syncAddress);
        pick("IMAGEURL", imageAddress);
    }
    // Called once, outside the loop, so that showing the dialog again neither connects its signals
    // twice nor clears what the user typed.
    dialog->setup(ustring(), ustring(), syncAddress, imageAddress);
    // Only a folder that cannot be written to brings the dialog up again; all other outcomes leave
    // the loop by a return.
    for (;;) {
        const int result = dialogRunner() ? dialogRunner()(*dialog) : dialog->exec();
        if (result != QDialog::Accepted)
            return;
        const UFileSpecCore target = dialog->databaseFile();
        const QString folder = QFileInfo(toQString(target.path())).absolutePath();
        if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable() ||
            ::access(folder.toUtf8().constData(), W_OK) != 0) {
            showCriticalMessage(
                dialog, wizardText("Error"),
                wizardText("Destination is not writable. Please select another folder."),
                QMessageBox::Ok);
            continue;
        }
        // The database is made off the GUI thread, beside the chosen file,
        // against the server the user was checked with; only a complete
        // database takes the chosen file's place.
        if (wizard() != nullptr)
            wizard()->releaseDatabase();
        // Has to be read before the making, since afterwards the file exists in either case.
        const bool existed = QFileInfo::exists(toQString(target.path()));
        bool made = false;
        ustring failure, thrown;
        UFileSpecCore kept;
        const ServerConnectionSettings settings = dialog->settings();
        const ServiceCredentials credentials = dialog->credentials();
        const bool finished = runLongOperation(
            [&] { made = createDatabaseBeside(target, settings, credentials, failure, &kept); },
            wizardText("Creating the database"), true, 1, &thrown);
        if (!finished)
            return; // cancelled: nothing was put at the chosen path
        if (!made) {
            // createDatabaseBeside reports its own failures in failure; an error that ended the
            // operation itself arrives in thrown.
            if (failure.empty())
                failure = thrown;
            showCriticalMessage(this, wizardText("Error"),
                                wizardText("The new database could not be made.") + ustring("\n") +
                                    failure,
                                QMessageBox::Ok);
            return;
        }
        if (wizard() != nullptr) {
            // An old file that was kept is noted together with its second name, and a target that
            // did not exist before is noted as created. A file that existed but was gone when it
            // was to be kept is noted as neither.
            if (!kept.path().empty())
                wizard()->noteReplacedFile(target, kept);
            else if (!existed)
                wizard()->noteCreatedFile(target);
        }
        TSPreferences& preferences = TSPreferences::instance();
        // Reached only after the new file is in place, so a cancel or a failure leaves the stored
        // database settings as they were.
        preferences.resetDatabaseSettings();
        preferences.setValue("DatabaseSpec", target.path());
        // mkpath makes missing parent folders too and accepts a folder that already exists.
        QDir().mkpath(toQString(TSPreferences::readDataFolder()) + QStringLiteral("/Settings"));
        enterPage();
        mSkipContent = false;
        QPointer<DatabaseWizardPage> self(this);
        callLater(0, [self] {
            if (self && self->wizard() != nullptr)
                self->wizard()->nextPage();
        });
        return;
    }
}
