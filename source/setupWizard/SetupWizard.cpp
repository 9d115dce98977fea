/*
 * Builds the setup wizard from a list of page kinds, runs it modally and undoes its work on
 * Cancel. The static entry points either call an installed hook or go through build(), which picks
 * the pages, shows the first and runs the dialog. The pages share one database, opened on first
 * demand and released before files or preferences are put back. The constructor notes the database
 * preferences and the pages report the files they create or replace; reject() uses both records to
 * restore the earlier state. Hooks, runner and page makers are static and replaceable.
 */
#include "setupWizard/SetupWizard.h"

#include "app/PreferenceStore.h"
#include "app/TSApplication.h"
#include "setupWizard/SetupWizardProxyDialog.h"
#include "setupWizard/WizardDatabase.h"
#include "setupWizard/WizardPages.h"
#include "setupWizard/WizardSyncPages.h"
#include "syncWindow/DatabaseSync.h"
#include "syncWindow/DatabaseWithProgress.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/ResourceFolders.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>
#include <cstdio>
#include <utility>

namespace {

// An empty member means that the built-in path is taken; each entry point tests its own hook
// before calling it.
SetupWizardHooks& hooks() {
    static SetupWizardHooks h;
    return h;
}

// When set, it is called in place of exec() and must return a QDialog result code.
SetupWizardRunner& runner() {
    static SetupWizardRunner r;
    return r;
}

std::map<WizardPageKind, WizardPageMaker>& makers() {
    static std::map<WizardPageKind, WizardPageMaker> m;
    return m;
}

// Wizards being assembled or shown now (they are modal, so one, or one
// over another); the GUI thread is the only one that makes or counts them.
int& shownWizards() {
    static int count = 0;
    return count;
}

// For the time a wizard is assembled or shown: it counts as running, and
// the database synchronisation is stopped and kept from starting, as the
// database it works on may change under it.
class ShownWizard {
  public:
    // The destructor undoes the two steps in reverse, on every way out of the scope, so early
    // returns need no clean-up of their own.
    ShownWizard() {
        ++shownWizards();
        blockDatabaseSync();
    }
    ~ShownWizard() {
        unblockDatabaseSync();
        --shownWizards();
    }
    // A copy would lower the count and lift the block a second time when destroyed.
    ShownWizard(const ShownWizard&) = delete;
    ShownWizard& operator=(const ShownWizard&) = delete;
};

// The preferences that name the database; Cancel puts them back.
constexpr std::array<const char*, 6> kDatabaseKeys = {
    "DatabaseSpec", "mysql_host", "mysql_port", "mysql_user", "mysql_password", "mysql_db"};

// An installed maker takes precedence over the built-in page. A null result, from a maker or from
// here, leaves that page out of the wizard.
TSWizardPage* makePage(WizardPageKind kind, SetupWizard& wizard, const UFileSpecCore& include) {
    auto found = makers().find(kind);
    if (found != makers().end() && found->second)
        return found->second(wizard, include);
    switch (kind) {
    case WizardPageKind::Region:
        return new RegionWizardPage(&wizard);
    case WizardPageKind::Database:
        return new DatabaseWizardPage(&wizard, include);
    case WizardPageKind::Publishers:
        return new SelectPublisherWizardPage(&wizard);
    case WizardPageKind::Synchronisation:
        return new SyncDatabaseWizardPage(&wizard);
    case WizardPageKind::Plugins: {
        // Left out when the catalogue lists nothing.
        auto page = std::make_unique<PluginsWizardPage>(&wizard);
        // release() passes the page on to the caller; with an empty list the unique_ptr deletes it
        // on return.
        return page->plugins().empty() ? nullptr : page.release();
    }
    }
    return nullptr;
}

} // namespace

// ---- pages -------------------------------------------------------------------

TSWizardPage::TSWizardPage(SetupWizard* wizard, QWidget* parent)
    : QWidget(parent), mWizard(wizard) {}

ustring TSWizardPage::nextButtonText(bool isLast) const {
    return isLast ? ustring_load("Finish", "Wizard") : ustring_load("Next", "Wizard");
}

