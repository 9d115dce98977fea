// The setup wizard's frame (page stacks, navigation, Cancel), its region
// page, database page and new-database dialog.
#include "app/ConfigFile.h"
#include "app/DocumentFactory.h"
#include "app/TSApplication.h"
#include "app/TSApplicationCmdLine.h"
#include "dialog_test_support.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/WizardForms.h"
#include "setupWizard/WizardPages.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/TSDBAccess.h"
#include "utils/file/LockFile.h"
#include "utils/file/ResourceFolders.h"
#include "utils/string/UstringQt.h"
#include "widgets/CustomWidgetLoader.h"

#include <boost/thread/exceptions.hpp>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using K = WizardPageKind;

// Gives "<missing>" for a file that cannot be opened, so a comparison fails with a readable text.
// An empty file gives an empty string, because inserting nothing marks text as failed and not in.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string("<missing>");
}

// lstat looks at the entry itself and follows no link, so even a link that leads nowhere counts as
// existing.
bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A page that records what the frame asks of it.
class ScriptedPage : public TSWizardPage {
  public:
    // The log belongs to the test and is shared by its pages, so one list shows the order of calls
    // across all of them. It has to outlive the pages.
    ScriptedPage(const char* name, std::vector<std::string>& log)
        : TSWizardPage(nullptr), mName(name), mLog(log) {}
    ustring title() const override { return ustring(mName); }
    bool enterPage() override {
        mLog.push_back(std::string("enter ") + mName);
        return enters;
    }
    void cancelPage() override { mLog.push_back(std::string("cancel ") + mName); }
    bool validatePage() override {
        mLog.push_back(std::string("validate ") + mName);
        return validates;
    }
    // Counted from the current page: 1 is the following page, and 2 skips one.
    int nextPageOffset() const override { return offset; }

    // Tests change these flags while the wizard is open, to make the same page refuse once and
    // agree the next time.
    bool enters = true;
    bool validates = true;
    int offset = 1;

  private:
    const char* mName;
    std::vector<std::string>& mLog;
};

// The preferences that name a database, either by file or by server. The fixture saves and
// restores exactly these, so a test that changes another key has to put it back itself.
const char* const kWizardDatabaseKeys[] = {"DatabaseSpec", "mysql_host",     "mysql_port",
                                           "mysql_user",   "mysql_password", "mysql_db"};

// Preferences, settings, answerers and page makers put back after each test.
class WizardFrame : public dialogtest::ScratchSettings {
  protected:
    void SetUp() override {
        ScratchSettings::SetUp();
        for (const char* key : kWizardDatabaseKeys)
            saved[key] = TSPreferences::read(key);
        // Setting a maker returns the one before it, so a single call both clears the slot and
        // saves what was there. The runner and the hooks below work the same way.
        for (K kind : {K::Region, K::Database, K::Publishers, K::Synchronisation, K::Plugins})
            savedMakers[kind] = setWizardPageMaker(kind, nullptr);
        savedRunner = setSetupWizardRunner(nullptr);
        savedHooks = setSetupWizardHooks({});
    }
    // Undoes SetUp in reverse, with the scratch settings last, so that the preferences are written
    // back while those are still in place.
    void TearDown() override {
        setSetupWizardHooks(savedHooks);
        setSetupWizardRunner(savedRunner);
        for (auto& [kind, maker] : savedMakers)
            setWizardPageMaker(kind, maker);
        // These four are simply cleared, since SetUp keeps no earlier value of them.
        setWizardUserCheck(nullptr);
        setWizardDatabaseMaker(nullptr);
        setCreateDatabaseDialogRunner(nullptr);
        setRegionStore(nullptr);
        for (const auto& [key, value] : saved)
            TSPreferences::instance().setValue(ustring(key.c_str()), value);
        ScratchSettings::TearDown();
    }
    // Every kind made as a scripted page named after its title.
    void scriptAllPages() {
        const std::map<K, const char*> names = {{K::Region, "Region"},
                                                {K::Database, "Database"},
                                                {K::Publishers, "Publishers"},
                                                {K::Synchronisation, "Sync"},
                                                {K::Plugins, "Plugins"}};
        for (const auto& [kind, name] : names)
            setWizardPageMaker(kind, [this, name = name](SetupWizard&, const UFileSpecCore&) {
                // The init-capture copies the pointer to a string literal, which lasts as long as
                // the program. The page writes into the fixture's log, so the makers have to be
                // replaced before the fixture goes, as TearDown does.
                return new ScriptedPage(name, log);
            });
    }
    std::map<std::string, ustring> saved;
    std::map<K, WizardPageMaker> savedMakers;
    SetupWizardRunner savedRunner;
    SetupWizardHooks savedHooks;
    std::vector<std::string> log;
};

