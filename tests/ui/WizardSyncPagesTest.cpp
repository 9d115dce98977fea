// The setup wizard's publishers and synchronisation pages against the HG
// test peer (tests/peers/HGPeer) serving make_hg_sample.py's sample, over a
// database made for the sample user; the plug-ins page over an installer
// double. Choices checked and stored, the synchronisation run to the
// scenario's rows, failures shown and retried, Cancel joining the thread,
// folders asked for before a plug-in is installed.
#include "setupWizard/WizardSyncPages.h"
#include "app/ConfigFile.h"
#include "app/ServerSettings.h"
#include "dialog_test_support.h"
#include "gui_test.h"
#include "peers/HGPeer.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/TSDatabaseContentWindow.h"
#include "setupWizard/TSPublicationsTableModel.h"
#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardPages.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/ResourceFolders.h"
#include "utils/string/StringTable.h"
#include "widgets/QElideLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <boost/thread/exceptions.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef TS_HG_SAMPLE_DIR
// Lets the file compile where the build names no sample folder. WizardPeerPages::SetUp() then
// stops at its check for scenarios.json.
#define TS_HG_SAMPLE_DIR ""
#endif

namespace wizard_sync_pages_test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// User name and country are separate fields here, whereas the new-database dialog takes both in
// its user name edit, as "sample GB".
const ServiceCredentials kSampleUser{"sample", "GB", "s3cret pass"};
// The numbers by which the peer tells kinds of request apart. A test uses them to place a hook on
// one kind and to recognise that kind among the requests received.
constexpr int kCountryListOrdinal = 2;
constexpr int kCountryPublicationsOrdinal = 5;
constexpr int kPublishersOrdinal = 8;

// Expected texts come from the same string tables the program reads, so the comparisons do not
// depend on the language. SetUp() loads both tables first.
QString databaseText(const char* english) {
    return QString::fromStdString(ustring_load(english, "database").str());
}
QString wizardText(const char* english) {
    return QString::fromStdString(ustring_load(english, "Wizard").str());
}

// The boxes shown without waiting (main text, informative text), closed.
QStringList takeShownBoxes() {
    // Finds the boxes among the visible top-level widgets in one pass and closes them in a second,
    // so closing does not disturb the search. Afterwards they are no longer visible, and a second
    // call returns just what appeared since.
    QStringList texts;
    std::vector<QPointer<QMessageBox>> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.emplace_back(box);
    for (const QPointer<QMessageBox>& box : boxes) {
        // Both texts are joined by " | ", so a box with the informative text "disk full" ends in "
        // | disk full". A box without one still ends in the bare separator, which is why callers
        // compare the start.
        texts << box->text() + " | " + box->informativeText();
        box->close();
    }
    QCoreApplication::processEvents();
    return texts;
}

// Drops a trailing ".0" from a whole number so that a real column compares equal to the expected
// integer: in "12.0" the first character that is neither digit nor minus is at 2, which is size 4
// less 2, giving "12". "1.5.0" has its first point at 1, not 3, and stays; "12.50" does not end in
// ".0".
std::string expectedForm(std::string text) {
    if (text.size() > 2 && text.ends_with(".0") &&
        text.find_first_not_of("-0123456789", 0) == text.size() - 2)
        text.resize(text.size() - 2);
    return text;
}

