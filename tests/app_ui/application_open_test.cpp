// What the application object opens: the help page or site, files from
// file-open events (and what it refuses), and the commands it hands to the
// job list, updater, wizard and preferences.
#include "app_fixture.h"

#include "app/DocumentFactory.h"
#include "app/PluginData.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"
#include "desktop/LocalRequestServer.h"
#include "desktop/TSMainWindow.h"
#include "jobListWindow/TSDovetrackController.h"
#include "preferences/PreferencesWindows.h"
#include "updater/SoftwareUpdateLookup.h"
#include "utils/file/FileTree.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/UiResources.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace application_open_test {

using appui::ApplicationFixture;

// The tests here drive the application object from outside, by direct calls, slots invoked by
// name, file-open events and records sent to its local socket, and read the result from what the
// fixture caught: URLs and boxes. Where a command ends in another part of the program, that part's
// hooks are replaced by functions that write a word to a list. The recording classes below do the
// same for documents, so the test of the commands can compare whole sequences.
class ApplicationOpen : public ApplicationFixture {};

// Documents as the controller makes them, each step written to the calls.
class RecordedDocument : public ApplicationDocument {
  public:
    // Keeps a reference to the test's list, which must outlive the document.
    explicit RecordedDocument(std::vector<std::string>& calls) : mCalls(calls) {}
    void openFile(const UFileSpecCore&) override { mCalls.push_back("file opened"); }
    // Answers true so that the caller takes the ticket as accepted.
    bool openTicketFile(const UFileSpecCore&) override {
        mCalls.push_back("ticket opened");
        return true;
    }
    void setTicketOnly() override { mCalls.push_back("lookup document"); }
    void openFromPlugin(const WTicketT&, const PluginData&) override {
        mCalls.push_back("plug-in export");
    }
    void openPluginDetails(const WTicketT&, const PluginData&, bool) override {
        mCalls.push_back("plug-in details");
    }
    void recheck(const umessage&, const umessage&, const UFileSpecCore&) override {
        mCalls.push_back("recheck");
    }
    void showAndTitle() override { mCalls.push_back("shown"); }

  private:
    std::vector<std::string>& mCalls;
};

// Supplies the controller with recording documents in place of real ones. Both searches answer
// null, meaning that no open document matches, so the controller never finds one to reuse.
class RecordedDocuments : public DocumentFactory {
  public:
    explicit RecordedDocuments(std::vector<std::string>& calls) : mCalls(calls) {}
    ApplicationDocument* findByInputFile(const UFileSpecCore&) override { return nullptr; }
    ApplicationDocument* findByTicketFile(const UFileSpecCore&) override { return nullptr; }
    // The factory keeps ownership and hands out a plain pointer. Since discarding only writes a
    // word, that pointer stays valid until the factory itself is destroyed.
    ApplicationDocument* createDocument(const std::shared_ptr<TSDBReader>&) override {
        mDocuments.push_back(std::make_unique<RecordedDocument>(mCalls));
        return mDocuments.back().get();
    }
    void discardDocument(ApplicationDocument*) override { mCalls.push_back("discarded"); }
    bool openProfileEditor(const UFileSpecCore&) override { return false; }

  private:
    std::vector<std::string>& mCalls;
    std::vector<std::unique_ptr<RecordedDocument>> mDocuments;
};

// Creates missing parent folders first. A file that cannot be opened or is written short gives
// false, so callers can assert on the result and not test against half a fixture.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST_F(ApplicationOpen, HelpOpensAWebAddressOrTheLocalPage) {
    makeApp(false);
    // The local page as shipped.
    const QString shipped = uiResourcePath(QStringLiteral("Help/index.htm"));
    ASSERT_FALSE(shipped.isEmpty()) << "the help page is among the resources";

    struct Case {
        const char* helpUrl;
        bool web;
    };
    const Case cases[] = {{"http://help.example/", true},   {"HTTP://HELP.EXAMPLE/", true},
                          {"hTtPs://help.example/a", true}, {"", false},
                          {"ftp://help.example/", false},   {"file:///tmp/help.htm", false},
                          {"/srv/help/index.htm", false},   {" http://x/", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("HELP_URL '") + c.helpUrl + "'");
        opened.clear();
        // The application was made once, before the loop, so each case also shows that the address
        // is read at the time of the call.
        setConfigValue("HELP_URL", c.helpUrl);
        app->showHelp();
        app->showHelp(QStringLiteral("some context"));
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[0], opened[1]) << "the context is not used";
        if (c.web) {
            EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.helpUrl)));
        } else {
            EXPECT_TRUE(opened[0].isLocalFile()) << opened[0].toString().toStdString();
            // Canonical paths remove links and relative parts, so two spellings of the same file
            // count as equal.
            EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).canonicalFilePath(),
                      QFileInfo(shipped).canonicalFilePath());
        }
    }
}