// The order of pages is fixed and the flags only decide which appear. Database comes with
// firstRun, region or database; content brings Publishers and Synchronisation together; plugins
// adds the last page. Region needs include as well as firstRun or region: a first run without
// include starts at Database, and include alone adds nothing.
TEST(WizardPageStacks, EachEntryPointListsItsPages) {
    struct Case {
        // Names the row in the failure message, as the flags alone would be hard to tell apart.
        const char* what;
        bool firstRun, region, database, content, plugins, include;
        std::vector<K> pages;
    };
    const std::vector<Case> cases = {
        {"change database",
         false,
         false,
         true,
         true,
         false,
         false,
         {K::Database, K::Publishers, K::Synchronisation}},
        {"change content",
         false,
         false,
         false,
         true,
         false,
         false,
         {K::Publishers, K::Synchronisation}},
        {"install plug-ins", false, false, false, false, true, false, {K::Plugins}},
        {"new installation, no include",
         true,
         false,
         false,
         true,
         true,
         false,
         {K::Database, K::Publishers, K::Synchronisation, K::Plugins}},
        {"region missing, include present",
         false,
         true,
         false,
         true,
         true,
         true,
         {K::Region, K::Database, K::Publishers, K::Synchronisation, K::Plugins}},
        {"new installation with include",
         true,
         false,
         false,
         true,
         true,
         true,
         {K::Region, K::Database, K::Publishers, K::Synchronisation, K::Plugins}},
        {"database missing only",
         false,
         false,
         true,
         true,
         false,
         false,
         {K::Database, K::Publishers, K::Synchronisation}},
        {"include ignored without first run or region",
         false,
         false,
         false,
         true,
         false,
         true,
         {K::Publishers, K::Synchronisation}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            wizardPageKinds(c.firstRun, c.region, c.database, c.content, c.plugins, c.include),
            c.pages)
            << c.what;
}

TEST_F(WizardFrame, EntryPointsRunTheStackAndHoldOffSynchronisation) {
    scriptAllPages();
    // Replaces the scripted plug-ins page with a maker that returns no page, which is how an empty
    // catalogue looks to the wizard.
    setWizardPageMaker(K::Plugins, [](SetupWizard&, const UFileSpecCore&) { return nullptr; });
    int runs = 0;
    std::vector<QString> titles;
    bool runningInside = false;
    // Runs in place of showing the wizard: it steps through all pages at once and returns the
    // result, so the entry point comes back without a user.
    setSetupWizardRunner([&](SetupWizard& wizard) {
        ++runs;
        runningInside = SetupWizard::isRunning();
        for (int i = 0; i < wizard.pageCount(); ++i)
            titles.push_back(toQString(wizard.page(i)->title()));
        EXPECT_EQ(wizard.titleText(), titles.front());
        // Stops on the last page, where the button reads "Finish". The one nextPage after the loop
        // then validates that page and closes the wizard.
        while (wizard.currentIndex() + 1 < wizard.pageCount())
            wizard.nextPage();
        EXPECT_EQ(wizard.nextButton()->text(), "Finish");
        wizard.nextPage();
        return wizard.result();
    });

    // An empty catalogue: no page, nothing shown, finished.
    EXPECT_TRUE(SetupWizard::installPlugins());
    EXPECT_EQ(runs, 0);

    EXPECT_TRUE(SetupWizard::changeDatabase());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(runningInside);
    // The running state covers only the time inside the entry point: it was true within the runner
    // and is false again once changeDatabase returns.
    EXPECT_FALSE(SetupWizard::isRunning());
    EXPECT_EQ(titles, (std::vector<QString>{"Database", "Publishers", "Sync"}));
    // A page is validated before the next one is entered. The first entry comes before any
    // validation, and the last page is validated by Finish with nothing entered after it.
    EXPECT_EQ(log,
              (std::vector<std::string>{"enter Database", "validate Database", "enter Publishers",
                                        "validate Publishers", "enter Sync", "validate Sync"}));
}

TEST_F(WizardFrame, AFirstPageThatCannotBeEnteredKeepsTheWizardShut) {
    setWizardPageMaker(K::Publishers, [this](SetupWizard&, const UFileSpecCore&) {
        auto* page = new ScriptedPage("Publishers", log);
        // The page exists but refuses to be entered, unlike the plug-ins maker above, which makes
        // none. That difference turns the entry point's answer from true to false.
        page->enters = false;
        return page;
    });
    setWizardPageMaker(K::Synchronisation, [this](SetupWizard&, const UFileSpecCore&) {
        return new ScriptedPage("Sync", log);
    });
    int runs = 0;
    setSetupWizardRunner([&](SetupWizard&) { return ++runs; });
    EXPECT_FALSE(SetupWizard::changeDatabaseContent());
    EXPECT_EQ(runs, 0);
    // After the refusal the wizard neither tries the synchronisation page nor cancels the one that
    // was refused.
    EXPECT_EQ(log, std::vector<std::string>{"enter Publishers"});
}

TEST_F(WizardFrame, NextFollowsValidationAndOffsets) {
    SetupWizard wizard;
    auto* first = new ScriptedPage("First", log);
    auto* second = new ScriptedPage("Second", log);
    auto* third = new ScriptedPage("Third", log);
    for (auto* page : {first, second, third})
        wizard.addPage(page);
    // Enters the first page, which puts "enter First" at the head of the log. Adding the pages
    // alone records nothing.
    ASSERT_TRUE(wizard.showPage(0));
    EXPECT_EQ(wizard.nextButton()->text(), "Next");

    first->validates = false;
    wizard.nextPage();
    EXPECT_EQ(wizard.currentIndex(), 0) << "a refused page stays";

    first->validates = true;
    // From index 0 the offset 2 leads to 0 + 2 = 2, so Second is passed over and never entered.
    first->offset = 2;
    wizard.nextPage();
    EXPECT_EQ(wizard.currentIndex(), 2) << "the offset skips a page";
    EXPECT_EQ(wizard.titleText(), "Third");
    EXPECT_EQ(wizard.nextButton()->text(), "Finish");

    wizard.nextPage();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // "validate First" stands twice, once for the refusal and once for the success. Second is
    // missing altogether, and staying on First did not enter it again.
    EXPECT_EQ(log, (std::vector<std::string>{"enter First", "validate First", "validate First",
                                             "enter Third", "validate Third"}));
}

TEST_F(WizardFrame, CancelPutsBackTheDatabasePreferencesAndRemovesMadeFiles) {
    const std::string earlier = m_root + "/earlier.tsdb";
    const std::string made = m_root + "/made.tsdb";
    std::ofstream(earlier) << "earlier";
    std::ofstream(made) << "made";
    TSPreferences& preferences = TSPreferences::instance();
    // Set before the wizard is made, because these are the values that Cancel has to bring back.
    preferences.setValue("DatabaseSpec", ustring(earlier));
    preferences.setValue("mysql_host", "");

    SetupWizard wizard;
    wizard.addPage(new ScriptedPage("Database", log));
    ASSERT_TRUE(wizard.showPage(0));
    // From here the test does what a database page would do: it clears the settings, names a new
    // file and a server, and reports the file as created.
    preferences.resetDatabaseSettings();
    preferences.setValue("DatabaseSpec", ustring(made));
    preferences.setValue("mysql_host", "db.example");
    // Only files reported in this way are removed by Cancel. The earlier database was never
    // reported and therefore keeps its content.
    wizard.noteCreatedFile(UFileSpecCore(ustring(made)));
    wizard.cancelButton()->click();

    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(log, (std::vector<std::string>{"enter Database", "cancel Database"}));
    EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), earlier);
    // The empty host has to come back as well: a value left from the cancelled choice would still
    // name a server beside the restored file.
    EXPECT_EQ(TSPreferences::read("mysql_host").str(), "");
    EXPECT_EQ(fileText(earlier), "earlier");
    EXPECT_FALSE(pathExists(made));
}

