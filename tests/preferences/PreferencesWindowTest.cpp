// The preferences window offscreen: edits reach their preference when the
// window saves, only what was edited here is copied back, the privilege
// bits disable their controls, and closing with a bad template keeps the
// window and its edits.
#include "preferences/PreferencesWindow.h"

#include "app/ConfigFile.h"
#include "app/PreferenceStore.h"
#include "log_sink_guard.h"
#include "ticketHandling/Privileges.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/shared_database.h"
#include "utils/file/ResourceFolders.h"
#include "utils/file/UserSettings.h"
#include "widgets/MessageBoxes.h"
#include "widgets/UiResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace prefswindowtest {

// Gives each test a data folder of its own, the default preferences and services that record their
// calls. Preferences, services and environment are shared by the whole process, so TearDown puts
// the services and the environment back.
class PreferencesWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "prefs-window-XXXXXX").string();
        mData = ::mkdtemp(pattern.data());
        TSPreferences& preferences = TSPreferences::instance();
        // The store outlives a single test, so each default is written again; otherwise a test
        // would start with the values the one before it left.
        for (const PreferenceDefault& entry : preferenceDefaults())
            preferences.setValue(entry.key, entry.value);
        preferences.setApplicationDataFolder(ustring(mData.string()));
        // The roaming configuration copy the window writes lies here too.
        if (const char* previous = std::getenv("TS_APPDATA_DIR"))
            mAppData = previous;
        // The folder must exist and the variable must be set before the configuration is read
        // again, so that it is read from here and not from the user's own files.
        fs::create_directories(mData / "roaming");
        ::setenv("TS_APPDATA_DIR", (mData / "roaming").c_str(), 1);
        reloadConfiguration();
        PreferencesWindowServices services;
        // The services capture the fixture and look at its members when called. That is why the
        // user can still be filled in below, and why the services must be taken back before the
        // fixture goes.
        services.databaseUser = [this](const UFileSpecCore&) { return user; };
        services.openProfileEditor = [this](const UFileSpecCore& file, bool writable) {
            opened.emplace_back(file.path_text().str(), writable);
        };
        services.refreshJobList = [this] { ++refreshed; };
        services.savePreferences = [this] {
            ++saved;
            return true;
        };
        // Setting services returns the ones in place before, which TearDown needs.
        mPrevious = setPreferencesWindowServices(services);
        user.userID = "u1";
        user.userType = 1;
    }
    // The order matters: the window goes first, while the services it calls on closing are still
    // the fixture's, and the data folder goes last.
    void TearDown() override {
        if (TSPreferencesWindow::current() != nullptr)
            delete TSPreferencesWindow::current();
        // No event loop runs between tests, so objects waiting for deferred deletion have to be
        // deleted here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPreferencesWindowServices(mPrevious);
        // An answerer set by a test refers to that test's local variables, which no longer exist
        // at this point.
        setMessageBoxAnswerer(nullptr);
        if (mAppData)
            ::setenv("TS_APPDATA_DIR", mAppData->c_str(), 1);
        else
            ::unsetenv("TS_APPDATA_DIR");
        // Reading the configuration again after the variable is restored drops what was read from
        // the test's folder.
        reloadConfiguration();
        std::error_code ignored;
        fs::remove_all(mData, ignored);
    }

    // Opens the window, or finds the one already open, and returns its Qt view. The result is null
    // if there is no controller or its view is of another class, so callers assert it first.
    TSPreferencesWindowQt* open() {
        openPreferencesWindow();
        TSPreferencesWindow* controller = TSPreferencesWindow::current();
        EXPECT_NE(controller, nullptr);
        return controller ? dynamic_cast<TSPreferencesWindowQt*>(controller->view) : nullptr;
    }
    // Lets deferred deletions run; true when the window has gone.
    bool closed() {
        // This delivers deferred deletions and nothing else. Other queued work, such as refilling
        // the profile list, still needs processEvents.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TSPreferencesWindow::current() == nullptr;
    }
    // Replaces the field's text by key events. These pass through the field's validator, which
    // setText would bypass, and Return ends the edit as a user would.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Reads the shared store and not the window's working copy, so a test can tell an edit from a
    // saved value.
    static ustring global(const char* key) { return TSPreferences::read(key); }
    // A language other than the one in use (which follows the user's
    // locale): choosing it is a change.
    static QString otherLanguage() {
        return ui_language_code() == "de" ? QStringLiteral("fr") : QStringLiteral("de");
    }

    // What the databaseUser service returns; a test may change it before opening the window.
    DBUser user;
    // One entry for each request to open the profile editor: the file's path and whether it may be
    // written.
    std::vector<std::pair<std::string, bool>> opened;
    int refreshed = 0;
    int saved = 0;
    fs::path mData;

    // Returns the whole file as bytes, or an empty string if it cannot be opened.
    static std::string fileText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    PreferencesWindowServices mPrevious;
    // Empty when the variable was not set, so TearDown can remove it again instead of leaving it
    // set to an empty text.
    std::optional<std::string> mAppData;
};

} // namespace prefswindowtest