// Works on the source files alone and needs no application object. Adding a menu or command
// without a matching section in the help page makes it fail.
TEST_F(ApplicationOpen, HelpPageHasASectionForEveryMenuAndCommand) {
    QFile ui(QStringLiteral(TS_SOURCE_DIR "/resources/English.lproj/main_ui.xml"));
    QFile page(QStringLiteral(TS_SOURCE_DIR "/resources/English.lproj/Help/index.htm"));
    ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(&ui));
    const QString html = QString::fromUtf8(page.readAll());
    int ids = 0;
    for (const char* tag : {"menu", "action"}) {
        const QDomNodeList nodes = xml.elementsByTagName(QString::fromLatin1(tag));
        for (int i = 0; i < nodes.size(); ++i) {
            const QString id = nodes.at(i).toElement().attribute(QStringLiteral("id"));
            ++ids;
            // The closing quote belongs to the search text, so an id is not satisfied by a longer
            // one that merely begins with it.
            EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(id))) << id.toStdString();
        }
    }
    // Keeps the test from passing on nothing if the tags in the menu file were renamed.
    EXPECT_GT(ids, 40);
}

// In URL text '#' starts a fragment and '?' a query. Were the path pasted into a URL unescaped, it
// would end after "/Res " and the rest would become the fragment; building it from a local file
// keeps the name whole.
TEST_F(ApplicationOpen, HelpPageInAFolderWithHashAndBlanksStillOpensThatFile) {
    makeApp(false);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.path() + QStringLiteral("/Res #2 ?x");
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Help/index.htm"), "<html></html>"));
    // The folder setting is process-wide, so it is saved here and restored before the first check
    // that could leave the test.
    const QString previous = uiResourcesFolder();
    setUiResourcesFolder(folder);
    app->showHelp();
    setUiResourcesFolder(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(opened[0].fragment().isEmpty());
    EXPECT_EQ(opened[0].toLocalFile(), folder + QStringLiteral("/Help/index.htm"));
    EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile()));
}

TEST_F(ApplicationOpen, SupportWebsiteIsTheConfiguredAddress) {
    makeApp(false);
    // Set after the application was made: the address has to be read when the command runs.
    setConfigValue("MVSUPPORT", "https://support.example/desk");
    app->showSupportWebsite();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://support.example/desk")));
}

TEST_F(ApplicationOpen, FileOpenEventsThatCannotBeOpenedAreRefusedWithTheReason) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString root = scratch.path();
    // The working folder holds what a test case folder would: an empty path
    // must not be taken for it (its colour profile would be installed).
    const QString work = root + QStringLiteral("/work");
    ASSERT_TRUE(writeFile(work + QStringLiteral("/probe.icc"), "not really a profile"));
    ASSERT_TRUE(writeFile(work + QStringLiteral("/context.json"), "{}"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/notes.txt"), "plain text"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/not-a-ticket.xml"), "<nothing/>"));
    // A blank at either end belongs to the name: this file is opened (and
    // refused for its content), not "leading blank.xml".
    ASSERT_TRUE(writeFile(work + QStringLiteral("/ leading blank.xml"), "<nothing/>"));
    QDir().mkpath(root + QStringLiteral("/empty folder"));
    // The program's main function sets this variable to a place in the scratch folder. Without a
    // value the check for the installed profile would look in the root folder and prove nothing.
    const QString colourFolder = qEnvironmentVariable("TS_COLOR_DIR");
    ASSERT_FALSE(colourFolder.isEmpty());

    const std::string refused = "Cannot open that type of file.";
    struct Case {
        QString path;
        std::string text;
    };
    // The two texts mark how far a path came. One that is missing, empty, a folder or of the wrong
    // kind gets the plain refusal, while an existing .xml file is read and gets the ticket
    // reader's reason added.
    const std::vector<Case> cases = {
        {QString(), refused},
        {QStringLiteral("   "), refused},
        {root + QStringLiteral("/missing.pdf"), refused},
        {root + QStringLiteral("/notes.txt"), refused},
        {root + QStringLiteral("/empty folder"), refused},
        {root + QStringLiteral("/not-a-ticket.xml"), refused + "\n\nInvalid ticket file."},
        {QStringLiteral(" leading blank.xml"), refused + "\n\nInvalid ticket file."},
    };
    makeApp();
    const QString before = QDir::currentPath();
    // Relative paths resolve against the working folder, so " leading blank.xml" finds the file
    // written there, and an empty path wrongly taken for a folder would meet the profile in it.
    ASSERT_TRUE(QDir::setCurrent(work));
    for (const Case& c : cases) {
        SCOPED_TRACE("path '" + c.path.toStdString() + "'");
        boxes.clear();
        const std::size_t documents = TSDocument::liveDocumentCount();
        QFileOpenEvent event(c.path);
        // sendEvent delivers at once on this thread, so the box is already recorded when it
        // returns. The result is true for a refusal too: the event counts as handled.
        EXPECT_TRUE(QCoreApplication::sendEvent(app.get(), &event));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].title, "");
        // A ticket that turns out invalid must not leave a document behind, so the count is
        // compared with the one taken just before the event.
        EXPECT_EQ(TSDocument::liveDocumentCount(), documents);
        EXPECT_FALSE(QFileInfo::exists(colourFolder + QStringLiteral("/probe.icc")));
    }
    // Leaves the folder before the temporary one is removed, since the working folder belongs to
    // the whole process.
    QDir::setCurrent(before);
}

