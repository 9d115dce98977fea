/*
 * Lets the user pick countries and publications for the wizard's database, fills that database on
 * a worker thread, and installs plug-ins into chosen folders. The publisher and synchronisation
 * pages reach the database through the wizard and cannot proceed while it gives them none. During
 * a synchronisation the worker touches no widget: it emits queued signals, and the slots that
 * receive them on the GUI thread join the thread and settle the page's state. The other slow work
 * goes through runLongOperation, which hands an error back as text. The run, the thread and the
 * plug-in installer can each be replaced by a hook, and an empty hook means the default.
 */
#include "setupWizard/WizardSyncPages.h"

#include "app/ConfigFile.h"
#include "setupWizard/WizardDatabase.h"
#include "setupWizard/WizardForms.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "utils/time/UDateTime.h"
#include "widgets/LongOperation.h"
#include "widgets/MessageBoxes.h"
#include "widgets/QElideLabel.h"
#include "widgets/TSFileDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

ustring wizardText(const char* english) {
    return ustring_load(english, "Wizard");
}

const char* const kAll = "ALL";
// A country with this choice counts only through its included publications, so validatePage has to
// look them up.
const char* const kSelected = "SELECTED";

// An empty path is no folder, and neither is a plain file. A link to a directory passes, because
// QFileInfo follows it.
bool isFolder(const UFileSpecCore& folder) {
    return !folder.path().empty() && QFileInfo(toQString(folder.path())).isDir();
}

// Guards the syncRun and threadStarter hooks. The run hook is read on the worker thread, so a
// setter on another thread could otherwise change it in the middle of a copy.
std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}
// Empty until setSyncRun stores something; runSync then falls back to defaultSyncRun.
SyncDatabaseWizardPage::SyncRun& syncRun() {
    static SyncDatabaseWizardPage::SyncRun run;
    return run;
}
// While this is empty, startSync makes a plain boost::thread.
SyncDatabaseWizardPage::ThreadStarter& threadStarter() {
    static SyncDatabaseWizardPage::ThreadStarter starter;
    return starter;
}
// While this is empty, the plug-in page builds a CatalogueInstaller.
WizardPluginInstallerMaker& installerMaker() {
    static WizardPluginInstallerMaker maker;
    return maker;
}

// The installer of the configuration's catalogue.
class CatalogueInstaller : public WizardPluginInstaller {
  public:
    // options() is static because it runs while the object is still being built, before mInstaller
    // exists.
    CatalogueInstaller() : mInstaller(options()) {}
    std::vector<PluginHostRecord> listPlugins() const override { return mInstaller.listPlugins(); }
    std::vector<std::string> install(const std::vector<PluginHostRecord>& records) override {
        return mInstaller.install(records);
    }

  private:
    static InstallPlugins::Options options() {
        InstallPlugins::Options options;
        options.base = getConfigValue("TSPLUGINS_BASE");
        // Only the exact text "1" turns this on; any other value leaves it off.
        options.development = getConfigValue("TSPLUGINS_DEV") == "1";
        options.registryRoot = UserSettings::store_root();
        options.registryRoot.append("machine");
        UFileSpecCore::temporary_folder(options.workFolder);
        return options;
    }
    InstallPlugins mInstaller;
};

} // namespace

// ---- publishers --------------------------------------------------------------------

SelectPublisherWizardPage::SelectPublisherWizardPage(SetupWizard* wizard) : TSWizardPage(wizard) {
    auto* layout = new QVBoxLayout(this);
    // The form can be null. The page is then built without content, and enterPage reports it and
    // refuses to open.
    mWindow = loadDatabaseContentForm(this);
    if (mWindow != nullptr) {
        layout->addWidget(mWindow);
        mWindow->attachToPage(this);
    }
}

// The fetch must be over before the page goes. The window is still alive here, since child widgets
// are deleted later, by the QWidget base destructor.
SelectPublisherWizardPage::~SelectPublisherWizardPage() {
    if (mWindow != nullptr)
        mWindow->waitForFetch();
}

ustring SelectPublisherWizardPage::title() const {
    return wizardText("Publishers");
}