using namespace prefswindowtest;

// Works each control once and saves once at the end, which also shows that the edits do not
// disturb each other.
TEST_F(PreferencesWindowTest, EachControlReachesItsPreferenceOnSave) {
    struct Case {
        const char* object;
        std::function<void(QWidget*)> act;
        const char* key;
        const char* value;
    };
    // A click turns a check box over, so the expected value is the opposite of its default; a
    // radio button becomes the chosen one.
    const auto tick = [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); };
    // The lambda keeps the pointer and not a copy of the text, so it must be given a string
    // literal.
    const auto typed = [](const char* text) {
        return [text](QWidget* w) { type(static_cast<QLineEdit*>(w), text); };
    };
    const auto pick = [](int index) {
        return [index](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(index); };
    };
    // The expected value is what the store holds and not always what was typed: "0.25" is refused
    // and leaves "3", and the file-name template gains the ".pdf" it lacked.
    const Case cases[] = {
        {"enlargeSmallPreview", tick, "EnlargeSmallPreview", "false"},
        {"auto_optimise_radioButton", tick, "OptimiseAutomatically", "true"},
        {"check_without_a_dest_radioButton", tick, "AlwaysAskForTicket", "false"},
        {"useProxy", tick, "UseProxy", "true"},
        {"proxyAddress", typed("proxy.example"), "ProxyAddress", "proxy.example"},
        {"proxyPort", typed("65535"), "ProxyPort", "65535"},
        {"proxyUserName", typed("emile"), "ProxyUserName", "emile"},
        {"syncInterval", typed("0.25"), "SyncInterval", "3"}, // refused by the field
        {"liveSync", tick, "LiveSync", "false"},
        {"longFileName", tick, "AllowLongFilenames", "true"},
        {"anyCharacter", tick, "AllowAnyCharacter", "true"},
        {"copySentPDFs", tick, "KeepCopyOnSend", "false"},
        {"maxUploadLimit", typed("4096"), "UploadSegSizeMax", "4096"},
        {"userUnits", pick(0), "UserUnits", "inches"},
        {"filenameTemplate", typed("<NAME>_<OPER>"), "ExportNameFormat", "<NAME>_<OPER>.pdf"},
    };
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    view->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(0);
    for (const Case& c : cases) {
        QWidget* control = view->findChild<QWidget*>(c.object);
        ASSERT_NE(control, nullptr) << c.object;
        // A control on a hidden tab takes no clicks: show its tab first.
        auto* tabs = view->findChild<QTabWidget*>("tabWidget");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(control))
                tabs->setCurrentIndex(i);
        c.act(control);
    }
    EXPECT_EQ(global("UseProxy"), "false"); // nothing is copied before Save
    // A real click on the Save button also tests its connection, which a direct call of savePrefs
    // would pass by.
    QTest::mouseClick(
        view->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save),
        Qt::LeftButton);
    for (const Case& c : cases)
        EXPECT_EQ(global(c.key), ustring(c.value)) << c.object;
    EXPECT_TRUE(closed());
    // The store is written once for the whole save, not once for each changed preference.
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(refreshed, 0); // live synchronisation was switched off
}