// Content alone gives Publishers and Synchronisation; plugins alone gives only Plugins. A first
// run gives Database, Publishers, Synchronisation and Plugins, with Region in front when an
// include folder was found. Region or database also brings in the two content pages, since a
// changed database needs its content chosen again.
std::vector<WizardPageKind> wizardPageKinds(bool firstRun, bool region, bool database, bool content,
                                            bool plugins, bool includeFound) {
    if ((firstRun || region) && includeFound)
        region = database = true;
    std::vector<WizardPageKind> kinds;
    if (region)
        kinds.push_back(WizardPageKind::Region);
    const bool databasePage = firstRun || region || database;
    if (databasePage)
        kinds.push_back(WizardPageKind::Database);
    if (databasePage || content) {
        kinds.push_back(WizardPageKind::Publishers);
        kinds.push_back(WizardPageKind::Synchronisation);
    }
    if (firstRun || plugins)
        kinds.push_back(WizardPageKind::Plugins);
    return kinds;
}

WizardPageMaker setWizardPageMaker(WizardPageKind kind, WizardPageMaker maker) {
    // The index operator adds an empty entry for an unknown kind, so the first call returns an
    // empty maker. Passing that back later restores the built-in page, as makePage() ignores empty
    // entries.
    WizardPageMaker previous = std::move(makers()[kind]);
    makers()[kind] = std::move(maker);
    return previous;
}

SetupWizardRunner setSetupWizardRunner(SetupWizardRunner r) {
    return std::exchange(runner(), std::move(r));
}

SetupWizardHooks setSetupWizardHooks(SetupWizardHooks h) {
    return std::exchange(hooks(), std::move(h));
}

// ---- entry points --------------------------------------------------------------

bool SetupWizard::isRunning() {
    // An installed hook decides alone; the count is then not consulted.
    return hooks().isRunning ? hooks().isRunning() : shownWizards() > 0;
}

bool SetupWizard::runInitialSetup(bool newBuildOrInclude, bool regionMissing,
                                  bool databaseMissing) {
    // The hook runs under the same guard as a real wizard, so it counts as running and
    // synchronisation is held off meanwhile.
    if (hooks().runInitialSetup) {
        ShownWizard shown;
        return hooks().runInitialSetup(newBuildOrInclude, regionMissing, databaseMissing);
    }
    // Plug-ins are offered for a new build or a missing region, but not when only the database is
    // missing.
    return build(newBuildOrInclude, regionMissing, databaseMissing, true,
                 newBuildOrInclude || regionMissing);
}

// With a hook the answer is true once it returns; otherwise it tells whether the wizard was
// finished rather than cancelled.
bool SetupWizard::changeDatabase() {
    if (hooks().changeDatabase) {
        ShownWizard shown;
        hooks().changeDatabase();
        return true;
    }
    return build(false, false, true, true, false);
}

bool SetupWizard::changeDatabaseContent() {
    if (hooks().changeDatabaseContent) {
        ShownWizard shown;
        hooks().changeDatabaseContent();
        return true;
    }
    return build(false, false, false, true, false);
}

bool SetupWizard::installPlugins() {
    if (hooks().installPlugins) {
        ShownWizard shown;
        hooks().installPlugins();
        return true;
    }
    return build(false, false, false, false, true);
}

UFileSpecCore SetupWizard::findIncludeFolder() {
    // The resources' "include" of the user-interface language comes first.
    const UFileSpecCore localised = find_localised_resource(ustring("include"));
    if (!localised.path().empty() && localised.is_directory())
        return localised;
    const QString programFolder = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {programFolder + QStringLiteral("/include"),
                                     programFolder + QStringLiteral("/../include")}) {
        const QFileInfo info(candidate);
        if (info.isDir())
            return UFileSpecCore(ustring(info.absoluteFilePath().toUtf8().toStdString()));
    }
    // An empty path means that no folder was found; build() passes this on to wizardPageKinds() as
    // includeFound being false.
    return UFileSpecCore();
}