// Null without a wizard; callers take a null database as a reason to refuse the step.
WizardDatabase* SelectPublisherWizardPage::databaseUpdater() {
    return wizard() != nullptr ? wizard()->wizardDatabase() : nullptr;
}

void SelectPublisherWizardPage::enableNextButton(bool enable) {
    if (wizard() != nullptr)
        wizard()->enableNextButton(enable);
}

bool SelectPublisherWizardPage::enterPage() {
    if (mWindow == nullptr) {
        showCriticalMessage(window(), wizardText("Error"),
                            wizardText("The database content cannot be shown."), QMessageBox::Ok);
        return false;
    }
    WizardDatabase* database = databaseUpdater();
    if (database == nullptr)
        return false;
    // This text stays when the stored time cannot be parsed as ISO 8601.
    QString lastSync = toQString(wizardText("Not yet synchronised"));
    UDateTime when;
    if (when.parse_iso8601(database->lastSyncTime())) {
        // Switched to local time before the text is made, so that words for the day follow the
        // user's calendar day.
        when.set_mode(UDateTime::kLocal);
        lastSync = toQString(when.relative_day_text(UDateTime::kLongDate | UDateTime::kWithTime |
                                                    UDateTime::kRelativeWords));
    }
    // Next waits for the country list.
    enableNextButton(false);
    // Started only after Next is disabled. In the other order, a fetch that finished quickly could
    // enable the button and have it switched off again.
    mWindow->startFetch(lastSync);
    return true;
}

void SelectPublisherWizardPage::cancelPage() {
    if (mWindow != nullptr)
        mWindow->waitForFetch();
}

// The message is shown later, so the page may be gone by the time it is answered; the QPointer
// then reads null and the callback does nothing. Otherwise it waits for the fetch to end and keeps
// Next off, and entering the page again starts a new fetch.
void SelectPublisherWizardPage::on_show_exception(const QString& text, const QString& detail) {
    QPointer<SelectPublisherWizardPage> self(this);
    showCriticalMessageLater(
        window(),
        [self](int) {
            if (!self)
                return;
            if (self->mWindow != nullptr)
                self->mWindow->waitForFetch();
            self->enableNextButton(false);
        },
        text, detail);
}

// Works in two stages: first it makes sure that something is chosen, then it stores the choices.
// With the choices empty, "SELECTED" and "ALL", the first country is skipped, the second is looked
// up on the server, and the third settles the matter if the second has no included publication.
bool SelectPublisherWizardPage::validatePage() {
    WizardDatabase* database = databaseUpdater();
    if (database == nullptr || mWindow == nullptr)
        return false;
    // The list is read once, so the choices that are stored are the ones that were checked.
    const std::vector<DBCountry> countries = mWindow->countries();
    bool chosen = false;
    for (const DBCountry& country : countries) {
        if (country.choice.empty())
            continue;
        // Any other non-empty choice is enough by itself, and the loop ends without asking the
        // server about further countries.
        if (country.choice != kSelected) {
            chosen = true;
            break;
        }
        // A selection counts when the server still lists one of its
        // publications; the question runs off the GUI thread.
        std::vector<DBPublisherPublication> publications;
        ustring failure;
        if (!runLongOperation(
                [&] { database->fetchCountryPublications(country.code, publications); },
                wizardText("Reading the publications..."), true, 1, &failure))
            return false;
        if (!failure.empty()) {
            showCriticalMessage(
                window(), wizardText("Error"),
                wizardText("An error occurred trying to communicate with the Corvalen servers.") +
                    ustring("\n") + failure,
                QMessageBox::Ok);
            return false;
        }
        // One included publication is enough. An empty list gives false, so a selection whose
        // publications have all gone does not count, and the loop moves on to the next country.
        if (std::any_of(publications.begin(), publications.end(),
                        [](const DBPublisherPublication& p) { return p.include; })) {
            chosen = true;
            break;
        }
    }
    if (!chosen) {
        showCriticalMessage(
            window(), wizardText("Error"),
            wizardText("You have to choose at least one publication or one country for your "
                       "database."),
            QMessageBox::Ok);
        return false;
    }
    ustring failure;
    // The lambda refers to local variables, so this relies on runLongOperation returning only when
    // the work has ended. An empty failure text afterwards means success.
    runLongOperation([&] { database->storeCountryChoices(countries); },
                     wizardText("Storing the choices..."), false, 1, &failure);
    if (!failure.empty()) {
        showCriticalMessage(window(), wizardText("Error"),
                            wizardText("The choices could not be stored.") + ustring("\n") +
                                failure,
                            QMessageBox::Ok);
        return false;
    }
    return true;
}