// The window edits a working copy. If saving wrote back that whole copy, it would undo changes
// made elsewhere while the window was open.
TEST_F(PreferencesWindowTest, SaveCopiesBackOnlyWhatWasEditedHere) {
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->findChild<QCheckBox*>("useProxy"), Qt::LeftButton);
    // Another part of the program changes two preferences meanwhile.
    TSPreferences::instance().setValue("SyncInterval", "7");
    TSPreferences::instance().setValue("LocalProfileName", "Elsewhere");
    view->savePrefs();
    EXPECT_EQ(global("UseProxy"), "true");
    EXPECT_EQ(global("SyncInterval"), "7");
    EXPECT_EQ(global("LocalProfileName"), "Elsewhere");
    // Live synchronisation is on by default and was not touched, so saving refreshes the job list
    // once.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(closed());
}

// Saving writes the edited values under one write lock: a listener told of
// each change, and a thread reading all the while, find the five proxy
// values either as they were or as saved, never a part of each.
TEST_F(PreferencesWindowTest, NoReaderSeesAHalfSavedProxy) {
    using ProxySet = std::array<std::string, 5>;
    // One read lock covers the five reads, so the result shows a single state of the store. With a
    // lock for each value, the reader itself could mix old and new.
    const auto readProxy = [] {
        TSPreferences::ReadLock preferences;
        ProxySet values;
        const char* keys[] = {"UseProxy", "ProxyAddress", "ProxyPort", "ProxyUserName",
                              "ProxyPassword"};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = preferences->value(keys[i]).str();
        return values;
    };
    // Both complete states are known before the save, so any other combination seen later must be
    // a partial one.
    const ProxySet before = readProxy();
    const ProxySet after = {"true", "proxy.example", "8080", "emile", "pw"};
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    view->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(0);
    auto* tabs = view->findChild<QTabWidget*>("tabWidget");
    QCheckBox* use = view->findChild<QCheckBox*>("useProxy");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(use))
            tabs->setCurrentIndex(i);
    use->click();
    type(view->findChild<QLineEdit*>("proxyAddress"), "proxy.example");
    type(view->findChild<QLineEdit*>("proxyPort"), "8080");
    type(view->findChild<QLineEdit*>("proxyUserName"), "emile");
    type(view->findChild<QLineEdit*>("proxyPassword"), "pw");
    tabs->setCurrentIndex(0); // the next window opens on the tab shown at close

    std::vector<ProxySet> heard;
    // The listener reads the whole set again at each notice. For every set heard to equal the
    // saved one, the first notice may come only after the last of the five values is written.
    boost::signals2::scoped_connection listener =
        TSPreferences::instance().prefChanged.connect([&](ustring key) {
            if (key.str().rfind("Proxy", 0) == 0 || key == "UseProxy")
                heard.push_back(readProxy());
        });
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::vector<ProxySet> mixed;
    // Reads until the save is done, and at least once even if the save ends before this thread
    // starts.
    std::thread reader([&] {
        while (!done.load() || reads.load() == 0) {
            const ProxySet values = readProxy();
            // Only this thread writes to the list until it is joined, so the list needs no lock of
            // its own.
            if (values != before && values != after)
                mixed.push_back(values);
            ++reads;
        }
    });
    // Nothing that can leave the test early may stand between starting the thread and joining it,
    // because destroying a thread that was not joined ends the program.
    view->savePrefs();
    done = true;
    reader.join();
    EXPECT_EQ(readProxy(), after);
    EXPECT_TRUE(mixed.empty());
    // Each of the five values differs from its default, so each gives one notice.
    ASSERT_EQ(heard.size(), 5u);
    for (const ProxySet& values : heard)
        EXPECT_EQ(values, after);
}

