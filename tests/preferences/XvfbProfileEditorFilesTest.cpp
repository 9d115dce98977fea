// The check-settings editor's Import and Export (X display only, like the
// other editor cases): the file dialog is answered by the test; Export
// writes the page's record, Import shows the file it reads, and what
// cannot be written or read is shown or refused with the window kept.
#include "preferences/ProfileEditor.h"

#include "ticketHandling/LocalProfileRepository.h"
#include "ticketHandling/TicketSettings.h"
#include "widgets/FileDialogRunner.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace editorfilestest {

// runJavaScript() answers later through the callback, so this waits up to about 30 seconds while
// qWait() keeps events running. Without an answer the test fails and the result is an invalid
// QVariant, which toBool() reads as false.
QVariant runInPage(QWebEngineView* view, const QString& script) {
    QVariant value;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    for (int i = 0; i < 3000 && !done; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(done) << script.toStdString();
    return value;
}

// Repeats the script until it gives true, with up to 600 pauses of 50 ms. The script may run
// before the page has loaded, so it has to test for document.body before using it. A timeout only
// returns false; the caller decides what that means.
bool waitForPage(QWebEngineView* view, const QString& script) {
    for (int i = 0; i < 600; ++i) {
        if (runInPage(view, script).toBool())
            return true;
        QTest::qWait(50);
    }
    return false;
}

std::string exportedText(const umessage& record) {
    std::ostringstream out;
    record.write(out);
    return out.str();
}

// Every test works in its own temporary folder. Instead of opening a real file dialog, the fixture
// records each request and returns the answer the test has set; reported errors are collected in
// the same way.
class XvfbProfileEditorFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, which is why it checks
        // for a view first.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (preferences_tests_xvfb)";
        std::string pattern = (fs::temp_directory_path() / "prefs-editor-files-XXXXXX").string();
        // mkdtemp() replaces the X characters inside the buffer it is given, so the pattern has to
        // be a writable string.
        data = ::mkdtemp(pattern.data());
        TSPreferences& preferences = TSPreferences::instance();
        preferences.setApplicationDataFolder(ustring(data.string()));
        preferences.setValue("DatabaseSpec", "");
        preferences.setValue("UserUnits", "mm");
        preferences.setValue("LocalProfileName", ":Default");
        ProfileEditorWindowQt::setErrorReporter([this](const QString& text) { shown << text; });
        // The answer is read when the dialog is asked for, so a test can change it between clicks.
        // An empty list means that the user cancelled.
        mPrevious = setFileDialogAnswerer([this](const FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    void TearDown() override {
        if (!view.isNull()) {
            // The page is marked as unchanged before close(), so the window has no pending edits
            // when it closes.
            runInPage(view->webView(), "g_profile.isDirty = false");
            view->close();
            // The QPointer turns null when the window is destroyed. That is awaited for up to 6
            // seconds, so that the window is gone before its callbacks and its folder are.
            for (int i = 0; i < 300 && !view.isNull(); ++i)
                QTest::qWait(20);
        }
        setFileDialogAnswerer(mPrevious);
        ProfileEditorWindowQt::setErrorReporter(nullptr);
        // With an error code remove_all() does not throw, so a file that cannot be deleted does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(data, ignored);
    }
    // A new profile's editor, its page ready.
    ProfileEditorWindow* openNew() {
        ProfileEditorWindow* editor = ProfileEditorWindow::openForFile(UFileSpecCore(), true);
        EXPECT_NE(editor, nullptr);
        // Kept in the fixture before the page is awaited, so TearDown closes the window even when
        // the page never gets ready.
        view = editor ? dynamic_cast<ProfileEditorWindowQt*>(editor->view) : nullptr;
        if (view.isNull())
            return nullptr;
        EXPECT_TRUE(
            waitForPage(view->webView(), "document.body && document.body.dataset.ready === '1'"));
        return editor;
    }
    // The editor keeps both buttons hidden while a profile is shown, so
    // their slots are what the test reaches.
    void click(const char* button) {
        if (QString(button) == "export")
            view->on_export_clicked();
        else
            view->on_import_clicked();
    }

    fs::path data;
    QPointer<ProfileEditorWindowQt> view;
    std::vector<FileDialogRequest> requests;
    QStringList answer;
    QStringList shown;

  private:
    FileDialogAnswerer mPrevious;
};

} // namespace editorfilestest

using namespace editorfilestest;

// The script wraps g_profile.serialise so that its JSON gains a "Hairline" check. Finding that
// name in the file shows that the export took its record from the page and not from a stored copy.
TEST_F(XvfbProfileEditorFiles, ExportWritesThePagesRecordOrSaysWhyNot) {
    ASSERT_NE(openNew(), nullptr);
    // A check set on the page goes out with the export.
    ASSERT_TRUE(runInPage(view->webView(), "(function(){g_profile.serialise=(function(s){return "
                                           "function(){var r=JSON.parse(s.call(g_profile));"
                                           "r.checks=r.checks||{};r.checks.Hairline={sev:'warn'};"
                                           "return JSON.stringify(r);};})(g_profile.serialise);"
                                           "return true;})()")
                    .toBool());
    const fs::path target = data / "out.mvs";
    answer = QStringList(QString::fromStdString(target.string()));
    click("export");
    // Export finishes only after the page has answered, so this waits for whichever comes first,
    // the file or an error message.
    for (int i = 0; i < 300 && !fs::exists(target) && shown.isEmpty(); ++i)
        QTest::qWait(20);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::SaveFile);
    EXPECT_TRUE(requests[0].filter.contains("*.mvs")) << requests[0].filter.toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
    WMVS written;
    // Reading the file back through the repository shows that it is a usable profile and not just
    // a file that exists.
    ASSERT_TRUE(
        LocalProfileRepository::getProfile(UFileSpecCore(ustring(target.string())), written));
    ASSERT_TRUE(written.profile);
    const std::string text = exportedText(*written.profile);
    EXPECT_NE(text.find("\"Hairline\""), std::string::npos) << text;
    // The wrapper adds no "info", so this text shows that the rest of the record was written as
    // well.
    EXPECT_NE(text.find("\"info\""), std::string::npos) << text;

    // A folder that does not exist: shown, nothing written, window kept.
    const fs::path nowhere = data / "missing" / "out.mvs";
    answer = QStringList(QString::fromStdString(nowhere.string()));
    click("export");
    for (int i = 0; i < 300 && shown.isEmpty(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(shown, QStringList{"The check settings could not be exported."});
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_FALSE(view.isNull());

    // Cancelled: nothing asked of the page, nothing written.
    answer.clear();
    // The earlier message and the earlier file are both removed, so that whatever turns up after
    // the cancelled export must come from it.
    shown.clear();
    fs::remove(target);
    click("export");
    // A cancelled export gives no sign to wait for, so a fixed pause leaves time for an unwanted
    // write to appear.
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(shown.isEmpty());
}

// The broken file comes first, so its refusal is checked on an untouched editor, and the good
// import then shows that the window still works. The last wait tests the ready flag before
// g_profile, as the page may still be loading.
TEST_F(XvfbProfileEditorFiles, ImportShowsTheFileAndRefusesWhatIsNoProfile) {
    ProfileEditorWindow* editor = openNew();
    ASSERT_NE(editor, nullptr);
    const fs::path broken = data / "broken.mvs";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // Import reads it.
    std::ofstream(broken) << "not a rec";
    const fs::path good = data / "good.mvs";
    std::ofstream(good) << "{\"checks\":{\"Hairline\":{\"sev\":\"warn\"}}}\n";

    const QString titleBefore = view->windowTitle();
    answer = QStringList(QString::fromStdString(broken.string()));
    click("import");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::OpenFile);
    EXPECT_EQ(view->windowTitle(), titleBefore);
    // A new editor may hold no profile yet. That is accepted, and testing it first keeps the null
    // pointer from being used.
    EXPECT_TRUE(!editor->profile() ||
                exportedText(*editor->profile()).find("Hairline") == std::string::npos);

    answer = QStringList(QString::fromStdString(good.string()));
    click("import");
    ASSERT_TRUE(editor->profile());
    EXPECT_NE(exportedText(*editor->profile()).find("\"Hairline\""), std::string::npos);
    EXPECT_EQ(view->windowTitle(), "Check Settings");
    EXPECT_TRUE(view->findChild<QPushButton*>("saveAs")->isHidden());
    EXPECT_TRUE(view->findChild<QPushButton*>("save")->isEnabled());
    // The page shows the imported record.
    ASSERT_TRUE(waitForPage(view->webView(), "document.body && document.body.dataset.ready === '1' "
                                             "&& g_profile.serialise().indexOf('Hairline') >= 0"));
    // Covers both imports: the broken file is refused without a message through the error
    // reporter.
    EXPECT_TRUE(shown.isEmpty());
}
