// The setup wizard's windows: the database content window while it reads
// and once filled, the publication selection window filtered, and the
// proxy dialog. They run over an in-memory database with a few countries.
#include "Stage.h"
#include "setupWizard/SetupWizardProxyDialog.h"
#include "setupWizard/TSDatabaseContentWindow.h"
#include "setupWizard/TSPublicationsTableModel.h"
#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardForms.h"
#include "support/wizard_fake_database.h"
#include "ticketHandling/TicketSettings.h"
#include "widgets/CustomWidgetLoader.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>

#include <condition_variable>
#include <mutex>

namespace {

// Holds the country reading until released, for the busy picture.
class SceneDatabase : public FakeWizardDatabase {
  public:
    // Blocks the calling thread while mHold is set and passes straight through otherwise. The
    // condition is tested again at each wake-up, so a spurious one does not let the reading go on.
    // The mutex stays locked during the base class's reading, so a call of hold() made meanwhile
    // waits for it.
    void readCountries(std::vector<DBCountry>& out) override {
        std::unique_lock<std::mutex> lock(mMutex);
        mReleased.wait(lock, [this] { return !mHold; });
        FakeWizardDatabase::readCountries(out);
    }
    void hold(bool on) {
        {
            // Changing the flag under the mutex keeps a reader from missing the change between its
            // test and its sleep. The inner block unlocks before the notification, so a woken
            // reader need not wait for this thread.
            std::lock_guard<std::mutex> lock(mMutex);
            mHold = on;
        }
        mReleased.notify_all();
    }

  private:
    std::mutex mMutex;
    std::condition_variable mReleased;
    bool mHold = false;
};

// The least page the content window can be attached to. It owns the database and lends out its
// address, and it ignores reported errors and Next button changes.
class ScenePage : public DatabaseContentPage {
  public:
    WizardDatabase* databaseUpdater() override { return &database; }
    void enableNextButton(bool) override {}
    void on_show_exception(const QString&, const QString&) override {}
    SceneDatabase database;
};

ScenePage& scenePage();

// Lets a held reading finish; the stage deletes it before the window, whose
// destruction waits for the reading.
class HoldRelease : public QObject {
  public:
    ~HoldRelease() override;
};

ScenePage& scenePage() {
    static ScenePage page;
    // The page is shared by the scenes of the process, so the sample data goes in only once; a
    // second filling would double the publications.
    if (page.database.countries.empty()) {
        page.database.countries = {{"AU", "Australia", "ALL"},
                                   {"AT", "Austria", ""},
                                   {"DE", "Germany", "SELECTED"},
                                   {"GB", "United Kingdom", "ALL"},
                                   {"NZ", "New Zealand", ""}};
        const char* names[][2] = {
            {"Birkwald Bote", "Nordpresse"}, {"Heidmoor Abend", "Nordpresse"},
            {"Kaltenau Bote", "Nordpresse"}, {"Almtal Funke", "Suedverlag"},
            {"Moorbach Echo", "Suedverlag"}, {"Rautal Zeitung", "Westmedien"},
            {"Rodwang Blatt", "Westmedien"}, {"Erlenried Journal", "Nordpresse"}};
        // The ids run from 1 to 8 and the flag is false for multiples of 3, so Kaltenau Bote (3)
        // and Rautal Zeitung (6) are left out. The comma after push_back keeps the increment
        // inside the loop, which has no braces.
        DBID id = 1;
        for (const auto& name : names)
            page.database.publications["DE"].push_back(
                publication(id, name[0], name[1], id % 3 != 0, "DE")),
                ++id;
    }
    return page;
}

// Clears the hold and wakes the reader, so the reading thread can end.
HoldRelease::~HoldRelease() {
    scenePage().database.hold(false);
}

// Returns null when the form cannot be loaded; otherwise the stage keeps the window and the caller
// only borrows it.
TSDatabaseContentWindow* contentWindow(Stage& stage, bool filled) {
    auto* window = loadDatabaseContentForm();
    if (window == nullptr)
        return nullptr;
    ScenePage& page = scenePage();
    window->attachToPage(&page);
    if (!filled)
        stage.keepObject(new HoldRelease);
    stage.keepWidget(window);
    window->resize(620, 440);
    // Set before startFetch, or the reading could slip past the hold. It also overwrites what an
    // earlier scene left in the shared page.
    page.database.hold(!filled);
    window->startFetch(QStringLiteral("15 December 2026, 09:30"));
    // The rows arrive while events run, so the filled window waits up to 3 seconds for the first
    // one. The busy window must not wait, as its reading is held.
    if (filled)
        runEvents(3000, [window] { return window->tableView()->model()->rowCount() > 0; });
    window->show();
    return window;
}

void showSelection(Stage& stage) {
    TSDatabaseContentWindow* window = contentWindow(stage, true);
    if (window == nullptr)
        return;
    QAbstractItemModel* model = window->tableView()->model();
    // Germany is found by its text, not by a fixed row, and is the one country given publications
    // above.
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->data(model->index(row, 0)).toString() == QLatin1String("Germany"))
            window->tableView()->selectRow(row);
    window->on_selectPublicationsPushButton_clicked();
    // Waits for the dialog to exist and be visible. If it does not come within 2 seconds, the
    // steps below are skipped or act on a hidden dialog.
    runEvents(2000, [window] {
        auto* dialog = window->findChild<TSSelectedPublicationsWindow*>();
        return dialog != nullptr && dialog->isVisible();
    });
    if (auto* dialog = window->findChild<TSSelectedPublicationsWindow*>()) {
        dialog->move(Stage::kCorner + QPoint(60, 60));
        // Ignoring case, "nord" is in none of the sample titles but in the publisher Nordpresse,
        // which four of the eight have.
        dialog->findChild<QLineEdit*>(QStringLiteral("filter"))->setText(QStringLiteral("nord"));
        dialog->tableView()->selectRow(1);
        // The Select flag adds row 2 to the selection without clearing row 1, and Rows widens the
        // single index to the whole row.
        dialog->tableView()->selectionModel()->select(
            dialog->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void showProxy(Stage& stage) {
    auto* dialog = loadProxyDialogForm();
    if (dialog == nullptr)
        return;
    stage.keepWidget(dialog);
    // Loaded first, so that stored settings do not overwrite the sample entries typed below.
    dialog->loadFields();
    // click() flips the box and sends the signals of a user's click, so it ends up checked only if
    // loadFields left it clear.
    dialog->findChild<QCheckBox*>(QStringLiteral("useProxy"))->click();
    dialog->findChild<QLineEdit*>(QStringLiteral("proxyAddress"))->setText("proxy.example.com");
    dialog->findChild<QLineEdit*>(QStringLiteral("proxyPort"))->setText("3128");
    dialog->findChild<QLineEdit*>(QStringLiteral("proxyUserName"))->setText("ann.lee");
    dialog->findChild<QLineEdit*>(QStringLiteral("proxyPassword"))->setText("not shown");
    dialog->show();
}

std::vector<Scene> wizardScenes() {
    return {
        {"wizard-content-busy", "setup wizard: database content window reading the countries",
         QSize(), [](Stage& s) { contentWindow(s, false); }},
        {"wizard-content", "setup wizard: database content window, countries and choices", QSize(),
         [](Stage& s) { contentWindow(s, true); }},
        {"wizard-selection", "setup wizard: publication selection window, filtered", QSize(),
         [](Stage& s) { showSelection(s); }},
        {"wizard-proxy", "setup wizard: proxy dialog", QSize(), [](Stage& s) { showProxy(s); }},
    };
}

SceneRegistration registration(&wizardScenes);

} // namespace