TEST_F(WizardFrame, RegionPageStoresEachLocationsCode) {
    std::vector<std::string> stored;
    bool storeWorks = true;
    // The flag is captured by reference, so the same store can be made to fail later in the test.
    setRegionStore([&](const ustring& code) {
        stored.push_back(code.str());
        return storeWorks;
    });
    SetupWizard wizard;
    auto* page = new RegionWizardPage(&wizard);
    wizard.addPage(page);
    // Several locations share a code, and the code need not resemble the place: Singapore is
    // stored as AU, and Japan and the Middle East as UK. These are eight of the fifteen entries in
    // the box.
    const std::map<QString, std::string> expected = {
        {"Australia - N.Z.", "AU"}, {"Singapore", "AU"},      {"Japan", "UK"},
        {"Middle East", "UK"},      {"Rest of Asia", "ASIA"}, {"Rest of America", "US"},
        {"Malaysia", "ASIA"},       {"South Africa", "ZA"}};
    EXPECT_EQ(page->regionBox()->currentIndex(), 0);
    EXPECT_EQ(page->regionBox()->count(), 15);
    for (const auto& [location, code] : expected) {
        const int index = page->regionBox()->findText(location);
        ASSERT_GE(index, 0) << location.toStdString();
        page->regionBox()->setCurrentIndex(index);
        // Cleared for each location, so the comparison below also shows that one validation stores
        // exactly one code.
        stored.clear();
        EXPECT_TRUE(page->validatePage());
        EXPECT_EQ(stored, std::vector<std::string>{code}) << location.toStdString();
    }

    // A store that fails is shown and the page stays.
    storeWorks = false;
    QStringList shown;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        shown << box.text();
        return int(QMessageBox::Ok);
    });
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(shown, QStringList{"The region could not be stored."});
}

