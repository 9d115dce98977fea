// The preferences window, tab by tab with all privileges and with none,
// and the check-settings editor with a panel open, in its light and dark
// themes, and with search results.
#include "Stage.h"

#include "app/PreferenceStore.h"
#include "preferences/PreferencesWindow.h"
#include "preferences/ProfileEditor.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <deque>
#include <string>

namespace {

// The editor page's scheme must be known before the application object is
// made, which the tool's main does: this runs while the program loads.
const bool kSchemeRegistered = [] {
    // A call can't stand alone at namespace scope, so it sits in the initialiser of a constant,
    // whose value carries no result of the registration.
    registerEditorScheme();
    return true;
}();

// Runs the event loop in slices of up to 20 ms until done() holds or the time is up. The condition
// is tested before each slice, so one that already holds costs nothing, and a null one means
// waiting the full time. The caller isn't told which of the two ended the wait.
void spin(int milliseconds, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Makes the page's asynchronous script call look synchronous: the reply arrives through the event
// loop, which spin keeps turning. Without a reply within 5 s the result is an invalid QVariant,
// which toBool() reads as false.
QVariant runScript(QWebEngineView* view, const QString& script) {
    QVariant value;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    spin(5000, [&] { return done; });
    return value;
}

// Sets the preferences a scene needs and puts them back afterwards.
void setPreference(Stage& stage, const char* key, const ustring& value) {
    const ustring before = TSPreferences::read(key);
    TSPreferences::instance().setValue(key, value);
    stage.atEnd([key, before] { TSPreferences::instance().setValue(key, before); });
}

// Replaces what the preferences window calls out to: a fixed user, and actions that do nothing.
// Must run before the window opens.
void useQuietServices(Stage& stage) {
    PreferencesWindowServices services;
    services.databaseUser = [](const UFileSpecCore&) {
        DBUser user;
        user.userID = "screens";
        user.userType = 1;
        return user;
    };
    services.openProfileEditor = [](const UFileSpecCore&, bool) {};
    services.refreshJobList = [] {};
    // Reports success while storing nothing.
    services.savePreferences = [] { return true; };
    const PreferencesWindowServices previous = setPreferencesWindowServices(services);
    stage.atEnd([previous] { setPreferencesWindowServices(previous); });
}

void showPreferencesTab(Stage& stage, int tab, bool allPrivileges) {
    useQuietServices(stage);
    // Fills only the keys that read as empty; values already set stay. The two settings below come
    // after it, so they win over any default.
    for (const PreferenceDefault& entry : preferenceDefaults())
        if (TSPreferences::read(entry.key).empty())
            setPreference(stage, entry.key, entry.value);
    setPreference(stage, "private1", allPrivileges ? "-1" : "0");
    setPreference(stage, "LocalProfileName", "GWG2015_MagazineAds_CMYK");
    openPreferencesWindow();
    TSPreferencesWindow* controller = TSPreferencesWindow::current();
    auto* view = controller ? dynamic_cast<TSPreferencesWindowQt*>(controller->view) : nullptr;
    if (view == nullptr)
        return;
    // The index is the page's position in the tab widget, so kTabs below must list the names in
    // that same order.
    if (auto* tabs = view->findChild<QTabWidget*>("tabWidget"))
        tabs->setCurrentIndex(tab);
    stage.keepWidget(view);
}

void showEditor(Stage& stage, bool dark, const QString& steps) {
    setPreference(stage, "UserUnits", "mm");
    if (dark) {
        // The palette belongs to the whole application, so it is changed before the editor opens
        // and put back at the end. Roles not set here keep their current colours.
        const QPalette before = QApplication::palette();
        QPalette palette = before;
        palette.setColor(QPalette::Window, QColor(45, 45, 45));
        palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
        palette.setColor(QPalette::Button, QColor(60, 60, 60));
        palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        QApplication::setPalette(palette);
        stage.atEnd([before] { QApplication::setPalette(before); });
    }
    const UFileSpecCore file =
        find_localised_resource("Required/Settings/DefaultSet/GWG2015_MagazineAds_CMYK.mvs");
    ProfileEditorWindow* editor = ProfileEditorWindow::openForFile(file, false);
    auto* view = editor ? dynamic_cast<ProfileEditorWindowQt*>(editor->view) : nullptr;
    if (view == nullptr)
        return;
    view->resize(1000, 680);
    stage.keepWidget(view);
    QWebEngineView* web = view->webView();
    // Each poll is itself a script call that may wait 5 s, so a poll begun at 19 s can stretch the
    // wait to about 24 s. The steps below run even when the page never reports ready.
    spin(20000, [&] {
        return runScript(web, "document.body && document.body.dataset.ready === '1'").toBool();
    });
    runScript(web, steps);
    // The script's reply doesn't mean the page has been redrawn; the null condition gives it the
    // full 400 ms.
    spin(400, nullptr);
}

std::vector<Scene> preferencesScenes() {
    static const char* const kTabs[] = {"general", "profiles", "folders", "database",
                                        "network", "names",    "upload"};
    std::vector<Scene> list;
    for (int tab = 0; tab < 7; ++tab)
        for (const bool all : {true, false}) {
            // Static, so the c_str() pointers handed to the scenes outlive this function. A deque
            // leaves existing strings in place as it grows; a vector would move them. Tab 1
            // without privileges gives "preferences-profiles-locked".
            static std::deque<std::string> names;
            names.push_back(std::string("preferences-") + kTabs[tab] + (all ? "" : "-locked"));
            static std::deque<std::string> whats;
            whats.push_back(std::string("preferences window, ") + kTabs[tab] + " tab, " +
                            (all ? "all privileges" : "no privileges"));
            list.push_back({names.back().c_str(), whats.back().c_str(), QSize(),
                            [tab, all](Stage& s) { showPreferencesTab(s, tab, all); }});
        }
    list.push_back(
        {"editor-light", "check-settings editor, colour panel, light", QSize(), [](Stage& s) {
             showEditor(s, false,
                        "document.getElementById('showAll').click();"
                        "document.querySelector('#panels button[data-panel=\"Colour\"]')"
                        ".click();");
         }});
    list.push_back(
        {"editor-dark", "check-settings editor, settings panel, dark", QSize(), [](Stage& s) {
             showEditor(s, true,
                        "document.querySelector('#panels button[data-panel=\"Settings\"]')"
                        ".click();");
         }});
    list.push_back({"editor-search", "check-settings editor, search results for 'overprint'",
                    QSize(), [](Stage& s) {
                        // Setting a field's value from script raises no input event, so one is
                        // dispatched by hand to start the search.
                        showEditor(s, false,
                                   "var f=document.getElementById('search');f.value='overprint';"
                                   "f.dispatchEvent(new Event('input'));");
                    }});
    return list;
}

SceneRegistration reg(&preferencesScenes);

} // namespace