// Reads a whole table and returns the named columns in the order asked for, whatever their order
// in the database. Columns of the table that were not asked for are ignored.
Rows localRows(SQLDB& db, const std::string& table, const std::vector<std::string>& columns) {
    Rows rows;
    std::unique_ptr<SQLDB::select_statement> statement = db.selectStatement(ustring(table), "");
    while (statement->step()) {
        std::map<std::string, std::string> values;
        for (int32_t i = 0; i < statement->columnCount(); ++i)
            values[statement->columnName(i).str()] = expectedForm(statement->columnText(i).str());
        std::vector<std::string> row;
        for (const std::string& column : columns) {
            const auto found = values.find(column);
            // A column the table lacks becomes a visible marker in the row, so the comparison
            // fails and names it.
            row.push_back(found == values.end() ? "<no column " + column + ">" : found->second);
        }
        rows.push_back(std::move(row));
    }
    // The query asks for no order, so rows are sorted here and callers must sort the expected rows
    // the same way.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Fixture that sends the program to a local peer and to folders below m_root. Environment,
// configuration and preferences belong to the whole process, so SetUp() saves what it changes and
// TearDown() puts it back.
class WizardPeerPages : public dialogtest::ScratchSettings {
  protected:
    // The base class goes first because m_root is used from here on, and the sample set is checked
    // before the peer is started on it. If the check fails the test body is skipped, but
    // TearDown() still runs.
    void SetUp() override {
        ScratchSettings::SetUp();
        // Working copies of the databases (and the roaming configuration) in
        // this test's own folder: tests running at once must not take each
        // other's copies.
        const char* appData = std::getenv("TS_APPDATA_DIR");
        // An unset variable is saved as an empty text, and TearDown() unsets a variable whose
        // saved text is empty.
        savedEnvironment.emplace_back("TS_APPDATA_DIR", appData ? appData : "");
        fs::create_directories(m_root + "/appdata");
        ::setenv("TS_APPDATA_DIR", (m_root + "/appdata").c_str(), 1);
        ASSERT_TRUE(fs::exists(std::string(TS_HG_SAMPLE_DIR) + "/scenarios.json"))
            << "the HG sample set is missing: " << TS_HG_SAMPLE_DIR;
        loadStringTable("database");
        loadStringTable("Wizard");
        useSampleResources();
        peer = std::make_unique<peers::HGPeer>(TS_HG_SAMPLE_DIR);
        // The old values have to be read before the lines below overwrite them with the peer's
        // addresses.
        for (const char* key : {"SYNCURL", "IMAGEURL", "TIMEOUT"})
            savedConfig.emplace_back(key, getConfigValue(key));
        setConfigValue("SYNCURL", ustring(peer->syncURL().c_str()));
        setConfigValue("IMAGEURL", ustring(peer->imageURL().c_str()));
        setConfigValue("TIMEOUT", "20");
        // These settings decide which database the program opens. makeDatabase() resets and
        // rewrites them, so they are saved before a test can call it.
        for (const char* key : {"DatabaseSpec", "mysql_host", "mysql_port", "mysql_user",
                                "mysql_password", "mysql_db"})
            savedPreferences.emplace_back(key, TSPreferences::read(key));
        fs::create_directories(m_root + "/db");
        // Null selects the page's own run and its own way of starting a thread. The calls return
        // what was set before, which is kept for TearDown().
        savedRun = SyncDatabaseWizardPage::setSyncRun(nullptr);
        savedStarter = SyncDatabaseWizardPage::setThreadStarter(nullptr);
    }
    void TearDown() override {
        // Boxes left open by a test that stopped early would otherwise be taken for boxes of the
        // next test.
        takeShownBoxes();
        SyncDatabaseWizardPage::setSyncRun(savedRun);
        SyncDatabaseWizardPage::setThreadStarter(savedStarter);
        for (const auto& [key, value] : savedPreferences)
            TSPreferences::instance().setValue(ustring(key.c_str()), value);
        // The addresses are put back before the peer behind them goes away.
        for (const auto& [key, value] : savedConfig)
            setConfigValue(key, value);
        peer.reset();
        for (const auto& [name, value] : savedEnvironment)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
        // The cached folders were found through the environment of this test. They are dropped
        // once the variables are restored, so the next lookup follows the old values again.
        clear_localised_folder_cache();
        ScratchSettings::TearDown();
    }

    // The sample's shipped profiles as the program's resources (the
    // updater installs them).
    void useSampleResources() {
        // Builds a resource tree beside a program path that need not exist: real folders down to
        // Required/Profiles, with links inside them, so that the sample's profiles replace the
        // program's own and the rest stays the same.
        const fs::path resources = fs::path(m_root) / "program/Resources";
        fs::create_directories(resources / "Required/Profiles");
        for (const char* kind : {"CMYK", "Gray"})
            fs::create_directory_symlink(fs::path(TS_HG_SAMPLE_DIR) / "shipped" / kind,
                                         resources / "Required/Profiles" / kind);
        // Everything else of the program's resources (texts, forms) as it is.
        const fs::path own(resources_folder().path().str());
        // The real resource folder was looked up before TS_PROGRAM_FILE is changed below. Required
        // is left out here because it already exists as a real folder in the new tree.
        for (const fs::directory_entry& entry : fs::directory_iterator(own))
            if (entry.path().filename() != "Required")
                fs::create_symlink(entry.path(), resources / entry.path().filename());
        // One level deeper the same is done for Required: its entries are linked one by one,
        // leaving out Profiles, whose place the sample's folder has taken.
        if (fs::is_directory(own / "Required"))
            for (const fs::directory_entry& entry : fs::directory_iterator(own / "Required"))
                if (entry.path().filename() != "Profiles")
                    fs::create_symlink(entry.path(),
                                       resources / "Required" / entry.path().filename());
        const char* old = std::getenv("TS_PROGRAM_FILE");
        savedEnvironment.emplace_back("TS_PROGRAM_FILE", old ? old : "");
        ::setenv("TS_PROGRAM_FILE", (m_root + "/program/tessarin").c_str(), 1);
        // Without this the folder found above would still be served from the cache and the new
        // tree would go unused.
        clear_localised_folder_cache();
    }

    // A new database for the sample user, named by the preferences, with
    // the scenario's choices ("none": nothing chosen; "selected-none-included": DE
    // marked as selected without a selected publication; "selected-de-only":
    // DE's two publications and nothing of GB).
    void makeDatabase(const std::string& name, const std::string& scenario) {
        // Kept in the member, since expectScenarioTables() and choiceOf() open the file by this
        // path later.
        database = m_root + "/db/" + name + ".tsdb";
        TSDBSpec spec;
        spec.path = UFileSpecCore(database.c_str());
        std::shared_ptr<TSDBAccess> access =
            TSDBAccess::createNew(spec, serverConnectionSettings(), kSampleUser);
        ASSERT_TRUE(access);
        {
            // The inner block ends the updater before the access it came from is released.
            std::unique_ptr<TSDBUpdater> updater =
                access->createUpdater(serverConnectionSettings());
            ASSERT_TRUE(updater);
            // "selected-de-only" first goes through the steps of "selected" and afterwards takes
            // GB away, so DE keeps its two stored publications.
            if (scenario == "selected" || scenario == "selected-de-only") {
                updater->setCountryChoices({{"GB", "", "ALL"}});
                std::vector<DBPublisherPublication> list;
                updater->getCountryPublications("DE", list);
                // Sets the mark on all of DE's publications, so a mark that came with the list is
                // cleared unless the number is 1002 or 1006.
                for (DBPublisherPublication& p : list)
                    p.include = p.publicationID == 1002 || p.publicationID == 1006;
                // The call answers with the choice that results for the country. Two marked
                // publications have to make it SELECTED.
                ASSERT_EQ(updater->setPublicationSelection("DE", list), ustring("SELECTED"));
                if (scenario == "selected-de-only")
                    updater->setCountryChoices({{"GB", "", ""}, {"DE", "", "SELECTED"}});
            } else if (scenario == "selected-none-included") {
                // Writes the country's choice alone. No publication is marked, which is the state
                // the publishers page has to refuse.
                updater->setCountryChoices({{"GB", "", ""}, {"DE", "", "SELECTED"}});
            } else if (scenario == "none") {
                // A new database holds the user's own country whole.
                updater->setCountryChoices({{"GB", "", ""}});
            } else if (scenario == "all") {
                updater->setCountryChoices({{"GB", "", "ALL"}, {"DE", "", "ALL"}});
            }
        }
        // The database is let go before the preferences name it and a wizard opens it.
        access.reset();
        TSPreferences& preferences = TSPreferences::instance();
        // Clears the settings of an earlier case, so that the file set next is the one database
        // the program knows.
        preferences.resetDatabaseSettings();
        preferences.setValue("DatabaseSpec", ustring(database));
    }

    // The database's table as the expected rows of the scenario list it.
    void expectScenarioTables(const std::string& scenario) {
        // Opens the file anew instead of using the wizard's connection, so the rows compared are
        // those that were stored. Tests call releaseDatabase() on the wizard beforehand.
        TSDBSpec spec;
        spec.path = UFileSpecCore(database.c_str());
        std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
        ASSERT_TRUE(access);
        const fs::path folder = fs::path(TS_HG_SAMPLE_DIR) / "expected" / scenario;
        // One expected file per table. The trace names the table in a failure message, as the loop
        // would otherwise hide which one differs.
        for (const char* table : {"publisher", "publication", "section", "colour", "mechspec",
                                  "size", "style", "colourProfile", "country", "user"}) {
            SCOPED_TRACE(table);
            peers::HGTable expected;
            std::string error;
            ASSERT_TRUE(expected.load((folder / (std::string(table) + ".tsv")).string(), &error))
                << error;
            // Both sides are sorted, so the order in which rows were written does not matter. The
            // columns compared are those the expected file lists.
            Rows want = expected.rows;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(localRows(*access->store(), table, expected.columns), want);
        }
    }

    // Returns the stored choice, where an empty text means that nothing is chosen. The two markers
    // keep a missing database or a missing row from looking like that answer.
    std::string choiceOf(const char* code) {
        TSDBSpec spec;
        spec.path = UFileSpecCore(database.c_str());
        std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
        if (!access)
            return "<no database>";
        std::set<ustring> values;
        access->store()->singleColumnQuery(
            ustring(std::string("SELECT choice FROM country WHERE code='") + code + "';"), values);
        return values.empty() ? "<no row>" : values.begin()->str();
    }

    // Waits for the page to leave Running, which a failed run does too, so callers check the state
    // afterwards. The result is false when the time runs out first.
    static bool waitUntilEnded(SyncDatabaseWizardPage& page) {
        return testsupport::waitUntil(
            [&] { return page.state() != SyncDatabaseWizardPage::State::Running; },
            testsupport::kLongWorkWaitMs);
    }

    // Serves the sample while a test runs. Tests reach it to place hooks and to read the requests
    // that came in.
    std::unique_ptr<peers::HGPeer> peer;
    std::string database;

  private:
    // Values found by SetUp(), kept as name and value pairs until TearDown() writes them back.
    std::vector<std::pair<std::string, std::string>> savedEnvironment;
    std::vector<std::pair<ustring, ustring>> savedConfig;
    std::vector<std::pair<std::string, ustring>> savedPreferences;
    SyncDatabaseWizardPage::SyncRun savedRun;
    SyncDatabaseWizardPage::ThreadStarter savedStarter;
};

TEST_F(WizardPeerPages, PublishersPageAcceptsOnlyAChoiceAndStoresIt) {
    const QString refused =
        wizardText("You have to choose at least one publication or one country for your "
                   "database.");
    // One row is one visit to the page: the database it starts from, an optional click, and then
    // what Next answers, shows and leaves stored for GB.
    struct Case {
        const char* scenario;
        // Chosen on the page: the country's name and the radio button.
        const char* clickCountry;
        const char* clickButton;
        bool serverFails;
        bool accepted;
        const char* shown; // the start of the box's text; empty: none
        const char* storedGB;
    };
    // GB may be taken away from "all" because DE is still chosen whole. A country marked SELECTED
    // with no publication does not count as a choice, while two publications without a whole
    // country do. The last row repeats the one before with a failing server, so the difference
    // comes from the reply alone.
    const std::vector<Case> cases = {
        {"none", nullptr, nullptr, false, false, "refused", ""},
        {"none", "United Kingdom", "allRadioButton", false, true, "", "ALL"},
        {"all", "United Kingdom", "noneRadioButton", false, true, "", ""},
        {"selected-none-included", nullptr, nullptr, false, false, "refused", ""},
        {"selected-de-only", nullptr, nullptr, false, true, "", ""},
        {"selected-de-only", nullptr, nullptr, true, false,
         "An error occurred trying to communicate", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " #" + std::to_string(index));
        // The index gives each case a database file of its own, so no choice carries over from the
        // case before.
        makeDatabase("publishers" + std::to_string(index++), c.scenario);
        peer->clearHooks();
        // Placed after makeDatabase(), which reads DE's publications itself for
        // "selected-de-only". The error then meets the page's reading and not the preparation.
        if (c.serverFails)
            peer->setHook(kCountryPublicationsOrdinal, 0, peers::HGHook::ErrorReply);
        QStringList shown;
        dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
            shown << box.text();
            return int(QMessageBox::Ok);
        });
        {
            // The block ends the wizard before choiceOf() opens the same database below.
            SetupWizard wizard;
            auto* page = new SelectPublisherWizardPage(&wizard);
            wizard.addPage(page);
            ASSERT_TRUE(wizard.showPage(0)) << shown.join("; ").toStdString();
            EXPECT_EQ(wizard.titleText(), wizardText("Publishers"));
            EXPECT_FALSE(wizard.nextButton()->isEnabled()) << "Next waits for the country list";
            // The country list arrives after the page is shown, and Next becomes enabled once it
            // is there. The rows looked for below do not exist earlier.
            ASSERT_TRUE(testsupport::waitUntil([&] { return wizard.nextButton()->isEnabled(); }));
            EXPECT_EQ(page->contentWindow()->countries().size(), 4u);
            // The country is found by its displayed name, since its row depends on the sorting.
            // The row has to be selected first because the radio button acts on the selection.
            if (c.clickCountry != nullptr) {
                QAbstractItemModel* model = page->contentWindow()->tableView()->model();
                for (int row = 0; row < model->rowCount(); ++row)
                    if (model->data(model->index(row, 0)).toString() == c.clickCountry)
                        page->contentWindow()->tableView()->selectRow(row);
                page->contentWindow()->findChild<QRadioButton*>(c.clickButton)->click();
            }
            // Called directly, this gives the answer to Next without leaving the page, so the
            // wizard can still be cancelled below.
            EXPECT_EQ(page->validatePage(), c.accepted);
            // "refused" in the table means the whole localised sentence, which must be the single
            // text shown. Other texts are compared by their start.
            const std::string want = c.shown;
            if (want.empty())
                EXPECT_TRUE(shown.isEmpty()) << shown.join("; ").toStdString();
            else if (want == "refused")
                EXPECT_EQ(shown, QStringList{refused});
            else
                EXPECT_TRUE(shown.size() == 1 && shown[0].startsWith(QString::fromStdString(want)))
                    << shown.join("; ").toStdString();
            // Cancel afterwards keeps what Next stored.
            wizard.reject();
        }
        // Read after the wizard is gone, so this is what was stored and not what the page still
        // holds. It also shows that Cancel did not take the choice back.
        EXPECT_EQ(choiceOf("GB"), c.storedGB);
    }
}