// Without a store of its own the page writes the region into the roaming
// configuration copy, and this run reads it at once; a copy that cannot be
// written is shown and the page stays.
TEST_F(WizardFrame, RegionPageWritesTheRoamingConfiguration) {
    const std::string roaming = m_root + "/appdata";
    ASSERT_EQ(::mkdir(roaming.c_str(), 0755), 0);
    const char* previous = std::getenv("TS_APPDATA_DIR");
    // Copied before the variable is changed, since the text that getenv points to may not survive
    // a setenv.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TS_APPDATA_DIR", roaming.c_str(), 1);
    // Puts the environment back when the test ends, also when an ASSERT leaves it early. had tells
    // a variable that was not set from one that was set to nothing.
    struct Restore {
        bool had;
        std::string value;
        ~Restore() {
            if (had)
                ::setenv("TS_APPDATA_DIR", value.c_str(), 1);
            else
                ::unsetenv("TS_APPDATA_DIR");
            // Comes after the variable is restored, so the configuration is read from the earlier
            // place again and not from this test's folder.
            reloadConfiguration();
        }
    } restore{previous != nullptr, saved};
    // Drops the configuration read so far, so that lookups from here on use the new folder.
    reloadConfiguration();

    SetupWizard wizard;
    auto* page = new RegionWizardPage(&wizard);
    wizard.addPage(page);
    // An ASSERT inside the lambda leaves only the lambda, so after a location that is not found
    // the test goes on and reports the later checks too.
    const auto choose = [&](const char* location) {
        const int index = page->regionBox()->findText(location);
        ASSERT_GE(index, 0) << location;
        page->regionBox()->setCurrentIndex(index);
    };
    const std::string file = roaming + "/Tessarin_config.txt";
    choose("Germany, Austria and Switzerland");
    EXPECT_TRUE(page->validatePage());
    EXPECT_EQ(fileText(file), "DEFAULT_REGION\tDE\n");
    EXPECT_EQ(getConfigValue("DEFAULT_REGION").str(), "DE");
    choose("USA & Canada");
    EXPECT_TRUE(page->validatePage());
    // The second choice replaces the line of the first. Two lines here would mean that the page
    // appends.
    EXPECT_EQ(fileText(file), "DEFAULT_REGION\tUS\n");
    EXPECT_EQ(getConfigValue("DEFAULT_REGION").str(), "US");

    // A folder where the file belongs: nothing can be written.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
    // Forgets the "US" still held in memory. Only then can the empty value at the end show that
    // the failed write left no region behind.
    reloadConfiguration();
    QStringList shown;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        shown << box.text();
        return int(QMessageBox::Ok);
    });
    choose("South Africa");
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(shown, QStringList{"The region could not be stored."});
    EXPECT_EQ(getConfigValue("DEFAULT_REGION").str(), "");
    ::rmdir(file.c_str());
}

