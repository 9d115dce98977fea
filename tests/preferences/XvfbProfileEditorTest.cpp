// The check-settings editor in a real web view (X display only: the CTest
// entry preferences_tests_xvfb runs these under xvfb-run). The page is
// driven as a user would: panels and fields through the page's own
// controls, a length typed with keys; the result is the file Save As wrote.
#include "preferences/EditorBridge.h"
#include "preferences/ProfileEditor.h"

#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"
#include "widgets/MessageBoxes.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace xvfbeditortest {

// Each test asks this first and skips itself elsewhere, since the typed keys and clicks need a
// real web view on a display.
bool onX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Runs a script in the page and waits for its value.
QVariant run(QWebEngineView* view, const QString& script) {
    // runJavaScript answers later, from the event loop, so both locals are filled while the loop
    // below keeps that loop turning.
    QVariant value;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    // 3000 rounds of 10 ms wait about 30 seconds. After that the test is marked failed and the
    // value stays invalid, which callers read as false, zero or empty text.
    for (int i = 0; i < 3000 && !done; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(done) << script.toStdString();
    return value;
}

// Waits until the script answers true.
bool waitFor(QWebEngineView* view, const QString& script) {
    // The pauses alone come to 600 times 50 ms, 30 seconds; the time each script takes to answer
    // is added to that.
    for (int i = 0; i < 600; ++i) {
        // A script that yields null or undefined, such as one asking for document.body before
        // there is one, converts to false and is simply asked again.
        if (run(view, script).toBool())
            return true;
        QTest::qWait(50);
    }
    return false;
}

// A file that is missing or does not parse fails the test here but does not end it; the caller
// still gets a record to compare.
umessage readRecord(const fs::path& path) {
    umessage record;
    std::ifstream input(path, std::ios::binary);
    EXPECT_TRUE(input && record.read(input)) << path;
    return record;
}

// Gives each test its own scratch data folder and points the shared preferences at it, so that
// profiles saved by one test are not seen by the next.
class XvfbProfileEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs this writable copy of the
        // path; the result is copied into the member before the buffer goes.
        std::string pattern = (fs::temp_directory_path() / "prefs-editor-XXXXXX").string();
        data = ::mkdtemp(pattern.data());
        // The preferences are one instance for the whole process. Every value a test relies on is
        // therefore set again here, as a test may have changed it: a Save As leaves its new name
        // in LocalProfileName.
        TSPreferences& preferences = TSPreferences::instance();
        preferences.setApplicationDataFolder(ustring(data.string()));
        preferences.setValue("DatabaseSpec", "");
        // The unit in which the page shows and reads lengths; the 2 typed by the first test means
        // 2 mm because of it.
        preferences.setValue("UserUnits", "mm");
        preferences.setValue("LocalProfileName", ":Default");
    }
    void TearDown() override {
        // A test's reporter may hold a reference to a list local to that test. That list is gone
        // by now, even when an ASSERT left the test early, so the reporter must not outlive it.
        ProfileEditorWindowQt::setErrorReporter(nullptr);
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        fs::remove_all(data, ignored);
    }

    // Opens the editor on the file and waits for the page to be ready.
    ProfileEditorWindowQt* openEditor(const UFileSpecCore& file, bool writable) {
        // Returns null when the editor or its Qt view is missing. A page that never becomes ready
        // only records a failure, and the view is still returned, so callers need to check the
        // pointer alone.
        ProfileEditorWindow* editor = ProfileEditorWindow::openForFile(file, writable);
        EXPECT_NE(editor, nullptr);
        auto* view = editor ? dynamic_cast<ProfileEditorWindowQt*>(editor->view) : nullptr;
        if (view == nullptr)
            return nullptr;
        // The page's scripts run after the window exists. Clicking before the page has set its
        // ready mark would find no panels to click.
        EXPECT_TRUE(
            waitFor(view->webView(), "document.body && document.body.dataset.ready === '1'"))
            << "the page did not start";
        return view;
    }

    fs::path data;
};

} // namespace xvfbeditortest

using namespace xvfbeditortest;