// ---- synchronisation ---------------------------------------------------------------

SyncDatabaseWizardPage::SyncRun SyncDatabaseWizardPage::setSyncRun(SyncRun run) {
    // Hands back the previous hook so that the caller can restore it; an empty one brings back the
    // default. A run that has already copied its hook is not affected.
    std::lock_guard<std::mutex> lock(hooksMutex());
    return std::exchange(syncRun(), std::move(run));
}

SyncDatabaseWizardPage::ThreadStarter
SyncDatabaseWizardPage::setThreadStarter(ThreadStarter starter) {
    std::lock_guard<std::mutex> lock(hooksMutex());
    return std::exchange(threadStarter(), std::move(starter));
}

// True means that the database is up to date: either nothing changed or the changes were
// committed. A failed sync returns before the commit, and exceptions pass on to runSync, which
// turns them into an outcome.
bool SyncDatabaseWizardPage::defaultSyncRun(TSDBUpdater& updater, const UFileSpecCore& dataFolder) {
    if (!updater.sync(dataFolder, true))
        return false;
    // A run that changed nothing has nothing to publish.
    return updater.state() == TSDBUpdater::kUnchanged || updater.commit();
}

SyncDatabaseWizardPage::SyncDatabaseWizardPage(SetupWizard* wizard) : TSWizardPage(wizard) {
    mCommentary = new QLabel(this);
    mCommentary->setWordWrap(true);
    mProgress = new QProgressBar(this);
    mProgress->setMaximum(100);
    mProgress->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(mCommentary);
    layout->addWidget(mProgress);
    layout->addStretch();
    // The worker emits these signals, so queued delivery moves each call to the GUI thread. It
    // also keeps their order, which lets on_ended_main_thread rely on an earlier exception report,
    // and it holds a very early end back until startSync has stored mThread.
    connect(this, &SyncDatabaseWizardPage::progress_signal, this,
            &SyncDatabaseWizardPage::on_progress_main_thread, Qt::QueuedConnection);
    connect(this, &SyncDatabaseWizardPage::commentary_signal, this,
            &SyncDatabaseWizardPage::on_commentary_main_thread, Qt::QueuedConnection);
    connect(this, &SyncDatabaseWizardPage::exception_signal, this,
            &SyncDatabaseWizardPage::on_exception_main_thread, Qt::QueuedConnection);
    connect(this, &SyncDatabaseWizardPage::ended_signal, this,
            &SyncDatabaseWizardPage::on_ended_main_thread, Qt::QueuedConnection);
}

// The thread's body uses this page, so it must end before the members go. The interrupt is only a
// request, taken up at Boost's interruption points, and the join waits for that.
SyncDatabaseWizardPage::~SyncDatabaseWizardPage() {
    if (mThread)
        mThread->interrupt();
    joinThread();
}

ustring SyncDatabaseWizardPage::title() const {
    return wizardText("Database Synchronisation");
}

// The text depends on mState, so the state has to be set before the button's text is refreshed.
ustring SyncDatabaseWizardPage::nextButtonText(bool isLast) const {
    return mState == State::Failed ? wizardText("Retry") : TSWizardPage::nextButtonText(isLast);
}

// Stays true after the body has finished, until joinThread has cleared the pointer.
bool SyncDatabaseWizardPage::threadRunning() const {
    return mThread != nullptr;
}

bool SyncDatabaseWizardPage::enterPage() {
    startSync();
    return true;
}