TEST_F(WizardPeerPages, SynchronisationRunsToTheScenariosRows) {
    // "selected" means GB whole and two publications of DE, the choice whose expected rows are
    // compared at the end.
    makeDatabase("sync", "selected");
    SetupWizard wizard;
    auto* page = new SyncDatabaseWizardPage(&wizard);
    wizard.addPage(page);
    ASSERT_TRUE(wizard.showPage(0));
    EXPECT_EQ(wizard.titleText(), wizardText("Database Synchronisation"));
    EXPECT_TRUE(page->threadRunning());
    EXPECT_FALSE(wizard.nextButton()->isEnabled());
    // Collects the bar's values during the run. valueChanged comes with a change, so a sorted list
    // means that the bar did not move backwards.
    std::vector<int> values;
    QObject::connect(page->progressBar(), &QProgressBar::valueChanged,
                     [&](int value) { values.push_back(value); });
    // Returns when the page leaves Running, be it by success or failure; the state is checked
    // separately.
    ASSERT_TRUE(waitUntilEnded(*page));
    EXPECT_EQ(page->state(), SyncDatabaseWizardPage::State::Finished);
    EXPECT_FALSE(page->threadRunning()) << "the thread was joined";
    EXPECT_EQ(page->progressBar()->value(), 100);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(page->commentaryLabel()->text(), databaseText("Database is up to date"));
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
    EXPECT_EQ(wizard.nextButton()->text(), wizardText("Finish"));
    EXPECT_TRUE(takeShownBoxes().isEmpty());
    // With no page after this one, Next closes the wizard as accepted.
    wizard.nextPage();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // The wizard gives up its database before expectScenarioTables() opens the file a second time.
    wizard.releaseDatabase();
    expectScenarioTables("selected");
}