// The new-database dialog, loaded from its form.
class CreateDatabaseDialogTest : public WizardFrame {
  protected:
    void SetUp() override {
        WizardFrame::SetUp();
        dialog.reset(loadCreateDatabaseForm());
        ASSERT_TRUE(dialog);
        // The sync address given here turns up again in the user check and in the settings of the
        // finished dialog, which is how the tests see that it is passed on.
        dialog->setup("", "", "https://sync.example/q", "https://images.example/i");
        // Replaces the question to the server. The call is noted before the outcome is decided, so
        // a check that throws is recorded too. The password picks the outcome: "throw" raises an
        // error, "right" is accepted, and anything else is refused.
        setWizardUserCheck([this](const ServerConnectionSettings& settings,
                                  const ServiceCredentials& credentials) {
            asked.push_back(credentials.part1.str() + "|" + credentials.part2.str() + "|" +
                            credentials.password.str() + "|" + settings.syncURL.str());
            if (credentials.password.str() == "throw")
                throw std::runtime_error("server gone");
            return credentials.password.str() == "right";
        });
    }
    QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QPushButton* ok() {
        return dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    // QLineEdit emits textEdited only for input by the user and not for setText, so the slot that
    // updates the OK button is called by hand.
    void type(const char* user, const char* password) {
        field("username")->setText(user);
        field("password")->setText(password);
        dialog->on_textEdited(QString());
    }
    std::unique_ptr<TSCreateDatabaseDialog> dialog;
    std::vector<std::string> asked;
};

TEST_F(CreateDatabaseDialogTest, OkNeedsBothFieldsAndThePasswordIsHidden) {
    // The field begins with a single space and not empty, and that space must not count as a user
    // name: OK is off.
    EXPECT_EQ(field("username")->text(), " ");
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_EQ(field("password")->echoMode(), QLineEdit::Password);
    for (const auto& [user, password, enabled] :
         std::vector<std::tuple<const char*, const char*, bool>>{
             {"ann lee", "", false}, {"", "pw", false}, {"ann lee", "pw", true}}) {
        type(user, password);
        EXPECT_EQ(ok()->isEnabled(), enabled) << user << "/" << password;
    }
}

// A name is split at its blanks and must give exactly two parts. "ann" and "ann lee kim" are
// refused without asking the server, while "  ann   lee  " is sent as ann and lee. Only a pair
// that the server accepts goes on to the question where to save.
TEST_F(CreateDatabaseDialogTest, UserNamesAreTwoWordsCheckedWithTheServer) {
    QStringList shown, texts;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        shown << box.windowTitle();
        texts << box.text();
        return int(QMessageBox::Ok);
    });
    QStringList saveRequests;
    // Answers the save dialog with a file in the scratch folder and notes its caption, so the test
    // can count how often it was opened.
    dialogtest::FileDialogAnswers files([&](const FileDialogRequest& request) {
        saveRequests << request.caption;
        return QStringList{QString::fromStdString(m_root + "/new.tsdb")};
    });
    struct Case {
        const char* user;
        const char* password;
        std::vector<std::string> asked;
        bool accepted;
        const char* said; // the start of the box's text
    };
    const char* const unknown = "User name and/or password unknown.";
    const std::vector<Case> cases = {
        {"ann", "right", {}, false, unknown},
        {"ann lee kim", "right", {}, false, unknown},
        {"  ann   lee  ", "wrong", {"ann|lee|wrong|https://sync.example/q"}, false, unknown},
        // A server that cannot be asked is no verdict on the password.
        {"ann lee",
         "throw",
         {"ann|lee|throw|https://sync.example/q"},
         false,
         "An error occurred trying to communicate with the Corvalen servers.\nserver gone"},
        {" ann  lee ", "right", {"ann|lee|right|https://sync.example/q"}, true, ""},
    };
    for (const Case& c : cases) {
        asked.clear();
        shown.clear();
        texts.clear();
        // Wipes the result of the row before, so that Accepted can only come from the call below.
        dialog->setResult(0);
        type(c.user, c.password);
        dialog->accept_create();
        EXPECT_EQ(asked, c.asked) << c.user;
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted) << c.user;
        EXPECT_EQ(shown, c.accepted ? QStringList() : QStringList{"Login Failed"}) << c.user;
        EXPECT_EQ(texts, c.accepted ? QStringList() : QStringList{c.said}) << c.user;
    }
    // This list is not cleared between the rows. A single entry over all of them proves that the
    // refused ones never reached the save dialog.
    EXPECT_EQ(saveRequests, QStringList{"Save Database As"});
    EXPECT_EQ(dialog->databaseFile().path().str(), m_root + "/new.tsdb");
    EXPECT_EQ(dialog->credentials().part2.str(), "lee");
    EXPECT_EQ(dialog->settings().syncURL.str(), "https://sync.example/q")
        << "the database is made against the server the user was checked with";
}

TEST_F(CreateDatabaseDialogTest, ACancelledSaveDialogKeepsTheDialogOpen) {
    // An empty list is what a cancelled file dialog returns. The password "right" lets the user
    // check pass, so the cancel is the only thing that can stop the dialog.
    dialogtest::FileDialogAnswers files([&](const FileDialogRequest&) { return QStringList(); });
    type("ann lee", "right");
    dialog->accept_create();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // The dialog must be usable again after the cancel: OK is enabled and the busy state has
    // ended, so the user can try once more.
    EXPECT_TRUE(ok()->isEnabled());
    EXPECT_FALSE(dialog->busy());
}

// Making the database: beside the chosen file, renamed over it on success.
class NewDatabaseFile : public WizardFrame {
  protected:
    void SetUp() override {
        WizardFrame::SetUp();
        target = m_root + "/chosen.tsdb";
        // Replaces the real making of a database. It writes the file and its lock file before it
        // looks at outcome, so the failing outcomes leave something half done that the caller has
        // to clear away.
        setWizardDatabaseMaker([this](const TSDBSpec& spec, const ServerConnectionSettings&,
                                      const ServiceCredentials&) {
            madeAt.push_back(spec.path.path().str());
            std::ofstream(spec.path.path().str()) << "new database";
            std::ofstream(spec.path.path().str() + ".L"); // its lock file, as the maker leaves it
            if (outcome == "throw")
                throw std::runtime_error("commit failed");
            // boost::thread_interrupted is not derived from std::exception, so a handler for
            // std::exception does not catch it. The clean-up has to work for this way out as well.
            if (outcome == "interrupted")
                throw boost::thread_interrupted(); // the user cancelled the wait
            // "empty" reports failure by returning false, without an exception and so without a
            // message of its own.
            return outcome != "empty";
        });
    }
    // Lists the plain files directly in the scratch folder, sorted by name, so that a temporary,
    // backup or lock file left there shows up in the comparison.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const QString& name : QDir(QString::fromStdString(m_root)).entryList(QDir::Files))
            names.push_back(name.toStdString());
        return names;
    }
    std::string target;
    // Read by the maker each time it is called, so a test can change it between two creations.
    std::string outcome = "made";
    std::vector<std::string> madeAt;
};

