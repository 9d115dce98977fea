// The application object itself: what its construction sets up (theme,
// style sheet), its command vocabulary, the serial queue it runs on the GUI
// thread, the error boxes from any thread, the re-install exit, and the
// order in which it takes itself apart.
#include "app_fixture.h"

#include "app/ConfigFile.h"
#include "app/JobDispatcher.h"
#include "app/TSApplication.h"
#include "desktop/LocalRequestServer.h"
#include "jobListWindow/TSDovetrackController.h"
#include "utils/thread/Job.h"
#include "widgets/CallLater.h"

#include <QDomDocument>
#include <QFile>
#include <QMetaMethod>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace application_object_test {

using appui::ApplicationFixture;

// Each test here starts without an application object and makes its own through makeApp, passing
// false where construction alone is to be looked at and init() must not run. Boxes land in the
// fixture's list instead of blocking, and what another thread hands to the GUI thread takes effect
// once waitFor turns the event loop. The hooks and observers that tests install are process-wide,
// so they are put back before the next test. The destruction tests install theirs first and then
// let the object go, reading the record afterwards.
class ApplicationObject : public ApplicationFixture {};

// ---- construction ----------------------------------------------------------------

struct ThemeCase {
    // Null and "" are separate cases: the first removes the variable, the second sets it to
    // nothing. In the table only "0", also with blanks around it, gives the dark palette; "x", "2"
    // and "" stay light.
    const char* lightTheme; // TS_APPS_USE_LIGHT_THEME, null: unset
    const char* qtStyle;    // QT_STYLE
    const char* allowDark;  // TS_ALLOW_QSS_DARK, null: unset
    bool dark;
    // Whether the text of QT_STYLE is expected to be in force. A light theme takes it whatever the
    // switch says, a dark one only when the switch is exactly "1".
    bool sheet;
};

// Construction alone must settle palette and style sheet, so every row gets a fresh object that is
// never initialised, with its environment and configuration in place beforehand.
TEST_F(ApplicationObject, ThemeAndStyleSheetFollowTheDesktopAndTheDarkSwitch) {
    const char* const sheet = "QPushButton { color: #123456; }";
    // Three rows show the rule: {"0", sheet, "yes"} is dark and drops the sheet, {"0", sheet, "1"}
    // is dark and keeps it, and {nullptr, sheet, "0"} is light and keeps it, because the switch
    // counts only in the dark.
    const ThemeCase cases[] = {
        {nullptr, "", nullptr, false, false}, {nullptr, sheet, nullptr, false, true},
        {nullptr, sheet, "1", false, true},   {"1", sheet, nullptr, false, true},
        {"0", "", nullptr, true, false},      {"0", "", "1", true, false},
        {"0", sheet, nullptr, true, false},   {"0", sheet, "0", true, false},
        {"0", sheet, "yes", true, false},     {"0", sheet, "1", true, true},
        {" 0 ", sheet, nullptr, true, false}, {"x", sheet, nullptr, false, true},
        {"", sheet, nullptr, false, true},    {"2", sheet, nullptr, false, true},
        {nullptr, sheet, "0", false, true},   {"1", "", "1", false, false},
    };
    for (const ThemeCase& c : cases) {
        // A std::string must not be built from a null pointer, so the unset values are given a
        // word of their own here.
        SCOPED_TRACE(std::string("theme ") + (c.lightTheme ? c.lightTheme : "unset") + ", style '" +
                     c.qtStyle + "', allow " + (c.allowDark ? c.allowDark : "unset"));
        // The else branches matter as much as the settings: without them a row that wants the
        // variable unset would run with the value of the row before.
        if (c.lightTheme)
            qputenv("TS_APPS_USE_LIGHT_THEME", c.lightTheme);
        else
            qunsetenv("TS_APPS_USE_LIGHT_THEME");
        if (c.allowDark)
            qputenv("TS_ALLOW_QSS_DARK", c.allowDark);
        else
            qunsetenv("TS_ALLOW_QSS_DARK");
        setConfigValue("QT_STYLE", c.qtStyle);
        TSApplicationQt& made = makeApp(false);
        const QColor window = made.palette().color(QPalette::Window);
        // Comparing the outcome with the flag checks both directions at once: a light row fails if
        // the dark window colour turns up, a dark row if it does not.
        EXPECT_EQ(window == QColor(45, 45, 45), c.dark);
        if (c.dark) {
            EXPECT_EQ(made.palette().color(QPalette::Disabled, QPalette::Text),
                      QColor(127, 127, 127));
            EXPECT_EQ(made.palette().color(QPalette::Highlight), QColor(42, 130, 218));
        } else {
            // Lightness runs from 0 to 255, so 128 only asks for the brighter half and does not
            // tie the test to one platform's exact colour.
            EXPECT_GE(window.lightness(), 128) << "the platform palette is light here";
        }
        EXPECT_EQ(made.styleSheet().toStdString(), c.sheet ? std::string(sheet) : std::string());
        // Qt's own default is true, so false here proves that construction switched it off:
        // closing the last window must not end the program.
        EXPECT_FALSE(made.quitOnLastWindowClosed());
        // Clears the sheet before the object goes, so that a following row that expects none
        // cannot inherit this one.
        dropApp();
    }
    // The fixture's TearDown clears configuration values but not these two variables; left alone,
    // the last row's "1" would reach the tests after this one.
    qunsetenv("TS_APPS_USE_LIGHT_THEME");
    qunsetenv("TS_ALLOW_QSS_DARK");
}