// Blocks until the worker has stopped. Going from Running to Idle tells the ended slot, whose call
// may still be queued, to leave the page alone; a finished or failed state is kept.
void SyncDatabaseWizardPage::cancelPage() {
    if (mThread)
        mThread->interrupt();
    joinThread();
    if (mState == State::Running)
        mState = State::Idle;
}

// Next means different things here: after a finished run it leaves the page, after a failed one it
// starts another run and stays, and in any other state it does nothing.
bool SyncDatabaseWizardPage::validatePage() {
    switch (mState) {
    case State::Finished:
        return true;
    case State::Failed:
        // The updater of a failed run has given up its update permission:
        // the next run opens the database afresh.
        if (wizard() != nullptr)
            wizard()->releaseDatabase();
        startSync();
        return false;
    default:
        return false;
    }
}

// Does nothing when there is no thread. Clearing the pointer at the end is what allows startSync
// to begin another run.
void SyncDatabaseWizardPage::joinThread() {
    if (!mThread)
        return;
    try {
        mThread->join();
    } catch (const std::exception& error) {
        TS_LOG_ERROR("SyncDatabaseWizardPage::joinThread") << "cannot join: " << error.what();
        mThread->detach();
    }
    mThread.reset();
}

// A call while a thread is still held is ignored, so two runs never share the updater.
void SyncDatabaseWizardPage::startSync() {
    if (mThread || wizard() == nullptr)
        return;
    // Set before the button's text is refreshed below; a state left at Failed would keep it at
    // "Retry".
    mState = State::Running;
    // Reports of an earlier run are dropped, or a retry that fails without a report would show the
    // old message.
    mReported = false;
    mReportedMain.clear();
    mReportedInfo.clear();
    mProgress->setValue(0);
    mCommentary->clear();
    wizard()->enableNextButton(false);
    // The argument tells whether this is the last page. With four pages, index 2 gives 3 >= 4,
    // which is false, and index 3 gives 4 >= 4, which is true.
    wizard()->nextButton()->setText(
        toQString(nextButtonText(wizard()->currentIndex() + 1 >= wizard()->pageCount())));
    // Fetched on the GUI thread and lent to the worker as a plain pointer. It has to stay valid
    // until the join; validatePage releases the database only in the Failed state, when no thread
    // is left.
    TSDBUpdater* updater = wizard()->databaseUpdater();
    if (updater == nullptr) {
        // databaseUpdater has shown why (or there is no database at all).
        mState = State::Failed;
        showFailure(toQString(wizardText("The database could not be synchronised.")),
                    toQString(wizardText("No database is open.")));
        return;
    }
    const UFileSpecCore dataFolder(TSPreferences::readDataFolder());
    ThreadStarter starter;
    {
        // The hook is copied under the lock and called after its release, so a starter that sets a
        // hook itself does not deadlock.
        std::lock_guard<std::mutex> lock(hooksMutex());
        starter = threadStarter();
    }
    try {
        // The updater pointer and the folder are captured by value, because the body outlives this
        // call.
        std::function<void()> body = [this, updater, dataFolder] { runSync(updater, dataFolder); };
        mThread =
            starter ? starter(std::move(body)) : std::make_unique<boost::thread>(std::move(body));
        // A starter that returns null takes the same way out as a thread that could not be
        // created: the page fails and offers a retry.
        if (!mThread)
            throw std::runtime_error("no thread was started");
    } catch (const std::exception& error) {
        mThread.reset();
        mState = State::Failed;
        showFailure(toQString(wizardText("The synchronisation could not be started.")),
                    QString::fromUtf8(error.what()));
    }
}