bool SetupWizard::build(bool firstRun, bool region, bool database, bool content, bool plugins) {
    // Declared outside the inner block, so the guard outlives the wizard and its destructor:
    // synchronisation stays blocked until the database is released.
    ShownWizard shown;
    bool result = false;
    {
        SetupWizard wizard(QApplication::activeWindow());
        // The folder is searched for only when a first run or the region asks for it, so a plain
        // database change gets an empty path.
        const UFileSpecCore include = (firstRun || region) ? findIncludeFolder() : UFileSpecCore();
        for (WizardPageKind kind :
             wizardPageKinds(firstRun, region, database, content, plugins, !include.path().empty()))
            if (TSWizardPage* page = makePage(kind, wizard, include))
                wizard.addPage(page);
        // Nothing to ask counts as success, for instance when only plug-ins were wanted and the
        // catalogue is empty.
        if (wizard.pageCount() == 0)
            return true;
        // The first page may refuse to open through enterPage(); the dialog is then not run at
        // all.
        if (!wizard.showPage(0))
            return false;
        const int outcome = runner() ? runner()(wizard) : wizard.exec();
        result = outcome == QDialog::Accepted;
    }
    // Reached after a cancelled wizard too, when reject() has already put the database preferences
    // back.
    savePreferences();
    return result;
}

// ---- the dialog ----------------------------------------------------------------

SetupWizard::SetupWizard(QWidget* parent) : QDialog(parent) {
    setWindowTitle(toQString(ustring_load("Tessarin Setup", "Wizard")));
    mTitle = new QLabel(this);
    QFont font = mTitle->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    mTitle->setFont(font);
    mStack = new QStackedWidget(this);
    mCancel = new QPushButton(toQString(ustring_load("Cancel", "Wizard")), this);
    mNext = new QPushButton(this);
    mNext->setDefault(true);
    // reject() is virtual, so Escape and closing the window take the same path as this button and
    // undo the changes as well.
    connect(mCancel, &QPushButton::clicked, this, &SetupWizard::reject);
    connect(mNext, &QPushButton::clicked, this, &SetupWizard::nextPage);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mCancel);
    buttons->addStretch();
    buttons->addWidget(mNext);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTitle);
    layout->addWidget(mStack, 1);
    layout->addLayout(buttons);
    setMinimumSize(700, 460);

    {
        // Taken before any page exists, so reject() can compare with and return to the values from
        // before the wizard.
        TSPreferences::ReadLock preferences;
        for (const char* key : kDatabaseKeys)
            mStartPreferences[key] = preferences->value(key);
    }
    // The application lets go of its shared database, so that the pages
    // may replace the file while the wizard runs.
    if (theApplication != nullptr)
        theApplication->releaseDatabaseReader();
}

SetupWizard::~SetupWizard() {
    // The pages go first: their threads end before the database they use.
    while (QWidget* shown = mStack->widget(0))
        delete shown;
    // Any updater and connection still held are let go here; after a cancel this finds them
    // released already.
    releaseDatabase();
    for (const auto& replaced : mReplacedFiles)
        std::remove(replaced.second.path().c_str());
}

// The stack becomes the page's parent and owner, and the order of the calls is the order of the
// pages.
void SetupWizard::addPage(TSWizardPage* page) {
    page->setWizard(this);
    mStack->addWidget(page);
}

int SetupWizard::pageCount() const {
    return mStack->count();
}

int SetupWizard::currentIndex() const {
    return mStack->currentIndex();
}

// Null for an index outside the stack, including the -1 that currentIndex() gives while there are
// no pages.
TSWizardPage* SetupWizard::page(int index) const {
    return qobject_cast<TSWizardPage*>(mStack->widget(index));
}

QString SetupWizard::titleText() const {
    return mTitle->text();
}

// Title and button text are set before enterPage(), so the page can still change them as it opens.
// The enabled state of Next is not reset here and carries over from the previous page unless
// enterPage() sets it.
bool SetupWizard::showPage(int index) {
    TSWizardPage* shownPage = page(index);
    if (shownPage == nullptr)
        return false;
    mStack->setCurrentIndex(index);
    mTitle->setText(toQString(shownPage->title()));
    // With three pages, index 2 is the last, as 2 + 1 >= 3.
    mNext->setText(toQString(shownPage->nextButtonText(index + 1 >= pageCount())));
    return shownPage->enterPage();
}