// The sample goes the whole way a user's file would: read by the program's own configuration
// reader, stored as QT_STYLE, applied by construction, then parsed by Qt when a widget is
// polished.
TEST_F(ApplicationObject, SampleStyleSheetIsAConfigurationEntryQtAccepts) {
    const QString path = QStringLiteral(TS_SOURCE_DIR "/samples/Tessarin_config-qt-style.txt");
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    std::map<ustring, ustring> values;
    readConfigFile(UFileSpecCore(ustring(path.toStdString())), values);
    // Checked before the lookup below, because operator[] would quietly add an empty entry for a
    // missing key.
    ASSERT_EQ(values.count("QT_STYLE"), 1u);
    const std::string sheet = values["QT_STYLE"].str();
    EXPECT_NE(sheet.find("QMdiArea"), std::string::npos);
    setConfigValue("QT_STYLE", ustring(sheet));

    std::vector<std::string> warnings;
    // Qt takes a plain function pointer as message handler, so the lambda cannot capture anything
    // and reaches the local list through this static pointer. The handler therefore has to be gone
    // before the list is.
    static std::vector<std::string>* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            sink->push_back(text.toStdString());
        });
    // Made only after the handler is in place, so that warnings raised while the sheet is set are
    // caught as well.
    TSApplicationQt& made = makeApp(false);
    QWidget probe; // polishing a widget parses the sheet
    probe.ensurePolished();
    qInstallMessageHandler(previous);
    EXPECT_EQ(made.styleSheet().toStdString(), sheet);
    // Only messages that mention "style" fail the test, such as Qt's "Could not parse application
    // stylesheet"; unrelated messages are let through.
    for (const std::string& warning : warnings)
        EXPECT_EQ(warning.find("style"), std::string::npos) << warning;
}