// The body of the worker thread. Every way out of the run, exceptions included, ends in one
// outcome and one ended_signal, without which the page would stay in Running with Next disabled.
void SyncDatabaseWizardPage::runSync(TSDBUpdater* updater, const UFileSpecCore& dataFolder) {
    const auto translate = [](const ParamString& text) {
        return toQString(ParamString::translate(
            text, [](const ustring& key) { return ustring_load(key, "database"); }));
    };
    SyncRun run;
    {
        std::lock_guard<std::mutex> lock(hooksMutex());
        run = syncRun();
    }
    updater->setProgressCallback([this](int percent) { emit progress_signal(percent); });
    // Refers to the local translate function, so this callback must be taken off the updater
    // before runSync returns.
    updater->setCommentaryCallback(
        [this, &translate](const ParamString& text) { emit commentary_signal(translate(text)); });
    updater->setExceptionCallback(
        [this, &translate](const ParamString& mainText, const ParamString& infoText) {
            emit exception_signal(translate(mainText), translate(infoText));
        });
    // The outcome is 0 for a completed run, 1 for a failure and 2 for a cancelled run. Starting at
    // 1 means that a path which sets only the text counts as a failure.
    int outcome = 1;
    QString failure;
    try {
        const bool done = run ? run(*updater, dataFolder) : defaultSyncRun(*updater, dataFolder);
        // A completed run counts as done even if an interrupt came late. A false result with an
        // interrupt pending is a cancellation, as the run may stop by returning instead of
        // throwing.
        if (done)
            outcome = 0;
        else if (boost::this_thread::interruption_requested())
            outcome = 2;
        else
            failure = toQString(wizardText("The synchronisation ended without completing."));
    } catch (const boost::thread_interrupted&) {
        // boost::thread_interrupted does not derive from std::exception; without its own handler a
        // cancellation would be reported as an unknown exception.
        outcome = 2;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown exception");
    }
    // The callbacks point at this page and at a local function, and the updater can outlive both.
    // They are removed before the end is announced.
    updater->setProgressCallback(nullptr);
    updater->setCommentaryCallback(nullptr);
    updater->setExceptionCallback(nullptr);
    emit ended_signal(outcome, failure);
}

void SyncDatabaseWizardPage::on_progress_main_thread(int percent) {
    // QProgressBar ignores values outside its range, so 130 would leave the bar where it was;
    // clamped, it shows 100.
    mProgress->setValue(std::clamp(percent, 0, 100));
}

void SyncDatabaseWizardPage::on_commentary_main_thread(const QString& text) {
    mCommentary->setText(text);
}

void SyncDatabaseWizardPage::on_exception_main_thread(const QString& mainText,
                                                      const QString& infoText) {
    // Shown once the run has ended (ended_signal follows).
    mReported = true;
    // A later report replaces an earlier one, so only the last is shown.
    mReportedMain = mainText;
    mReportedInfo = infoText;
}

// Joins first, even for a cancelled page, since the worker emits this signal as its last step. The
// failure text is then chosen in order: cancellation, the updater's own report, and last the text
// collected by runSync.
void SyncDatabaseWizardPage::on_ended_main_thread(int outcome, const QString& failure) {
    joinThread();
    if (mState != State::Running)
        return; // cancelled meanwhile
    if (outcome == 0) {
        mState = State::Finished;
        mProgress->setValue(100);
        if (wizard() != nullptr) {
            wizard()->nextButton()->setText(
                toQString(nextButtonText(wizard()->currentIndex() + 1 >= wizard()->pageCount())));
            wizard()->enableNextButton(true);
        }
        return;
    }
    mState = State::Failed;
    if (outcome == 2) {
        showFailure(toQString(ParamString::translate(
                        ParamString("Update cancelled"),
                        [](const ustring& key) { return ustring_load(key, "database"); })),
                    QString());
    } else if (mReported) {
        showFailure(mReportedMain, mReportedInfo);
    } else {
        showFailure(toQString(wizardText("The database could not be synchronised.")), failure);
    }
}

// Callers set mState to Failed first, so Next reads "Retry" and, once enabled, leads validatePage
// into a new run. The text also stays on the page after the message box is closed.
void SyncDatabaseWizardPage::showFailure(const QString& mainText, const QString& infoText) {
    mCommentary->setText(infoText.isEmpty() ? mainText
                                            : mainText + QStringLiteral("\n") + infoText);
    if (wizard() != nullptr) {
        wizard()->nextButton()->setText(
            toQString(nextButtonText(wizard()->currentIndex() + 1 >= wizard()->pageCount())));
        wizard()->enableNextButton(true);
    }
    showCriticalMessageLater(window(), nullptr, mainText, infoText);
}