TEST_F(WizardPeerPages, AFailedSynchronisationIsShownAndRetried) {
    // A case arranges one way of failing and names the start of the text it must lead to. The
    // second half of the loop is the same for all four and ends in a finished database.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString shown;
    };
    // The cases differ in who tells of the failure. After the server's error the updater's own
    // text is shown; for a run that returns false or throws the page has to find the words itself;
    // in the last case no thread ever starts.
    const std::vector<Case> cases = {
        {"the server's error, reported by the updater",
         [this] { peer->setHook(kCountryListOrdinal, 0, peers::HGHook::ErrorReply); },
         databaseText("An error occurred trying to synchronise the database")},
        {"a publication that fails without a report",
         [] {
             // Does the whole work and still answers false, so there is a failure without a
             // report, and the page falls back to its general text. The retry then runs on a
             // database that is already filled.
             SyncDatabaseWizardPage::setSyncRun([](TSDBUpdater& updater, const UFileSpecCore& f) {
                 updater.sync(f, true);
                 return false;
             });
         },
         wizardText("The database could not be synchronised.") + " | " +
             wizardText("The synchronisation ended without completing.")},
        {"a run that raises",
         [] {
             // The exception's own text must reach the box, as the part after the separator.
             SyncDatabaseWizardPage::setSyncRun([](TSDBUpdater&, const UFileSpecCore&) -> bool {
                 throw std::runtime_error("disk full");
             });
         },
         wizardText("The database could not be synchronised.") + " | disk full"},
        {"a thread that cannot start",
         [] {
             SyncDatabaseWizardPage::setThreadStarter(
                 [](std::function<void()>) -> std::unique_ptr<boost::thread> {
                     // The type boost itself throws when a thread cannot be created.
                     throw boost::thread_resource_error();
                 });
         },
         wizardText("The synchronisation could not be started.")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeDatabase("retry" + std::to_string(index++), "selected");
        peer->clearHooks();
        // Comes after clearHooks(), which would remove the hook the first case sets, and before
        // the page is shown, which starts the run.
        c.arrange();
        SetupWizard wizard;
        auto* page = new SyncDatabaseWizardPage(&wizard);
        wizard.addPage(page);
        // Starting with 0 also gives back() a value when the run fails before the bar has moved,
        // as it may when no thread starts.
        std::vector<int> values{0}; // the bar's values from the run's start at 0
        QObject scope;              // the connection ends with the case
        QObject::connect(page->progressBar(), &QProgressBar::valueChanged, &scope,
                         [&values](int value) { values.push_back(value); });
        // The run begins while the page is being shown. Even when the thread cannot start, showing
        // the page has to succeed, because the user retries from there.
        ASSERT_TRUE(wizard.showPage(0)) << "the failure never leaves the page";
        ASSERT_TRUE(waitUntilEnded(*page));
        EXPECT_EQ(page->state(), SyncDatabaseWizardPage::State::Failed);
        // The bar stays where the run stood when it failed.
        EXPECT_EQ(page->progressBar()->value(), values.back());
        EXPECT_FALSE(page->threadRunning());
        const QStringList shown = takeShownBoxes();
        // One failure must lead to exactly one box, whether the updater or the page reports it.
        ASSERT_EQ(shown.size(), 1) << shown.join("; ").toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.shown)) << shown[0].toStdString();
        EXPECT_EQ(wizard.nextButton()->text(), wizardText("Retry"));
        EXPECT_TRUE(wizard.nextButton()->isEnabled());

        // Retry runs the synchronisation again; the wizard stays open.
        peer->clearHooks();
        // Null brings back the page's own run and thread starter, and the hook is gone as well, so
        // the retry meets no arranged failure.
        SyncDatabaseWizardPage::setSyncRun(nullptr);
        SyncDatabaseWizardPage::setThreadStarter(nullptr);
        wizard.nextButton()->click();
        // The same button closes the wizard after a success, so this makes sure that its click as
        // Retry did not do so.
        EXPECT_NE(wizard.result(), QDialog::Accepted);
        ASSERT_TRUE(waitUntilEnded(*page));
        EXPECT_EQ(page->state(), SyncDatabaseWizardPage::State::Finished);
        EXPECT_EQ(wizard.nextButton()->text(), wizardText("Finish"));
        EXPECT_TRUE(takeShownBoxes().isEmpty());
        wizard.nextButton()->click();
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        wizard.releaseDatabase();
        // After the retry the tables must hold the same rows as after a run that succeeded at
        // once.
        expectScenarioTables("selected");
    }
}

TEST_F(WizardPeerPages, CancelInterruptsTheSynchronisationAndWaitsForIt) {
    makeDatabase("cancel", "selected");
    // The reply to the publishers request is held back, so the run is still under way when Cancel
    // is clicked.
    peer->setHook(kPublishersOrdinal, 0, peers::HGHook::Stall, "30000");
    SetupWizard wizard;
    auto* page = new SyncDatabaseWizardPage(&wizard);
    wizard.addPage(page);
    ASSERT_TRUE(wizard.showPage(0));
    // Once the request has reached the peer, the thread is known to be inside the run. A click
    // before that could come too early to interrupt anything.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const peers::HGRequest& r : peer->requests())
            if (r.ordinal == kPublishersOrdinal)
                return true;
        return false;
    }));
    wizard.cancelButton()->click();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    // Checked right after the click, with no waiting in between, so the click itself must have
    // waited for the thread.
    EXPECT_FALSE(page->threadRunning()) << "Cancel returns once the thread has ended";
    // Gives anything the ended run had queued the chance to arrive, so a box shown late would
    // still be found.
    QCoreApplication::processEvents();
    EXPECT_TRUE(takeShownBoxes().isEmpty()) << "a cancelled run is no failure to show";
}

// ---- plug-ins ------------------------------------------------------------------------