TEST_F(NewDatabaseFile, OnlyACompleteDatabaseTakesTheChosenPlace) {
    struct Case {
        const char* outcome;
        bool lockHeld;
        bool replaced;
    };
    // Three rows fail while the database is being made. In the fourth the making succeeds, but
    // someone else holds the lock of the chosen file. Only the last may replace it.
    for (const Case& c : std::vector<Case>{{"throw", false, false},
                                           {"interrupted", false, false},
                                           {"empty", false, false},
                                           {"made", true, false},
                                           {"made", false, true}}) {
        // Written afresh for each row, so that no row sees what another one left in the file.
        std::ofstream(target, std::ios::trunc) << "earlier";
        outcome = c.outcome;
        madeAt.clear();
        std::unique_ptr<LockFile> other;
        if (c.lockHeld) {
            // Takes the lock that belongs to the chosen file, as another user of that database
            // would. The new database is made under a different name, so this lock stands in the
            // way only when it is to take the place.
            other = std::make_unique<LockFile>(UFileSpecCore(ustring(target + ".L")));
            ASSERT_TRUE(other->acquire());
        }
        ustring failure;
        if (std::string(c.outcome) == "interrupted") {
            // The interruption goes on to the caller, past the clean-up.
            EXPECT_THROW(createDatabaseBeside(UFileSpecCore(ustring(target)), {}, {}, failure),
                         boost::thread_interrupted);
            // The call ended in an exception and returned no message. One is filled in so that the
            // shared check below, where a row that replaced nothing must have a failure text,
            // holds here too.
            failure = "interrupted";
        } else {
            EXPECT_EQ(createDatabaseBeside(UFileSpecCore(ustring(target)), {}, {}, failure),
                      c.replaced)
                << c.outcome;
        }
        // Holds for the locked row too: the database is made in full there, and only then kept
        // from taking the chosen place.
        ASSERT_EQ(madeAt.size(), 1u);
        EXPECT_NE(madeAt[0], target) << "made beside the chosen file";
        EXPECT_EQ(fileText(target), c.replaced ? "new database" : "earlier") << c.outcome;
        EXPECT_EQ(failure.empty(), c.replaced) << c.outcome;
        if (c.lockHeld)
            EXPECT_TRUE(pathExists(target + ".L")) << "another holder's lock file stays";
        // The other holder's lock file may go only now. Before this it would appear among the
        // files that are left over.
        other.reset();
        // Neither the file made beside the chosen one nor its ".L" file may remain, whether the
        // row failed or succeeded.
        EXPECT_EQ(leftovers(), std::vector<std::string>{"chosen.tsdb"}) << c.outcome;
    }
}

TEST_F(NewDatabaseFile, DatabasePageMakesADatabaseOnlyAfterTheAcceptedDialog) {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.resetDatabaseSettings();
    preferences.setValue("DatabaseSpec", ustring(target)); // names a missing file
    SetupWizard wizard;
    auto* page = new DatabaseWizardPage(&wizard, UFileSpecCore());
    wizard.addPage(page);
    ASSERT_TRUE(wizard.showPage(0));
    EXPECT_EQ(page->databaseText(), "None Selected");
    // The named file does not exist, so the page shows "None Selected" and there is nothing to go
    // on with.
    EXPECT_FALSE(wizard.nextButton()->isEnabled());
    EXPECT_TRUE(madeAt.empty()) << "entering the page makes no database";
    EXPECT_FALSE(pathExists(target));

    // A refused dialog changes nothing.
    setCreateDatabaseDialogRunner([](TSCreateDatabaseDialog&) { return int(QDialog::Rejected); });
    page->on_create_clicked();
    EXPECT_TRUE(madeAt.empty());
    EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), target);

    // A failed creation is shown; file and preferences stay as they were.
    const std::string chosen = m_root + "/second.tsdb";
    std::ofstream(chosen) << "earlier";
    // Plays the user: it fills in both fields and accepts. The result is Accepted only once the
    // user check has passed and a file has been chosen, and both are answered by the functions set
    // below.
    setCreateDatabaseDialogRunner([&](TSCreateDatabaseDialog& dialog) {
        dialog.findChild<QLineEdit*>("username")->setText("ann lee");
        dialog.findChild<QLineEdit*>("password")->setText("right");
        dialog.accept_create();
        return dialog.result();
    });
    setWizardUserCheck(
        [](const ServerConnectionSettings&, const ServiceCredentials&) { return true; });
    dialogtest::FileDialogAnswers files(
        [&](const FileDialogRequest&) { return QStringList{QString::fromStdString(chosen)}; });
    QStringList shown;
    dialogtest::MessageBoxAnswers answers([&](QMessageBox& box) {
        shown << box.text();
        return int(QMessageBox::Ok);
    });
    outcome = "throw";
    page->on_create_clicked();
    ASSERT_EQ(madeAt.size(), 1u);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("commit failed")) << shown[0].toStdString();
    EXPECT_EQ(fileText(chosen), "earlier");
    // Still the name from the start of the test: a creation that fails must not leave the
    // preferences pointing to the file it could not make.
    EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), target);

    // A made database is named by the preferences and the page moves on.
    outcome = "made";
    page->on_create_clicked();
    EXPECT_EQ(fileText(chosen), "new database");
    EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), chosen);
    EXPECT_EQ(page->databaseText().toStdString(), chosen);
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
    EXPECT_EQ(page->nextPageOffset(), 1) << "a new database goes to the content page";

    // Cancel forgets it again: the preferences, and the earlier file is back.
    wizard.reject();
    EXPECT_EQ(TSPreferences::read("DatabaseSpec").str(), target);
    // The content can return only because the replaced file was kept somewhere while the wizard
    // was open.
    EXPECT_EQ(fileText(chosen), "earlier");
    // The kept copy is gone as well after Cancel, and the missing file that the preferences name
    // was never made.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"second.tsdb"});
}