// The answerer takes the place of the person at the dialog: it keeps the request for checking and
// returns the prepared choice, so open() runs through to its end without waiting.
TEST_F(ApplicationOpen, OpenCommandAsksForOneFileAndOpensOnlyAnExistingFile) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString ticket = scratch.path() + QStringLiteral("/not-a-ticket.xml");
    ASSERT_TRUE(writeFile(ticket, "<nothing/>"));
    makeApp();
    struct Case {
        const char* name;
        QStringList answer;
        std::string box; // the one box shown, empty for none
    };
    // The dialog itself refuses a folder; only an existing file reaches the
    // controller (which refuses this ticket).
    const Case cases[] = {
        {"cancelled", {}, ""},
        {"a folder", {scratch.path()}, "is not a file of the kinds this dialog opens."},
        {"a missing file", {scratch.path() + QStringLiteral("/gone.pdf")}, ""},
        {"an existing file", {ticket}, "Cannot open that type of file.\n\nInvalid ticket file."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::vector<FileDialogRequest> requests;
        const FileDialogAnswerer previous =
            setFileDialogAnswerer([&](const FileDialogRequest& request) {
                requests.push_back(request);
                return c.answer;
            });
        app->open();
        setFileDialogAnswerer(previous);
        // One request per command also rules out that a refused choice brings the dialog up again.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, FileDialogRequest::OpenFile);
        EXPECT_EQ(requests[0].filter,
                  QStringLiteral("All Files (*.pdf *.mvs *.tsticket *.xml *.tic)"));
        EXPECT_TRUE(requests[0].caption.isEmpty());
        // The missing file and the cancelled dialog must stay silent. The size is asserted first
        // because the text check below reads the first box.
        ASSERT_EQ(boxes.size(), c.box.empty() ? 0u : 1u) << (boxes.empty() ? "" : boxes[0].text);
        if (!c.box.empty())
            EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << boxes[0].text;
    }
}