// Three plug-ins, the second one's host missing; installs recorded.
class FakeInstaller : public WizardPluginInstaller {
  public:
    // Lives in the fixture and not in the installer, because the installer is handed over with its
    // ownership while the test reads the log afterwards.
    struct Log {
        std::vector<std::vector<std::string>> installs; // "name -> folder"
        std::vector<std::string> failures;
    };
    // Takes its own copy of the plug-ins but refers to the log, which therefore has to outlive it.
    FakeInstaller(std::vector<PluginHostRecord> plugins, Log& log)
        : mPlugins(std::move(plugins)), mLog(log) {}
    std::vector<PluginHostRecord> listPlugins() const override { return mPlugins; }
    // Adds one entry for a call and not for a plug-in, so the length of installs tells how often
    // the page called. The answer is the list of failures the test prepared, empty when everything
    // is to succeed.
    std::vector<std::string> install(const std::vector<PluginHostRecord>& records) override {
        std::vector<std::string> call;
        for (const PluginHostRecord& r : records)
            call.push_back(r.name.str() + " -> " + r.targetFolder.path().str());
        mLog.installs.push_back(call);
        return mLog.failures;
    }

  private:
    std::vector<PluginHostRecord> mPlugins;
    Log& mLog;
};

class WizardPluginsPage : public dialogtest::ScratchSettings {
  protected:
    // The folders are really created because the page looks at whether a host's folder exists.
    // "chosen" belongs to no host and serves as the answer to the folder question.
    void SetUp() override {
        ScratchSettings::SetUp();
        for (const char* name : {"hostA", "hostC", "chosen"})
            ::mkdir((m_root + "/" + name).c_str(), 0700);
        plugins = {{"Layout A", UFileSpecCore(ustring(m_root + "/hostA")), "TessarinA", false},
                   {"Layout B", UFileSpecCore(), "TessarinB", false},
                   {"Layout C", UFileSpecCore(ustring(m_root + "/hostC")), "TessarinC", false}};
        // The maker reads plugins and log when it is called, so a test may change both after
        // SetUp() and the next installer follows.
        previous = setWizardPluginInstallerMaker(
            [this] { return std::make_unique<FakeInstaller>(plugins, log); });
    }
    void TearDown() override {
        // The maker refers to this fixture, so it must not stay installed after the test.
        setWizardPluginInstallerMaker(previous);
        ScratchSettings::TearDown();
    }
    std::vector<PluginHostRecord> plugins;
    FakeInstaller::Log log;
    WizardPluginInstallerMaker previous;
};

TEST_F(WizardPluginsPage, RowsShowEachHostsFolder) {
    SetupWizard wizard;
    // Declared after the wizard it is given to, so it is destroyed first.
    PluginsWizardPage page(&wizard);
    EXPECT_EQ(page.title().str(), "Tessarin Plugins");
    ASSERT_EQ(page.plugins().size(), 3u);
    // A host whose folder was found starts ticked. One without a folder starts unticked and shows
    // a hint in place of the path.
    const std::vector<std::tuple<QString, QString, bool>> rows = {
        {"Layout A", QString::fromStdString(m_root + "/hostA"), true},
        {"Layout B", wizardText("Not found, choose a location to install."), false},
        {"Layout C", QString::fromStdString(m_root + "/hostC"), true}};
    for (int i = 0; i < 3; ++i) {
        const auto& [host, path, checked] = rows[size_t(i)];
        EXPECT_EQ(page.checkBox(i)->text(), host);
        EXPECT_EQ(page.checkBox(i)->isChecked(), checked) << i;
        EXPECT_EQ(page.pathLabel(i)->text(), path);
        EXPECT_EQ(page.pathLabel(i)->toolTip(), path);
        EXPECT_EQ(page.browseButton(i)->text(), wizardText("Browse..."));
    }
}

TEST_F(WizardPluginsPage, ATickedPluginNeedsAFolderAndInstallsAreShown) {
    // act stands for what the user does on the page before Finish. The remaining fields are the
    // answer to folder questions and what must have been installed and shown.
    struct Case {
        const char* what;
        std::function<void(PluginsWizardPage&)> act;
        // The answer is a name below m_root; the loop adds the folder in front of it.
        const char* folderAnswer; // for every folder question; nullptr: cancelled
        std::vector<std::vector<std::string>> installs;
        std::vector<std::string> failures;
        QStringList shown;
    };
    // Here c is the folder of the third host, which is why the loop below calls its case k.
    const std::string a = m_root + "/hostA", c = m_root + "/hostC", chosen = m_root + "/chosen";
    const QString done = wizardText("The plug-ins were installed.");
    // A plug-in without a folder drops out while the others are still installed, both when the
    // question follows the tick and when a folder has vanished by Finish. In the fourth case
    // nothing is ticked, so the installer is not called and no box appears.
    const std::vector<Case> cases = {
        {"as found",
         [](PluginsWizardPage&) {},
         nullptr,
         {{"TessarinA -> " + a, "TessarinC -> " + c}},
         {},
         {done}},
        {"the missing host ticked, no folder chosen",
         [](PluginsWizardPage& p) { p.checkBox(1)->click(); },
         nullptr,
         {{"TessarinA -> " + a, "TessarinC -> " + c}},
         {},
         {done}},
        {"the missing host ticked, a folder chosen",
         [](PluginsWizardPage& p) { p.checkBox(1)->click(); },
         "chosen",
         {{"TessarinA -> " + a, "TessarinB -> " + chosen, "TessarinC -> " + c}},
         {},
         {done}},
        {"nothing ticked",
         [](PluginsWizardPage& p) {
             p.checkBox(0)->click();
             p.checkBox(2)->click();
         },
         nullptr,
         {},
         {},
         {}},
        {"a folder gone before Finish, none chosen",
         [this](PluginsWizardPage&) { ::rmdir((m_root + "/hostC").c_str()); },
         nullptr,
         {{"TessarinA -> " + a}},
         {},
         {done}},
        {"the installer's failures",
         [](PluginsWizardPage&) {},
         nullptr,
         {{"TessarinA -> " + a, "TessarinC -> " + c}},
         {"TessarinC: needs administrator rights: " + c},
         {wizardText("Some plug-ins could not be installed.") +
          "\nTessarinC: needs "
          "administrator rights: " +
          QString::fromStdString(c)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ::mkdir(c.c_str(), 0700);
        // Assigned in place, since installers refer to this very object. The prepared failures are
        // set after it because the assignment empties them.
        log = {};
        log.failures = k.failures;
        QStringList asked, shown;
        // Answers the folder question. An empty list is what a cancelled dialog returns.
        dialogtest::FileDialogAnswers files([&](const FileDialogRequest& request) {
            asked << request.caption;
            return k.folderAnswer
                       ? QStringList{QString::fromStdString(m_root + "/" + k.folderAnswer)}
                       : QStringList();
        });
        // Collects the texts of the message boxes and closes them with Ok, so the wizard can go
        // on.
        dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
            shown << box.text();
            return int(QMessageBox::Ok);
        });
        SetupWizard wizard;
        auto* page = new PluginsWizardPage(&wizard);
        wizard.addPage(page);
        ASSERT_TRUE(wizard.showPage(0));
        k.act(*page);
        // Holds for the cases without a click as well: they give no folder, and the missing host
        // starts unticked.
        EXPECT_EQ(page->checkBox(1)->isChecked(), k.folderAnswer != nullptr)
            << "a ticked plug-in without a folder is unticked";
        wizard.nextPage();
        // The wizard ends as accepted even when some installations failed; the failures are told
        // in the box alone.
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        // Compares calls as well as contents: an empty list means that there was no call, not a
        // call without records.
        EXPECT_EQ(log.installs, k.installs);
        EXPECT_EQ(shown, k.shown);
    }
}