// Opens a window for each cleared privilege bit and compares the complete set of disabled
// controls, so a control disabled by mistake fails the test just as a missing one does.
TEST_F(PreferencesWindowTest, EachClearedPrivilegeDisablesExactlyItsControls) {
    // A control must be listed here to be noticed at all; one that a new privilege disables has to
    // be added.
    const char* const watched[] = {
        "profileList",        "newProfile",           "editProfile",           "deleteProfile",
        "chooseDatabase",     "longFileName",         "anyCharacter",          "filenameTemplate",
        "filenameMPTemplate", "filenameTemplateMenu", "filenameMPTemplateMenu"};
    struct Case {
        long cleared;
        std::set<std::string> disabled;
        bool uploadTab;
    };
    const std::set<std::string> names = {"longFileName",         "anyCharacter",
                                         "filenameTemplate",     "filenameMPTemplate",
                                         "filenameTemplateMenu", "filenameMPTemplateMenu"};
    const Case cases[] = {
        {0, {}, true},
        {privileges::kCanChooseCheckSetting,
         {"profileList", "newProfile", "editProfile", "deleteProfile"},
         true},
        {privileges::kCanEditCreateCheckSetting, {"newProfile", "editProfile"}, true},
        {privileges::kCanDeleteCheckSetting, {"deleteProfile"}, true},
        {privileges::kCanChooseCreateDatabase, {"chooseDatabase"}, true},
        {privileges::kCanChangeFilenamePrefs, names, true},
        {privileges::kCanChangeVMOLPrefs, {}, false},
    };
    // A user profile is in use, so deleting is allowed by the profile itself.
    fs::create_directories(mData / "Settings");
    std::ofstream(mData / "Settings/Mine.mvs") << "{\"checks\":{}}\n";
    for (const Case& c : cases) {
        // 0x1FF sets the nine lowest bits. Clearing none stores the decimal text "511", and each
        // other case takes its own bit out of it. This has to happen before the window opens.
        TSPreferences::instance().setValue("private1", ustring(std::to_string(0x1FF & ~c.cleared)));
        TSPreferences::instance().setValue("LocalProfileName", "Mine");
        TSPreferencesWindowQt* view = open();
        ASSERT_NE(view, nullptr);
        std::set<std::string> disabled;
        for (const char* name : watched) {
            QWidget* widget = view->findChild<QWidget*>(name);
            ASSERT_NE(widget, nullptr) << name;
            if (!widget->isEnabled())
                disabled.insert(name);
        }
        EXPECT_EQ(disabled, c.disabled) << "cleared " << c.cleared;
        auto* tabs = view->findChild<QTabWidget*>("tabWidget");
        EXPECT_EQ(tabs->isTabEnabled(tabs->indexOf(view->findChild<QWidget*>("vmolTab"))),
                  c.uploadTab)
            << "cleared " << c.cleared;
        view->close();
        // The old window must be gone before the next round, or open would return it with the
        // former privileges.
        ASSERT_TRUE(closed());
    }
}