TEST_F(ApplicationObject, MetaObjectCarriesTheCommandVocabularyOfTheMenus) {
    TSApplicationQt& made = makeApp(false);
    EXPECT_NE(made.qt_metacast("TSApplicationQt"), nullptr);
    EXPECT_NE(made.qt_metacast("TSApplicationInterface"), nullptr);
    // With several base classes the interface part may lie at another address than the object
    // itself, so the cast by name must give the same pointer as the static cast, not merely
    // something non-null.
    EXPECT_EQ(made.qt_metacast("TSApplicationInterface"),
              static_cast<void*>(static_cast<TSApplicationInterface*>(&made)));

    const QMetaObject* meta = made.metaObject();
    // indexOfMethod compares text exactly and gives -1 for a miss, so the signature is first
    // brought into Qt's normal form. Inherited methods are found too.
    const auto has = [&](const char* signature) {
        return meta->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
    };
    // Every command main_ui.xml sends to the application, and its update
    // slot where the application has one.
    QFile file(QStringLiteral(TS_SOURCE_DIR "/resources/English.lproj/main_ui.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(&file));
    const QDomNodeList actions = xml.elementsByTagName(QStringLiteral("action"));
    int toApplication = 0;
    for (int i = 0; i < actions.size(); ++i) {
        const QDomElement action = actions.at(i).toElement();
        if (action.attribute(QStringLiteral("target")) != QLatin1String("qApp"))
            continue;
        ++toApplication;
        // The menu file names the slot without brackets: "open" becomes "open()", so a form
        // without arguments has to exist.
        const std::string slot = action.attribute(QStringLiteral("slot")).toStdString() + "()";
        EXPECT_TRUE(has(slot.c_str())) << slot;
    }
    // Guards against an empty pass: if the file's element or attribute names changed, the loop
    // would check nothing and still succeed.
    EXPECT_GT(toApplication, 15);
    // Slots are looked up by these texts at run time, so a renamed slot or changed argument type
    // would not be noticed by the compiler. A slot callable with and without its argument appears
    // twice, since the meta object holds each form as its own method.
    for (const char* signature : {"show_exceptionQt(QString,QString)",
                                  "showHelp()",
                                  "showHelp(QString)",
                                  "checkForUpdates()",
                                  "checkForUpdates(bool)",
                                  "closeWindow()",
                                  "updateMinimizeWindow(QAction*)",
                                  "updateZoomWindow(QAction*)",
                                  "updateSynchroniseDatabaseNow(QAction*)",
                                  "updateChangeDatabase(QAction*)",
                                  "updateChangeDatabaseContent(QAction*)",
                                  "setDialogIsShowing(QDialog*)",
                                  "addDocumentWindow(QWidget*)",
                                  "on_show_exception(ustring,ustring)",
                                  "on_show_exceptionQt(QString,QString)",
                                  "on_dialog_finished(int)",
                                  "ActivateMain()",
                                  "onReOpenApp()",
                                  "updateDocumentListInMenu()",
                                  "activateDocumentWindow()",
                                  "startDovetrack()",
                                  "databaseSyncTimer()",
                                  "runInitialSetupWizard()",
                                  "shutdownWebEngine()",
                                  "aboutBoxDestroyed()",
                                  "secretAboutBoxDestroyed()"})
        EXPECT_TRUE(has(signature)) << signature;
    const QMetaMethod showHelp = meta->method(meta->indexOfMethod("showHelp(QString)"));
    // Asking with value(0) gives an empty name when there are no parameters, so a missing one
    // fails the comparison instead of reading past the list.
    EXPECT_EQ(showHelp.parameterNames().value(0), QByteArray("i_context"));
}

// ---- the serial queue -------------------------------------------------------------

TEST_F(ApplicationObject, CompletionsPostedFromPoolThreadsRunOnTheGuiThreadInOrder) {
    TSApplicationQt& made = makeApp(false);
    JobDispatcher* dispatcher = made.jobDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(currentJobDispatcher(), dispatcher);
    // The list has no lock because both the completions and the waiting condition are expected on
    // the GUI thread. The counter is atomic because it is raised exactly when that expectation is
    // broken.
    std::vector<int> order;
    std::atomic<int> offGui{0};
    QThread* gui = made.thread();
    // A LambdaJob takes its pool part first and its completion second; with null for the first,
    // only the completion is left. The index is copied because the parameter is gone by the time
    // the job runs.
    const auto completion = [&](int index) {
        return std::make_shared<worker::LambdaJob>(nullptr, [&, index] {
            if (QThread::currentThread() != gui)
                ++offGui;
            order.push_back(index);
        });
    };
    // One pool job posts the first 100 in sequence, then a throwing one and
    // one more: the failure is shown and the one after it still runs.
    dispatcher->post(std::make_shared<worker::LambdaJob>(
        [&] {
            // All posts come from this one pool thread, so their order is fixed: 0 to 99, then the
            // throwing job, then 100.
            for (int i = 0; i < 100; ++i)
                dispatcher->post_completion(completion(i));
            dispatcher->post_completion(std::make_shared<worker::LambdaJob>(
                nullptr, [] { throw std::runtime_error("the completion broke"); }));
            dispatcher->post_completion(completion(100));
        },
        nullptr));
    // The throwing job adds no index, which leaves 101 entries for 0 to 100. The box is waited for
    // as well, so the checks below do not depend on which of the two is recorded first.
    ASSERT_TRUE(waitFor([&] { return order.size() == 101 && !boxes.empty(); }));
    std::vector<int> expected(101);
    for (int i = 0; i <= 100; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(offGui.load(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].info, "the completion broke");
    EXPECT_TRUE(boxes[0].onGuiThread);
}

// ---- error display -----------------------------------------------------------------

TEST_F(ApplicationObject, ExceptionTextsFromAnyThreadAreShownOnTheGuiThread) {
    TSApplicationQt& made = makeApp(false);
    std::thread worker([&] {
        // A direct connection runs the slot on the worker's own thread, so passing the text to the
        // GUI thread is left to the application and not done by Qt's call.
        QMetaObject::invokeMethod(&made, "on_show_exception", Qt::DirectConnection,
                                  Q_ARG(ustring, ustring("Main text")),
                                  Q_ARG(ustring, ustring("Details \xC3\xA9")));
    });
    // Once the worker is joined nothing else runs, and the GUI thread has not turned its event
    // loop since, so an empty list proves that the box was queued and not shown from the worker.
    worker.join();
    EXPECT_TRUE(boxes.empty()) << "shown only once the GUI thread runs its events";
    ASSERT_TRUE(waitFor([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, "Main text");
    // The two bytes are one accented letter in UTF-8 and must come back unchanged after the
    // passage through Qt's strings.
    EXPECT_EQ(boxes[0].info, "Details \xC3\xA9");
    EXPECT_TRUE(boxes[0].onGuiThread);
}

// The same call is made once from each kind of thread: the box belongs to the GUI thread both
// times, while the exit function runs on the thread that called.
TEST_F(ApplicationObject, ReinstallErrorShowsItsBoxOnTheGuiThreadAndExitsNonZero) {
    TSApplicationQt& made = makeApp(false);
    (void)made;
    struct Exit {
        int code = -1;
        bool onGuiThread = false;
    };
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "on the GUI thread");
        boxes.clear();
        std::atomic<bool> exited{false};
        Exit exit;
        // Stands in for the end of the process, so the call returns here. The atomic flag is set
        // last: whoever sees it true also sees the code and the thread flag written before it.
        auto previous = TSApplicationQt::setProcessExit([&](int code) {
            exit.code = code;
            exit.onGuiThread = QThread::currentThread() == made.thread();
            exited = true;
        });
        testing::internal::CaptureStderr();
        std::thread worker;
        if (fromWorker)
            worker =
                std::thread([] { TSApplicationQt::showReinstallErrorAndExit("profiles gone"); });
        else
            TSApplicationQt::showReinstallErrorAndExit("profiles gone");
        // Turning the event loop is what lets the GUI thread show the worker's box. Joining the
        // worker first would block the very thread it needs.
        const bool ended = waitFor([&] { return exited.load(); });
        if (worker.joinable())
            worker.join();
        const std::string err = testing::internal::GetCapturedStderr();
        // Put back before the first ASSERT, because a failing one leaves the test at once and the
        // hook refers to locals of this pass.
        TSApplicationQt::setProcessExit(std::move(previous));
        ASSERT_TRUE(ended);
        EXPECT_EQ(exit.code, TSApplicationQt::kReinstallExitCode);
        EXPECT_NE(exit.code, 0);
        EXPECT_EQ(exit.onGuiThread, !fromWorker);
        EXPECT_NE(err.find("profiles gone"), std::string::npos) << err;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].text, "Please re-install Tessarin");
        EXPECT_TRUE(boxes[0].onGuiThread);
    }
}

// A worker asks for the re-install box while the GUI thread waits for that
// very worker: at the end of the program (the controller stopping the
// synchronisation thread) and anywhere else. The GUI thread never shows
// the box, and the process still ends within seconds. The wait for the
// worker is bounded so that the test fails rather than hangs.
TEST_F(ApplicationObject, ReinstallErrorFromAWorkerTheGuiThreadWaitsForEndsWithinSeconds) {
    for (bool atExit : {true, false}) {
        SCOPED_TRACE(atExit ? "the program ending" : "the GUI thread busy");
        makeApp(true);
        boxes.clear();
        struct Exit {
            std::atomic<bool> exited{false};
            std::atomic<int> code{-1};
        };
        // Shared between the test, the exit hook and through it the worker: after a timeout the
        // worker is detached and may still write here when this pass is over.
        auto exit = std::make_shared<Exit>();
        auto previousExit = TSApplicationQt::setProcessExit([exit](int code) {
            exit->code = code;
            exit->exited = true;
        });
        auto joining = std::make_shared<std::atomic<bool>>(false);
        // Holds the request back until the GUI thread has entered its wait, so that the call
        // cannot be made while that thread is still free.
        std::thread worker([joining] {
            while (!joining->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            TSApplicationQt::showReinstallErrorAndExit("profiles gone");
        });
        bool endedInTime = false;
        // Blocks the GUI thread without turning its event loop, so a box handed to it cannot be
        // shown meanwhile. It polls every 5 ms for at most 20 seconds and joins only after the
        // exit was recorded, as a join on a stuck worker would never return.
        const auto waitForWorker = [&] {
            joining->store(true);
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!exit->exited.load() && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            endedInTime = exit->exited.load();
            if (endedInTime)
                worker.join();
            else
                worker.detach();
        };
        testing::internal::CaptureStderr();
        if (atExit) {
            // As the controller's end waits for the synchronisation thread.
            DatabaseSyncStopper previousStopper = setDatabaseSyncStopper(waitForWorker);
            // Destroying the application calls the stopper, which runs waitForWorker in the middle
            // of the teardown.
            dropApp();
            setDatabaseSyncStopper(std::move(previousStopper));
        } else {
            waitForWorker();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        TSApplicationQt::setProcessExit(std::move(previousExit));
        EXPECT_TRUE(endedInTime);
        EXPECT_EQ(exit->code.load(), TSApplicationQt::kReinstallExitCode);
        EXPECT_NE(err.find("profiles gone"), std::string::npos) << err;
        dropApp();
    }
}

// ---- destruction ------------------------------------------------------------------

TEST_F(ApplicationObject, TakesItselfApartInOrderWithTheControllerLast) {
    makeApp(true);
    // These two calls give the teardown a job list and an update lookup to take apart.
    app->startDovetrack();
    app->checkForUpdates(false);
    ASSERT_NE(theApplication, nullptr);
    const QString socket = app->localServer()->socketPath();
    EXPECT_FALSE(socket.isEmpty());

    std::vector<std::string> steps;
    DovetrackHooks hooks;
    // The entry in brackets comes from the job list's own hook, the others from the teardown
    // observer. Together they show that the list is destroyed before the "job list" step is
    // reported.
    hooks.destroyed = [&] { steps.push_back("(job list destroyed)"); };
    const DovetrackHooks previousHooks = setDovetrackHooks(hooks);
    const auto previous = TSApplicationQt::setTeardownObserver([&](const char* step) {
        steps.push_back(step);
        // What still lives at each step.
        if (std::string(step) == "main window")
            EXPECT_NE(currentJobDispatcher(), nullptr);
        // The dispatcher is already gone when its step is reported, while the controller still
        // lives; the same holds for the controller at its own step. A step's name therefore means
        // that the part has been removed.
        if (std::string(step) == "dispatcher") {
            EXPECT_EQ(currentJobDispatcher(), nullptr);
            EXPECT_NE(theApplication, nullptr);
        }
        if (std::string(step) == "controller")
            EXPECT_EQ(theApplication, nullptr);
    });
    app.reset();
    TSApplicationQt::setTeardownObserver(previous);
    setDovetrackHooks(previousHooks);
    EXPECT_EQ(steps, (std::vector<std::string>{"renderer", "plugins", "actions", "update lookup",
                                               "(job list destroyed)", "job list", "main window",
                                               "dispatcher", "controller"}));
    EXPECT_EQ(theApplication, nullptr);
    // Qt allows one application object at a time, so this must be null before the next test can
    // make another.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// A deferred call whose time has not come goes with the application object,
// uncalled: what its function holds is let go, whether the loop never ran
// or ran short of the delay.
TEST_F(ApplicationObject, DeferredCallsNotYetDueGoWithIt) {
    for (const bool loopRan : {false, true}) {
        SCOPED_TRACE(loopRan ? "after the loop ran" : "before any loop");
        makeApp(false);
        bool called = false;
        // Weak pointers watch the tokens without keeping them. After each pass of the loop below
        // the deferred function has the only share left, so an expired token proves that the
        // function was destroyed.
        std::vector<std::weak_ptr<int>> held;
        for (const int milliseconds : {0, 1, 24 * 3600 * 1000}) {
            // Once the loop runs, the calls at 0 and 1 ms would be due and rightly made. Only the
            // one a day away, 86,400,000 ms, can still be pending then.
            if (loopRan && milliseconds < 1000)
                continue;
            auto token = std::make_shared<int>(milliseconds);
            held.push_back(token);
            callLater(milliseconds, [token, &called] { called = true; });
        }
        if (loopRan) {
            bool ran = false;
            // A marker call without delay: when it has run, the loop has demonstrably served
            // deferred calls and still left the distant one alone.
            callLater(0, [&ran] { ran = true; });
            ASSERT_TRUE(waitFor([&] { return ran; }));
        }
        dropApp();
        EXPECT_FALSE(called);
        for (const std::weak_ptr<int>& token : held)
            EXPECT_TRUE(token.expired());
    }
}

// What uses the web engine is told it stops before the application's
// windows go (a view kept out of them would outlive the engine), once.
TEST_F(ApplicationObject, TellsTheWebEngineUsersBeforeItsWindowsGo) {
    makeApp(true);
    // Registered for the rest of the process: the call holds its record.
    auto steps = std::make_shared<std::vector<std::string>>();
    TSApplicationQt::beforeWebEngineStops([steps] { steps->push_back("(web engine stops)"); });
    const auto previous =
        TSApplicationQt::setTeardownObserver([steps](const char* step) { steps->push_back(step); });
    app.reset();
    TSApplicationQt::setTeardownObserver(previous);
    const auto told = std::find(steps->begin(), steps->end(), "(web engine stops)");
    const auto windows = std::find(steps->begin(), steps->end(), "main window");
    // Both entries must be present before their positions are compared: a missing "main window"
    // would give end(), and any found entry lies before that.
    ASSERT_NE(told, steps->end());
    ASSERT_NE(windows, steps->end());
    EXPECT_LT(told, windows);
    // The count catches a second notice, which the order check would miss because it looks only at
    // the first.
    EXPECT_EQ(std::count(steps->begin(), steps->end(), "(web engine stops)"), 1);
}

} // namespace application_object_test