// All hooks write to one list, so each step is checked for what it calls, in which order, and for
// calling nothing else.
TEST_F(ApplicationOpen, CommandsReachTheJobListUpdaterWizardAndPreferences) {
    std::vector<std::string> calls;
    int waiting = 0;
    DovetrackHooks dovetrack;
    dovetrack.created = [&] { calls.push_back("job list made"); };
    dovetrack.destroyed = [&] { calls.push_back("job list gone"); };
    dovetrack.forceRefresh = [&] { calls.push_back("refresh"); };
    dovetrack.showWindow = [&] { calls.push_back("job list shown"); };
    dovetrack.availableTicketCount = [&] { return waiting; };
    const DovetrackHooks previousDovetrack = setDovetrackHooks(dovetrack);
    auto previousUpdate = setSoftwareUpdateHook(
        [&](bool force) { calls.push_back(force ? "lookup forced" : "lookup daily"); });
    SetupWizardHooks wizard;
    // Setting the hooks replaces the whole set, including the two functions the fixture installed,
    // so they have to be supplied again beside the new ones.
    wizard.runInitialSetup = [](bool, bool, bool) { return true; };
    wizard.isRunning = [] { return false; };
    wizard.changeDatabase = [&] { calls.push_back("wizard database"); };
    wizard.changeDatabaseContent = [&] { calls.push_back("wizard content"); };
    wizard.installPlugins = [&] { calls.push_back("wizard plug-ins"); };
    const SetupWizardHooks previousWizard = setSetupWizardHooks(wizard);
    PreferencesWindowHooks preferences;
    preferences.showPreferencesWindow = [&] { calls.push_back("preferences"); };
    preferences.showUserPrivileges = [&] { calls.push_back("privileges"); };
    const PreferencesWindowHooks previousPreferences = setPreferencesWindowHooks(preferences);

    makeApp(false);
    // A controller of its own, whose documents are recorded; the
    // application object deletes it.
    auto* controller = new TSApplication(std::make_unique<RecordedDocuments>(calls));
    // Ties the new controller to the application as its view, so that commands reaching the
    // application go on to the controller with the recorded documents.
    bindControllerAndView<TSApplication, TSApplicationInterface>(*controller, *app);
    struct Step {
        const char* slot;
        std::vector<std::string> calls;
    };
    // The order of the steps matters, as each builds on the state left by the one before.
    // Refreshing and showing do nothing until startDovetrack has made a job list, and a second
    // start destroys that list before it makes the next.
    const Step steps[] = {
        {"refreshDovetrackWindow", {}}, // no job list yet: nothing
        {"showJobListWindow", {}},
        {"startDovetrack", {"job list made"}},
        {"startDovetrack", {"job list gone", "job list made"}},
        {"refreshDovetrackWindow", {"refresh"}},
        {"showJobListWindow", {"job list shown"}},
        {"onReOpenApp", {"lookup document", "shown"}}, // no waiting job
        {"checkForUpdates", {"lookup forced"}},
        {"changeDatabase", {"wizard database"}},
        {"changeDatabaseContent", {"wizard content"}},
        {"installPlugins", {"wizard plug-ins"}},
        {"showUserPrivileges", {"privileges"}},
        {"showPreferences", {"preferences"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.slot);
        calls.clear();
        // Called by name through the meta object, so a slot that does not exist gives false and
        // stops the test. Without an argument checkForUpdates forces the lookup; passing false
        // below gives the daily one.
        ASSERT_TRUE(QMetaObject::invokeMethod(app.get(), step.slot));
        EXPECT_EQ(calls, step.calls);
    }
    calls.clear();
    app->checkForUpdates(false);
    // The hook reads this variable by reference, so the same command now finds two waiting jobs
    // and shows the job list, where with none it made a lookup document.
    waiting = 2;
    app->onReOpenApp();
    EXPECT_EQ(calls, (std::vector<std::string>{"lookup daily", "job list shown"}));
    // Destroyed while the hooks are still in place, because the end of the job list calls one of
    // them and that writes to the local list.
    app.reset();

    setDovetrackHooks(previousDovetrack);
    setSoftwareUpdateHook(std::move(previousUpdate));
    setSetupWizardHooks(previousWizard);
    setPreferencesWindowHooks(previousPreferences);
}

TEST_F(ApplicationOpen, LocalClientRecordsReachTheApplication) {
    int shown = 0;
    DovetrackHooks dovetrack;
    dovetrack.showWindow = [&] { ++shown; };
    const DovetrackHooks previous = setDovetrackHooks(dovetrack);
    makeApp();
    const QString path = app->localServer()->socketPath();
    ASSERT_FALSE(path.isEmpty());
    // The socket must lie in the scratch runtime folder, apart from that of a program the user has
    // running.
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    // Each record travels over a connection of its own, closed after the write. The waits are
    // limited to 5 seconds, and a failing ASSERT in here leaves only this function, not the test.
    const auto send = [&](const QByteArray& record) {
        QLocalSocket client;
        client.connectToServer(path);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(record);
        ASSERT_TRUE(client.waitForBytesWritten(5000));
        client.disconnectFromServer();
    };
    send("{\"what\":\"about\"}");
    ASSERT_TRUE(waitFor([&] { return app->aboutBox() != nullptr; }));
    // The start-up job has made the job-list controller by now.
    app->startDovetrack();
    send("{\"what\":\"joblist\"}");
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    // One for each record sent: neither was dropped nor counted twice.
    EXPECT_EQ(app->localServer()->served(), 2);
    app.reset();
    setDovetrackHooks(previous);
}

TEST_F(ApplicationOpen, WindowCommandsAreEnabledOnlyWithAnActiveWindow) {
    makeApp();
    QAction minimize, zoom;
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "a window is active" : "no active window");
        if (active) {
            app->mainWindow()->activateWindow();
            // Sets the active window directly in Qt, so the test does not rely on a window manager
            // to grant activation.
            QApplication::setActiveWindow(app->mainWindow());
        } else {
            QApplication::setActiveWindow(nullptr);
        }
        ASSERT_EQ(QApplication::activeWindow() != nullptr, active);
        // Both actions start in the opposite state, so the update has to change them; one that did
        // nothing would fail in either pass.
        minimize.setEnabled(!active);
        zoom.setEnabled(!active);
        app->updateMinimizeWindow(&minimize);
        app->updateZoomWindow(&zoom);
        EXPECT_EQ(minimize.isEnabled(), active);
        EXPECT_EQ(zoom.isEnabled(), active);
    }
    // The loop's last pass left the main window active. Zooming is checked as a toggle against the
    // state before, so it does not matter whether the window began maximised.
    const bool wasMaximised = app->mainWindow()->isMaximized();
    app->zoomWindow();
    EXPECT_NE(app->mainWindow()->isMaximized(), wasMaximised);
}

} // namespace application_open_test