TEST_F(PreferencesWindowTest, TemplateErrorOnSaveAtCloseKeepsTheWindowAndItsEdits) {
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->findChild<QCheckBox*>("useProxy"), Qt::LeftButton);
    // setText puts the lower-case identifier in place without any check, so the fault is first
    // found on saving.
    view->findChild<QLineEdit*>("filenameTemplate")->setText("<name>");
    QString shown;
    // The answerer deals with the error box. The question on closing is answered below by clicking
    // its button.
    setMessageBoxAnswerer([&](QMessageBox& box) {
        shown = box.text();
        return int(QMessageBox::Ok);
    });
    view->close();
    // Closing returns at once with the question as a child of the window, so the test can go on
    // and look for it.
    auto* question = view->findChild<QMessageBox*>("saveOnClose");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(view->childDialogOpen());
    view->close(); // ignored while the question is open
    EXPECT_FALSE(closed());
    QTest::mouseClick(question->button(QMessageBox::Save), Qt::LeftButton);
    EXPECT_TRUE(shown.startsWith("Unknown identifier <name>")) << shown.toStdString();
    EXPECT_FALSE(closed());
    ASSERT_NE(TSPreferencesWindow::current(), nullptr);
    EXPECT_TRUE(TSPreferencesWindow::current()->isModified());
    // The missing ".pdf" is added even though the template is refused: completing the text comes
    // before checking it.
    EXPECT_EQ(view->findChild<QLineEdit*>("filenameTemplate")->text(), "<name>.pdf");
    // The proxy setting was valid, yet it is not copied either: a bad template stops the whole
    // save.
    EXPECT_EQ(global("UseProxy"), "false");
    // Discard then closes without copying anything.
    view->close();
    question = view->findChild<QMessageBox*>("saveOnClose");
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->button(QMessageBox::Discard), Qt::LeftButton);
    EXPECT_TRUE(closed());
    EXPECT_EQ(global("UseProxy"), "false");
    // The preferences are written once as the window goes, also after Discard. What Discard
    // prevents is copying the edits into them.
    EXPECT_EQ(saved, 1);
}

// A form without one of the template fields cannot be saved whole: the
// user is told, nothing is copied, the window stays with its edits.
TEST_F(PreferencesWindowTest, AFormWithoutATemplateFieldSavesNothingAndSaysSo) {
    for (const char* field : {"filenameTemplate", "filenameMPTemplate"}) {
        SCOPED_TRACE(field);
        TSPreferencesWindowQt* view = open();
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(view->findChild<QCheckBox*>("useProxy"), Qt::LeftButton);
        // Deleting a child takes it out of its parent, so the window no longer finds the field
        // when it saves.
        delete view->findChild<QLineEdit*>(field);
        QStringList shown;
        setMessageBoxAnswerer([&](QMessageBox& box) {
            shown << box.text();
            return int(QMessageBox::Ok);
        });
        view->savePrefs();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains("the window lacks the file-name template fields"))
            << shown[0].toStdString();
        EXPECT_FALSE(closed());
        ASSERT_NE(TSPreferencesWindow::current(), nullptr);
        EXPECT_TRUE(TSPreferencesWindow::current()->isModified());
        EXPECT_EQ(global("UseProxy"), "false");
        // Cancel drops the edits and closes without a question, so the next round starts with a
        // new, complete window.
        view->on_cancelButton_clicked();
        EXPECT_TRUE(closed());
    }
}

TEST_F(PreferencesWindowTest, ProfilesAreListedEditedAndDeleted) {
    fs::create_directories(mData / "Settings");
    std::ofstream(mData / "Settings/Mine.mvs") << "{\"checks\":{}}\n";
    std::ofstream(mData / "Settings/a10.mvs") << "{\"checks\":{}}\n";
    std::ofstream(mData / "Settings/a9.mvs") << "{\"checks\":{}}\n";
    TSPreferences::instance().setValue("LocalProfileName", "Mine");
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    auto* list = view->findChild<QComboBox*>("profileList");
    const int builtIn = view->builtInProfileCount();
    ASSERT_GT(builtIn, 0);
    // The list holds the built-in profiles, one row between, and the three profiles of the user.
    // The user's first profile is therefore at builtIn + 1.
    ASSERT_EQ(list->count(), builtIn + 1 + 3);
    // Names sort naturally: a9 before a10.
    EXPECT_EQ(list->itemData(builtIn + 1).toString(), "a9");
    EXPECT_EQ(list->itemData(builtIn + 2).toString(), "a10");
    EXPECT_EQ(list->currentData().toString(), "Mine");
    EXPECT_TRUE(view->findChild<QWidget*>("deleteProfile")->isEnabled());
    // Built-in profiles open read-only, the user's writable.
    view->on_editProfile_clicked();
    // Row 0 is a built-in profile, which cannot be deleted.
    list->setCurrentIndex(0);
    EXPECT_FALSE(view->findChild<QWidget*>("deleteProfile")->isEnabled());
    view->on_editProfile_clicked();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].second);
    EXPECT_NE(opened[0].first.find("Settings/Mine.mvs"), std::string::npos);
    EXPECT_FALSE(opened[1].second);

    // Deleting acts on the chosen row, so the user's profile has to be chosen again first.
    list->setCurrentIndex(list->findData("Mine"));
    view->on_deleteProfile_clicked();
    auto* box = view->findChild<QMessageBox*>("deleteProfileBox");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->informativeText().indexOf("\"Mine\""), -1);
    // The button that deletes is found by its role, and its text is then checked separately.
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            remove = button;
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Delete");
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_FALSE(fs::exists(mData / "Settings/Mine.mvs"));
    // After the deletion the window falls back to the default profile. Its working copy names it
    // with a leading colon, while the list row below carries the plain name.
    EXPECT_EQ(TSPreferencesWindow::current()->value("LocalProfileName"), ":Default");
    EXPECT_FALSE(view->findChild<QWidget*>("deleteProfile")->isEnabled());
    QCoreApplication::processEvents(); // the list is refilled from the queue
    EXPECT_EQ(list->findData("Mine"), -1);
    EXPECT_EQ(list->currentData().toString(), "Default");
}