TEST_F(XvfbProfileEditor, EditsReachTheFileSavedUnderANewName) {
    if (!onX())
        GTEST_SKIP() << "needs an X display (preferences_tests_xvfb)";
    const UFileSpecCore source =
        find_localised_resource("Required/Settings/DefaultSet/GWG2015_MagazineAds_CMYK.mvs");
    ASSERT_TRUE(source.is_file()) << "the shipped profile is missing";
    int announced = 0;
    // Declared after the counter it refers to, so it is destroyed, and thereby disconnected,
    // first.
    const boost::signals2::scoped_connection counting =
        LocalProfileRepository::profileListChanged().connect([&] { ++announced; });

    // The window deletes itself after a save. QPointer turns null at that moment, which lets the
    // test wait for the closing without touching a dead object.
    QPointer<ProfileEditorWindowQt> view = openEditor(source, false);
    ASSERT_FALSE(view.isNull());
    QWebEngineView* web = view->webView();
    EXPECT_FALSE(view->findChild<QPushButton*>("save")->isEnabled()); // a built-in profile
    EXPECT_EQ(
        run(web, "Object.keys(pdf_standards).indexOf('Standards/GWG2015_NewspaperAds_CMYK') >= 0")
            .toBool(),
        true);
    EXPECT_EQ(run(web, "document.body.classList.contains('light')").toBool(), true);
    // Loading a profile must not itself count as an edit; otherwise the dirty check further down
    // would prove nothing.
    EXPECT_EQ(run(web, "g_profile.isDirty").toBool(), false);

    // Shows one panel by clicking its button in the page. The click's outcome is not checked here;
    // a panel that did not open shows up when the next field is looked for.
    const auto panel = [&](const char* id) {
        run(web,
            QString("document.querySelector('#panels button[data-panel=\"%1\"]').click()").arg(id));
    };
    // Picks a value in a drop-down of one check. The field is found by its data-field attribute
    // or, failing that, by a class of the same name, as with the severity box. Setting the value
    // from a script fires no event, so the change event is sent by hand; without it the page would
    // not take the edit. False means no such box was found.
    const auto choose = [&](const char* key, const char* field, const char* value) {
        return run(web,
                   QString("(function(){var s=document.querySelector('section[data-key=\"%1\"] "
                           "select[data-field=\"%2\"], section[data-key=\"%1\"] select.%2');"
                           "if(!s)return false;s.value='%3';"
                           "s.dispatchEvent(new Event('change'));return true;})()")
                       .arg(key, field, value))
            .toBool();
    };
    // Checks the profile does not set show once "Show all checks" is ticked.
    run(web, "document.getElementById('showAll').click()");
    // Severity of a check the profile sets.
    panel("TextAndLines");
    // Together with the edits that follow, this has to match what apply_edit.py does to the same
    // source, as the two records are compared at the end.
    EXPECT_TRUE(choose("Hairline", "severity", "fault"));
    // A check's parameter value.
    panel("Images");
    EXPECT_TRUE(run(web, "(function(){var f=document.querySelector('section[data-key="
                         "\"ResTooLowImageSizeLimit\"] input[data-field=\"PV\"]');"
                         "if(!f)return false;f.value='64';f.dispatchEvent(new Event('change'));"
                         "return true;})()")
                    .toBool());
    // A fix switch.
    panel("Colour");
    // Answers with the state after the click, so it passes only if the switch was off in the
    // shipped profile and is now on.
    EXPECT_TRUE(
        run(web, "(function(){var b=document.querySelector('section[data-key=\"InkWeightTAC\"] "
                 "input[data-field=\"fix\"]');if(!b)return false;b.click();return b.checked;})()")
            .toBool());
    // A setting.
    panel("Settings");
    // The option's value lacks the "Standards/" prefix that the same profile carries as a key of
    // pdf_standards.
    EXPECT_TRUE(choose("Setting_Standard", "P0", "GWG2015_NewspaperAds_CMYK"));
    // The page shows what it is given as text, never as markup.
    EXPECT_EQ(run(web, "document.querySelectorAll('#panel script, #panel iframe').length").toInt(),
              0);
    panel("PagesAndSizes");
    // Last, a limit in the user's unit, typed with keys into the focused field:
    // it is still uncommitted when Save As asks for the record.
    ASSERT_TRUE(run(web, "(function(){var f=document.querySelector('section[data-key=\"FloatLR\"] "
                         "input[data-field=\"warn\"]');if(!f)return false;f.focus();f.select();"
                         "return true;})()")
                    .toBool());
    // The web view hands its keyboard input to an inner widget, its focus proxy; keys sent to the
    // outer view might not reach the page.
    QWidget* target = web->focusProxy() ? web->focusProxy() : web;
    // The field's old text was selected above, so the one key replaces it instead of adding to it.
    QTest::keyClicks(target, "2");
    // Keys reach the page asynchronously. Save As must not be clicked until the page has the
    // digit.
    EXPECT_TRUE(waitFor(web, "document.activeElement.value === '2'"));
    EXPECT_EQ(run(web, "document.querySelector('section[data-key=\"FloatLR\"] .unit').textContent")
                  .toString(),
              "mm");
    EXPECT_EQ(run(web, "g_profile.isDirty").toBool(), true);

    // The click returns with the name dialog open as a child of the window, so the test can find
    // it and answer it directly.
    QTest::mouseClick(view->findChild<QPushButton*>("saveAs"), Qt::LeftButton);
    auto* dialog = view->findChild<QInputDialog*>("chooseName");
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue("Mine");
    dialog->done(QDialog::Accepted);
    // Up to 12 seconds for the page to hand over its record, the file to be written and the window
    // to go.
    for (int i = 0; i < 600 && !view.isNull(); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(view.isNull()) << "the window stayed open";

    // The name typed in the dialog becomes the file name, under Settings in the data folder.
    const fs::path saved = data / "Settings" / "Mine.mvs";
    ASSERT_TRUE(fs::exists(saved));
    const fs::path expectedPath = data / "expected.json";
    // The expected record is made independently of the editor: the script reads the shipped
    // profile and writes the edited one as JSON. The quotes keep paths with spaces whole.
    const std::string command = "/usr/bin/python3 " TS_TEST_DATA_DIR "/editor/apply_edit.py '" +
                                source.native_path() + "' '" + expectedPath.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    umessage written = readRecord(saved);
    const umessage expected = readRecord(expectedPath);
    // The info entry holds the program version and the time of saving, which differ from run to
    // run. It is checked by itself and then removed, so that the rest can be compared exactly.
    uint64_t infoCount = 0;
    ASSERT_TRUE(written.value_count("info", infoCount));
    EXPECT_EQ(infoCount, 1u);
    const umessage info = written.message_at("info", 0);
    EXPECT_NE(info.string_value("TSVersion").find(" build "), ustring::npos);
    EXPECT_FALSE(info.string_value("modified").empty());
    written.erase("info");
    // Save As leaves no "what" here, whereas Save in the last test writes one with the profile's
    // name.
    EXPECT_FALSE(written.has_field("what"));
    std::ostringstream writtenText, expectedText;
    // Both records go through the same writer, so spacing and field order in the files cannot
    // cause a difference.
    written.write(writtenText);
    expected.write(expectedText);
    EXPECT_EQ(writtenText.str(), expectedText.str());
    // SetUp stored ":Default", so this shows that the saved profile has become the chosen one.
    EXPECT_EQ(TSPreferences::read("LocalProfileName"), "Mine");
    EXPECT_EQ(announced, 1);
}

TEST_F(XvfbProfileEditor, AFailedSaveIsShownAndKeepsTheWindowAndItsEdits) {
    if (!onX())
        GTEST_SKIP() << "needs an X display (preferences_tests_xvfb)";
    fs::create_directories(data / "Settings");
    const fs::path file = data / "Settings" / "Own.mvs";
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before the editor opens it.
    std::ofstream(file) << "{\"checks\":{\"Hairline\":{\"sev\":\"warn\"}}}\n";
    QStringList shown;
    ProfileEditorWindowQt::setErrorReporter([&](const QString& text) { shown << text; });
    QPointer<ProfileEditorWindowQt> view = openEditor(UFileSpecCore(ustring(file.string())), true);
    ASSERT_FALSE(view.isNull());
    QWebEngineView* web = view->webView();
    ASSERT_TRUE(view->findChild<QPushButton*>("save")->isEnabled());
    run(web, "document.querySelector('#panels button[data-panel=\"TextAndLines\"]').click()");
    ASSERT_TRUE(run(web, "(function(){var s=document.querySelector('section[data-key=\"Hairline\"] "
                         "select.severity');if(!s)return false;s.value='note';"
                         "s.dispatchEvent(new Event('change'));return true;})()")
                    .toBool());
    // The file cannot be written: its temporary sibling's name is taken by a folder.
    fs::create_directories(data / "Settings" / "Own.mvs.saving");
    QTest::mouseClick(view->findChild<QPushButton*>("save"), Qt::LeftButton);
    for (int i = 0; i < 300 && shown.isEmpty(); ++i)
        QTest::qWait(20);
    ASSERT_EQ(shown.size(), 1);
    // A window that wrongly closed after the error would do so a little later; this pause gives it
    // time to before the check.
    QTest::qWait(100);
    EXPECT_FALSE(view.isNull());
    EXPECT_EQ(run(web, "g_profile.isDirty").toBool(), true);
    // A reply that is not one record is refused.
    run(web, "g_profile.serialise = function () { return '{\"checks\":{}} trailing'; }");
    // With the folder gone, writing would succeed, so the second failure can come only from the
    // text that follows the record in the page's reply.
    fs::remove_all(data / "Settings" / "Own.mvs.saving");
    QTest::mouseClick(view->findChild<QPushButton*>("save"), Qt::LeftButton);
    for (int i = 0; i < 300 && shown.size() < 2; ++i)
        QTest::qWait(20);
    EXPECT_EQ(shown.size(), 2);
    std::ifstream unchanged(file);
    // Neither failed save may have touched the file: it still says "warn", not the "note" chosen
    // in the page.
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(unchanged)), std::istreambuf_iterator<char>()),
        "{\"checks\":{\"Hairline\":{\"sev\":\"warn\"}}}\n");
    // The refused edits are still pending. Marking the page clean lets the window close at once.
    run(web, "g_profile.isDirty = false");
    view->close();
    for (int i = 0; i < 300 && !view.isNull(); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(view.isNull());
}