void SetupWizard::enableNextButton(bool enable) {
    mNext->setEnabled(enable);
}

// The page may veto the step in validatePage() and choose its length in nextPageOffset(). With
// four pages, an offset of 2 leads from index 0 to index 2, and from index 2 to 4, which is past
// the end and finishes the wizard.
void SetupWizard::nextPage() {
    TSWizardPage* current = page(currentIndex());
    if (current == nullptr || !current->validatePage())
        return;
    const int target = currentIndex() + current->nextPageOffset();
    if (target < pageCount())
        showPage(target);
    else
        accept();
}

void SetupWizard::on_setProxyBtn_clicked() {
    openProxyDialog(this);
}

// The order matters: the page stops its work first, then the database is closed, and only then are
// the preferences and the files beneath it put back.
void SetupWizard::reject() {
    if (TSWizardPage* current = page(currentIndex()))
        current->cancelPage();
    releaseDatabase();
    TSPreferences& preferences = TSPreferences::instance();
    for (const auto& [key, value] : mStartPreferences)
        if (TSPreferences::read(key) != value)
            preferences.setValue(key, value);
    // The earliest kept copy of each file is the one the wizard found; a
    // file the wizard made and then replaced goes altogether.
    for (auto it = mReplacedFiles.rbegin(); it != mReplacedFiles.rend(); ++it)
        std::rename(it->second.path().c_str(), it->first.path().c_str());
    // Emptied so that the destructor does not go on to remove the kept copies by their old paths.
    mReplacedFiles.clear();
    // Must follow the renames: a file the wizard created and later replaced has just been renamed
    // back into place and would otherwise remain.
    for (const UFileSpecCore& file : mCreatedFiles)
        std::remove(file.path().c_str());
    mCreatedFiles.clear();
    QDialog::reject();
}

// Removed again by reject(); a finished wizard leaves the file in place.
void SetupWizard::noteCreatedFile(const UFileSpecCore& path) {
    mCreatedFiles.push_back(path);
}

// Entries must be noted in the order of replacement, because reject() undoes the last one first.
// If a file was kept as A and later as B, it goes back to B and then to A, the original. After a
// finished wizard the destructor removes the kept copies.
void SetupWizard::noteReplacedFile(const UFileSpecCore& path, const UFileSpecCore& kept) {
    mReplacedFiles.emplace_back(path, kept);
}

// The updater is made on the first successful call and reused until releaseDatabase(). It is null
// when no database is configured or a step failed, and a later call then tries again. The wizard
// keeps ownership.
TSDBUpdater* SetupWizard::databaseUpdater() {
    if (mUpdater)
        return mUpdater.get();
    {
        TSPreferences::ReadLock preferences;
        if (!preferences->isDatabaseConfigured())
            return nullptr;
    }
    int code = 0;
    ustring text;
    mAccess = openDatabaseWithProgress(code, text);
    reportDatabaseError(code, text);
    if (mAccess) {
        // Cleared so that an outcome of the opening is not reported again as one of the update.
        code = 0;
        text.clear();
        std::unique_ptr<TSDBUpdater> updater = updateDatabaseWithProgress(mAccess, code, text);
        mUpdater = std::move(updater);
        reportDatabaseError(code, text);
    }
    return mUpdater.get();
}

// Built on the updater and cached beside it; the pointer is valid only until releaseDatabase().
WizardDatabase* SetupWizard::wizardDatabase() {
    TSDBUpdater* updater = databaseUpdater();
    if (updater == nullptr)
        return nullptr;
    if (!mWizardDatabase)
        mWizardDatabase = updaterWizardDatabase(*updater);
    return mWizardDatabase.get();
}

// Released in the reverse order of creation, as the wizard database was made from the updater and
// the updater from the access. Pointers handed out earlier become invalid, and the next request
// opens the database anew.
void SetupWizard::releaseDatabase() {
    mWizardDatabase.reset();
    mUpdater.reset();
    mAccess.reset();
}