// ---- plug-ins -------------------------------------------------------------------------

WizardPluginInstallerMaker setWizardPluginInstallerMaker(WizardPluginInstallerMaker maker) {
    // Returns the previous maker. A page reads the hook in its constructor, so a change affects
    // only pages built afterwards.
    return std::exchange(installerMaker(), std::move(maker));
}

PluginsWizardPage::PluginsWizardPage(SetupWizard* wizard) : TSWizardPage(wizard) {
    // The catalogue may come from the server: it is read off the GUI thread.
    const WizardPluginInstallerMaker maker = installerMaker();
    ustring failure;
    runLongOperation(
        [&] {
            // The installer is kept, because validatePage installs with the same object that
            // listed the plug-ins. A maker may return null; the list is then empty and there is
            // nothing to install.
            mInstaller = maker ? maker() : std::make_unique<CatalogueInstaller>();
            if (mInstaller)
                mPlugins = mInstaller->listPlugins();
        },
        wizardText("Reading the plug-in list..."), false, 1, &failure);
    // A list that cannot be read does not stop the wizard: the error is logged and the page has no
    // rows.
    if (!failure.empty()) {
        TS_LOG_ERROR("PluginsWizardPage") << "the plug-in list cannot be read: " << failure.str();
        mPlugins.clear();
    }
    for (PluginHostRecord& record : mPlugins)
        record.selected = false;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(toQString(wizardText("Select the plugins to install.")), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* grid = new QGridLayout(rows);
    grid->setColumnMinimumWidth(0, 50);
    grid->setSpacing(2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 0);
    for (size_t i = 0; i < mPlugins.size(); ++i) {
        // Each plug-in takes two grid rows: index 3 gets row 6 for its box, across all three
        // columns, and row 7 for the path and the button.
        const int row = int(2 * i);
        auto* box = new QCheckBox(toQString(mPlugins[i].hostId), rows);
        // The position in mPlugins, which is also the position in the three widget lists. The
        // shared slots read it from the sender to find the record.
        box->setProperty("pluginID", int(i));
        auto* label = new QElideLabel(Qt::ElideMiddle, QString(), rows);
        label->setMinimumSize(200, 0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont font = label->font();
        font.setPointSize(10);
        label->setFont(font);
        auto* button = new QPushButton(toQString(wizardText("Browse...")), rows);
        button->setProperty("pluginID", int(i));
        grid->addWidget(box, row, 0, 1, 3);
        grid->addWidget(label, row + 1, 1);
        grid->addWidget(button, row + 1, 2);
        mBoxes.push_back(box);
        mLabels.push_back(label);
        mButtons.push_back(button);
        // Needs the label to be in mLabels already.
        showFolder(int(i));
        // Plug-ins whose folder exists start ticked. This is done before the connect, so the slot
        // does not take it for a click.
        box->setChecked(isFolder(mPlugins[i].targetFolder));
        connect(box, &QCheckBox::toggled, this, &PluginsWizardPage::on_checkbox_toggled);
        connect(button, &QPushButton::clicked, this, &PluginsWizardPage::on_browse_clicked);
    }
    scroll->setWidget(rows);
    layout->addWidget(scroll);
    layout->addStretch();
}

PluginsWizardPage::~PluginsWizardPage() = default;

ustring PluginsWizardPage::title() const {
    return wizardText("Tessarin Plugins");
}

// An index out of range gives null; the two getters below follow the same rule.
QCheckBox* PluginsWizardPage::checkBox(int index) const {
    return index >= 0 && size_t(index) < mBoxes.size() ? mBoxes[size_t(index)] : nullptr;
}

QElideLabel* PluginsWizardPage::pathLabel(int index) const {
    return index >= 0 && size_t(index) < mLabels.size() ? mLabels[size_t(index)] : nullptr;
}

QPushButton* PluginsWizardPage::browseButton(int index) const {
    return index >= 0 && size_t(index) < mButtons.size() ? mButtons[size_t(index)] : nullptr;
}

void PluginsWizardPage::showFolder(int index) {
    const UFileSpecCore& folder = mPlugins[size_t(index)].targetFolder;
    const QString text = folder.path().empty()
                             ? toQString(wizardText("Not found, choose a location to install."))
                             : toQString(folder.path());
    mLabels[size_t(index)]->setText(text);
    mLabels[size_t(index)]->setToolTip(text);
}

// Returns true only when an existing folder was picked; otherwise the record and its box stay as
// they were. The dialog starts in the current folder if that exists, and otherwise asks for a
// directory with the documents folder as its default.
bool PluginsWizardPage::chooseFolder(int index) {
    if (index < 0 || size_t(index) >= mPlugins.size())
        return false;
    PluginHostRecord& record = mPlugins[size_t(index)];
    const UFileSpecCore chosen =
        isFolder(record.targetFolder)
            ? TSFileDialog::getFolder(record.targetFolder.path(), window(), ustring())
            : TSFileDialog::getExistingDirectory(
                  "choose_folder_for_plugin", UFileSpecCore::kDocumentsFolder, window(), ustring());
    if (!isFolder(chosen))
        return false;
    record.targetFolder = chosen;
    record.selected = true;
    showFolder(index);
    // Keeps this tick, set by the code, from running on_checkbox_toggled again.
    const QSignalBlocker blocker(mBoxes[size_t(index)]);
    mBoxes[size_t(index)]->setChecked(true);
    return true;
}

void PluginsWizardPage::on_browse_clicked() {
    // Null when the slot is called directly and not through a signal.
    const QObject* source = sender();
    if (source != nullptr)
        chooseFolder(source->property("pluginID").toInt());
}

// Only a tick on a plug-in without an existing folder needs work; clearing a box, or ticking one
// whose folder exists, changes nothing else.
void PluginsWizardPage::on_checkbox_toggled(bool checked) {
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (box == nullptr || !checked)
        return;
    const int index = box->property("pluginID").toInt();
    if (index < 0 || size_t(index) >= mPlugins.size() ||
        isFolder(mPlugins[size_t(index)].targetFolder))
        return;
    // A plug-in is installed only into a folder: without one chosen the
    // box goes off again.
    if (!chooseFolder(index)) {
        const QSignalBlocker blocker(box);
        box->setChecked(false);
    }
}

// The boxes decide what is installed. It returns true on every path, so a failed installation is
// reported but does not hold the user on the page.
bool PluginsWizardPage::validatePage() {
    std::vector<PluginHostRecord> chosen;
    for (size_t i = 0; i < mPlugins.size(); ++i) {
        if (!mBoxes[i]->isChecked())
            continue;
        // The folder may have gone since it was shown.
        if (!isFolder(mPlugins[i].targetFolder) && !chooseFolder(int(i))) {
            // Without a folder the plug-in is left out and its box cleared, while the others are
            // still installed.
            const QSignalBlocker blocker(mBoxes[i]);
            mBoxes[i]->setChecked(false);
            continue;
        }
        chosen.push_back(mPlugins[i]);
    }
    if (chosen.empty() || !mInstaller)
        return true;
    std::vector<std::string> failures;
    ustring thrown;
    WizardPluginInstaller* installer = mInstaller.get();
    runLongOperation([&] { failures = installer->install(chosen); },
                     wizardText("Installing the plug-ins..."), false, 1, &thrown);
    // An exception becomes one more line after the failures that the installer returned, so a
    // single message covers both.
    if (!thrown.empty())
        failures.push_back(thrown.str());
    if (failures.empty()) {
        showInformationMessage(window(), wizardText("Tessarin Plugins"),
                               wizardText("The plug-ins were installed."), QMessageBox::Ok);
    } else {
        std::string text = wizardText("Some plug-ins could not be installed.").str();
        for (const std::string& failure : failures)
            text += "\n" + failure;
        showCriticalMessage(window(), wizardText("Error"), ustring(text), QMessageBox::Ok);
    }
    return true;
}