TEST_F(PreferencesWindowTest, OneWindowThatFollowsTheProfileInUse) {
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    // A second request must bring back the same window; two would each hold a working copy of the
    // same preferences.
    EXPECT_EQ(open(), view);
    // This change comes from the window's own thread and arrives at once, without any events being
    // processed.
    TSPreferences::instance().setValue("LocalProfileName", "GWG2015_MagazineAds_CMYK");
    EXPECT_EQ(view->findChild<QComboBox*>("profileList")->currentData().toString(),
              "GWG2015_MagazineAds_CMYK");
    // The working copy follows as well, not just the list on screen.
    EXPECT_EQ(TSPreferencesWindow::current()->value("LocalProfileName"),
              "GWG2015_MagazineAds_CMYK");
    // A change made on another thread reaches the window on its own.
    std::thread([] { TSPreferences::instance().setValue("LocalProfileName", "Default"); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChild<QComboBox*>("profileList")->currentData().toString(), "Default");
    // Language: the notice shows, nothing is written until Save.
    const QString language = otherLanguage();
    const ustring code(language.toStdString());
    auto* languages = view->findChild<QComboBox*>("uiLang");
    languages->setCurrentIndex(languages->findData(language));
    // isHidden tells whether the notice itself was hidden, whichever tab is in front; isVisible
    // would also depend on the tab.
    EXPECT_FALSE(view->findChild<QWidget*>("restartTS")->isHidden());
    // Choosing a language does not count as a modification, so closing asks no question and the
    // choice is lost.
    EXPECT_FALSE(TSPreferencesWindow::current()->isModified());
    view->close();
    EXPECT_TRUE(closed());
    EXPECT_NE(getConfigValue("UI_LANGUAGE"), code);
    // With Save it is written.
    view = open();
    ASSERT_NE(view, nullptr);
    languages = view->findChild<QComboBox*>("uiLang");
    languages->setCurrentIndex(languages->findData(language));
    view->savePrefs();
    EXPECT_TRUE(closed());
    EXPECT_EQ(getConfigValue("UI_LANGUAGE"), code);
    // The roaming copy holds nothing but this line: key, tab, value and line end.
    EXPECT_EQ(fileText(mData / "roaming/Tessarin_config.txt"), "UI_LANGUAGE\t" + code.str() + "\n");
}

// A language that cannot be written into the roaming configuration copy is
// shown; the window stays open with the choice, and a later Save stores it.
TEST_F(PreferencesWindowTest, ALanguageThatCannotBeStoredKeepsTheWindow) {
    const fs::path file = mData / "roaming/Tessarin_config.txt";
    // A folder at the file's path makes the write fail whatever rights the test runs with, which
    // removing write permission would not do for root.
    fs::create_directories(file); // a folder where the file belongs
    QStringList shown;
    setMessageBoxAnswerer([&](QMessageBox& box) {
        shown << box.text();
        return int(QMessageBox::Ok);
    });
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    // An ordinary edit goes with the language, to show which part of the save succeeds and which
    // fails.
    view->findChild<QCheckBox*>("useProxy")->click();
    const QString language = otherLanguage();
    const ustring code(language.toStdString());
    auto* languages = view->findChild<QComboBox*>("uiLang");
    languages->setCurrentIndex(languages->findData(language));
    view->savePrefs();
    EXPECT_EQ(shown, QStringList{"The language could not be stored."});
    EXPECT_FALSE(closed());
    ASSERT_NE(TSPreferencesWindow::current(), nullptr);
    EXPECT_TRUE(TSPreferencesWindow::current()->isModified());
    EXPECT_EQ(global("UseProxy"), "true"); // the preferences themselves were copied
    // The running configuration keeps its old language too, so it does not differ from what is
    // stored.
    EXPECT_NE(getConfigValue("UI_LANGUAGE"), code);

    // The folder is empty, so a plain remove takes it away and frees the path for the second save.
    fs::remove(file);
    shown.clear();
    view->savePrefs();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(closed());
    EXPECT_EQ(fileText(file), "UI_LANGUAGE\t" + code.str() + "\n");
    EXPECT_EQ(getConfigValue("UI_LANGUAGE"), code);
}

TEST_F(PreferencesWindowTest, SavedValuesReachTheSettingsStoreWhenTheWindowHasGone) {
    // The root is shared by the process and is put back at the end of the test.
    const UFileSpecCore root = UserSettings::store_root();
    UserSettings::set_store_root(UFileSpecCore(ustring(mData.string())));
    UserSettings::set_identity("corvalen-test", "preferences");
    // Setting empty services is the way to get the current ones. One member is then cleared and
    // the rest put back, so the window uses its own way of writing the store.
    PreferencesWindowServices real = setPreferencesWindowServices({});
    real.savePreferences = nullptr;
    setPreferencesWindowServices(real);
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    view->findChild<QCheckBox*>("useProxy")->click();
    view->savePrefs();
    // "unset" is the fallback for a missing key, so it shows that nothing has been written yet,
    // although savePrefs has already run.
    EXPECT_EQ(UserSettings().get_string("UseProxy", "unset"),
              "unset"); // not before the window goes
    EXPECT_TRUE(closed());
    EXPECT_EQ(UserSettings().get_string("UseProxy", "unset"), "true");
    EXPECT_FALSE(TSPreferencesWindow::lastSaveFailed());
    UserSettings::clear_identity();
    UserSettings::set_store_root(root);
}

// The program's own store: a values file that cannot be written is a
// failure the user is told of, with its reason, not a success.
TEST_F(PreferencesWindowTest, AnUnwritableValuesFileIsReported) {
    const UFileSpecCore root = UserSettings::store_root();
    // A file where the store's folder belongs: nothing can be written there.
    const fs::path blocked = mData / "blocked";
    std::ofstream(blocked) << "not a folder";
    UserSettings::set_store_root(UFileSpecCore(ustring(blocked.string())));
    UserSettings::set_identity("corvalen-test", "preferences");
    PreferencesWindowServices real = setPreferencesWindowServices({});
    real.savePreferences = nullptr;
    std::vector<std::string> told;
    // Collects the reasons in order, so the test can check that the user is told exactly once.
    real.reportSaveFailure = [&](const ustring& reason) { told.push_back(reason.str()); };
    setPreferencesWindowServices(real);
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    view->findChild<QCheckBox*>("useProxy")->click();
    std::ostringstream log;
    // The log is caught until the window has gone, because the store is written at that point and
    // not in savePrefs.
    testsupport::LogSinkGuard logSink(&log);
    view->savePrefs();
    EXPECT_TRUE(closed());
    logSink.restore();
    // The result can be asked for without a window, since the write happens while the window is
    // being destroyed.
    EXPECT_TRUE(TSPreferencesWindow::lastSaveFailed());
    // The file in the folder's place, and the system's reason.
    const std::string reason = "cannot open registry: " + blocked.string() + ": " +
                               std::generic_category().message(ENOTDIR);
    // The reason must reach the user unchanged and stand in the log line as well.
    EXPECT_EQ(told, std::vector<std::string>{reason});
    EXPECT_NE(log.str().find("the preferences could not be written: " + reason + "\n"),
              std::string::npos)
        << log.str();
    UserSettings::clear_identity();
    UserSettings::set_store_root(root);
}

// The window reads the service user from a working copy of the chosen
// database in the user's Corvalen folder. That copy, credentials included,
// is removed as soon as the user is read, also when reading fails, and so
// is a copy an earlier run left.
TEST_F(PreferencesWindowTest, TheDatabaseCopyItReadsTheUserFromIsRemoved) {
    // The second case drops the table the user is read from, so it follows the failing path.
    const struct {
        const char* name;
        const char* sql;
        bool fails;
    } cases[] = {{"readable", "", false}, {"no-user-table", "DROP TABLE user;", true}};
    PreferencesWindowServices real = setPreferencesWindowServices({});
    // Without this service the window reads the user from the database itself, which is what the
    // test is about.
    real.databaseUser = nullptr;
    setPreferencesWindowServices(real);
    QStringList shown;
    setMessageBoxAnswerer([&shown](QMessageBox& box) {
        shown << box.text();
        return int(QMessageBox::Ok);
    });
    const fs::path corvalen = mData / "roaming" / "Corvalen";
    // Matching the start of the name also finds files SQLite puts beside a database, such as
    // "prefs_db-journal".
    const auto leftCopies = [&corvalen] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(corvalen))
            if (entry.path().filename().string().rfind("prefs_db", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(corvalen);
        // Stands for the copy of an earlier run. It is not a database, so the window must replace
        // it and not try to read it.
        std::ofstream(corvalen / "prefs_db") << "left by an earlier run";
        std::ofstream(corvalen / "prefs_db-journal") << "left by an earlier run";
        const std::string database = (mData / (std::string(c.name) + ".tsdb")).string();
        tsdbtest::encodedReferenceDatabase(database, ustring(c.sql));
        // The window reads the user while it opens, so the path has to be set before that.
        TSPreferences::instance().setValue("DatabaseSpec", ustring(database));
        shown.clear();
        TSPreferencesWindowQt* view = open();
        ASSERT_NE(view, nullptr);
        // A message appears exactly when reading fails; the readable database must give none.
        EXPECT_EQ(!shown.isEmpty(), c.fails) << shown.join("|").toStdString();
        // Checked while the window is still open: the copy must not wait for the window to close.
        EXPECT_EQ(leftCopies(), std::vector<std::string>{});
        view->close();
        EXPECT_TRUE(closed());
    }
}

TEST_F(PreferencesWindowTest, AFailedWriteOfThePreferencesIsKept) {
    PreferencesWindowServices failing = setPreferencesWindowServices({});
    // The exception is thrown while the window is being destroyed. If it left the destructor, the
    // program would end.
    failing.savePreferences = []() -> bool { throw std::runtime_error("disk full"); };
    std::vector<std::string> told;
    failing.reportSaveFailure = [&](const ustring& reason) { told.push_back(reason.str()); };
    setPreferencesWindowServices(failing);
    TSPreferencesWindowQt* view = open();
    ASSERT_NE(view, nullptr);
    // Nothing was edited, yet closing still writes the preferences, so the failure occurs without
    // a save by the user.
    view->close();
    EXPECT_TRUE(closed()); // nothing escaped the destructor
    EXPECT_TRUE(TSPreferencesWindow::lastSaveFailed());
    // The text of the exception is passed on as the reason, and it is passed on once.
    EXPECT_EQ(told, std::vector<std::string>{"disk full"});
}
