// The setup wizard's last pages: the publishers page over a database made
// for the HG test peer's sample user, the synchronisation page while it
// runs (the peer holds its answer) and after the server failed, and the
// plug-ins page over a catalogue of three plug-ins, one host missing.
#include "Stage.h"
#include "app/ConfigFile.h"
#include "app/ServerSettings.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/WizardSyncPages.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <string>

#ifdef TS_HG_SAMPLE_DIR
#include "peers/HGPeer.h"
#endif

namespace {

// Brings the wizard's later pages to a chosen moment of their work and leaves them there for the
// picture. The scenes that need the peer first call sampleDatabase, which makes a database from it
// and names it in the preferences, then set any hook on the peer, and only then show the page.
// runUntil turns the event loop so that the page's work can go on, and returns without an error
// when the time runs out. The plug-ins scene needs neither peer nor database, as it replaces the
// installer instead.
template <class Done> void runUntil(Done done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

#ifdef TS_HG_SAMPLE_DIR

// The peer and a scratch folder for the databases, for the process.
struct PeerWorld {
    QTemporaryDir folder;
    std::unique_ptr<peers::HGPeer> peer;
    // Counts the databases made, so that each scene gets a file of its own: sample1.tsdb, then
    // sample2.tsdb.
    int databases = 0;
};

// Made at the first call, so a run without these scenes starts no peer. The members are destroyed
// in reverse order, the peer before the folder.
PeerWorld& world() {
    static PeerWorld w;
    if (!w.peer)
        w.peer = std::make_unique<peers::HGPeer>(TS_HG_SAMPLE_DIR);
    return w;
}

// A database for the sample user with GB whole and two publications of
// DE, named by the preferences until the scene ends; false when it could
// not be made.
bool sampleDatabase(Stage& stage) {
    PeerWorld& w = world();
    // The peer outlives the scenes, and a stall or error reply left by an earlier one would upset
    // the making of this database.
    w.peer->clearHooks();
    // The old addresses are saved before the peer's are written below, so an early return still
    // restores them.
    for (const char* key : {"SYNCURL", "IMAGEURL"}) {
        const ustring old = getConfigValue(key);
        stage.atEnd([key, old] { setConfigValue(key, old); });
    }
    setConfigValue("SYNCURL", ustring(w.peer->syncURL()));
    setConfigValue("IMAGEURL", ustring(w.peer->imageURL()));
    const ustring oldSpec = TSPreferences::read("DatabaseSpec");
    stage.atEnd([oldSpec] { TSPreferences::instance().setValue("DatabaseSpec", oldSpec); });

    TSDBSpec spec;
    spec.path = UFileSpecCore(ustring(w.folder.path().toStdString() + "/sample" +
                                      std::to_string(++w.databases) + ".tsdb"));
    const ServiceCredentials user{"sample", "GB", "s3cret pass"};
    std::shared_ptr<TSDBAccess> access =
        TSDBAccess::createNew(spec, serverConnectionSettings(), user);
    // The callers return without opening a window when this fails, and takeScene then reports that
    // no window was shown.
    if (!access)
        return false;
    {
        // The inner block destroys the updater before access is reset below.
        std::unique_ptr<TSDBUpdater> updater = access->createUpdater(serverConnectionSettings());
        if (!updater)
            return false;
        updater->setCountryChoices({{"GB", "", "ALL"}});
        std::vector<DBPublisherPublication> list;
        updater->getCountryPublications("DE", list);
        // Sets the flag for the two chosen ids and clears it for all others, so the list written
        // back is the complete selection and not a change to it.
        for (DBPublisherPublication& p : list)
            p.include = p.publicationID == 1002 || p.publicationID == 1006;
        updater->setPublicationSelection("DE", list);
    }
    // This handle is given up before the preference names the file for the wizard's pages.
    access.reset();
    TSPreferences::instance().setValue("DatabaseSpec", spec.path.path());
    return true;
}

// A plain function pointer is enough because the lambdas passed in capture nothing. The wizard has
// to exist first, as it is an argument of the page's constructor. The caller still has to call
// showPage.
SetupWizard* wizardWith(Stage& stage, TSWizardPage* (*make)(SetupWizard*)) {
    auto* wizard = new SetupWizard;
    stage.keepWidget(wizard);
    wizard->addPage(make(wizard));
    wizard->show();
    return wizard;
}

void publishers(Stage& stage) {
    if (!sampleDatabase(stage))
        return;
    SetupWizard* wizard = wizardWith(
        stage, [](SetupWizard* w) -> TSWizardPage* { return new SelectPublisherWizardPage(w); });
    wizard->showPage(0);
    // An enabled Next button is taken as the sign that the page is ready; after 10 seconds the
    // picture is taken as it stands.
    runUntil([wizard] { return wizard->nextButton()->isEnabled(); }, 10000);
}

void syncRunning(Stage& stage) {
    if (!sampleDatabase(stage))
        return;
    PeerWorld& w = world();
    // The publishers' reload is held, so the page stays mid-run.
    constexpr int kPublishersOrdinal = 8;
    // Set after sampleDatabase, which clears the hooks and uses the peer itself.
    w.peer->setHook(kPublishersOrdinal, 0, peers::HGHook::Stall, "4000");
    SetupWizard* wizard = wizardWith(
        stage, [](SetupWizard* w) -> TSWizardPage* { return new SyncDatabaseWizardPage(w); });
    wizard->showPage(0);
    runUntil(
        [&w] {
            for (const peers::HGRequest& r : w.peer->requests())
                if (r.ordinal == kPublishersOrdinal)
                    return true;
            return false;
        },
        10000);
    // The condition is never true, so this is a plain wait of 200 milliseconds that lets the page
    // repaint.
    runUntil([] { return false; }, 200);
}

void syncFailed(Stage& stage) {
    if (!sampleDatabase(stage))
        return;
    constexpr int kCountryListOrdinal = 2;
    world().peer->setHook(kCountryListOrdinal, 0, peers::HGHook::ErrorReply);
    SyncDatabaseWizardPage* page = nullptr;
    // Built here and not through wizardWith, because the wait below needs the page under its own
    // type to ask for its state.
    auto* wizard = new SetupWizard;
    stage.keepWidget(wizard);
    page = new SyncDatabaseWizardPage(wizard);
    wizard->addPage(page);
    wizard->show();
    wizard->showPage(0);
    // Ends as soon as the page leaves the Running state, whatever state follows.
    runUntil([page] { return page->state() != SyncDatabaseWizardPage::State::Running; }, 10000);
}

#endif

// Three plug-ins, the second one's host application not found.
class ScenePluginInstaller : public WizardPluginInstaller {
  public:
    // The empty file specification of the second record marks its host as not found. The other two
    // use the temporary and home folders as paths.
    std::vector<PluginHostRecord> listPlugins() const override {
        return {{"Layout Designer 2024", UFileSpecCore(ustring(QDir::tempPath().toStdString())),
                 "Tessarin Export", false},
                {"Layout Designer 2019", UFileSpecCore(), "Tessarin Export", false},
                {"Page Composer", UFileSpecCore(ustring(QDir::homePath().toStdString())),
                 "Tessarin Composer Link", false}};
    }
    // Installs nothing and returns an empty list, so the scene cannot change the machine.
    std::vector<std::string> install(const std::vector<PluginHostRecord>&) override { return {}; }
};

void plugins(Stage& stage) {
    // The maker is replaced before the page is constructed and put back only at the scene's end,
    // so it stays in force as long as the page is shown.
    const WizardPluginInstallerMaker previous =
        setWizardPluginInstallerMaker([] { return std::make_unique<ScenePluginInstaller>(); });
    stage.atEnd([previous] { setWizardPluginInstallerMaker(previous); });
    auto* wizard = new SetupWizard;
    stage.keepWidget(wizard);
    wizard->addPage(new PluginsWizardPage(wizard));
    wizard->showPage(0);
    wizard->show();
}

// Without TS_HG_SAMPLE_DIR there is no peer, and the list holds the plug-ins scene alone.
std::vector<Scene> wizardPageScenes() {
    std::vector<Scene> scenes;
#ifdef TS_HG_SAMPLE_DIR
    scenes.push_back({"wizard-publishers", "setup wizard: the publishers page, countries read",
                      QSize(), [](Stage& s) { publishers(s); }});
    scenes.push_back({"wizard-sync-running",
                      "setup wizard: the synchronisation page while the server answers", QSize(),
                      [](Stage& s) { syncRunning(s); }});
    scenes.push_back({"wizard-sync-failed",
                      "setup wizard: the synchronisation page after the server failed, Retry",
                      QSize(), [](Stage& s) { syncFailed(s); }});
#endif
    scenes.push_back({"wizard-plugins", "setup wizard: the plug-ins page, one host not found",
                      QSize(), [](Stage& s) { plugins(s); }});
    return scenes;
}

// The same name in the other scene files does not clash, since each is in an unnamed namespace.
SceneRegistration registration(&wizardPageScenes);

} // namespace