TEST_F(WizardFrame, DatabasePageShowsAServerDatabase) {
    TSPreferences& preferences = TSPreferences::instance();
    preferences.resetDatabaseSettings();
    preferences.setValue("mysql_host", "db.example");
    preferences.setValue("mysql_user", "ann");
    preferences.setValue("mysql_db", "ads");
    SetupWizard wizard;
    auto* page = new DatabaseWizardPage(&wizard, UFileSpecCore());
    wizard.addPage(page);
    ASSERT_TRUE(wizard.showPage(0));
    // A server database is shown as user@host/database, here from ann, db.example and ads. Next is
    // enabled, although no file is named.
    EXPECT_EQ(page->databaseText(), "ann@db.example/ads");
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
}

// A database deep in a shared folder: the page shows its whole path,
// shortened in the middle, and asks the wizard for no more width than
// without it.
TEST_F(WizardFrame, DatabasePageShortensALongPathInsteadOfWidening) {
    // Long on purpose: the test says something only if the full path is much wider than the wizard
    // wants to be.
    const std::string place = m_root + "/Production databases/Corvalen Newspapers Europe/"
                                       "Brenmoray Weekly Group/Advertising Operations/Shared";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(place)));
    const std::string path = place + "/publications database.tsdb";
    std::ofstream(path) << "a database file";
    TSPreferences::instance().setValue("DatabaseSpec", ustring(path.c_str()));
    SetupWizard wizard;
    auto* page = new DatabaseWizardPage(&wizard, UFileSpecCore());
    wizard.addPage(page);
    ASSERT_TRUE(wizard.showPage(0));
    // The text reported by the page is still the whole path. Only what is drawn is shortened.
    ASSERT_EQ(page->databaseText().toStdString(), path);
    const int whole = QFontMetrics(wizard.font()).horizontalAdvance(page->databaseText());
    // Checks the test's own premise: in the wizard's font the path is wider than the wizard's
    // minimum of 700. Without that, the two comparisons with half its width would say little.
    EXPECT_GT(whole, 700);
    EXPECT_LT(wizard.sizeHint().width(), whole / 2);
    EXPECT_LT(wizard.minimumSizeHint().width(), whole / 2);
    EXPECT_EQ(wizard.minimumWidth(), 700);
}