TEST_F(WizardPluginsPage, AnEmptyCatalogueLeavesThePageOut) {
    // Takes the place of showing the wizard: it presses Next once and hands back the result, so
    // installPlugins() returns without a person.
    const SetupWizardRunner previousRunner = setSetupWizardRunner([](SetupWizard& wizard) {
        wizard.nextPage();
        return wizard.result();
    });
    QStringList shown;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        shown << box.text();
        return int(QMessageBox::Ok);
    });
    EXPECT_TRUE(SetupWizard::installPlugins());
    // First shows that this runner does lead to an installation, so the empty log further down is
    // due to the missing plug-ins.
    EXPECT_EQ(log.installs.size(), 1u) << "the default page installs through the installer";
    // The maker reads this member at the next call, so the installer made then lists nothing.
    plugins.clear();
    log = {};
    EXPECT_TRUE(SetupWizard::installPlugins());
    EXPECT_TRUE(log.installs.empty());
    // Put back by hand, because this fixture's TearDown() restores the installer maker but not the
    // runner.
    setSetupWizardRunner(previousRunner);
}

// ---- whole runs --------------------------------------------------------------------------

std::string fileBytes(const std::string& path) {
    // Binary mode keeps the bytes as they are, so two readings can be compared exactly. A file
    // that cannot be opened gives a marker instead of an empty text.
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
}

// The wizard run through its entry points by a person's steps: the region
// chosen, a database made or chosen, the choices made in the content and
// selection windows, the synchronisation and the plug-ins.
class WizardRuns : public WizardPeerPages {
  protected:
    // Builds on the base fixture, which has already saved SYNCURL and IMAGEURL and pointed them at
    // the peer. What is added here is saved separately and undone first.
    void SetUp() override {
        WizardPeerPages::SetUp();
        // Saved before the lines below give the regional settings the peer's addresses.
        for (const char* key : {"SYNCURL_AU", "IMAGEURL_AU", "DEFAULT_REGION"})
            savedRegional.emplace_back(key, getConfigValue(key));
        // Only the chosen region's addresses lead to the service.
        setConfigValue("SYNCURL", "http://127.0.0.1:1/hg");
        setConfigValue("IMAGEURL", "http://127.0.0.1:1/images/");
        setConfigValue("SYNCURL_AU", ustring(peer->syncURL()));
        setConfigValue("IMAGEURL_AU", ustring(peer->imageURL()));
        setConfigValue("DEFAULT_REGION", "");
        // The base class has set this variable already, so the value saved here is the base's.
        // TearDown() therefore restores in two steps, first to that value and then to the one
        // before the test.
        const char* old = std::getenv("TS_APPDATA_DIR");
        savedAppData = old ? old : "";
        ::setenv("TS_APPDATA_DIR", (m_root + "/appdata").c_str(), 1);
        fs::create_directories(m_root + "/appdata");
        previousRunner = setSetupWizardRunner(nullptr);
        previousInstaller = setWizardPluginInstallerMaker([this] {
            // An installer with one host whose folder exists and one without a folder. The first
            // starts ticked and the second does not, so a run that goes straight through installs
            // TessarinA alone.
            struct Double : WizardPluginInstaller {
                explicit Double(std::vector<std::string>& log) : log(log) {}
                std::vector<PluginHostRecord> listPlugins() const override {
                    return {{"Layout A", UFileSpecCore(ustring(::getenv("TS_APPDATA_DIR"))),
                             "TessarinA", false},
                            {"Layout B", UFileSpecCore(), "TessarinB", false}};
                }
                std::vector<std::string> install(const std::vector<PluginHostRecord>& r) override {
                    // Notes the names in the fixture's list, which is still there when the wizard
                    // and its installer are gone.
                    for (const PluginHostRecord& record : r)
                        log.push_back(record.name.str());
                    return {};
                }
                std::vector<std::string>& log;
            };
            return std::make_unique<Double>(installed);
        });
        previousDialogRunner = setCreateDatabaseDialogRunner(nullptr);
    }
    // Undoes this class's settings before the base class undoes its own, the reverse of SetUp().
    void TearDown() override {
        setCreateDatabaseDialogRunner(previousDialogRunner);
        setWizardPluginInstallerMaker(previousInstaller);
        setSetupWizardRunner(previousRunner);
        for (const auto& [key, value] : savedRegional)
            setConfigValue(key, value);
        savedAppData.empty() ? ::unsetenv("TS_APPDATA_DIR")
                             : ::setenv("TS_APPDATA_DIR", savedAppData.c_str(), 1);
        WizardPeerPages::TearDown();
    }