TEST_F(XvfbProfileEditor, OneWindowPerFileNewProfilesAndUnreadableFiles) {
    if (!onX())
        GTEST_SKIP() << "needs an X display (preferences_tests_xvfb)";
    fs::create_directories(data / "Settings");
    const fs::path file = data / "Settings" / "Own.mvs";
    std::ofstream(file) << "{\"checks\":{}}\n";
    std::ofstream(data / "Settings" / "Broken.mvs") << "not a record";
    // Counts are compared with this one, so windows left by something else in the process do not
    // matter.
    const int before = ProfileEditorWindow::openCount();
    const UFileSpecCore own(ustring(file.string()));
    ProfileEditorWindow* first = ProfileEditorWindow::openForFile(own, true);
    ASSERT_NE(first, nullptr);
    // A second request for an open file gives back the same window, so the count goes up by one,
    // not two.
    EXPECT_EQ(ProfileEditorWindow::openForFile(own, true), first);
    EXPECT_EQ(ProfileEditorWindow::openCount(), before + 1);
    // A file that is no record yields null and must leave no half-made window in the count.
    EXPECT_EQ(ProfileEditorWindow::openForFile(
                  UFileSpecCore(ustring((data / "Settings" / "Broken.mvs").string())), true),
              nullptr);
    EXPECT_EQ(ProfileEditorWindow::openCount(), before + 1);
    // An empty file name asks for a new profile. It has no file to save to, so Save is disabled
    // although the call says writable.
    ProfileEditorWindow* fresh = ProfileEditorWindow::openForFile(UFileSpecCore(), true);
    ASSERT_NE(fresh, nullptr);
    QPointer<ProfileEditorWindowQt> freshView = dynamic_cast<ProfileEditorWindowQt*>(fresh->view);
    ASSERT_FALSE(freshView.isNull());
    EXPECT_FALSE(freshView->findChild<QPushButton*>("save")->isEnabled());
    EXPECT_TRUE(freshView->windowTitle().isEmpty());
    QPointer<ProfileEditorWindowQt> ownView = dynamic_cast<ProfileEditorWindowQt*>(first->view);
    // Clean pages close at once; an editor that closes leaves the shipped
    // profiles' script to the others.
    ASSERT_TRUE(
        waitFor(freshView->webView(), "document.body && document.body.dataset.ready === '1'"));
    freshView->close();
    for (int i = 0; i < 300 && !freshView.isNull(); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(freshView.isNull());
    // Reloading makes the page fetch the shipped profiles' script again, now that the other editor
    // is gone; a filled pdf_standards shows it is still served.
    ownView->webView()->reload();
    ASSERT_TRUE(
        waitFor(ownView->webView(),
                "document.body && document.body.dataset.ready === '1' && "
                "typeof pdf_standards === 'object' && Object.keys(pdf_standards).length > 0"));
    ownView->close();
    for (int i = 0; i < 300 && (!freshView.isNull() || !ownView.isNull()); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(freshView.isNull());
    EXPECT_TRUE(ownView.isNull());
    EXPECT_EQ(ProfileEditorWindow::openCount(), before);
}

TEST_F(XvfbProfileEditor, SaveKeepsWhatThePageDoesNotEditAndAddsOneInfo) {
    if (!onX())
        GTEST_SKIP() << "needs an X display (preferences_tests_xvfb)";
    fs::create_directories(data / "Settings");
    const fs::path file = data / "Settings" / "Kept.mvs";
    // Besides the one check to be edited, the file holds a check with an unknown name,
    // restrictions, an earlier info entry and fields of its own. None of these may be lost by
    // saving.
    std::ofstream(file)
        << R"({"checks":{"Hairline":{"sev":"warn"},"NoSuchCheck":{"sev":"fault","P":["a"]}},)"
        << R"("restrictions":[{"checks":{"FontNotEmbedded":{"sev":"fault"}}}],)"
        << R"("info":{"user":"Ann Lee","modified":"2024-01-02T03:04:05Z"},)"
        << R"("other":["<b>x</b>","y"],"scale":2.5})"
        << "\n";
    QPointer<ProfileEditorWindowQt> view = openEditor(UFileSpecCore(ustring(file.string())), true);
    ASSERT_FALSE(view.isNull());
    QWebEngineView* web = view->webView();
    run(web, "document.querySelector('#panels button[data-panel=\"TextAndLines\"]').click()");
    ASSERT_TRUE(run(web, "(function(){var s=document.querySelector('section[data-key=\"Hairline\"] "
                         "select.severity');if(!s)return false;s.value='note';"
                         "s.dispatchEvent(new Event('change'));return true;})()")
                    .toBool());
    QTest::mouseClick(view->findChild<QPushButton*>("save"), Qt::LeftButton);
    for (int i = 0; i < 300 && !view.isNull(); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(view.isNull()) << "Save closes the window";
    umessage saved = readRecord(file);
    uint64_t infoCount = 0;
    ASSERT_TRUE(saved.value_count("info", infoCount));
    // The save appends its own info entry behind the one already there, so the earlier user stays
    // at index 0.
    EXPECT_EQ(infoCount, 2u);
    EXPECT_EQ(saved.message_at("info", 0).string_value("user"), "Ann Lee");
    // Removes both entries, the kept one and the new one with its varying time.
    saved.erase("info");
    std::ostringstream text;
    saved.write(text);
    // Only "sev" of Hairline has changed, from "warn" to "note". Fields come out ordered by name,
    // hence "P" before "sev", and "what" is the file's name without its extension.
    EXPECT_EQ(text.str(),
              R"({"checks":{"Hairline":{"sev":"note"},"NoSuchCheck":{"P":["a"],"sev":"fault"}},)"
              R"("other":["<b>x</b>","y"],)"
              R"("restrictions":[{"checks":{"FontNotEmbedded":{"sev":"fault"}}}],"scale":2.5,)"
              R"("what":"Kept"})");
}