TEST_F(WizardFrame, CopyingAFolderTreeFollowsNoLinkAndBoundsDepth) {
    const std::string source = m_root + "/include";
    const std::string destination = m_root + "/data";
    ASSERT_EQ(::mkdir(source.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(destination.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((source + "/Settings").c_str(), 0700), 0);
    std::ofstream(source + "/Tessarin_config.txt") << "SYNCURL x";
    std::ofstream(source + "/Settings/profile.kfp") << "profile";
    std::ofstream(m_root + "/secret") << "secret";
    // The link leads to a file outside the folder being copied. A copy that followed it would
    // bring that file's content into the destination.
    ASSERT_EQ(::symlink((m_root + "/secret").c_str(), (source + "/link").c_str()), 0);
    // An older file of the same name is already in the destination, to show that the copy
    // overwrites it.
    std::ofstream(destination + "/Tessarin_config.txt") << "old";

    ustring failure;
    ASSERT_TRUE(copyFolderTree(UFileSpecCore(ustring(source)), UFileSpecCore(ustring(destination)),
                               failure))
        << failure.str();
    EXPECT_EQ(fileText(destination + "/Tessarin_config.txt"), "SYNCURL x");
    EXPECT_EQ(fileText(destination + "/Settings/profile.kfp"), "profile");
    // pathExists does not follow links, so this rules out both a copy of the target and a copied
    // link.
    EXPECT_FALSE(pathExists(destination + "/link"));
    // Hidden files are included, so a temporary file left by the copy would be seen even under a
    // dotted name. Settings is a folder and does not appear in this list.
    EXPECT_EQ(QDir(QString::fromStdString(destination)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Tessarin_config.txt"});

    std::string deep = source;
    // The loop includes the limit itself and so makes kMaxCopyDepth + 1 nested folders: with a
    // limit of 3 it would make four. The tree is thus deeper than the copy accepts.
    for (int level = 0; level <= kMaxCopyDepth; ++level) {
        deep += "/d";
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    EXPECT_FALSE(copyFolderTree(UFileSpecCore(ustring(source)), UFileSpecCore(ustring(destination)),
                                failure));
    EXPECT_FALSE(failure.empty());
}

} // namespace

namespace {

// An application with no documents, for the wizard's dealings with the
// application's database.
class WizardNoDocuments : public DocumentFactory {
  public:
    ApplicationDocument* findByInputFile(const UFileSpecCore&) override { return nullptr; }
    ApplicationDocument* findByTicketFile(const UFileSpecCore&) override { return nullptr; }
    ApplicationDocument* createDocument(const std::shared_ptr<TSDBReader>&) override {
        return nullptr;
    }
    void discardDocument(ApplicationDocument*) override {}
    bool openProfileEditor(const UFileSpecCore&) override { return false; }
};

// Sets an environment variable for one scope.
class WizardScopedEnv {
  public:
    // The old value is copied into a string before setenv runs, because the text behind getenv's
    // pointer may change with the environment.
    WizardScopedEnv(const char* name, const std::string& value) : mName(name) {
        if (const char* old = std::getenv(name))
            mOld = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~WizardScopedEnv() {
        if (mOld)
            ::setenv(mName, mOld->c_str(), 1);
        else
            ::unsetenv(mName);
    }
    // A copy would restore the variable a second time, possibly after another object had already
    // set it to something else.
    WizardScopedEnv(const WizardScopedEnv&) = delete;
    WizardScopedEnv& operator=(const WizardScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name has to outlive the object. The tests pass string
    // literals.
    const char* mName;
    // Empty when the variable was not set, in which case the destructor removes it. One that was
    // set to an empty text is put back as such.
    std::optional<std::string> mOld;
};

} // namespace

// Making the wizard makes the application let go of its shared database
// (reader and access), so that the pages may replace the file.
TEST_F(WizardFrame, MakingTheWizardReleasesTheApplicationsDatabase) {
    WizardScopedEnv appData("TS_APPDATA_DIR", m_root + "/roaming");
    const std::string database = tsdbtest::encodedReferenceDatabase(m_root + "/reference.tsdb");
    TSPreferences::instance().setValue("DatabaseSpec", ustring(database));
    // Declared before the view that writes to it, and alive until after the view is deleted at the
    // end.
    std::ostringstream errors;
    auto* view = new TSApplicationCmdLine(errors);
    auto* application = new TSApplication(std::make_unique<WizardNoDocuments>());
    bindControllerAndView<TSApplication, TSApplicationInterface>(*application, *view);
    ASSERT_TRUE(application->openDatabaseReader()) << errors.str();
    ASSERT_TRUE(application->openedDatabaseReader());
    {
        SetupWizard wizard(nullptr);
        // Asks openedDatabaseReader and not openDatabaseReader, because the latter would open the
        // database again, as the check after this block shows, and hide the release.
        EXPECT_FALSE(application->openedDatabaseReader());
    }
    EXPECT_TRUE(application->openDatabaseReader()); // opened again on demand
    delete view;                                    // takes the application with it
}

// The include folder: the localised resource "include" comes before the
// folders beside the program.
TEST_F(WizardFrame, TheLocalisedIncludeFolderComesFirst) {
    const std::string program = m_root + "/program";
    WizardScopedEnv programFile("TS_PROGRAM_FILE", program + "/tessarin");
    // The two places are tried one at a time, each in an otherwise empty program folder, so that
    // each is shown to be found by itself.
    for (const char* place : {"Resources/en.lproj/include", "Resources/include"}) {
        SCOPED_TRACE(place);
        tsu::file::remove_tree(program.c_str());
        const std::string folder = program + "/" + place;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        // Found folders are remembered. Without this the second round could be answered with the
        // folder of the first, which has just been removed.
        clear_localised_folder_cache();
        EXPECT_EQ(SetupWizard::findIncludeFolder().path().str(), folder);
    }
    // A file of that name is no folder of settings.
    tsu::file::remove_tree(program.c_str());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program + "/Resources")));
    std::ofstream(program + "/Resources/include") << "not a folder";
    clear_localised_folder_cache();
    // Only the plain file is ruled out as an answer. The search may still go on to other places,
    // so no empty result is demanded.
    EXPECT_NE(SetupWizard::findIncludeFolder().path().str(), program + "/Resources/include");
    tsu::file::remove_tree(program.c_str());
    // The folders of this test are gone, so the remembered places are dropped and a later test
    // does not get a path that no longer exists.
    clear_localised_folder_cache();
}