    // The region page: the location chosen, Next.
    static void chooseRegion(SetupWizard& wizard, const char* location) {
        // The cast gives null on another page, so a run that has gone astray ends here with a
        // failure instead of a crash.
        auto* page = qobject_cast<RegionWizardPage*>(wizard.page(wizard.currentIndex()));
        ASSERT_NE(page, nullptr);
        page->regionBox()->setCurrentIndex(page->regionBox()->findText(location));
        wizard.nextButton()->click();
    }
    // The new-database dialog answered with each user name and password in
    // turn (the dialog stays open after a refusal), the new file at path.
    void answerCreateDialog(std::vector<std::pair<const char*, const char*>> attempts,
                            const std::string& path) {
        // The attempts are captured by value, because the runner is called long after this
        // function has returned.
        setCreateDatabaseDialogRunner([attempts](TSCreateDatabaseDialog& dialog) {
            for (const auto& [user, password] : attempts) {
                dialog.findChild<QLineEdit*>("username")->setText(user);
                dialog.findChild<QLineEdit*>("password")->setText(password);
                // Setting an edit's text in code does not emit textEdited, so the slot a typing
                // user would trigger is called by hand.
                dialog.on_textEdited(QString());
                // A refused attempt leaves the dialog open and its result short of Accepted, so
                // the loop goes on to the next pair. When none is accepted, the caller receives
                // that last result.
                dialog.accept_create();
                if (dialog.result() == QDialog::Accepted)
                    break;
            }
            return dialog.result();
        });
        // The file question comes from another dialog; the test's answer to it reads this member.
        savePath = path;
    }
    // The database page's button of that text.
    static void clickDatabaseButton(SetupWizard& wizard, const char* text) {
        // Searches the current page alone and compares with the localised text. The return ends
        // the search at the first match, and a missing button is reported after the loop.
        for (QPushButton* button : wizard.page(wizard.currentIndex())->findChildren<QPushButton*>())
            if (button->text() == wizardText(text))
                return button->click();
        ADD_FAILURE() << "no button " << text;
    }
    // Pages are told apart by their titles. The result is false if the title has not appeared in
    // time.
    static bool waitForPage(SetupWizard& wizard, const QString& title) {
        return testsupport::waitUntil([&] { return wizard.titleText() == title; });
    }
    // On the publishers page: GB whole, DE's publications 1002 and 1006.
    static void chooseSelectedScenario(SetupWizard& wizard) {
        auto* page = qobject_cast<SelectPublisherWizardPage*>(wizard.page(wizard.currentIndex()));
        ASSERT_NE(page, nullptr);
        // Next becomes enabled when the country list has arrived, and the rows to select exist
        // from then on.
        ASSERT_TRUE(testsupport::waitUntil([&] { return wizard.nextButton()->isEnabled(); }));
        TSDatabaseContentWindow* window = page->contentWindow();
        // Selects a country by its displayed name. The radio buttons clicked afterwards apply to
        // the row selected last.
        const auto select = [window](const char* name) {
            QAbstractItemModel* model = window->tableView()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->data(model->index(row, 0)).toString() == name)
                    window->tableView()->selectRow(row);
        };
        select("United Kingdom");
        window->findChild<QRadioButton*>("allRadioButton")->click();
        select("Deutschland");
        window->findChild<QRadioButton*>("selectedRadioButton")->click();
        TSSelectedPublicationsWindow* dialog = nullptr;
        // The selection window does not have to be there when the click returns, so it is looked
        // for until it is visible.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            dialog = window->window()->findChild<TSSelectedPublicationsWindow*>();
            return dialog != nullptr && dialog->isVisible();
        }));
        TSPublicationsTableModel* model = dialog->model();
        // Writes both values, ticked and unticked, so the outcome does not depend on what was
        // included before. The record is asked for its number because a row's place follows the
        // sorting.
        for (int row = 0; row < model->rowCount(); ++row) {
            const DBID id = model->recordAt(row)->publicationID;
            model->setData(model->index(row, 2),
                           id == 1002 || id == 1006 ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole);
        }
        // The model's changes are passed on through the event queue and have to be handled before
        // the window is accepted.
        QCoreApplication::processEvents();
        dialog->accept();
        // Waits until the content window holds the new choice for DE, so that a caller's next
        // click finds it in place.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (const DBCountry& country : window->countries())
                if (country.code == ustring("DE"))
                    return country.choice == ustring("SELECTED");
            return false;
        }));
    }

    // Written by the installer double; the names appear in the order of installation.
    std::vector<std::string> installed;
    // The path answerCreateDialog() was given, for the test's file dialog answer to return.
    std::string savePath;
    QStringList shown;

  private:
    std::vector<std::pair<ustring, ustring>> savedRegional;
    std::string savedAppData;
    SetupWizardRunner previousRunner;
    WizardPluginInstallerMaker previousInstaller;
    CreateDatabaseDialogRunner previousDialogRunner;
};

// The first start on an X display, as a person goes through it.
class XvfbWizardFirstStart : public WizardRuns {};

TEST_F(XvfbWizardFirstStart, MakesTheDatabaseOfTheChosenRegion) {
    // Starts without a database in the preferences, as a first start does.
    TSPreferences::instance().resetDatabaseSettings();
    const std::string made = m_root + "/db/first.tsdb";
    // The first attempt lacks the country and the second has a wrong password. Both are refused,
    // and the third makes the database, hence the two login messages expected below.
    answerCreateDialog(
        {{"sample", "s3cret pass"}, {"sample GB", "wrong"}, {"sample GB", "s3cret pass"}}, made);
    dialogtest::FileDialogAnswers files(
        [&](const FileDialogRequest&) { return QStringList{QString::fromStdString(savePath)}; });
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        shown << box.windowTitle() + ": " + box.text();
        return int(QMessageBox::Ok);
    });
    std::vector<QString> visited;
    // Plays the person's part while the entry point is running. The result it returns is what the
    // entry point goes by.
    setSetupWizardRunner([&](SetupWizard& wizard) {
        wizard.show();
        EXPECT_TRUE(testsupport::waitUntilExposed(&wizard));
        visited.push_back(wizard.titleText());
        chooseRegion(wizard, "Australia - N.Z.");
        // Next on the region page has to replace the general address with the one of the chosen
        // region.
        EXPECT_EQ(getConfigValue("SYNCURL").str(), peer->syncURL());
        visited.push_back(wizard.titleText());
        clickDatabaseButton(wizard, "Create New Database...");
        EXPECT_TRUE(waitForPage(wizard, wizardText("Publishers")));
        visited.push_back(wizard.titleText());
        chooseSelectedScenario(wizard);
        wizard.nextButton()->click();
        EXPECT_TRUE(waitForPage(wizard, wizardText("Database Synchronisation")));
        visited.push_back(wizard.titleText());
        auto* sync = qobject_cast<SyncDatabaseWizardPage*>(wizard.page(wizard.currentIndex()));
        EXPECT_TRUE(sync != nullptr && waitUntilEnded(*sync));
        EXPECT_EQ(sync->state(), SyncDatabaseWizardPage::State::Finished);
        EXPECT_EQ(sync->progressBar()->value(), 100);
        EXPECT_EQ(sync->commentaryLabel()->text(), databaseText("Database is up to date"));
        // The plug-ins page still follows here, so this click leads on; the button reads Finish on
        // that page.
        wizard.nextButton()->click();
        visited.push_back(wizard.titleText());
        EXPECT_EQ(wizard.nextButton()->text(), wizardText("Finish"));
        wizard.nextButton()->click();
        return wizard.result();
    });

    EXPECT_TRUE(SetupWizard::runInitialSetup(true, true, true));
    EXPECT_FALSE(SetupWizard::isRunning());
    // Titles in the order seen: each page is recorded on arrival, so a page left out or shown
    // twice would make the lists differ.
    EXPECT_EQ(visited, (std::vector<QString>{wizardText("Region"), wizardText("Database"),
                                             wizardText("Publishers"),
                                             wizardText("Database Synchronisation"),
                                             wizardText("Tessarin Plugins")}));
    EXPECT_EQ(shown, (QStringList{"Login Failed: User name and/or password unknown.",
                                  "Login Failed: User name and/or password unknown.",
                                  "Tessarin Plugins: The plug-ins were installed."}));
    // The host without a folder was never ticked, so it was neither asked about nor installed.
    EXPECT_EQ(installed, std::vector<std::string>{"TessarinA"});
    EXPECT_EQ(getConfigValue("DEFAULT_REGION").str(), "AU");
    EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), made);
    // This database was made by the wizard and not by makeDatabase(), so the path is set by hand
    // for the comparison.
    database = made;
    expectScenarioTables("selected");
}

// Cancel on each page of each entry point, before a synchronisation was
// published: the database preferences and the earlier database as they
// were, nothing at a path chosen for a new one, the synchronisation's
// thread ended, the entry point false.
TEST_F(WizardRuns, CancelOnAnyPageLeavesEverythingAsItWas) {
    // The ways into the wizard, which begin at different pages: the first start at the region, a
    // change of database at the database page and a change of content at the publishers.
    enum Entry { FirstStart, ChangeDatabase, ChangeContent };
    struct Case {
        Entry entry;
        const char* cancelOn;
        bool makeNew; // on the database page: a new database, else Browse
    };
    // makeNew matters once the run passes the database page. A cancelled synchronisation is tried
    // with a new database and with the earlier one, since the first must leave no file and the
    // second no change.
    const std::vector<Case> cases = {
        {FirstStart, "Region", false},
        {FirstStart, "Database", false},
        {FirstStart, "Publishers", true},
        {FirstStart, "Database Synchronisation", true},
        {ChangeDatabase, "Database", false},
        {ChangeDatabase, "Publishers", true},
        {ChangeDatabase, "Database Synchronisation", true},
        {ChangeDatabase, "Database Synchronisation", false},
        {ChangeContent, "Publishers", false},
        {ChangeContent, "Database Synchronisation", false},
    };
    constexpr int kPublishers = 8;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(index) + " cancel on " + c.cancelOn);
        // makeDatabase() needs the peer, which can be reached through this region's addresses
        // only. For a first start the region is cleared again right afterwards.
        setConfigValue("DEFAULT_REGION", "AU");
        makeDatabase("earlier" + std::to_string(index), "selected");
        if (c.entry == FirstStart)
            setConfigValue("DEFAULT_REGION", "");
        const std::string earlier = database;
        // Taken after the preparation and before the wizard, so any byte the wizard changes will
        // show.
        const std::string before = fileBytes(earlier);
        const std::string chosen = m_root + "/db/new" + std::to_string(index) + ".tsdb";
        ++index;
        answerCreateDialog({{"sample GB", "s3cret pass"}}, chosen);
        // A question for a file to save gets the new path, any other the earlier database, so one
        // handler serves both buttons of the database page.
        dialogtest::FileDialogAnswers files([&](const FileDialogRequest& request) {
            return QStringList{QString::fromStdString(
                request.kind == FileDialogRequest::SaveFile ? chosen : earlier)};
        });
        dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
            shown << box.text();
            return int(QMessageBox::Ok);
        });
        peer->clearHooks();
        // Set after makeDatabase(), and long enough for Cancel to find the synchronisation still
        // waiting for this reply.
        peer->setHook(kPublishers, 0, peers::HGHook::Stall, "3000");
        bool threadEnded = false;
        // Walks forward page by page until the title to cancel on appears, then presses Cancel
        // there and reports whether the thread had ended.
        setSetupWizardRunner([&](SetupWizard& wizard) {
            const QString stop = wizardText(c.cancelOn);
            // The limit of six steps ends the walk when a page does not move on. The title check
            // after the loop then fails instead of the test hanging.
            for (int step = 0; step < 6 && wizard.titleText() != stop; ++step) {
                const QString title = wizard.titleText();
                if (title == wizardText("Region"))
                    chooseRegion(wizard, "Australia - N.Z.");
                else if (title == wizardText("Database"))
                    clickDatabaseButton(wizard, c.makeNew ? "Create New Database..."
                                                          : "Browse for a Database...");
                else if (title == wizardText("Publishers")) {
                    // Next cannot be clicked before the country list has arrived.
                    testsupport::waitUntil([&] { return wizard.nextButton()->isEnabled(); });
                    wizard.nextButton()->click();
                }
                // Waits for the title to change, so the same page is not handled a second time
                // while the next one is being opened.
                testsupport::waitUntil([&] { return wizard.titleText() != title; });
            }
            EXPECT_EQ(wizard.titleText(), stop);
            // Null on any page but the synchronisation, and the checks below use it to tell the
            // two apart.
            auto* sync = qobject_cast<SyncDatabaseWizardPage*>(wizard.page(wizard.currentIndex()));
            // On the synchronisation page the request must have reached the peer first, so that
            // Cancel meets a running thread. On the publishers page the list is awaited, so Cancel
            // comes after the reading.
            if (sync != nullptr)
                EXPECT_TRUE(testsupport::waitUntil([&] {
                    for (const peers::HGRequest& r : peer->requests())
                        if (r.ordinal == kPublishers)
                            return true;
                    return false;
                }));
            else if (wizard.titleText() == wizardText("Publishers"))
                testsupport::waitUntil([&] { return wizard.nextButton()->isEnabled(); });
            wizard.cancelButton()->click();
            // Noted inside the runner, while the page still exists. Without a synchronisation page
            // there is no thread to wait for.
            threadEnded = sync == nullptr || !sync->threadRunning();
            return wizard.result();
        });
        // Starts as true, so the expectation below holds only if the entry point itself answered
        // false.
        bool result = true;
        switch (c.entry) {
        case FirstStart:
            result = SetupWizard::runInitialSetup(true, true, false);
            break;
        case ChangeDatabase:
            result = SetupWizard::changeDatabase();
            break;
        case ChangeContent:
            result = SetupWizard::changeDatabaseContent();
            break;
        }
        EXPECT_FALSE(result);
        EXPECT_TRUE(threadEnded) << "Cancel returns after the thread has ended";
        // The file chosen for the new database must not have become the preferred one, even when
        // it was already made and filled in part.
        EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), earlier);
        EXPECT_EQ(TSPreferences::read("mysql_host").str(), "");
        // Compared inside EXPECT_TRUE, so a difference prints the message and not the bytes of two
        // databases.
        EXPECT_TRUE(fileBytes(earlier) == before) << "the earlier database changed";
        std::vector<std::string> left;
        // Looks for names that begin with "new", which finds the chosen file and also any file
        // beside it whose name starts the same way. The earlier databases of previous cases may
        // stay.
        for (const fs::directory_entry& entry : fs::directory_iterator(m_root + "/db"))
            if (entry.path().filename().string().rfind("new", 0) == 0)
                left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << "nothing stays at the chosen path";
        EXPECT_TRUE(shown.isEmpty()) << shown.join("; ").toStdString();
        // The member outlives the case, so it is emptied for the next one.
        shown.clear();
    }
}
} // namespace
} // namespace wizard_sync_pages_test
